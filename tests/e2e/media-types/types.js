// What the engine says it plays, and the native element on a live HLS
// channel. Once the page is on screen (the site window loads hidden first) it
// reports { engine, canPlayType, isTypeSupported } for the types in
// types.json, then { engine, ok, steps, failure } for `<video src>` of two
// live channels one after the other, to the test's control host.
(function () {
  var engine = new URLSearchParams(location.search).get('engine') || 'lumaro';
  var watch = videoWatch;
  function report(kind, data) {
    data.engine = engine;
    return watch.report(kind, data);
  }

  function answers(types) {
    var video = document.createElement('video');
    var canPlayType = {};
    var isTypeSupported = {};
    types.forEach(function (type) {
      canPlayType[type] = video.canPlayType(type);
      isTypeSupported[type] = window.MediaSource ? MediaSource.isTypeSupported(type) : null;
    });
    return { canPlayType: canPlayType, isTypeSupported: isTypeSupported };
  }

  var channel = function () { return 'live/' + Math.random().toString(36).slice(2) + '/index.m3u8'; };

  function until(what, video, test, ms) { return watch.until(what, video, test, ms || 30000); }

  // One channel: it starts, plays 2 s with frames presented, and its picture moves.
  async function playChannel(video, frames, name, clockStop) {
    var seenFrames = frames.presented;
    await until(name + ' to start', video, function () {
      return !video.paused && video.readyState >= 3 && video.currentTime > 0.2 && frames.presented > seenFrames;
    });
    var from = video.currentTime;
    var before = watch.picture(video);
    seenFrames = frames.presented;
    await until('2 s of ' + name, video, function () { return video.currentTime >= from + 2; });
    var seen = { from: +from.toFixed(2), to: +video.currentTime.toFixed(2), frames: frames.presented - seenFrames };
    await until('the picture of ' + name + ' to change', video, function () { return watch.picture(video) !== before; }, 5000);
    if (seen.frames < 10) throw new Error('awaited 10 frames presented in 2 s of ' + name + '; saw ' + seen.frames);
    seen.clockStop = clockStop();
    return seen;
  }

  async function play(steps) {
    var video = document.createElement('video');
    video.muted = true;
    video.autoplay = true;
    video.playsInline = true;
    document.body.appendChild(video);
    var frames = watch.countFrames(video);
    var clockStop = watch.watchClock(video, frames);
    video.src = channel();
    video.play().catch(function () {});
    steps.first = await playChannel(video, frames, 'the first channel', clockStop);
    // A channel change as a page makes it on the native element: another src.
    video.src = channel();
    video.play().catch(function () {});
    steps.second = await playChannel(video, frames, 'the second channel', clockStop);
  }

  var started = false;
  function start() {
    if (started || document.visibilityState !== 'visible') return;
    started = true;
    fetch('types.json').then(function (r) { return r.json(); }).then(function (types) {
      return report('types', answers(types));
    }).then(function () {
      var steps = {};
      return play(steps).then(function () { report('native', { ok: true, steps: steps }); },
        function (error) { report('native', { ok: false, steps: steps, failure: String(error && error.message || error) }); });
    });
  }
  document.addEventListener('visibilitychange', start);
  start();
})();
