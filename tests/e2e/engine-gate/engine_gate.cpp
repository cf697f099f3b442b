// Stands in for the program's engine module: its loading waits until the
// test opens the FIFO named by LUMARO_TEST_GATE for writing, then the real
// module (LUMARO_TEST_MODULE) takes over. So a test sees the program in the
// moment between its first frame and the engine.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void wait_at_the_gate(void) {
  const char* gate = getenv("LUMARO_TEST_GATE");
  if (!gate) return;
  int fd = open(gate, O_RDONLY);  // returns once a writer has opened it
  if (fd >= 0) close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* lumaro_create_engine() {
  void* real = dlopen(getenv("LUMARO_TEST_MODULE"), RTLD_NOW | RTLD_LOCAL);
  auto create = real ? reinterpret_cast<void* (*)()>(dlsym(real, "lumaro_create_engine")) : nullptr;
  if (!create) {
    fprintf(stderr, "engine gate: %s\n", dlerror());
    abort();
  }
  return create();
}
