// Lumaro: the start sequence.
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arguments.h"
#include "configuration.h"
#include "load_supervisor.h"
#include "site_command.h"
#include "start_sequence.h"

namespace lumaro {

inline constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;

struct ConfigurationJob {
  const std::function<window_shell::Config()>* construct;
  std::optional<window_shell::Config> config;
};

// Builds the configuration on a thread of its own with a large stack, and
// waits for it. Answers the configuration or the process's exit status.
std::variant<window_shell::Config, int> construct_on_configuration_thread(
    const std::function<window_shell::Config()>& construct) {
  ConfigurationJob job{&construct, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigurationStack);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<ConfigurationJob*>(data);
        try {
          job->config = (*job->construct)();
        } catch (...) {
          // Reported by the main thread.
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    return kStartFailed;
  }
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "lumaro: constructing the generated configuration failed\n");
    return kConfigurationFailed;
  }
  return std::move(*job.config);
}

int start(const StartSteps& steps) {
  if (!steps.check_runtime()) return 0;  // the notice has been shown

  auto finished_loads = std::make_shared<LoadCounter>(0);
  window_shell::Builder builder;
  // The player's mirror, watched by both handlers on the event-loop thread.
  auto failover = std::make_shared<window_shell::MirrorFailover>();
  builder.command_handler(command_handler(failover));
  builder.page_load_handler(load_supervisor(std::move(finished_loads), std::move(failover)));

  auto constructed = construct_on_configuration_thread(steps.construct_configuration);
  if (auto* status = std::get_if<int>(&constructed)) return *status;
  window_shell::Config& config = std::get<window_shell::Config>(constructed);

  // The splash is on screen while the engine loads.
  if (auto shown = steps.show_first_frame(config)) builder.shown_frame(std::move(*shown));
  if (auto ran = steps.run(builder, std::move(config)); !ran) {
    std::fprintf(stderr, "error while running Lumaro application: %s\n", ran.error().c_str());
    return kStartFailed;
  }
  return 0;  // the last window has closed
}

}  // namespace lumaro

#ifndef LUMARO_NO_MAIN
int main(int argc, char** argv) {
  // Read before anything else: `lumaro --version` needs no display.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  if (auto answer = lumaro::answer_to_arguments(arguments)) {
    std::puts(answer->c_str());
    return 0;
  }
  return lumaro::start({});
}
#endif
