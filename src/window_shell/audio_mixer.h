#pragma once
// Whether the web processes mix every media element's audio in the engine's
// own mixer pipeline (WEBKIT_GST_ENABLE_AUDIO_MIXER).

namespace lumaro::window_shell {

// For an engine of this version. The mixer keeps a muted start muted on
// PipeWire and spares each start the still picture of pulsesink's clock
// (about 1.9 s on PulseAudio), so engines up to 2.52 take it. From 2.54 the
// mixer keeps an idle pipeline per output device for a while, behind a timer
// of the web process's main loop, and a new element's audio sink, brought up
// on a GStreamer streaming thread, stops that timer there: the web process
// aborts (SIGABRT in WTF::RunLoop::TimerBase::stop) at the second media
// element, or the first after one ended, of every page. That is every channel
// change, so 2.54 and later play without it. Only an abort would tell, so the
// version decides. Header-only: the backend module links none of the shell.
inline bool mixes_media_audio_apart(unsigned engine_major, unsigned engine_minor) {
  return engine_major < 2 || (engine_major == 2 && engine_minor < 54);
}

}  // namespace lumaro::window_shell
