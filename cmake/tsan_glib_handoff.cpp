// ThreadSanitizer builds only. A task handed to the event loop travels from
// the posting thread to the loop thread inside GLib, under GLib's own lock: a
// futex in the uninstrumented library, which ThreadSanitizer cannot see, so
// every posted task would look like a race with the thread that posted it.
// The test binary is linked with --wrap for the two calls through which
// tasks reach the loop (the shell's and the tests' own), and these wraps
// tell ThreadSanitizer of that one hand-off: what the poster wrote before the
// call happens before the task runs on the loop, or its data is freed.
// GLib's own bookkeeping during the call is left to cmake/tsan.supp.
#include <sanitizer/tsan_interface.h>

namespace {

using SourceFunc = int (*)(void*);
using DestroyNotify = void (*)(void*);

struct Handoff {
  SourceFunc task;
  void* data;
  DestroyNotify destroy;
};

int run_task(void* handoff) {
  __tsan_acquire(handoff);
  const auto* h = static_cast<Handoff*>(handoff);
  return h->task(h->data);
}

void destroy_data(void* handoff) {
  __tsan_acquire(handoff);
  const auto* h = static_cast<Handoff*>(handoff);
  if (h->destroy) h->destroy(h->data);
  delete h;
}

Handoff* hand_off(SourceFunc task, void* data, DestroyNotify destroy) {
  auto* handoff = new Handoff{task, data, destroy};
  __tsan_release(handoff);
  return handoff;
}

}  // namespace

extern "C" {

void __real_g_source_set_callback(void* source, SourceFunc task, void* data, DestroyNotify destroy);
void __real_g_main_context_invoke_full(void* context, int priority, SourceFunc task, void* data,
                                       DestroyNotify destroy);

void __wrap_g_source_set_callback(void* source, SourceFunc task, void* data, DestroyNotify destroy) {
  __real_g_source_set_callback(source, run_task, hand_off(task, data, destroy), destroy_data);
}

void __wrap_g_main_context_invoke_full(void* context, int priority, SourceFunc task, void* data,
                                       DestroyNotify destroy) {
  __real_g_main_context_invoke_full(context, priority, run_task, hand_off(task, data, destroy),
                                    destroy_data);
}

}  // extern "C"
