#include "arguments.h"

namespace lumaro {

std::optional<std::string> answer_to_arguments(std::span<const std::string_view> arguments) {
  for (std::string_view argument : arguments) {
    if (argument == "--help") return std::string(kUsage);
    // The project's version, given by the build.
    if (argument == "--version") return std::string("lumaro ") + LUMARO_VERSION;
  }
  return std::nullopt;
}

}  // namespace lumaro
