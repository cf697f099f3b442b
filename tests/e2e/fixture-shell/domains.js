window.__FIXTURE_DOMAINS__ = true;
