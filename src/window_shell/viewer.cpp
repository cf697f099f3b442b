/*
 * Turns what the backend reports into orders on ViewerBackend. Keys and buttons are looked up as a
 * ViewerAction and run by act(); fullscreen events go through fullscreen_, whose steps carry_out()
 * performs. Playback reports keep the screen awake and switch the watch timer, whose ticks
 * question the page and hand the findings to stuck_. The flags for timers and the open question
 * mirror what the backend has running, so each is stopped or dropped once. The backend is held by
 * reference and must still exist when shut_down() runs.
 */
#include "window_shell/viewer.h"

#include <utility>

namespace lumaro::window_shell {

ViewerDelegate::ViewerDelegate(ViewerBackend& backend, ViewerEngine engine) : backend_(backend), engine_(engine) {}

void ViewerDelegate::shut_down() {
  if (std::exchange(answer_timer_, false)) backend_.stop_timer(ViewerTimer::PageAnswer);
  watch_playback(false);
  forget_question();
}

bool ViewerDelegate::key_before_page(const KeyChord& press) {
  // The qualified name is needed: inside the class the member of the same name hides the free
  // function.
  auto action = window_shell::key_before_page(press, fullscreen());
  if (!action) return false;
  act(*action);
  return true;
}

bool ViewerDelegate::key_after_page(const KeyChord& press) {
  auto action = window_shell::key_after_page(press);
  if (!action) return false;
  act(*action);
  return true;
}

bool ViewerDelegate::pointer_button(PointerButton button) {
  auto action = pointer_button_action(button);
  if (!action) return false;
  act(*action);
  return true;
}

// A wheel's notch is one step; a touchpad's many small deltas add up to one.
bool ViewerDelegate::scroll(bool control, double notches) {
  if (!control) return false;
  // The remainder carries over between events. Three touchpad deltas of -0.4 add up to -1.2, which
  // zooms in once and leaves -0.2; a single delta of 2.5 from zero zooms out twice and leaves 0.5.
  // Turning back first uses up what is left from the other direction.
  scrolled_ += notches;
  while (scrolled_ <= -1) {
    scrolled_ += 1;
    zoom(1);
  }
  while (scrolled_ >= 1) {
    scrolled_ -= 1;
    zoom(-1);
  }
  return true;
}

void ViewerDelegate::page_asked_to_close() { backend_.close_window(); }

void ViewerDelegate::act(ViewerAction action) {
  switch (action) {
    case ViewerAction::LeaveFullscreen:
      if (auto step = fullscreen_.leave()) carry_out(*step);
      break;
    case ViewerAction::ToggleFullscreen:
      carry_out(fullscreen_.toggle());
      break;
    case ViewerAction::Reload:
      backend_.reload();
      break;
    case ViewerAction::ZoomIn:
      zoom(1);
      break;
    case ViewerAction::ZoomOut:
      zoom(-1);
      break;
    case ViewerAction::ZoomReset:
      backend_.set_zoom_level(1.0);
      break;
    case ViewerAction::Back:
      backend_.go_back();
      break;
    case ViewerAction::Forward:
      backend_.go_forward();
      break;
    case ViewerAction::Close:
      backend_.close_window();
      break;
  }
}

void ViewerDelegate::zoom(int direction) {
  // The step starts from the level read back from the backend, not from one remembered here, so a
  // level changed elsewhere is respected.
  backend_.set_zoom_level(zoom_step(backend_.zoom_level(), direction));
}

// --- Fullscreen ---------------------------------------------------------------

void ViewerDelegate::carry_out(FullscreenStep step) {
  switch (step) {
    case FullscreenStep::FullscreenWindow:
      backend_.set_window_fullscreen(true);
      break;
    case FullscreenStep::RestoreWindow:
      backend_.set_window_fullscreen(false);
      break;
    case FullscreenStep::AskPageToLeave:
      backend_.ask_page_to_leave_fullscreen();
      // From here two events compete: page_left_fullscreen() or the PageAnswer tick. Whichever
      // comes first clears the flag and stops the timer, so the other finds nothing to do.
      answer_timer_ = true;
      backend_.start_timer(ViewerTimer::PageAnswer, Fullscreen::kPageAnswer);
      break;
  }
}

void ViewerDelegate::window_fullscreen_changed(bool fullscreen) {
  if (auto step = fullscreen_.window_changed(fullscreen)) carry_out(*step);
  composite_for_fullscreen();
}

// An engine that carries out its own enter and leave, the window included,
// is only counted here (see Fullscreen); for one that does not, the window
// covers the screen while the page holds a fullscreen, and comes back after.
void ViewerDelegate::page_entered_fullscreen() {
  fullscreen_.page_entered();
  if (!engine_.moves_window_with_page && !fullscreen_.window_fullscreen()) {
    carry_out(FullscreenStep::FullscreenWindow);
  }
}

void ViewerDelegate::page_left_fullscreen() {
  fullscreen_.page_left();
  // The page left in time; a timer still running would later call page_unanswered() for a request
  // already met.
  if (std::exchange(answer_timer_, false)) backend_.stop_timer(ViewerTimer::PageAnswer);
  if (!engine_.moves_window_with_page && fullscreen_.window_fullscreen()) {
    carry_out(FullscreenStep::RestoreWindow);
  }
}

// A window in fullscreen of its own (F11) stays so.
void ViewerDelegate::page_fullscreen_lost() {
  if (fullscreen_.page_fullscreen()) page_left_fullscreen();
}

void ViewerDelegate::video_fullscreen(bool entered) {
  fullscreen_.video_fullscreen(entered);
  composite_for_fullscreen();
}

void ViewerDelegate::composite_for_fullscreen() {
  if (!fullscreen_.gpu_changed() || !engine_.software_view) return;
  backend_.log(fullscreen_.wants_gpu() ? "compositing on the GPU while a video is fullscreen"
                                       : "compositing in software again, no video fullscreen");
  backend_.set_gpu_compositing(fullscreen_.wants_gpu());
}

// --- The page -------------------------------------------------------------------

// Whatever the old page played has stopped.
void ViewerDelegate::page_committed() {
  fullscreen_.page_replaced();
  composite_for_fullscreen();
  // This must come before the next page reports its videos, or entries of the old documents would
  // keep the screen awake and the watch running. Ending the watch also drops a question still out
  // to the old page.
  if (playing_.forget_all()) backend_.keep_screen_awake(false);
  watch_playback(false);
  dialog_open_ = false;
  user_waiting_ = false;
}

// The screen stays awake while any video of the window plays, muted or
// looping too, and the page is watched meanwhile.
void ViewerDelegate::page_reported() { user_waiting_ = false; }

void ViewerDelegate::playback(std::string_view document, bool playing) {
  // Runs even when report() then returns false: any report shows that the page's scripts run,
  // which ends the user's wait. It does not clear dialog_open_, which stays until an answer or a
  // new page.
  page_reported();
  if (!playing_.report(document, playing)) return;
  backend_.keep_screen_awake(playing_.any());
  watch_playback(playing_.any());
}

void ViewerDelegate::page_answered() {
  question_out_ = false;
  dialog_open_ = false;
  user_waiting_ = false;
}

void ViewerDelegate::script_dialog_opened() { dialog_open_ = true; }

void ViewerDelegate::wait_for_page() { user_waiting_ = true; }

void ViewerDelegate::watch_playback(bool playing) {
  playing = playing && engine_.reads_page_threads;
  // Without this, a second video starting would restart the timer and put off the next question.
  if (playing == watching_) return;
  backend_.log(playing ? "a video plays: the page is asked every 2 s" : "no video plays: the questions end");
  watching_ = playing;
  if (playing) {
    backend_.start_timer(ViewerTimer::Watch, StuckPlayback::kAskEvery);
  } else {
    backend_.stop_timer(ViewerTimer::Watch);
    forget_question();
  }
}

void ViewerDelegate::forget_question() {
  // The exchange lets callers repeat this freely: shut_down() calls it after watch_playback(false)
  // may already have done so, and the backend is told only once.
  if (std::exchange(question_out_, false)) backend_.forget_question();
}

void ViewerDelegate::on_timer(ViewerTimer which, Clock::time_point now) {
  switch (which) {
    case ViewerTimer::PageAnswer:
      // The page was asked to leave its fullscreen and has not: the window
      // goes without it, whatever the page is doing.
      if (!std::exchange(answer_timer_, false)) return;
      // Backend timers repeat until stopped, so this one is ended at its first tick. The flag
      // checked above also discards a tick that arrives after the page has left.
      backend_.stop_timer(ViewerTimer::PageAnswer);
      if (auto step = fullscreen_.page_unanswered()) carry_out(*step);
      break;
    case ViewerTimer::Watch:
      if (watching_) watch_tick(now);
      break;
  }
}

// See StuckPlayback.
void ViewerDelegate::watch_tick(Clock::time_point now) {
  // The first field is "answered", hence the negation. The threads are read only while a question
  // is out, so a tick that finds the page answering costs no look at the system.
  StuckPlayback::Sample sample{!question_out_, std::nullopt, dialog_open_, user_waiting_};
  WebProcessThreads threads;
  if (question_out_) {
    threads = backend_.web_process_threads();
    sample.thread = threads.main;
  }
  const auto verdict = stuck_.tick(now, sample);
  if (verdict != StuckPlayback::Tick::Ask) {
    // Counted from when the question went out, with part seconds cut off: three ticks of 2 s after
    // asking, the log says about 6 s.
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - asked_);
    backend_.log("the page has not answered for " + std::to_string(waited.count()) + " s; its " +
                 std::to_string(threads.processes) + " web processes' main threads: " +
                 (!sample.thread ? "unknown" : sample.thread->asleep ? "asleep" : "running") + ", " +
                 std::to_string(sample.thread ? sample.thread->cpu.count() : 0) + " ms of CPU" +
                 (sample.dialog_open ? "; a dialog is open" : "") +
                 (sample.user_waiting ? "; the user waits" : ""));
  }
  switch (verdict) {
    case StuckPlayback::Tick::Ask:
      // Set together with question_out_, before the backend is asked, so an answer given during
      // ask_page() itself would still clear the flag rather than be overwritten.
      asked_ = now;
      question_out_ = true;
      backend_.ask_page();
      return;
    case StuckPlayback::Tick::Wait:
      return;
    case StuckPlayback::Tick::Stuck:
      break;
  }
  backend_.log("the page stopped answering while its video played: its web process is ended");
  // The watch ends without its own word: the page is gone.
  watching_ = false;
  // All watch state is cleared before end_stuck_page(), so events the backend may send back during
  // that call meet a watch already off.
  backend_.stop_timer(ViewerTimer::Watch);
  forget_question();
  if (playing_.forget_all()) backend_.keep_screen_awake(false);
  backend_.end_stuck_page();
}

}  // namespace lumaro::window_shell
