// How the test pages watch a video element and tell the test what they saw:
// the players' case page (case.js) and the media-types page (types.js) load
// it before their own script, in the site window and in Chromium alike.
var videoWatch = (function () {
  // A report to the test's control host as { kind, data }. A report that
  // cannot be sent is dropped: the test names the one it awaited.
  function report(kind, data) {
    return fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) })
      .catch(function () {});
  }

  // Frames presented: the element's frame callbacks (in Lumaro's software
  // compositing, its own once per frame the engine renders). The engine's
  // playback-quality counters start again, and even go below zero, when it
  // rebuilds its pipeline for a new init segment. { presented }.
  function countFrames(video) {
    var frames = { presented: 0 };
    video.requestVideoFrameCallback(function frame() {
      frames.presented++;
      video.requestVideoFrameCallback(frame);
    });
    return frames;
  }

  // The longest time the clock stood still after the first frame while the
  // video should have played (not paused, seeking, waiting for data, emptied
  // by a new source, or ended): a still picture. Sampled every 50 ms. The
  // returned function gives { ms, at } (`at` is where the clock stood) for
  // the time since it was last called.
  function watchClock(video, frames) {
    var longest = { ms: 0, at: null };
    var last = -1;
    var since = 0;
    var waiting = false;
    ['waiting', 'seeking', 'emptied'].forEach(function (name) {
      video.addEventListener(name, function () { waiting = true; });
    });
    video.addEventListener('playing', function () { waiting = false; });
    setInterval(function () {
      var now = performance.now();
      var time = video.currentTime;
      var due = frames.presented > 0 && !video.paused && !video.seeking && !video.ended && !waiting
        && video.readyState >= 3;
      if (!due || time !== last) { last = time; since = now; return; }
      if (now - since > longest.ms) longest = { ms: Math.round(now - since), at: +time.toFixed(2) };
    }, 50);
    return function () { var seen = longest; longest = { ms: 0, at: null }; return seen; };
  }

  // A small grid of the frame's pixels: it changes when the picture does.
  var canvas = document.createElement('canvas');
  canvas.width = 32;
  canvas.height = 18;
  function picture(video) {
    var paint = canvas.getContext('2d', { willReadFrequently: true });
    paint.drawImage(video, 0, 0, canvas.width, canvas.height);
    return Array.prototype.join.call(paint.getImageData(0, 0, canvas.width, canvas.height).data, '');
  }

  // The element as a failure names it.
  function state(video) {
    var e = video.error;
    var buffered = [];
    for (var i = 0; i < video.buffered.length; i++) buffered.push(video.buffered.start(i).toFixed(2) + '-' + video.buffered.end(i).toFixed(2));
    return 'readyState ' + video.readyState + ', networkState ' + video.networkState + ', currentTime '
      + video.currentTime.toFixed(2) + (video.paused ? ', paused' : '') + ', videoHeight ' + video.videoHeight
      + ', buffered [' + buffered.join(' ') + ']' + (e ? ', MediaError ' + e.code + ' "' + e.message + '"' : '');
  }

  // Polls `test` every 100 ms until it answers something true (a test that
  // throws counts as not yet), and gives that; fails with "awaited `what`;
  // saw `describe(video)`" on a media error or after `ms`.
  function until(what, video, test, ms, describe) {
    var deadline = Date.now() + ms;
    describe = describe || state;
    return new Promise(function (done, failed) {
      (function poll() {
        var value;
        try { value = test(); } catch (error) { value = false; }
        if (value) return done(value);
        if (video.error || Date.now() > deadline) return failed(new Error('awaited ' + what + '; saw ' + describe(video)));
        setTimeout(poll, 100);
      })();
    });
  }

  return { report: report, countFrames: countFrames, watchClock: watchClock, picture: picture, state: state, until: until };
})();
