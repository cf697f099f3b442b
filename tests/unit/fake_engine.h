#pragma once
// An engine that records what the shell asks of it, for tests that drive
// the shell's real event loop and threads without a display.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window_shell/engine.h"

namespace lumaro::testing {

// Everything below is touched on the event-loop thread only.
struct EngineRecord {
  std::vector<window_shell::EngineWindowOptions> created;
  std::vector<std::string> operations;  // "main:show", "splash:close", ...
  window_shell::EngineHooks* hooks = nullptr;
  std::atomic<bool> loop_running{false};  // any thread
  std::string gl_renderer;  // what the machine's display offers
  std::string refuse_windows;  // when set, create_window fails with this text
  int gl_renderer_asked = 0;
  // The answer of each window's notice up, which a test gives as the user would.
  std::map<std::string, window_shell::NoticeAnswer> notices;
  bool running_elsewhere = false;  // another process of the program runs
  // Each release_hold(): its window's label and how many operations came before it.
  std::vector<std::pair<std::string, std::size_t>> hold_releases;
};

class FakeWindow final : public window_shell::EngineWindow {
 public:
  FakeWindow(std::string label, EngineRecord& record) : label_(std::move(label)), record_(record) {}
  void show() override { note("show"); visible_ = true; }
  void hide() override { note("hide"); visible_ = false; }
  void set_focus() override { note("focus"); }
  void request_attention() override { note("attention"); }
  ~FakeWindow() override {
    if (closing_) g_source_remove(closing_);
  }
  void request_close() override {
    note("close");
    if (closing_) return;
    // As the engine does: the window goes away after the current event.
    closing_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<FakeWindow*>(data);
          self->closing_ = 0;
          self->record_.hooks->on_window_destroyed(self->label_);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  bool is_visible() const override { return visible_; }
  bool is_on_screen() const override { return visible_; }
  void evaluate_script(const std::string& script) override { note("eval " + script); }
  std::string committed_address() const override { return committed_; }
  void load(const std::string& address) override { note("load " + address); }
  void end_web_process() override { note("end web process"); }
  void show_own_page(const std::string& html) override {
    // The problem the shell's own page is about.
    const auto at = html.find("\"problem\":\"");
    note(at == std::string::npos ? "own page" : html.substr(at + 11, html.find('"', at + 11) - at - 11) + " page");
  }
  void show_notice(const window_shell::Notice& notice, window_shell::NoticeAnswer answered) override {
    close_notice();
    note("notice " + notice.text);
    record_.notices[label_] = std::move(answered);
  }
  void close_notice() override {
    if (auto answered = std::exchange(record_.notices[label_], nullptr)) answered(std::nullopt);
  }
  void wait_for_page() override { note("wait for page"); }
  void release_hold() override { record_.hold_releases.emplace_back(label_, record_.operations.size()); }
  std::optional<std::uintptr_t> native_handle() override { return 0x42; }
  void set_title_bar_colors(window_shell::Rgba, window_shell::Rgba, window_shell::Rgba) override { note("tint"); }

 private:
  void note(const std::string& what) { record_.operations.push_back(label_ + ":" + what); }
  std::string label_;
  EngineRecord& record_;
  bool visible_ = false;
  std::string committed_;  // nothing committed: the engine reports none
  guint closing_ = 0;
};

class FakeEngine final : public window_shell::Engine {
 public:
  explicit FakeEngine(EngineRecord& record) : record_(record) {}
  Result start(const window_shell::EngineSettings&, window_shell::EngineHooks& hooks) override {
    record_.hooks = &hooks;
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<EngineRecord*>(data)->loop_running = true;
          return G_SOURCE_REMOVE;
        },
        &record_);
    return Done{};
  }
  Outcome<std::unique_ptr<window_shell::EngineWindow>> create_window(
      const window_shell::EngineWindowOptions& options) override {
    if (!record_.refuse_windows.empty()) {
      return Outcome<std::unique_ptr<window_shell::EngineWindow>>::failure(record_.refuse_windows);
    }
    record_.created.push_back(options);
    return std::unique_ptr<window_shell::EngineWindow>(new FakeWindow(options.label, record_));
  }
  std::string gl_renderer() override {
    ++record_.gl_renderer_asked;
    return record_.gl_renderer;
  }
  bool hand_over_to_running_instance() override { return record_.running_elsewhere; }

 private:
  EngineRecord& record_;
};

// A bridge reply that keeps what the page would receive.
struct Replies {
  std::vector<std::string> received;  // loop thread only
};

class FakeReply final : public window_shell::BridgeReply {
 public:
  explicit FakeReply(Replies& replies) : replies_(replies) {}
  void resolve(const std::string& json) override { replies_.received.push_back(json); }

 private:
  Replies& replies_;
};

// Runs `task` on the event loop (GLib's default context) and waits for it.
template <class F>
auto on_loop(F task) -> decltype(task()) {
  using R = decltype(task());
  auto job = std::make_shared<std::packaged_task<R()>>(std::move(task));
  auto answer = job->get_future();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (**static_cast<std::shared_ptr<std::packaged_task<R()>>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<std::packaged_task<R()>>(job),
      [](gpointer data) { delete static_cast<std::shared_ptr<std::packaged_task<R()>>*>(data); });
  return answer.get();
}

// Polls `test` on the event loop until it holds (or fails the wait).
inline bool eventually(const std::function<bool()>& test,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (on_loop(test)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace lumaro::testing
