#include "window_shell/user_agent.h"

#include <gtest/gtest.h>

namespace lumaro::window_shell {
namespace {

TEST(UserAgent, TheEngineStringWithoutItsSafariTokensAndWithOurs) {
  struct Case {
    const char* engine;
    const char* ours;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
       "Safari/605.1.15",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Lumaro/1.0.0"},
      // A comment keeps its spaces, and a token within it stays.
      {"Mozilla/5.0 (X11; Linux x86_64; Safari/1) AppleWebKit/605.1.15  Safari/605.1.15",
       "Mozilla/5.0 (X11; Linux x86_64; Safari/1) AppleWebKit/605.1.15 Lumaro/1.0.0"},
      {"", "Lumaro/1.0.0"},
      // An unclosed comment runs to the end.
      {"Mozilla/5.0 (X11; Linux Version/1", "Mozilla/5.0 (X11; Linux Version/1 Lumaro/1.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(site_user_agent(c.engine, "Lumaro/1.0.0"), c.ours) << c.engine;
}

}  // namespace
}  // namespace lumaro::window_shell
