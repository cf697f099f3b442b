// The player window's own script, in a script world of its own: the page
// can neither see nor change it. A double-click on a video toggles
// fullscreen, as in browsers, unless the page handled the double-click; and
// the window hears whether a video of this document plays, so the screen
// stays awake meanwhile, and whether this document's fullscreen element is
// one of its videos, which a view that composites in software can draw
// only on the GPU.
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

  // After a fullscreen ends, WebKitGTK 2.50 can leave a playing video's
  // picture and clock standing (not paused, no error) until the next
  // fullscreen. A seek to where it stands starts it again.
  function nudgeStanding() {
    var videos = document.getElementsByTagName('video');
    for (var i = 0; i < videos.length; i++) {
      (function (video) {
        if (video.paused || video.ended || video.seeking) return;
        var at = video.currentTime;
        setTimeout(function () {
          if (!video.paused && !video.ended && !video.seeking && video.currentTime === at) video.currentTime = at;
        }, 1500);
      })(videos[i]);
    }
  }

  var fullscreenVideo = false;
  document.addEventListener('fullscreenchange', function () {
    if (!document.fullscreenElement) nudgeStanding();
    var now = !!document.fullscreenElement && document.fullscreenElement.tagName === 'VIDEO';
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fullscreenVideo;
    if (now === fullscreenVideo || !handler) return;
    fullscreenVideo = now;
    handler.postMessage(now);
  });

  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.playback;
  var id = String(Math.random()).slice(2);
  var playing = false;
  function tell(now) {
    if (now === playing || !channel) return;
    playing = now;
    channel.postMessage({ document: id, playing: now });
  }
  // Counted from the document as it is, open shadow roots included: a
  // playing video that the page removes pauses where the document no longer
  // hears it, and a shadow root's media events never reach the document.
  // A closed shadow root is out of every script's reach; its videos are not
  // seen.
  function anyPlayingIn(root) {
    var videos = root.querySelectorAll('video');
    for (var i = 0; i < videos.length; i++) if (!videos[i].paused && !videos[i].ended) return true;
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.shadowRoot && anyPlayingIn(node.shadowRoot)) return true;
    }
    return false;
  }
  function check() { tell(anyPlayingIn(document)); }
  // Media events do not bubble; the capture phase passes the document.
  // A video plays from its "play" on, before its first frame: a live start
  // can hang the page just then.
  ['play', 'playing', 'pause', 'ended', 'emptied'].forEach(function (type) {
    document.addEventListener(type, check, true);
  });
  // What the events miss (a removal, a shadow root's video) within a look:
  // a walk of the document costs well under a millisecond for a player's.
  setInterval(check, 2000);
  addEventListener('pagehide', function () { tell(false); });
})();
