// The WebKit backend's first-paint report, in a script world of its own: the
// page can neither see nor send it. The first animation frame after the load
// runs before that frame is painted; the engine starts the second only once
// the window has taken the first, so the second reports a frame that is on
// its way to the screen. A hidden page runs no animation frames: its report
// waits until it is shown.
(function () {
  function report() { window.webkit.messageHandlers.painted.postMessage(''); }
  function afterLoad() { requestAnimationFrame(function () { requestAnimationFrame(report); }); }
  if (document.readyState === 'complete') afterLoad(); else addEventListener('load', afterLoad);
})();
