// The host bridge's transport on WebView2, before every document's own
// scripts. The shell's bridge script posts to a message channel that answers
// each message; WebView2 carries one-way messages both ways (the page's
// chrome.webview.postMessage, the host's "message" events), so each call
// carries a number and its answer comes back with it. The bridge script sees
// that channel through a view of the window of its own: the page's window
// gains nothing but __HOST_BRIDGE__.
(function () {
  'use strict';
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  var pending = {};
  var next = 1;
  webview.addEventListener('message', function (event) {
    var data = event.data;
    if (!data || typeof data.lumaroReply !== 'number' || !pending[data.lumaroReply]) return;
    var settle = pending[data.lumaroReply];
    delete pending[data.lumaroReply];
    settle(data.reply);
  });
  var handlers = {};
  handlers['__BRIDGE_HANDLER__'] = {
    postMessage: function (body) {
      return new Promise(function (resolve) {
        var call = next++;
        pending[call] = resolve;
        webview.postMessage({ lumaroCall: call, body: body });
      });
    }
  };
  var shellWindow = new Proxy(window, {
    get: function (target, name) {
      if (name === 'webkit') return { messageHandlers: handlers };
      return Reflect.get(target, name);
    }
  });
  (function (window) {
__BRIDGE_SCRIPT__
  })(shellWindow);
})();
