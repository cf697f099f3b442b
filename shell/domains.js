window.__DOMAINS__=[];
