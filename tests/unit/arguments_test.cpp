#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"

namespace lumaro {
namespace {

TEST(Arguments, HelpAndVersionAnswerAndAnythingElseStarts) {
  const std::string version = std::string("lumaro ") + LUMARO_VERSION;
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--help"}, std::string(kUsage)},
      {{"--version"}, version},
      {{"--version", "--help"}, version},  // the first of them
      {{"https://site.test/", "--help"}, std::string(kUsage)},
      // Anything else starts as usual: what a desktop or a user passes is not read.
      {{"https://site.test/"}, std::nullopt},
      {{"-h"}, std::nullopt},
      {{"--Help"}, std::nullopt},
      {{"--help=all"}, std::nullopt},
      {{"-"}, std::nullopt},
      {{""}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += "'" + std::string(argument) + "' ";
    EXPECT_EQ(answer_to_arguments(c.arguments), c.answer) << shown;
  }
  EXPECT_EQ(version, "lumaro 1.0.0");
}

}  // namespace
}  // namespace lumaro
