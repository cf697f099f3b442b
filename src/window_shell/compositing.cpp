#include "window_shell/compositing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace lumaro::window_shell {
namespace {

// Renderer names, lower-cased, that rasterise on the CPU.
constexpr std::array kSoftwareRenderers{
    std::string_view("llvmpipe"),     std::string_view("softpipe"),
    std::string_view("swrast"),       std::string_view("software rasterizer"),
    std::string_view("swiftshader"),  std::string_view("lavapipe"),
    std::string_view("basic render"), std::string_view("gdi generic"),
};

}  // namespace

Compositing compositing_for_renderer(std::string_view gl_renderer) {
  std::string name(gl_renderer);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name.find_first_not_of(" \t") == std::string::npos) return Compositing::Software;
  const bool software = std::any_of(kSoftwareRenderers.begin(), kSoftwareRenderers.end(),
                                    [&](std::string_view soft) { return name.find(soft) != std::string::npos; });
  return software ? Compositing::Software : Compositing::Hardware;
}

// The originals are taken before the page's scripts run, so a page that
// replaces them does not change what drives its callbacks.
const std::string_view kFrameCallbackScript = R"JS((function () {
  'use strict';
  var proto = window.HTMLVideoElement && HTMLVideoElement.prototype;
  if (!proto || !proto.getVideoPlaybackQuality) return;
  var quality = proto.getVideoPlaybackQuality;
  var animationFrame = window.requestAnimationFrame.bind(window);
  var pending = new Map();  // video -> Map(handle -> callback)
  var seen = new WeakMap();  // video -> frames presented at the last check
  var nextHandle = 0;
  var ticking = false;

  // The engine counts the frames its video sink has rendered here.
  function presented(video) {
    return quality.call(video).totalVideoFrames;
  }

  function tick(now) {
    ticking = false;
    pending.forEach(function (callbacks, video) {
      var frames = presented(video);
      if (frames === seen.get(video)) return;
      seen.set(video, frames);
      pending.delete(video);
      var metadata = {
        presentationTime: now, expectedDisplayTime: now, width: video.videoWidth,
        height: video.videoHeight, mediaTime: video.currentTime, presentedFrames: frames
      };
      callbacks.forEach(function (callback) {
        try { callback.call(video, now, metadata); } catch (error) { setTimeout(function () { throw error; }); }
      });
    });
    if (pending.size) schedule();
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
    if (!pending.has(this)) {
      pending.set(this, new Map());
      if (!seen.has(this)) seen.set(this, presented(this));
    }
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
})();)JS";

}  // namespace lumaro::window_shell
