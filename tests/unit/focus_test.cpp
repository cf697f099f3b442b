#include "window_shell/focus.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

TEST(Focus, TheLaunchTimeComesFromTheStartupId) {
  struct Case {
    const char* id;
    std::optional<std::uint32_t> time;
  };
  const Case cases[] = {
      {"gnome-shell-1234-host-lumaro-0_TIME98765", 98765u},
      {"openbox/lumaro/1/2_TIME4294967295", 4294967295u},
      {"a_TIME1_TIME2", 2u},    // the last one is the launcher's
      {"xdg-token-abc", std::nullopt},  // a Wayland activation token has none
      {"x_TIME", std::nullopt},
      {"x_TIME12ab", std::nullopt},
      {"x_TIME4294967296", std::nullopt},  // beyond an X timestamp
      {"x_TIME0", std::nullopt},           // "now", which says nothing
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(startup_id_time(c.id), c.time) << c.id;
}

TEST(Focus, OnlyTheFirstPresentationUsesTheLaunchAndLaterOnesTheUsersLastInput) {
  struct Case {
    bool first;
    std::optional<std::uint32_t> launch;
    std::uint32_t last_input;
    std::optional<std::uint32_t> time;
  };
  const Case cases[] = {
      {true, 1000u, 0, 1000u},
      {true, 1000u, 5000, 1000u},  // the launch, even when the user typed since
      {true, std::nullopt, 5000, 5000u},
      {true, std::nullopt, 0, std::nullopt},
      {false, 1000u, 5000, 5000u},
      {false, 1000u, 0, std::nullopt},  // never touched: ask for attention
  };
  for (const Case& c : cases) {
    EXPECT_EQ(presentation_time(c.first, c.launch, c.last_input), c.time)
        << c.first << " " << c.launch.value_or(0) << " " << c.last_input;
  }
}

}  // namespace
}  // namespace lumaro::window_shell
