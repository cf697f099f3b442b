#pragma once
// The player window's viewer, decided once for every backend: what a key,
// a side button or Ctrl+wheel does, how fullscreen is entered and left (see
// fullscreen.h), the page zoom's steps, the screen kept awake while a video
// plays (playing_videos.h) and the watch over a page stuck while it plays
// (stuck_playback.h). The backend reports what the window, the view and
// the page do as ViewerDelegate's events, and carries out what it is told
// through ViewerBackend; it decides nothing itself. Timers are the
// backend's, started and stopped here.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "window_shell/fullscreen.h"
#include "window_shell/playing_videos.h"
#include "window_shell/stuck_playback.h"
#include "window_shell/viewer_keys.h"

namespace lumaro::window_shell {

enum class ViewerTimer {
  Watch,       // every StuckPlayback::kAskEvery while a video plays
  PageAnswer,  // Fullscreen::kPageAnswer after the page was asked to leave
};

// The web processes' main threads, as the backend could read them.
struct WebProcessThreads {
  std::size_t processes = 0;
  std::optional<MainThread> main;  // all_asleep() of them; nothing where unknown
};

// What an engine does by itself, which the delegate then leaves to it.
struct ViewerEngine {
  // The view composites in software, and so takes the GPU while a video is
  // fullscreen.
  bool software_view = false;
  // The engine brings the window into and out of the page's fullscreen
  // itself (WebKitGTK). WebView2 leaves that to its host: the window then
  // follows the page here.
  bool moves_window_with_page = true;
  // The web processes' main threads and the page's script dialogs can be
  // read, which tell a page stuck in the engine from one that computes or
  // waits for a dialog (see StuckPlayback). Without them the watch stays
  // off and no page is ever ended as stuck: a watch that cannot tell these
  // apart would end pages that are not stuck.
  bool reads_page_threads = true;
};

// What a backend carries out, each exactly as named. The orders with a
// body are asked only of an engine that ViewerEngine says can have them
// (a software view; page threads it reads), so another leaves them be.
class ViewerBackend {
 public:
  virtual ~ViewerBackend() = default;
  virtual void set_window_fullscreen(bool fullscreen) = 0;
  // The engine's own exit of the page's fullscreen (document.exitFullscreen()).
  virtual void ask_page_to_leave_fullscreen() = 0;
  // Only for a view that composites in software but for a fullscreen video
  // (ViewerEngine::software_view).
  virtual void set_gpu_compositing(bool /*gpu*/) {}
  virtual void reload() = 0;
  virtual double zoom_level() const = 0;
  virtual void set_zoom_level(double level) = 0;
  virtual void go_back() = 0;     // where there is history that way
  virtual void go_forward() = 0;
  virtual void close_window() = 0;  // as the title bar's close button
  virtual void keep_screen_awake(bool awake) = 0;
  // Calls ViewerDelegate::on_timer(which) every `every` until stopped; a
  // timer started again starts afresh.
  virtual void start_timer(ViewerTimer which, std::chrono::milliseconds every) = 0;
  virtual void stop_timer(ViewerTimer which) = 0;
  // The stuck-page watch's, only where ViewerEngine::reads_page_threads:
  // a trivial question to the page's main thread, answered through
  // ViewerDelegate::page_answered(); forget_question() drops it unanswered.
  virtual void ask_page() {}
  virtual void forget_question() {}
  virtual WebProcessThreads web_process_threads() { return {}; }
  // Ends the web process of the page, reported to the shell as a death.
  virtual void end_stuck_page() {}
  virtual void log(const std::string& line) = 0;
};

class ViewerDelegate {
 public:
  using Clock = StuckPlayback::Clock;

  // `software_view`: the view composites in software, and so takes the GPU
  // while a video is fullscreen.
  ViewerDelegate(ViewerBackend& backend, bool software_view)
      : ViewerDelegate(backend, ViewerEngine{software_view}) {}
  ViewerDelegate(ViewerBackend& backend, ViewerEngine engine);
  ViewerDelegate(const ViewerDelegate&) = delete;
  ViewerDelegate& operator=(const ViewerDelegate&) = delete;
  // Stops what runs; before the backend goes.
  void shut_down();

  // Input. True when the window took it (the page and the engine do not
  // see it then).
  bool key_before_page(const KeyChord& press);
  bool key_after_page(const KeyChord& press);  // a key the page left alone
  bool pointer_button(PointerButton button);
  // A wheel's or a touchpad's vertical scroll over the view, in notches
  // (negative: up); with Control it zooms.
  bool scroll(bool control, double notches);
  // The page's window.close() (WebKitGTK's close, WebView2's
  // WindowCloseRequested): the window closes as by its close button.
  void page_asked_to_close();

  // Fullscreen, as the window manager and the engine report it.
  void window_fullscreen_changed(bool fullscreen);
  void page_entered_fullscreen();
  void page_left_fullscreen();
  // The document that held the page's fullscreen went (a new document, a
  // dead web process, a new view) where the engine need not say so: as if
  // the page had left.
  void page_fullscreen_lost();
  // A document finished entering or leaving a fullscreen of one of its videos.
  void video_fullscreen(bool entered);

  // The page.
  void page_committed();  // a new page replaced the last
  // The window's own script in a document of the page reported (a video's
  // playing or not, or something unreadable): the page runs.
  void page_reported();
  void playback(std::string_view document, bool playing);
  void page_answered();   // or its question failed with the page gone
  void script_dialog_opened();  // alert(), confirm(), prompt(), print()
  void wait_for_page();         // the user chose to wait for a page that does not answer

  void on_timer(ViewerTimer which, Clock::time_point now = Clock::now());

  bool fullscreen() const { return fullscreen_.window_fullscreen() || fullscreen_.page_fullscreen(); }

 private:
  void act(ViewerAction action);
  void carry_out(FullscreenStep step);
  void composite_for_fullscreen();
  void zoom(int direction);
  void watch_playback(bool playing);
  void forget_question();
  void watch_tick(Clock::time_point now);

  ViewerBackend& backend_;
  const ViewerEngine engine_;
  Fullscreen fullscreen_;
  bool answer_timer_ = false;  // the page was asked to leave its fullscreen
  double scrolled_ = 0;        // Ctrl+wheel notches not yet a zoom step
  PlayingVideos playing_;
  StuckPlayback stuck_;
  bool watching_ = false;       // the watch timer runs
  bool question_out_ = false;   // a question the page has not answered yet
  Clock::time_point asked_{};   // when it went out
  // Until the page next answers: a dialog of the page's came up (the page
  // waits for it), and the user chose to wait for the page.
  bool dialog_open_ = false;
  bool user_waiting_ = false;
};

}  // namespace lumaro::window_shell
