// A player as sites start one: on load, visible or not. Each document
// reports under an id of its own, which its playlist request also carries.
(function () {
  var id = Math.random().toString(36).slice(2);
  function report(kind, data) {
    data.id = id;
    data.visibility = document.visibilityState;
    fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) })
      .catch(function () {});
  }
  report('started', {});
  var video = document.createElement('video');
  video.muted = true;
  video.autoplay = true;
  document.body.appendChild(video);
  var hls = new Hls();
  hls.loadSource('media/fmp4/index.m3u8?document=' + id);
  hls.attachMedia(video);
  video.play().catch(function () {});
  // Plays: the clock has moved on 1 s from its first frame, on screen.
  var from = null;
  var watch = setInterval(function () {
    if (video.paused || video.readyState < 3) return;
    if (from === null) from = video.currentTime;
    if (video.currentTime >= from + 1 && document.visibilityState === 'visible') {
      clearInterval(watch);
      report('plays', { currentTime: video.currentTime });
    }
  }, 100);
})();
