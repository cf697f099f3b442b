/*
 * Runs the application: it keeps the registry of windows, has the engine create them, and routes
 * what the engine reports and what pages ask for. Builder::run assembles one AppState, gives it to
 * the engine as its hooks, creates the declared windows and stays in the event loop until no
 * window that keeps the program running is left. A page's message goes through decide_access to
 * run_built_in or the command handler, and its answer returns through Invocation::Channel. Native
 * windows belong to the loop's thread, so Window and AppHandle carry their work there; the
 * registry may be read from other threads, under its mutex.
 */
#include "window_shell/application.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "window_shell/compositing.h"
#include "window_shell/dead_end.h"
#include "window_shell/download_name.h"
#include "window_shell/event_loop.h"
#include "window_shell/pages.h"  // generated from src/window_shell/pages/
#include "window_shell/recovery.h"
#include "window_shell/unresponsive_page.h"
#include "window_shell/url.h"
#include "window_shell/worker_pool.h"

namespace lumaro::window_shell {
namespace {

// Defined in every document before its own scripts. Requests ride on the
// engine's script-message channel; the reply is {ok, value} or {ok, error},
// so a rejection carries exactly the shell's text.
constexpr std::string_view kBridgeHandler = "lumaro";
// Must occur in the generated script: bridge_script() replaces the first occurrence, and
// std::string::replace throws std::out_of_range when find() has found none.
constexpr std::string_view kHandlerPlaceholder = "__BRIDGE_HANDLER__";

// The threads behind AppHandle::spawn. A task that builds a window or asks for a native handle
// holds its thread until the loop answers.
constexpr unsigned kWorkerThreads = 4;
// The error of build_window in both late cases: the loop refuses the task, or runs it after it has
// closed.
constexpr std::string_view kClosingText = "the application is closing";

std::string bridge_script() {
  std::string script(pages::bridge_js);
  script.replace(script.find(kHandlerPlaceholder), kHandlerPlaceholder.size(), kBridgeHandler);
  return script;
}

// Bundle addresses are reduced to the one constant kBundleOrigin, so that shows_own_pages() can
// compare for equality. An address that does not parse gets "null", the text browsers use for an
// opaque origin.
std::string creation_origin(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed) return "null";
  if (parsed->scheme == kBundleScheme) return std::string(kBundleOrigin);
  return parsed->origin();
}

// The scheme alone decides; an address that does not parse counts as remote.
bool is_local_document(std::string_view address) {
  auto parsed = parse_url(address);
  return parsed && parsed->scheme == kBundleScheme;
}

// The flag selects the second key: false with the text "x" gives {"error":"x","ok":false}.
std::string reply_json(bool ok, const nlohmann::json& value) {
  nlohmann::json reply{{"ok", ok}, {ok ? "value" : "error", value}};
  // The default error handler would throw on text that is not valid UTF-8; this one puts the
  // replacement character in its place, so the page still gets an answer.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

namespace detail {

// One registered window. The registry, Window handles and queued tasks share it, so it can outlive
// its native window, and tasks that run later must test `native` again.
struct WindowState {
  // The order of the members matters here: `origin` reads this->settings, because the parameter of
  // that name has been moved from, and `deaths` calls shows_own_pages(), which reads `origin`.
  explicit WindowState(WindowSettings settings)
      : settings(std::move(settings)),
        origin(creation_origin(this->settings.url)),
        deaths(shows_own_pages()) {}

  WindowSettings settings;
  // Window::relocate replaces it together with settings.url, so it then stands for the new
  // address.
  std::string origin;  // of the address the window was created with
  // Null between registration and create_native, and again once the window's destruction has been
  // handled.
  std::unique_ptr<EngineWindow> native;  // event-loop thread only
  // Event-loop thread only: the window's own decisions.
  PageDeaths deaths;
  UnresponsivePage unresponsive;
  WindowDownloads downloads;
  // on_page_load copies it into the event for the page-load handler, then clears it on Finished.
  bool recovering = false;  // the shell's own load (after a death, a relocation), until it finishes
  // The top-level load that failed last, until its finished event.
  std::optional<std::pair<std::string, LoadFailure>> failed_load;

  // The program's own pages: the window was created with a bundle document.
  bool shows_own_pages() const { return origin == kBundleOrigin; }

  // The page's address as the user last saw it.
  std::string address() const {
    // Nothing is committed before the first load gets that far; the address from the settings
    // stands in until then.
    std::string address = native ? native->committed_address() : std::string();
    return address.empty() ? settings.url : address;
  }
};

// What all handles and tasks share. They hold it by shared pointer, so it can outlive
// Builder::run; the engine calls it through EngineHooks.
struct AppState : EngineHooks, std::enable_shared_from_this<AppState> {
  Config config;
  std::vector<Grant> grants;
  CommandHandler command_handler;
  PageLoadHandler page_load_handler;
  EventLoop loop;
  std::unique_ptr<Engine> engine;
  std::optional<Compositing> machine_compositing;  // event-loop thread only
  // Shared by all windows, whereas each window has its own WindowDownloads; the two are consulted
  // together.
  DownloadAsks download_asks;                      // event-loop thread only
  std::optional<ShownFrame> shown_frame;  // until its window is created
  WorkerPool workers{kWorkerThreads};

  // Guards the map alone, not what its entries point to. It is held just for map access: an engine
  // call made under it could come back into find(), and std::mutex is not recursive.
  std::mutex registry_mutex;
  // std::less<> lets find() look up a string_view without building a string.
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> registry;

  // Null for an unknown label. The shared pointer keeps the state alive after the lock is
  // released, even if the window is forgotten meanwhile.
  std::shared_ptr<WindowState> find(std::string_view label) {
    std::lock_guard lock(registry_mutex);
    auto found = registry.find(label);
    return found == registry.end() ? nullptr : found->second;
  }

  Window window_of(std::shared_ptr<WindowState> state) {
    return Window(shared_from_this(), std::move(state));
  }

  // Takes the label before a native window exists. open_site looks for the window first, but two
  // calls on different workers can both pass that test; the check under this lock lets one of them
  // through. Whoever registers a window and then cannot create it has to call forget().
  Outcome<std::shared_ptr<WindowState>> register_window(WindowSettings settings) {
    auto state = std::make_shared<WindowState>(std::move(settings));
    std::lock_guard lock(registry_mutex);
    if (registry.contains(state->settings.label)) {
      return Outcome<std::shared_ptr<WindowState>>::failure(
          "a window with label `" + state->settings.label + "` already exists");
    }
    registry.emplace(state->settings.label, state);
    return state;
  }

  // GPU compositing where the machine's GL is a GPU's, asked once.
  Compositing compositing_for(Compositing wanted) {
    // Answered without asking for the GL renderer, so the question is put off until a window wants
    // the GPU.
    if (wanted == Compositing::Software) return wanted;
    if (!machine_compositing) machine_compositing = compositing_for_renderer(engine->gl_renderer());
    return *machine_compositing;
  }

  // Event-loop thread.
  Result create_native(const std::shared_ptr<WindowState>& state) {
    EngineWindowOptions options = engine_options(state->settings);
    options.compositing = compositing_for(options.compositing);
    // The frame goes to the window it was drawn for, and the exchange empties the member, so a
    // later window with the same label does not get it again.
    if (shown_frame && shown_frame->label == options.label) {
      options.shown_frame = std::exchange(shown_frame, std::nullopt)->frame;
    }
    auto native = engine->create_window(options);
    if (!native) {
      // Gives the label back, so that a later attempt can use it. This can also end the loop, as
      // forget() decides.
      forget(state->settings.label);
      return Result::failure(native.error());
    }
    state->native = std::move(*native);
    return Done{};
  }

  // Also decides when the program ends. If one window that keeps it running and the finder, which
  // does not, are registered, forgetting the first leaves just the finder: none_of is true and the
  // loop quits. An empty registry gives the same result.
  void forget(std::string_view label) {
    bool none_left;
    {
      std::lock_guard lock(registry_mutex);
      if (auto found = registry.find(label); found != registry.end()) registry.erase(found);
      none_left = std::none_of(registry.begin(), registry.end(),
                               [](const auto& entry) { return entry.second->settings.keeps_app_running; });
    }
    if (none_left) loop.quit();
  }

  // --- EngineHooks: all on the event-loop thread ---------------------------

  SchemeResponse serve_scheme(std::string_view window_label, std::string_view address) override {
    auto window = find(window_label);
    return config.serve_bundle(address, window ? window->origin : kBundleOrigin);
  }

  void on_bridge_message(std::string_view window_label, std::string_view document_address,
                         std::optional<std::string_view> body,
                         std::unique_ptr<BridgeReply> reply) override;

  void on_page_load(std::string_view window_label, std::string_view address,
                    PageLoadKind kind) override {
    auto window = find(window_label);
    if (!window) return;
    // An empty page (a navigation there, or one the engine refused) gets a
    // way back to the player instead.
    if (kind == PageLoadKind::Started && window->native && !window->shows_own_pages() &&
        choose_navigation(address) == NavigationChoice::Blank) {
      // The address from the settings, not the one last committed; after a relocation it is the
      // new one.
      const std::string& player = window->settings.url;
      window->native->show_own_page(dead_end_page(DeadEnd::Blank, host_of(player), player));
    }
    // Any load event takes the failure out, so it reaches the handler only when Finished is the
    // next event for this window.
    auto failed = std::exchange(window->failed_load, std::nullopt);
    if (!page_load_handler) return;
    // Read before it is cleared, so that the Finished event of a recovery load still says so.
    const bool recovery = window->recovering;
    if (kind == PageLoadKind::Finished) window->recovering = false;
    Window handle = window_of(window);
    PageLoadEvent event{std::string(address), kind, recovery, std::nullopt};
    if (failed && kind == PageLoadKind::Finished) {
      // The handler is told the address that failed, whatever address the engine gives with the
      // finish.
      event.address = std::move(failed->first);
      event.failure = failed->second;
    }
    page_load_handler(handle, event);
  }

  // The shell's own pages make no requests of the site's.
  void on_resource_load(std::string_view window_label, std::string_view address, bool answered) override {
    auto window = find(window_label);
    if (!window || !page_load_handler || window->shows_own_pages()) return;
    Window handle = window_of(window);
    PageLoadEvent event{std::string(address), PageLoadKind::Resource, false, std::nullopt};
    if (!answered) event.failure = LoadFailure::Network;
    page_load_handler(handle, event);
  }

  std::optional<std::string> offer_download(std::string_view window_label, std::string_view suggested_name,
                                            DownloadCause cause) override {
    auto window = find(window_label);
    if (!window || !window->native) return std::nullopt;
    // The origin is taken from the page now shown, not from window->origin, which stays the same
    // when the page moves to another site.
    const bool asks = window->downloads.may_ask(
        download_asks, {window->shows_own_pages(), window->native->is_on_screen(),
                        creation_origin(window->address()), cause});
    if (!asks) return std::nullopt;
    return safe_download_name(suggested_name);
  }

  void on_download_declined(std::string_view window_label) override {
    if (auto window = find(window_label)) window->downloads.declined(download_asks);
  }

  void on_user_input(std::string_view window_label) override {
    if (auto window = find(window_label)) window->downloads.user_input();
  }

  // The page comes back where it was (see PageDeaths).
  void on_web_process_terminated(std::string_view window_label) override {
    auto window = find(window_label);
    if (!window || !window->native) return;
    // A notice about a page that does not answer has lost its subject once the process is gone.
    if (window->unresponsive.web_process_died()) window->native->close_notice();
    const std::string address = window->address();
    const auto decision = window->deaths.on_death(PageDeaths::Clock::now());
    switch (decision.step) {
      case PageDeaths::Step::LoadAgain:
        window->recovering = !window->shows_own_pages();
        window->native->load(address);
        break;
      case PageDeaths::Step::LoadAgainAfterPause:
        // The window may close during the pause. The captured pointer keeps its state alive, not
        // its native window, hence the test.
        loop.post_after(decision.pause, [window, address] {
          if (window->native) window->native->load(address);
        });
        break;
      case PageDeaths::Step::ShowStoppedPage:
        window->native->show_own_page(stopped_page(address));
        break;
      case PageDeaths::Step::GiveUpOwnPage:
        window->native->show_notice(own_page_stopped_notice(user_language()),
                                    [weak = std::weak_ptr(window)](auto) {
                                      // The button does not matter: any answer, or none, asks the
                                      // window to close. The weak pointer keeps the callback from
                                      // holding the window's state alive.
                                      if (auto window = weak.lock(); window && window->native) {
                                        window->native->request_close();
                                      }
                                    });
        break;
    }
  }

  // Links to schemes that nothing here handles stay where they are.
  bool admit_navigation(std::string_view window_label, std::string_view target) override {
    // False only for StayPut. A blank target is let through here, and on_page_load then puts the
    // dead-end page in its place.
    auto window = find(window_label);
    if (!window || window->shows_own_pages()) return true;
    return choose_navigation(target) != NavigationChoice::StayPut;
  }

  bool on_load_failed(std::string_view window_label, std::string_view address,
                      LoadFailure failure) override {
    auto window = find(window_label);
    if (!window) return false;
    // Recorded before the early return and before the dead-end page is shown, so that the Finished
    // event that follows can report it, for the program's own pages too.
    window->failed_load.emplace(std::string(address), failure);
    if (!window->native || window->shows_own_pages()) return false;
    const std::string& player = window->settings.url;
    // Two addresses play a part: the page names the host that failed and offers the player's
    // address as the way back.
    window->native->show_own_page(dead_end_page(dead_end_of(failure, address, player), host_of(address), player));
    return true;
  }

  // See UnresponsivePage. The program's own pages are not asked about.
  void on_responsiveness(std::string_view window_label, bool responsive) override {
    auto window = find(window_label);
    if (!window || !window->native || window->shows_own_pages()) return;
    carry_out(window, window->unresponsive.responsiveness(responsive, window->native->is_visible()));
  }

  // Turns the decisions of UnresponsivePage into effects. AskLater returns here through a timer
  // with a new step, so asking can go round several times. Callers must have tested `native`.
  void carry_out(const std::shared_ptr<WindowState>& window, UnresponsivePage::Step step) {
    switch (step) {
      case UnresponsivePage::Step::Nothing:
        break;
      case UnresponsivePage::Step::ShowNotice:
        ask_about_unresponsive(window);
        break;
      case UnresponsivePage::Step::CloseNotice:
        window->native->close_notice();
        break;
      case UnresponsivePage::Step::AskLater:
        // Weak pointers: a timer still waiting must not keep a closed window or the application
        // alive.
        loop.post_after(UnresponsivePage::kAskAgain, [app = weak_from_this(), weak = std::weak_ptr(window)] {
          auto self = app.lock();
          auto window = weak.lock();
          if (!self || !window || !window->native) return;
          self->carry_out(window, window->unresponsive.ask_again(window->native->is_visible()));
        });
        break;
    }
  }

  void ask_about_unresponsive(const std::shared_ptr<WindowState>& window) {
    // Fixed when the question is put, so a reload goes to the page the user was asked about.
    const std::string address = window->address();
    window->native->show_notice(
        unresponsive_notice(user_language(), host_of(address)),
        [app = weak_from_this(), weak = std::weak_ptr(window), address](std::optional<std::size_t> button) {
          auto self = app.lock();
          auto window = weak.lock();
          if (!self || !window || !window->native) return;
          const auto answer = window->unresponsive.answered(button);
          if (answer.reload) {
            // The process that does not answer is ended first, so that the load does not depend on
            // it.
            window->native->end_web_process();
            window->native->load(address);
          }
          if (answer.wait_for_page) window->native->wait_for_page();
          if (answer.ask_later) self->carry_out(window, UnresponsivePage::Step::AskLater);
        });
  }

  // Called from inside the engine's own destroy signal: the engine window is
  // released on the next turn of the loop, not while the signal runs.
  void on_window_destroyed(std::string_view window_label) override {
    // The window is looked up now, and the label copied because the view need not outlast the
    // signal. The label stays taken until the task runs, so no new window can be registered under
    // it in between.
    loop.post([self = shared_from_this(), window = find(window_label),
               label = std::string(window_label)] {
      // Before forget(), which may quit the loop.
      if (window) window->native.reset();
      self->forget(label);
    });
  }

  Outcome<nlohmann::json> run_built_in(const std::shared_ptr<WindowState>& caller,
                                       std::string_view command);
};

}  // namespace detail

using detail::AppState;
using detail::WindowState;

// --- Invocation ---------------------------------------------------------------

struct Invocation::Channel {
  // All copies of an Invocation share one channel, so a handler can take a copy to a worker and
  // answer from there, as handle_command does.
  std::shared_ptr<AppState> app;
  std::unique_ptr<BridgeReply> reply;  // touched on the event-loop thread only
  // The first answer wins: exchange() returns the old value, so a second resolve or reject finds
  // true and is dropped.
  std::atomic<bool> answered{false};

  Channel(std::shared_ptr<AppState> app, std::unique_ptr<BridgeReply> reply)
      : app(std::move(app)), reply(std::move(reply)) {}

  // Runs when the last copy goes. On a worker, an unanswered reply is released to a task that
  // deletes it on the loop's thread; on that thread the unique_ptr simply deletes it.
  ~Channel() {
    // An unanswered reply still belongs to the engine's thread.
    if (reply && !app->loop.is_loop_thread()) app->loop.post([r = reply.release()] { delete r; });
  }

  static void answer(const std::shared_ptr<Channel>& channel, bool ok, nlohmann::json value) {
    if (channel->answered.exchange(true)) return;
    // The task holds the channel, so the reply lives until it has been resolved, even if the
    // caller has dropped its Invocation.
    channel->app->loop.run_or_post([channel, ok, value = std::move(value)] {
      if (!channel->reply) return;
      channel->reply->resolve(reply_json(ok, value));
      channel->reply.reset();
    });
  }
};

Invocation::Invocation(std::string command, Payload payload, std::string window_label,
                       std::shared_ptr<Channel> channel)
    : command_(std::move(command)),
      payload_(std::move(payload)),
      window_label_(std::move(window_label)),
      channel_(std::move(channel)) {}

void Invocation::resolve(nlohmann::json result) { Channel::answer(channel_, true, std::move(result)); }

void Invocation::reject(std::string text) { Channel::answer(channel_, false, std::move(text)); }

void AppState::on_bridge_message(std::string_view window_label, std::string_view document_address,
                                 std::optional<std::string_view> body,
                                 std::unique_ptr<BridgeReply> reply) {
  // Made before the message is read, so that a malformed one is answered too.
  auto channel = std::make_shared<Invocation::Channel>(shared_from_this(), std::move(reply));
  // Something other than a text reads as an empty message: not one.
  auto message = read_bridge_message(body.value_or(std::string_view()));
  if (!message) {
    Invocation::Channel::answer(channel, false, message.error());
    return;
  }
  // Judged by the document that sent this message, not by the window's origin: a window may have
  // moved on to another site since it was created.
  const bool local = is_local_document(document_address);
  switch (decide_access(grants, window_label, local, message->command)) {
    case Access::Refused:
      Invocation::Channel::answer(channel, false, refusal_text(message->command));
      return;
    case Access::BuiltInCommand: {
      auto result = run_built_in(find(window_label), message->command);
      if (result) {
        Invocation::Channel::answer(channel, true, std::move(*result));
      } else {
        Invocation::Channel::answer(channel, false, result.error());
      }
      return;
    }
    case Access::ApplicationCommand: {
      Invocation invocation(message->command, std::move(message->payload),
                            std::string(window_label), channel);
      AppHandle app(shared_from_this());
      // False means that the handler does not know the command. With true it takes on the answer,
      // which may come later from a worker.
      if (!command_handler || !command_handler(app, invocation)) {
        invocation.reject("Command " + message->command + " not found");
      }
      return;
    }
  }
}

Outcome<nlohmann::json> AppState::run_built_in(const std::shared_ptr<WindowState>& caller,
                                               std::string_view command) {
  using nlohmann::json;
  // A copy, so that the windows are shown or hidden with the lock released.
  auto all_windows = [this] {
    std::lock_guard lock(registry_mutex);
    std::vector<std::shared_ptr<WindowState>> windows;
    for (auto& [label, state] : registry) windows.push_back(state);
    return windows;
  };
  const AppInfo& app = config.app;
  if (command == "core:app|name") return json(app.product_name);
  if (command == "core:app|version") return json(app.version);
  if (command == "core:app|identifier") return json(app.identifier);
  if (command == "core:app|app_show" || command == "core:app|app_hide") {
    for (auto& window : all_windows()) {
      // Registered, but not created yet or already destroyed.
      if (!window->native) continue;
      command == "core:app|app_show" ? window->native->show() : window->native->hide();
    }
    return json(nullptr);
  }
  if (command == "core:webview|get_all_webviews") {
    json labels = json::array();
    for (auto& window : all_windows()) labels.push_back(window->settings.label);
    return labels;
  }
  // The commands above need no calling window and so come first; those below act on the caller.
  if (!caller || !caller->native) return Outcome<json>::failure("window not found");
  if (command == "core:window|title") return json(caller->settings.title);
  if (command == "core:window|is_visible") return json(caller->native->is_visible());
  if (command == "core:window|show") caller->native->show();
  if (command == "core:window|hide") caller->native->hide();
  if (command == "core:window|close") caller->native->request_close();
  // Show, hide and close answer null. So does a granted command without a branch here: a new one
  // needs its own line above.
  return json(nullptr);
}

// --- Window -----------------------------------------------------------------

Window::Window(std::shared_ptr<AppState> app, std::shared_ptr<WindowState> window)
    : app_(std::move(app)), window_(std::move(window)) {}

// Needs no trip to the loop: the label does not change after registration, unlike settings.url.
const std::string& Window::label() const { return window_->settings.label; }

AppHandle Window::app() const { return AppHandle(app_); }

// Like the other setters here, returns without a result, and does nothing once the native window
// is gone.
void Window::show() {
  app_->loop.run_or_post([w = window_] { if (w->native) w->native->show(); });
}

void Window::set_focus() {
  app_->loop.run_or_post([w = window_] { if (w->native) w->native->set_focus(); });
}

void Window::request_attention() {
  app_->loop.run_or_post([w = window_] { if (w->native) w->native->request_attention(); });
}

void Window::request_close() {
  // Posted even on the loop's thread, so that the caller finishes first. The finder depends on
  // this: move_site asks it to close, and its command is resolved before the close is carried out.
  app_->loop.post([w = window_] { if (w->native) w->native->request_close(); });
}

void Window::evaluate_script(std::string script) {
  app_->loop.run_or_post([w = window_, script = std::move(script)] {
    if (w->native) w->native->evaluate_script(script);
  });
}

void Window::release_hold() {
  app_->loop.run_or_post([w = window_] { if (w->native) w->native->release_hold(); });
}

void Window::relocate(std::string address) {
  app_->loop.run_or_post([w = window_, address = std::move(address)] {
    if (!w->native) return;
    // Origin and address change before the load, because the hooks it sets off read both: a
    // dead-end page must lead back to the new address, not the old one.
    w->origin = creation_origin(address);
    w->settings.url = address;
    // Nobody asked for this load: its reveal must not take the focus.
    w->recovering = true;
    w->native->load(address);
  });
}

void Window::set_title_bar_colors(Rgba caption, Rgba text, Rgba border) {
  app_->loop.run_or_post([w = window_, caption, text, border] {
    if (w->native) w->native->set_title_bar_colors(caption, text, border);
  });
}

std::optional<std::uintptr_t> Window::native_handle() {
  using Handle = std::optional<std::uintptr_t>;
  // Waiting on the future here would block the very thread that has to fulfil it.
  if (app_->loop.is_loop_thread()) return window_->native ? window_->native->native_handle() : Handle{};
  auto answer = std::make_shared<std::promise<Handle>>();
  auto future = answer->get_future();
  bool posted = app_->loop.post([w = window_, answer] {
    answer->set_value(w->native ? w->native->native_handle() : Handle{});
  });
  // If the post was refused, no task will set the promise, and get() would wait for nothing.
  return posted ? future.get() : Handle{};
}

// --- AppHandle ----------------------------------------------------------------

AppHandle::AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

std::optional<Window> AppHandle::window(std::string_view label) const {
  if (auto found = state_->find(label)) return state_->window_of(std::move(found));
  return std::nullopt;
}

// Registers the label first, then has the loop's thread create the native window. Blocks the
// caller until that is done, unless it is the loop's thread itself.
Outcome<Window> AppHandle::build_window(WindowSettings settings) const {
  auto registered = state_->register_window(std::move(settings));
  if (!registered) return Outcome<Window>::failure(registered.error());
  std::shared_ptr<WindowState> state = *registered;
  // The caller learns whether the native window could be made: on the loop
  // thread at once, elsewhere once the loop has made it.
  auto created = std::make_shared<std::promise<Result>>();
  auto answer = created->get_future();
  const bool posted = state_->loop.run_or_post([app = state_, state, created] {
    // A task still queued when the loop closes comes through here. It must not create a window,
    // since run() is about to release the engine.
    if (app->loop.closed()) {
      created->set_value(Result::failure(std::string(kClosingText)));
      return;
    }
    created->set_value(app->create_native(state));
  });
  if (!posted) {
    // The task will not run, so the label is given back here. If creation itself fails,
    // create_native has already done that.
    state_->forget(state->settings.label);
    return Outcome<Window>::failure(std::string(kClosingText));
  }
  if (auto made = answer.get(); !made) return Outcome<Window>::failure(made.error());
  return state_->window_of(std::move(state));
}

void AppHandle::spawn(std::function<void()> task) const { state_->workers.spawn(std::move(task)); }

EngineWindowOptions engine_options(const WindowSettings& settings) {
  // Filled by position: the order must match the fields of EngineWindowOptions. Neighbours of one
  // type, such as the flags, could be swapped without a compile error. keeps_app_running is not
  // passed on, as forget() alone uses it.
  EngineWindowOptions options{settings.label,           settings.url,       settings.title,
                              settings.inner_size,      settings.min_inner_size,
                              settings.centered,        settings.visible,   settings.focus,
                              settings.decorated,       settings.resizable, settings.background,
                              settings.compositing,     settings.cover,     settings.browser_arguments,
                              settings.viewer_controls, settings.closes_on_escape};
  options.starts_held = settings.starts_held;
  return options;
}

// --- Builder ----------------------------------------------------------------

Builder& Builder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::page_load_handler(PageLoadHandler handler) {
  page_load_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::shown_frame(ShownFrame frame) {
  shown_frame_ = std::move(frame);
  return *this;
}

Result Builder::run(Config config) {
  auto engine = open_engine();
  if (!engine) return Result::failure(engine.error());
  return run(std::move(config), std::move(*engine));
}

Result Builder::run(Config config, std::unique_ptr<Engine> engine) {
  // Checked before the engine starts, so that a permission set the catalogue does not know stops
  // the program before a window appears.
  auto grants = resolve_grants(config.capabilities);
  if (!grants) return Result::failure(grants.error());
  // serve_scheme calls it without a test of its own.
  if (!config.serve_bundle) return Result::failure("the configuration has no page bundle");

  auto state = std::make_shared<AppState>();
  state->config = std::move(config);
  state->grants = std::move(*grants);
  // The handlers are moved out of the builder, so one Builder serves one run.
  state->command_handler = std::move(command_handler_);
  state->page_load_handler = std::move(page_load_handler_);
  state->engine = std::move(engine);
  state->shown_frame = std::move(shown_frame_);

  // Refers into the state, because the parameter `config` has been moved from by now.
  const std::string& id = state->config.app.identifier;
  EngineSettings settings{
      id,
      state->config.app.product_name,
      user_data_folder() + "/" + id,
      user_cache_folder() + "/" + id,
      std::string(kBundleScheme),
      bridge_script(),
      std::string(kBridgeHandler),
      std::string(pages::frame_callbacks_js),
      state->config.window_icon,
      state->config.app.product_name + "/" + state->config.app.version,
  };
  // From here on the engine can call back into the state, whose configuration, grants and handlers
  // are already set.
  if (auto started = state->engine->start(settings, *state); !started) return started;
  // One player per session: an IPTV account often admits one stream.
  if (state->engine->hand_over_to_running_instance()) return Done{};

  // In the declared order and before the loop runs. The first window that cannot be registered or
  // created ends the start with its error.
  for (const WindowSettings& declared : state->config.windows) {
    auto registered = state->register_window(declared);
    if (!registered) return Result::failure(registered.error());
    if (auto created = state->create_native(*registered); !created) {
      return Result::failure("cannot create window `" + declared.label + "`: " + created.error());
    }
  }

  // Returns after forget() has called quit().
  state->loop.run();
  // The last window has closed. Whatever was still queued (a window being
  // built, a handle being waited for) is answered without effect.
  state->loop.close();
  // Native windows go outside the lock: destroying one runs engine code,
  // which must never find the registry held.
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
  {
    std::lock_guard lock(state->registry_mutex);
    windows.swap(state->registry);
  }
  // Reset by hand, since a Window handle held elsewhere may still share the state and would
  // otherwise keep the native window alive.
  for (auto& [label, window] : windows) window->native.reset();
  windows.clear();
  // After the windows it created. Leaving it to the state's destructor would let the last handle,
  // perhaps on a worker, decide the thread.
  state->engine.reset();  // GTK objects go on the thread that made them
  return Done{};
}

}  // namespace lumaro::window_shell
