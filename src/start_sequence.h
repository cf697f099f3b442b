#pragma once
// The start sequence (defined in main.cpp), made of steps that tests replace.
#include <functional>

#include <optional>

#include "configuration.h"
#include "platform/platform.h"
#include "runtime_check.h"

namespace lumaro {

inline constexpr int kConfigurationFailed = 101;
inline constexpr int kStartFailed = 1;

struct StartSteps {
  std::function<bool()> check_runtime = check_web_engine_runtime;
  std::function<window_shell::Config()> construct_configuration = [] {
    return lumaro::construct_configuration(built_in_page_bundle());
  };
  std::function<Result(window_shell::Builder&, window_shell::Config)> run = [](window_shell::Builder& builder,
                                                                 window_shell::Config config) {
    return builder.run(std::move(config));
  };
  // Before `run`, which opens the engine.
  std::function<std::optional<window_shell::ShownFrame>(const window_shell::Config&)> show_first_frame =
      platform::show_first_frame;
};

// Answers the process's exit status.
int start(const StartSteps& steps);

}  // namespace lumaro
