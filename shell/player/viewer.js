// The player window's own script, in a script world of its own: the page
// can neither see nor change it. A double-click on a video toggles
// fullscreen, as in browsers, unless the page handled the double-click.
(function () {
  'use strict';
  function videoAt(x, y) {
    var hits = document.elementsFromPoint(x, y);
    for (var i = 0; i < hits.length; i++) if (hits[i].tagName === 'VIDEO') return hits[i];
    return null;
  }
  document.addEventListener('dblclick', function (event) {
    if (event.defaultPrevented) return;
    var video = videoAt(event.clientX, event.clientY);
    if (!video) return;
    if (document.fullscreenElement) document.exitFullscreen();
    else video.requestFullscreen();
  });
})();
