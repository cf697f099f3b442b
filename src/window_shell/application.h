#pragma once
// The window shell: an application built from a fixed configuration, with
// one command handler and one page-load handler, windows kept by label, and
// window operations that any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_shell/access.h"
#include "window_shell/command_reader.h"
#include "window_shell/engine.h"
#include "window_shell/outcome.h"
#include "window_shell/scheme.h"

namespace lumaro::window_shell {

struct AppInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
};

struct WindowSettings {
  std::string label;
  std::string url;  // absolute; a bundle document is kBundleOrigin + "/" + path
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool centered = false;
  bool visible = true;
  bool focus = true;
  bool decorated = true;
  bool resizable = true;
  std::optional<Rgba> background;
  // Passed to the engine on Windows (one set per profile); WebKitGTK has no
  // such switches and is configured to the same effect.
  std::string browser_arguments;
  Compositing compositing = Compositing::Hardware;
  std::optional<Cover> cover;  // drawn over the page until it has painted
  bool viewer_controls = false;  // what a viewer expects of a player window
  bool closes_on_escape = false;  // a frameless window's way out (window_keys.h)
  bool starts_held = false;  // without the page's own scripts until release_hold() (engine.h)
  // False for a window that only serves another (a hidden search): the
  // program ends when the last window that keeps it running has closed.
  bool keeps_app_running = true;
};

struct Config {
  AppInfo app;
  std::vector<WindowSettings> windows;  // created when the loop starts
  std::vector<Capability> capabilities;
  SchemeHandler serve_bundle;  // the bundle scheme's pages, with their content policy
  std::span<const std::uint8_t> window_icon;  // 32 x 32 RGBA, rows top to bottom
};

namespace detail {
struct AppState;
struct WindowState;
}  // namespace detail

class AppHandle;

// A top-level web window (and the web view inside it, same label). Copies
// refer to the same window; operations are carried out on the event loop and
// do nothing once the window is gone.
class Window {
 public:
  const std::string& label() const;
  AppHandle app() const;

  void show();
  void set_focus();
  void request_attention();
  void request_close();  // as the user's click on the close button; always queued
  void evaluate_script(std::string script);
  void release_hold();  // EngineWindow::release_hold
  // Loads `address` as the window's own from now on: the address its dead
  // ends and recoveries go back to (the player moved to another mirror).
  void relocate(std::string address);
  void set_title_bar_colors(Rgba caption, Rgba text, Rgba border);
  // Waits for the event loop, which answers once it has created the window.
  std::optional<std::uintptr_t> native_handle();

 private:
  friend class AppHandle;
  friend struct detail::AppState;
  Window(std::shared_ptr<detail::AppState> app, std::shared_ptr<detail::WindowState> window);
  std::shared_ptr<detail::AppState> app_;
  std::shared_ptr<detail::WindowState> window_;
};

// The running application; cheap to copy, usable from any thread.
class AppHandle {
 public:
  std::optional<Window> window(std::string_view label) const;
  // Registers the window under its label at once and waits for the event
  // loop to create it; fails with the shell's or the engine's text.
  Outcome<Window> build_window(WindowSettings settings) const;
  void spawn(std::function<void()> task) const;  // on the worker pool

 private:
  friend class Window;
  friend struct detail::AppState;
  explicit AppHandle(std::shared_ptr<detail::AppState> state);
  std::shared_ptr<detail::AppState> state_;
};

// One invocation of an application command by a page.
class Invocation {
 public:
  const std::string& command() const { return command_; }
  const Payload& payload() const { return payload_; }
  const std::string& window_label() const { return window_label_; }
  // Either may be called once, from any thread.
  void resolve(nlohmann::json result);
  void reject(std::string text);

  struct Channel;
  Invocation(std::string command, Payload payload, std::string window_label,
             std::shared_ptr<Channel> channel);

 private:
  std::string command_;
  Payload payload_;
  std::string window_label_;
  std::shared_ptr<Channel> channel_;
};

// Takes the invocation and answers true, or leaves it and answers false
// (the shell then rejects it as an unknown command).
using CommandHandler = std::function<bool(const AppHandle&, Invocation&)>;

struct PageLoadEvent {
  std::string address;
  PageLoadKind kind;
  // A load the shell made itself, to bring back a page whose web process
  // died or to move it (Window::relocate): nobody asked for it, so it must
  // not take the focus.
  bool recovery = false;
  // A finished load that did not reach its server (its address the one
  // that failed), and why; for a Resource, Network when it failed, nothing
  // when its server answered.
  std::optional<LoadFailure> failure;
};
using PageLoadHandler = std::function<void(Window&, const PageLoadEvent&)>;

class Builder {
 public:
  Builder& command_handler(CommandHandler handler);
  Builder& page_load_handler(PageLoadHandler handler);
  // A declared window whose frame the program has already put on screen.
  Builder& shown_frame(ShownFrame frame);
  // Builds the application and runs its event loop on this thread until the
  // last window has closed (then answers Done); fails when the application
  // cannot be built or its windows cannot be created.
  Result run(Config config);
  Result run(Config config, std::unique_ptr<Engine> engine);

 private:
  CommandHandler command_handler_;
  PageLoadHandler page_load_handler_;
  std::optional<ShownFrame> shown_frame_;
};

// What the engine is given to build a window with these settings.
EngineWindowOptions engine_options(const WindowSettings& settings);

}  // namespace lumaro::window_shell
