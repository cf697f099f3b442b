// Runs in every document of a view that composites in software, before its
// own scripts. The engine fires requestVideoFrameCallback only when it
// composites on the GPU, so those views turn the engine's own off; this
// calls a page's frame callbacks once for each new frame that the video
// element reports rendered, checked at each animation frame while a
// callback waits. Where the engine offers its own, this does nothing. The
// originals are taken before the page's scripts run, so a page that
// replaces them does not change what drives its callbacks.
(function () {
  'use strict';
  var proto = window.HTMLVideoElement && HTMLVideoElement.prototype;
  if (!proto || !proto.getVideoPlaybackQuality || typeof window.WeakRef !== 'function') return;
  if (typeof proto.requestVideoFrameCallback === 'function') return;
  var quality = proto.getVideoPlaybackQuality;
  var animationFrame = window.requestAnimationFrame.bind(window);
  var listen = EventTarget.prototype.addEventListener;
  // Only weak references to the videos: a video that the page lets go is
  // collected with its waiting callbacks.
  var waiting = [];  // WeakRefs of the videos with callbacks, at most one each
  var listed = new WeakSet();  // the videos in `waiting`
  var pending = new WeakMap();  // video -> Map(handle -> callback)
  var counts = new WeakMap();  // video -> { sink, before, seen }
  var nextHandle = 0;
  var ticking = false;

  // Frames the video has rendered so far. The engine's count is its video
  // sink's, which starts again from 0 when playback restarts; the sum
  // over sinks keeps presentedFrames growing.
  function presented(video) {
    var count = counts.get(video);
    var sink = quality.call(video).totalVideoFrames;
    if (sink < count.sink) count.before += count.sink;
    count.sink = sink;
    return count.before + sink;
  }

  // A video that is not playing shows no new frames by itself: it is
  // checked again when it plays, seeks or loads instead of at every
  // animation frame.
  function playing(video) {
    return !video.paused && !video.ended && video.readyState >= 2;
  }

  function list(video) {
    if (listed.has(video)) return;
    listed.add(video);
    waiting.push(new WeakRef(video));
  }

  function run(video, callbacks, now, frames) {
    var metadata = {
      presentationTime: now, expectedDisplayTime: now, width: video.videoWidth,
      height: video.videoHeight, mediaTime: video.currentTime, presentedFrames: frames
    };
    callbacks.forEach(function (callback) {
      try { callback.call(video, now, metadata); } catch (error) { setTimeout(function () { throw error; }); }
    });
  }

  function tick(now) {
    ticking = false;
    var again = false;
    var videos = waiting;
    waiting = [];
    videos.forEach(function (ref) {
      var video = ref.deref();
      if (!video) return;
      listed.delete(video);
      var callbacks = pending.get(video);
      if (!callbacks) return;  // all cancelled
      var count = counts.get(video);
      var frames = presented(video);
      if (frames > count.seen) {
        count.seen = frames;
        pending.delete(video);
        run(video, callbacks, now, frames);  // they may ask again, which lists the video anew
      } else {
        list(video);
      }
      if (pending.has(video) && playing(video)) again = true;
    });
    if (again) schedule();
  }

  function schedule() {
    if (ticking) return;
    ticking = true;
    animationFrame(tick);
  }

  function define(name, value) {
    Object.defineProperty(proto, name, { value: value, writable: true, enumerable: true, configurable: true });
  }
  define('requestVideoFrameCallback', function requestVideoFrameCallback(callback) {
    if (typeof callback !== 'function') throw new TypeError('the callback is not a function');
    if (!counts.has(this)) {
      counts.set(this, { sink: 0, before: 0, seen: 0 });
      counts.get(this).seen = presented(this);
      ['play', 'playing', 'seeked', 'loadeddata'].forEach(function (type) {
        listen.call(this, type, schedule);
      }, this);
    }
    if (!pending.has(this)) pending.set(this, new Map());
    list(this);
    var handle = ++nextHandle;
    pending.get(this).set(handle, callback);
    schedule();
    return handle;
  });
  define('cancelVideoFrameCallback', function cancelVideoFrameCallback(handle) {
    var callbacks = pending.get(this);
    if (!callbacks) return;
    callbacks.delete(handle);
    if (!callbacks.size) pending.delete(this);
  });
})();
