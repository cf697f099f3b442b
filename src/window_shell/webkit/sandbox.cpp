#include "window_shell/webkit/sandbox.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "window_shell/sandbox_choice.h"

namespace lumaro::window_shell::webkit {
namespace {

// Where Debian's WebKitGTK runs bubblewrap from.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// Nothing when bubblewrap can make the namespaces a web process gets;
// otherwise its first line of complaint.
std::optional<std::string> sandbox_failure() {
  const char* argv[] = {kBubblewrap, "--ro-bind", "/", "/", "--unshare-all", "--die-with-parent",
                        "--", "/bin/true", nullptr};
  g_autofree char* complaint = nullptr;
  g_autoptr(GError) error = nullptr;
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                    nullptr, nullptr, nullptr, &complaint, &status, &error)) {
    return std::string(error->message);
  }
  if (g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  std::string text = complaint ? complaint : "";
  text = text.substr(0, text.find('\n'));
  return text.empty() ? std::string("bubblewrap failed") : text;
}

// The errno of making a user namespace, 0 when one can be made: tried in a
// child of its own, as a process with threads may not make one.
int user_namespace_error() {
  const pid_t child = fork();
  if (child < 0) return errno;
  if (child == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : (errno > 0 && errno < 256 ? errno : 255));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The engine lets its web processes reach the Wayland display only as a
// name in the runtime folder; a display given by its full path (as
// libwayland allows) would leave them without one, and the engine aborts.
void open_display_socket(WebKitWebContext* context) {
  const char* display = g_getenv("WAYLAND_DISPLAY");
  if (display && g_path_is_absolute(display)) {
    webkit_web_context_add_path_to_sandbox(context, display, FALSE);
  }
}

}  // namespace

Outcome<bool> check_sandbox() {
  const std::string failure = sandbox_failure().value_or("");
  switch (choose_sandbox(failure, failure.empty() ? 0 : user_namespace_error())) {
    case Sandbox::On:
      return true;
    case Sandbox::Off:
      std::fprintf(stderr, "lumaro: web pages run without the engine's sandbox here: %s\n", failure.c_str());
      return false;
    case Sandbox::Broken:
      break;
  }
  return Outcome<bool>::failure("the engine's sandbox cannot start: " + failure);
}

void enable_sandbox(WebKitWebContext* context) {
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  open_display_socket(context);
}

}  // namespace lumaro::window_shell::webkit
