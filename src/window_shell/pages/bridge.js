// The host bridge, defined in every document before its own scripts.
// Requests ride on the engine's script-message channel, whose name the shell
// writes in; the reply is {ok, value} or {ok, error}, so a rejection carries
// exactly the shell's text.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.__BRIDGE_HANDLER__;
  if (!channel || window.__HOST_BRIDGE__) return;
  var post = channel.postMessage.bind(channel);
  function invoke(command, args) {
    var message = { cmd: String(command) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      var view = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message.bytes = Array.prototype.slice.call(view);
    } else {
      message.args = args === undefined ? {} : args;
    }
    var body;
    try { body = JSON.stringify(message); } catch (error) { return Promise.reject(String(error)); }
    return post(body).then(function (reply) {
      if (reply && reply.ok) return reply.value;
      throw reply ? reply.error : 'no answer from the host';
    });
  }
  Object.defineProperty(window, '__HOST_BRIDGE__', {
    value: Object.freeze({ invoke: invoke }), writable: false, configurable: false
  });
})();
