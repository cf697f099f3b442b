#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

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

}  // namespace

bool engine_available() {
  std::string error;
  return load_module(error) != nullptr;
}

Outcome<std::unique_ptr<Engine>> open_engine() {
  std::string error;
  void* module = load_module(error);
  if (!module) return Outcome<std::unique_ptr<Engine>>::failure(error);
  auto create = reinterpret_cast<Engine* (*)()>(dlsym(module, "lumaro_create_engine"));
  if (!create) return Outcome<std::unique_ptr<Engine>>::failure("the engine module has no entry point");
  return std::unique_ptr<Engine>(create());
}

}  // namespace lumaro::window_shell
