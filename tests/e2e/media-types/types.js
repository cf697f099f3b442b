// What the engine says it plays, and the native element on a live HLS
// channel. Once the page is on screen (the site window loads hidden first) it
// reports { engine, canPlayType, isTypeSupported } for the types in
// types.json, then { engine, ok, steps, failure } for `<video src>` of two
// live channels one after the other, to the test's control host.
(function () {
  var engine = new URLSearchParams(location.search).get('engine') || 'lumaro';
  function report(kind, data) {
    data.engine = engine;
    return fetch('http://control.test/report', { method: 'POST', body: JSON.stringify({ kind: kind, data: data }) })
      .catch(function () {});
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

  function state(video) {
    var e = video.error;
    var buffered = [];
    for (var i = 0; i < video.buffered.length; i++) buffered.push(video.buffered.start(i).toFixed(2) + '-' + video.buffered.end(i).toFixed(2));
    return 'readyState ' + video.readyState + ', networkState ' + video.networkState + ', currentTime '
      + video.currentTime.toFixed(2) + (video.paused ? ', paused' : '') + ', videoHeight ' + video.videoHeight
      + ', buffered [' + buffered.join(' ') + ']' + (e ? ', MediaError ' + e.code + ' "' + e.message + '"' : '');
  }

  function until(what, video, test, ms) {
    var deadline = Date.now() + (ms || 30000);
    return new Promise(function (done, failed) {
      (function poll() {
        if (test()) return done();
        if (video.error || Date.now() > deadline) return failed(new Error('awaited ' + what + '; saw ' + state(video)));
        setTimeout(poll, 100);
      })();
    });
  }

  // Frames the engine presented, from the element's frame callbacks.
  var presented = 0;
  function countFrames(video) {
    video.requestVideoFrameCallback(function frame() {
      presented++;
      video.requestVideoFrameCallback(frame);
    });
  }

  // The longest the clock stood still after a channel's first frame while
  // the video should have played (as the players' pages measure it), per
  // channel: { ms, at }.
  function watchClock(video) {
    var longest = { ms: 0, at: null };
    var last = -1;
    var since = 0;
    var waiting = false;
    video.addEventListener('waiting', function () { waiting = true; });
    video.addEventListener('playing', function () { waiting = false; });
    video.addEventListener('emptied', function () { waiting = true; });
    setInterval(function () {
      var now = performance.now();
      var time = video.currentTime;
      var due = presented > 0 && !video.paused && !video.seeking && !waiting && video.readyState >= 3;
      if (!due || time !== last) { last = time; since = now; return; }
      if (now - since > longest.ms) longest = { ms: Math.round(now - since), at: +time.toFixed(2) };
    }, 50);
    return function () { var seen = longest; longest = { ms: 0, at: null }; return seen; };
  }

  var canvas = document.createElement('canvas');
  canvas.width = 32;
  canvas.height = 18;
  function picture(video) {
    var paint = canvas.getContext('2d', { willReadFrequently: true });
    paint.drawImage(video, 0, 0, canvas.width, canvas.height);
    return Array.prototype.join.call(paint.getImageData(0, 0, canvas.width, canvas.height).data, '');
  }

  // One channel: it starts, plays 2 s with frames presented, and its picture moves.
  async function watch(video, name, clockStop) {
    var frames = presented;
    await until(name + ' to start', video, function () {
      return !video.paused && video.readyState >= 3 && video.currentTime > 0.2 && presented > frames;
    });
    var from = video.currentTime;
    var before = picture(video);
    frames = presented;
    await until('2 s of ' + name, video, function () { return video.currentTime >= from + 2; });
    var seen = { from: +from.toFixed(2), to: +video.currentTime.toFixed(2), frames: presented - frames };
    await until('the picture of ' + name + ' to change', video, function () { return picture(video) !== before; }, 5000);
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
    countFrames(video);
    var clockStop = watchClock(video);
    video.src = channel();
    video.play().catch(function () {});
    steps.first = await watch(video, 'the first channel', clockStop);
    // A channel change as a page makes it on the native element: another src.
    video.src = channel();
    video.play().catch(function () {});
    steps.second = await watch(video, 'the second channel', clockStop);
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
