// One library playing one stream: real playback (the clock advancing, frames
// presented, the picture changing), then a level switch, a cue and a seek
// where the stream and the library offer them. The result goes to the
// runner as { engine, lib, stream, ok, steps, failure, decisions }.
(function () {
  var query = new URLSearchParams(location.search);
  var lib = query.get('lib');
  var streamName = query.get('stream');
  var HLS = 'application/x-mpegURL';
  function liveSession() { return 'live/' + Math.random().toString(36).slice(2) + '/index.m3u8'; }
  var DASH = 'application/dash+xml';
  var STREAMS = {
    ts: { url: 'media/ts/index.m3u8', type: HLS, vod: true },
    fmp4: { url: 'media/fmp4/index.m3u8', type: HLS, vod: true },
    master: { url: 'media/master/index.m3u8', type: HLS, vod: true, levels: true, cues: true, audioTracks: 2 },
    live: { url: liveSession(), type: HLS, zap: liveSession },
    // ffmpeg's own live window, written as it plays (bench/early-seek.mjs).
    feed: { url: 'media/feed/index.m3u8', type: HLS, zap: function () { return 'media/feed/index.m3u8?' + Math.random().toString(36).slice(2); } },
    dash: { url: 'media/dash/manifest.mpd', type: DASH, vod: true, levels: true },
    mpegts: { url: 'media/mpegts/stream.ts', type: 'video/mp2t' },
  };
  var stream = STREAMS[streamName];
  var lastError = null;  // what the library last said went wrong
  var watch = videoWatch;

  function load(src) {
    return new Promise(function (done, failed) {
      var script = document.createElement('script');
      script.src = src;
      script.onload = done;
      script.onerror = function () { failed(new Error('could not load ' + src)); };
      document.head.appendChild(script);
    });
  }

  // What each library offers, in one shape: open(video) plays the stream
  // and gives { heights, setHeight, showText, textTracks, audioTracks,
  // decisions }; the missing ones are left out.
  var ADAPTERS = {
    native: {
      open: function (video) { video.src = stream.url; return {}; },
    },
    hls: {
      script: 'lib/hls.min.js',
      open: function (video) {
        var hls = new Hls();
        hls.on(Hls.Events.ERROR, function (event, data) { lastError = 'hls.js ' + data.details + (data.fatal ? ' (fatal)' : ''); });
        hls.loadSource(stream.url);
        hls.attachMedia(video);
        return {
          zap: function () { hls.loadSource(stream.zap()); },
          heights: function () { return hls.levels.map(function (l) { return l.height; }); },
          setHeight: function (height) { hls.currentLevel = hls.levels.findIndex(function (l) { return l.height === height; }); },
          showText: function () { hls.subtitleDisplay = true; hls.subtitleTrack = 0; },
          audioTracks: function () { return hls.audioTracks.length; },
        };
      },
    },
    videojs: {
      script: 'lib/video.min.js',
      open: function (video) {
        var player = videojs(video, { muted: true, autoplay: true });
        player.on('error', function () { var e = player.error(); lastError = 'video.js ' + (e && (e.code + ' ' + e.message)); });
        player.src({ src: stream.url, type: stream.type });
        var vhs = function () { return player.tech({ IWillNotUseThisInPlugins: true }).vhs; };
        var browser = videojs.browser;
        // No level switch: VHS keeps what it has buffered (30 s ahead, all of
        // a short stream) and takes another level only for later segments.
        return {
          showText: function () {
            var tracks = player.textTracks();
            for (var i = 0; i < tracks.length; i++) if (tracks[i].kind === 'subtitles') tracks[i].mode = 'showing';
          },
          textTracks: function () { return player.textTracks(); },
          audioTracks: function () { return player.audioTracks().length; },
          decisions: function () {
            return { IS_ANY_SAFARI: browser.IS_ANY_SAFARI, IS_SAFARI: browser.IS_SAFARI, IS_CHROME: browser.IS_CHROME,
              sources: Array.prototype.map.call(video.querySelectorAll('source'), function (s) { return s.src; }),
              currentSrc: video.currentSrc };
          },
        };
      },
    },
    shaka: {
      script: 'lib/shaka-player.compiled.js',
      open: function (video, configuration) {
        shaka.polyfill.installAll();
        var player = new shaka.Player();
        if (configuration) player.configure(configuration);
        player.addEventListener('error', function (event) { lastError = 'shaka ' + event.detail.code; });
        player.attach(video).then(function () { return player.load(stream.url); })
          .catch(function (error) { lastError = 'shaka ' + error.code; });
        return {
          heights: function () { return player.getVariantTracks().map(function (t) { return t.height; }); },
          setHeight: function (height) {
            player.configure('abr.enabled', false);
            var track = player.getVariantTracks().find(function (t) { return t.height === height; });
            player.selectVariantTrack(track, true);
          },
          showText: function () {
            var text = player.getTextTracks();
            if (text.length) player.selectTextTrack(text[0]);
            player.setTextTrackVisibility(true);
          },
          audioTracks: function () { return player.getAudioTracks ? player.getAudioTracks().length : player.getAudioLanguages().length; },
          decisions: function () {
            return { hlsSequenceMode: player.getConfiguration().manifest.hls.sequenceMode,
              loadMode: player.getLoadMode && player.getLoadMode() };
          },
        };
      },
    },
    // The same with manifest.hls.sequenceMode off, as a site can set it.
    shakaSegments: {
      script: 'lib/shaka-player.compiled.js',
      open: function (video) {
        return ADAPTERS.shaka.open(video, { manifest: { hls: { sequenceMode: false } } });
      },
    },
    // The same with its segment prefetch off, as a site can set it.
    shakaNoPrefetch: {
      script: 'lib/shaka-player.compiled.js',
      open: function (video) {
        return ADAPTERS.shaka.open(video, { streaming: { segmentPrefetchLimit: 0 } });
      },
    },
    dashjs: {
      script: 'lib/dash.all.min.js',
      open: function (video) {
        var player = dashjs.MediaPlayer().create();
        player.on(dashjs.MediaPlayer.events.ERROR, function (event) {
          lastError = 'dash.js ' + (event.error && (event.error.code + ' ' + event.error.message));
        });
        player.initialize(video, stream.url, true);
        return {
          heights: function () { return player.getRepresentationsByType('video').map(function (r) { return r.height; }); },
          setHeight: function (height) {
            player.updateSettings({ streaming: { abr: { autoSwitchBitrate: { video: false } } } });
            var index = player.getRepresentationsByType('video').findIndex(function (r) { return r.height === height; });
            player.setRepresentationForTypeByIndex('video', index, true);
          },
        };
      },
    },
    mpegts: {
      script: 'lib/mpegts.js',
      open: function (video) {
        var player;
        function start() {
          player = mpegts.createPlayer({ type: 'mpegts', isLive: true, url: new URL(stream.url, location.href).href });
          player.on(mpegts.Events.ERROR, function (type, detail) { lastError = 'mpegts.js ' + type + ' ' + detail; });
          player.attachMediaElement(video);
          player.load();
          video.play().catch(function () {});
        }
        start();
        // A channel change as such players make it: the player goes, a new one
        // takes the element.
        return { zap: function () { player.destroy(); start(); } };
      },
    },
  };

  // The element's events as they come, each sent to the control host at
  // once (kind "trace"): a page that stops answering has still told how it
  // got there.
  function traceEvents(video) {
    var started = performance.now();
    ['loadedmetadata', 'loadeddata', 'seeking', 'seeked', 'waiting', 'playing', 'pause', 'emptied', 'error'].forEach(function (name) {
      video.addEventListener(name, function () {
        watch.report('trace', { engine: query.get('engine'), lib: lib, stream: streamName, event: name,
          ms: Math.round(performance.now() - started), state: state(video) });
      });
    });
  }

  // The element as a failure names it, with what the library last said.
  function state(video) {
    return watch.state(video) + (lastError ? ', ' + lastError : '') + (video.muted ? '' : ', unmuted');
  }

  function until(what, video, test, ms) { return watch.until(what, video, test, ms || 15000, state); }

  function activeCue(tracks) {
    for (var i = 0; i < tracks.length; i++) {
      var cues = tracks[i].activeCues;
      var text = tracks[i].kind === 'subtitles' || tracks[i].kind === 'captions';
      if (text && tracks[i].mode !== 'disabled' && cues && cues.length) return cues[0].text;
    }
    return null;
  }

  async function run(steps, decisions) {
    var adapter = ADAPTERS[lib];
    if (adapter.script) await load(adapter.script);
    var video = document.createElement('video');
    video.muted = true;
    video.autoplay = true;
    video.playsInline = true;
    document.body.appendChild(video);
    var frames = watch.countFrames(video);
    traceEvents(video);
    var clockStop = watch.watchClock(video, frames);
    var player = adapter.open(video);
    if (player.decisions) decisions.before = player.decisions();
    try {
      video.play().catch(function () {});
      await until('playback to start', video, function () { return !video.paused && video.currentTime > 0.2 && video.readyState >= 3; });
      var from = video.currentTime;
      var seenFrames = frames.presented;
      var before = watch.picture(video);
      await until('2 s of playback', video, function () { return video.currentTime >= from + 2; });
      steps.play = { from: +from.toFixed(2), to: +video.currentTime.toFixed(2) };
      steps.frames = frames.presented - seenFrames;
      await until('the picture to change', video, function () { return watch.picture(video) !== before; }, 5000);
      steps.picture = true;
      if (steps.frames < 10) throw new Error('awaited 10 frames presented in 2 s of playback; saw ' + steps.frames);
      if (!stream.vod && player.zap) {
        // A channel change: the new channel's clock starts again behind the old one's.
        var old = video.currentTime;
        player.zap();
        await until('playback after a channel change', video, function () {
          return !video.paused && video.readyState >= 3 && video.currentTime < old - 0.5 && video.currentTime > 0.2;
        });
        var zapFrom = video.currentTime;
        await until('2 s of playback after a channel change', video, function () { return video.currentTime >= zapFrom + 2; });
        steps.zap = { from: +zapFrom.toFixed(2), to: +video.currentTime.toFixed(2) };
      }
      if (stream.levels && player.heights) {
        var heights = player.heights();
        var other = heights.find(function (h) { return h && h !== video.videoHeight; });
        player.setHeight(other);
        await until('the switch to the ' + other + ' level (levels ' + heights.join(', ') + ')', video,
          function () { return video.videoHeight === other; });
        steps.level = { heights: heights, to: other };
      }
      if (stream.cues && player.showText) {
        player.showText();
        steps.cue = await until('a cue on screen', video, function () {
          return activeCue(player.textTracks ? player.textTracks() : video.textTracks);
        });
      }
      if (stream.audioTracks && player.audioTracks) steps.audioTracks = player.audioTracks();
      if (stream.vod) {
        var target = Math.floor(video.duration) - 5;
        video.currentTime = target;
        await until('playback past ' + (target + 1) + ' s after a seek to ' + target + ' s', video, function () {
          return !video.seeking && video.currentTime >= target + 1 && video.currentTime < target + 4;
        });
        steps.seek = { to: target, at: +video.currentTime.toFixed(2) };
      }
    } finally {
      if (player.decisions) decisions.after = player.decisions();
      steps.clockStop = clockStop();
      steps.state = state(video);
    }
  }

  var steps = {};
  var decisions = {};
  run(steps, decisions).then(function () {
    parent.postMessage({ engine: query.get('engine'), lib: lib, stream: streamName, ok: true, steps: steps, decisions: decisions }, '*');
  }, function (error) {
    parent.postMessage({ engine: query.get('engine'), lib: lib, stream: streamName, ok: false, steps: steps,
      decisions: decisions, failure: String(error && error.message || error) }, '*');
  });
})();
