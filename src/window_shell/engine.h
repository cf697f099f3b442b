#pragma once
// The seam between the shell and its web-engine backend. The shell's core
// is plain C++; a backend (WebKitGTK here, in a private module) builds the
// native windows and web views and reports back through EngineHooks. Every
// call across this seam happens on the event-loop thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/download_asks.h"
#include "window_shell/outcome.h"
#include "window_shell/scheme.h"

namespace lumaro::window_shell {

struct Rgba {
  std::uint8_t red, green, blue, alpha;
};

struct Size {
  int width, height;
};

// How a web view may use the GPU for compositing.
enum class Compositing {
  Software,  // never: cheapest for a static page, and for anything on machines without a GPU
  Hardware   // GPU compositing where a GPU drives GL: smooth video at little CPU
};

// A first frame that the backend draws itself from the window's first map
// until the page has painted: the window's background with an SVG image
// centred on it, `image_size` CSS pixels square, as the page draws its own
// first frame. For windows of fixed size, whose page keeps its layout (CSS
// pixels are window pixels) under the desktop's text scaling.
struct Cover {
  std::string svg;
  int image_size;
};

struct EngineWindowOptions {
  std::string label;
  std::string url;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  bool centered;
  bool visible;
  bool focus;
  bool decorated;
  bool resizable;
  std::optional<Rgba> background;
  Compositing compositing;
  std::optional<Cover> cover;
  // The engine's browser switches (WebView2), one set for the shared
  // profile: the first window's count.
  std::string browser_arguments;
  // The player's: fullscreen keys, browser keys, Ctrl+wheel zoom, the
  // page's window.close(); see webkit/viewer_controls.h.
  bool viewer_controls = false;
  // Escape closes the window as a close request does (window_keys.h).
  bool closes_on_escape = false;
  // A frame of this window that the program already put on screen, with its
  // first frame, before it opened the engine (see ShownFrame); 0 for none.
  std::uintptr_t shown_frame = 0;
  // The page's own scripts do not run until release_hold(): a load that
  // will be thrown away starts no player and opens no stream. The shell's
  // scripts (the bridge, evaluate_script) run as ever.
  bool starts_held = false;
};

// A window's frame that the program built and showed, drawing the window's
// first frame, before the engine module was opened: on Linux a GTK window
// (webkit::WindowFrame, built from the same sources in the program and in
// the module), which the backend then owns and builds the window into.
struct ShownFrame {
  std::string label;
  std::uintptr_t frame;
};

// Started and Finished: a top-level load. Resource: a request of the page
// (a script, a playlist, a segment) that finished, reported by
// EngineHooks::on_resource_load.
enum class PageLoadKind { Started, Finished, Resource };

enum class LoadFailure {
  Network,      // the server could not be reached or did not answer
  Certificate,  // its certificate cannot be trusted
};

// A notice of the shell's own over a window, drawn by the system (the page
// may be dead or busy): a text and its buttons, the first the default.
struct Notice {
  std::string text;
  std::vector<std::string> buttons;
};
// The index of the button the user chose; nothing when the notice went
// without one (closed, or taken down by the shell).
using NoticeAnswer = std::function<void(std::optional<std::size_t> button)>;

// The answer to one bridge message, a JSON text written by the shell; used
// and destroyed on the loop thread.
class BridgeReply {
 public:
  virtual ~BridgeReply() = default;
  virtual void resolve(const std::string& json) = 0;
};

class EngineHooks {
 public:
  virtual ~EngineHooks() = default;
  virtual SchemeResponse serve_scheme(std::string_view window_label, std::string_view address) = 0;
  // `document_address` is the address of the document committed last in
  // the sending view, recorded by the backend at its commit: never the
  // address of a navigation still under way, and empty before the first
  // commit. `body` is empty when the page posted something other than a text.
  virtual void on_bridge_message(std::string_view window_label, std::string_view document_address,
                                 std::optional<std::string_view> body,
                                 std::unique_ptr<BridgeReply> reply) = 0;
  virtual void on_page_load(std::string_view window_label, std::string_view address,
                            PageLoadKind kind) = 0;
  // A page in the window started a download (`cause`: who did, as far as
  // the engine tells): the file name to propose in the save dialog, or
  // nothing to cancel the download.
  virtual std::optional<std::string> offer_download(std::string_view window_label,
                                                    std::string_view suggested_name,
                                                    DownloadCause cause) = 0;
  // The user cancelled the save dialog of a download from the window.
  virtual void on_download_declined(std::string_view window_label) = 0;
  // The user pressed a key, a button or the screen in the window itself
  // (not in a dialog of it).
  virtual void on_user_input(std::string_view window_label) = 0;
  // The web process behind the window's page has died (a crash, or the
  // memory limit); the window shows its last frame until told otherwise.
  virtual void on_web_process_terminated(std::string_view window_label) = 0;
  // A navigation of the page or one of its frames to `target`: false keeps
  // the view where it is. Not asked for the shell's own pages.
  virtual bool admit_navigation(std::string_view window_label, std::string_view target) = 0;
  // The top-level load of `address` failed: true when the shell has shown a
  // page of its own in place of the engine's error page.
  virtual bool on_load_failed(std::string_view window_label, std::string_view address,
                              LoadFailure failure) = 0;
  // A request of the window's page finished at `address` (after its
  // redirects): `answered` when its server sent a response, whatever its
  // status; false when it failed on the network (refused, reset, timed out,
  // unreachable). Cancelled requests and refused certificates are not
  // reported. A backend that cannot tell reports nothing.
  virtual void on_resource_load(std::string_view /*window_label*/, std::string_view /*address*/,
                                bool /*answered*/) {}
  // The engine's report, after its own grace, that the web process behind
  // the window's page has stopped answering, or answers again.
  virtual void on_responsiveness(std::string_view window_label, bool responsive) = 0;
  // The native window is gone. The shell releases its EngineWindow later,
  // from the loop, never inside this call.
  virtual void on_window_destroyed(std::string_view window_label) = 0;
};

class EngineWindow {
 public:
  virtual ~EngineWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Raises the window and gives it the focus where the desktop lets it:
  // the first time with the launch's own activation, later with the time of
  // the user's last input in our windows, so the desktop decides.
  virtual void set_focus() = 0;
  // Marks the window as wanting the user's attention (a blinking task-bar
  // entry) unless it has the focus; never raises it.
  virtual void request_attention() = 0;
  virtual void request_close() = 0;
  virtual bool is_visible() const = 0;
  // Visible, and neither minimized nor covered by other windows, as far as
  // the desktop tells.
  virtual bool is_on_screen() const = 0;
  virtual void evaluate_script(const std::string& script) = 0;
  // The address of the document committed last; empty before the first.
  virtual std::string committed_address() const = 0;
  virtual void load(const std::string& address) = 0;
  // Ends the page's web process without the death being reported; the next
  // load starts a new one.
  virtual void end_web_process() = 0;
  // A page of the shell's own in place of the current one; no page can load
  // it, and it is neither a page load nor a committed document.
  virtual void show_own_page(const std::string& html) = 0;
  // Over the window, not modal: the window still takes its close request.
  // One at a time; a new one, or close_notice(), answers the last with nothing.
  virtual void show_notice(const Notice& notice, NoticeAnswer answered) = 0;
  virtual void close_notice() = 0;
  // The user chose to wait for the page that stopped answering: nothing of
  // the window's own ends it until it answers again. A backend without a
  // watch of its own has nothing to do.
  virtual void wait_for_page() {}
  // Documents from now on run their own scripts (see starts_held). One that
  // loads without them still is stopped, so that its load finishes (and is
  // reloaded) rather than stay without them. Repeatable.
  virtual void release_hold() = 0;
  virtual std::optional<std::uintptr_t> native_handle() = 0;
  virtual void set_title_bar_colors(Rgba caption, Rgba text, Rgba border) = 0;
};

struct EngineSettings {
  std::string application_id;
  std::string application_name;   // the product's name, as desktops show it
  std::string profile_directory;  // persistent web data of every window
  std::string cache_directory;
  std::string scheme;             // served through EngineHooks::serve_scheme
  std::string bridge_script;      // runs in every document before its own scripts
  std::string bridge_handler;     // the script-message channel the bridge posts to
  std::string frame_callback_script;  // also before a document's scripts in views that composite in software
  std::span<const std::uint8_t> window_icon;  // 32 x 32 RGBA
  std::string product_token;  // "Lumaro/1.0.0", in the views' user agent
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual Result start(const EngineSettings& settings, EngineHooks& hooks) = 0;
  virtual Outcome<std::unique_ptr<EngineWindow>> create_window(const EngineWindowOptions& options) = 0;
  // After start: true when the program runs already in this desktop session
  // and has been asked to bring its windows to the front; this process then
  // ends without a window. False where nothing tells (no session bus).
  virtual bool hand_over_to_running_instance() = 0;
  // The name of the GL renderer the display offers the engine's compositor;
  // empty when there is none.
  virtual std::string gl_renderer() = 0;
};

// The WebKitGTK backend lives in a module next to the program, so that a
// machine without the engine can still be told so. Whether the module can be
// loaded is asked of the system's dynamic loader, which resolves the
// module's libraries by its own rules without relocating or running them
// (about 10 ms, where loading takes 50-150 ms).
bool engine_available();
Outcome<std::unique_ptr<Engine>> open_engine();

}  // namespace lumaro::window_shell

extern "C" {
// Exported by the backend module.
lumaro::window_shell::Engine* lumaro_create_engine();
}
