#pragma once
// The seam between the shell and its web-engine backend. The shell's core
// is plain C++; a backend (WebKitGTK here, in a private module) builds the
// native windows and web views and reports back through EngineHooks. Every
// call across this seam happens on the event-loop thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
};

enum class PageLoadKind { Started, Finished };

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
  // A page in the window started a download: the file name to propose in
  // the save dialog, or nothing to cancel the download.
  virtual std::optional<std::string> offer_download(std::string_view window_label,
                                                    std::string_view suggested_name) = 0;
  // The web process behind the window's page has died (a crash, or the
  // memory limit); the window shows its last frame until told otherwise.
  virtual void on_web_process_terminated(std::string_view window_label) = 0;
  // The native window is gone. The shell releases its EngineWindow later,
  // from the loop, never inside this call.
  virtual void on_window_destroyed(std::string_view window_label) = 0;
};

class EngineWindow {
 public:
  virtual ~EngineWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_focus() = 0;
  virtual void request_close() = 0;
  virtual bool is_visible() const = 0;
  virtual void evaluate_script(const std::string& script) = 0;
  // The address of the document committed last; empty before the first.
  virtual std::string committed_address() const = 0;
  virtual void load(const std::string& address) = 0;
  // A page of the shell's own in place of the current one; no page can load
  // it, and it is neither a page load nor a committed document.
  virtual void show_own_page(const std::string& html) = 0;
  virtual std::optional<std::uintptr_t> native_handle() = 0;
  virtual void set_title_bar_colors(Rgba caption, Rgba text, Rgba border) = 0;
};

struct EngineSettings {
  std::string application_id;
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
  // The name of the GL renderer the display offers the engine's compositor;
  // empty when there is none.
  virtual std::string gl_renderer() = 0;
};

// The WebKitGTK backend lives in a module next to the program, so that a
// machine without the engine can still be told so.
bool engine_available();
Outcome<std::unique_ptr<Engine>> open_engine();

}  // namespace lumaro::window_shell

extern "C" {
// Exported by the backend module.
lumaro::window_shell::Engine* lumaro_create_engine();
}
