#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include <glib.h>

#include "window_shell/engine.h"

namespace lumaro::window_shell {
namespace {

// The module sits at a fixed place relative to the program, in the build
// tree and installed alike: <bin>/../lib/lumaro/lumaro-webkit.so.
std::string module_path() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
  dir = dir.substr(0, dir.find_last_of('/') + 1);
  return dir + LUMARO_MODULE_FROM_BIN "/lumaro-webkit.so";
}

// The loaded module stays loaded for the life of the process (dlopen counts
// references; nothing ever closes it).
void* load_module(std::string& error) {
  void* module = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) error = dlerror();
  return module;
}

// The dynamic loader that started this program (its PT_INTERP), or empty.
std::string program_loader() {
  std::string loader;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) -> int {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_INTERP) {
            *static_cast<std::string*>(found) =
                reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          }
        }
        return 1;  // the program comes first
      },
      &loader);
  return loader;
}

// `ld.so --list MODULE` finds and maps every library the module needs, by the
// rules and with the environment that loading it here would use, and exits
// 127 when one is missing or is no loadable object; it neither relocates nor
// initializes them.
bool loader_finds_libraries(const std::string& loader, const std::string& module) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  const char* argv[] = {loader.c_str(), "--list", module.c_str(), nullptr};
  pid_t child;
  const int spawned = posix_spawn(&child, loader.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool engine_available() {
  const std::string loader = program_loader();
  if (loader.empty()) {
    std::string error;
    return load_module(error) != nullptr;
  }
  return loader_finds_libraries(loader, module_path());
}

Outcome<std::unique_ptr<Engine>> open_engine() {
  std::string error;
  void* module = load_module(error);
  g_log("lumaro", G_LOG_LEVEL_INFO, "engine module loaded");
  if (!module) return Outcome<std::unique_ptr<Engine>>::failure(error);
  auto create = reinterpret_cast<Engine* (*)()>(dlsym(module, "lumaro_create_engine"));
  if (!create) return Outcome<std::unique_ptr<Engine>>::failure("the engine module has no entry point");
  return std::unique_ptr<Engine>(create());
}

}  // namespace lumaro::window_shell
