/*
 * Checks how window commands are allowed or refused. The decision table and the catalogue
 * comparison start from the grants that the real configuration yields for the built-in page
 * bundle, so a change to the configured capabilities shows here. The remaining tests build their
 * own input: a permission set that cannot be resolved, and the wording of a refusal.
 */
#include <gtest/gtest.h>

#include "configuration.h"
#include "enum_printers.h"
#include "window_shell/access.h"

namespace lumaro::window_shell {
namespace {

std::vector<Grant> splash_grants() {
  auto grants = resolve_grants(construct_configuration(built_in_page_bundle()).capabilities);
  EXPECT_TRUE(grants) << grants.error();
  return *grants;
}

// A built-in command needs a matching grant, an application command only local content. So
// "core:app|version" passes for local "splash" but is refused for local "main", while "open_site"
// passes for both.
TEST(AccessDecision, TableOfWindowsOriginsAndCommands) {
  const auto grants = splash_grants();
  struct Case {
    std::string_view window;
    bool local;
    std::string_view command;
    Access expected;
  };
  const Case cases[] = {
      {"splash", true, "open_site", Access::ApplicationCommand},
      {"splash", true, "anything_else", Access::ApplicationCommand},  // the handler decides
      {"splash", true, "core:app|version", Access::BuiltInCommand},
      {"splash", true, "core:window|title", Access::BuiltInCommand},
      {"splash", true, "core:app|app_hide", Access::Refused},     // not in a default set
      {"splash", true, "core:window|show", Access::Refused},
      {"splash", false, "core:app|version", Access::Refused},     // local content only
      {"splash", false, "open_site", Access::Refused},
      {"main", false, "open_site", Access::Refused},
      {"main", false, "core:app|version", Access::Refused},
      {"main", true, "core:app|version", Access::Refused},        // the grant names splash only
      {"main", true, "open_site", Access::ApplicationCommand},    // a bundle page in any window
      {"Splash", true, "core:app|version", Access::Refused},      // labels compare exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_access(grants, c.window, c.local, c.command), c.expected)
        << c.window << (c.local ? " local " : " remote ") << c.command;
  }
}

TEST(AccessDecision, GrantsResolveFromTheDefaultSetsOfTheCatalogue) {
  const auto grants = splash_grants();
  // Summed over the catalogue, so a default command left ungranted or granted twice makes the
  // count differ from the number of grants.
  std::size_t default_commands = 0;
  for (const CommandGroup& group : built_in_command_groups()) {
    default_commands += group.default_set.size();
    for (std::string_view command : group.default_set) {
      EXPECT_TRUE(is_built_in_command(built_in_command_name(group.name, command)));
    }
  }
  EXPECT_EQ(grants.size(), default_commands);
  for (const Grant& grant : grants) {
    EXPECT_EQ(grant.window, "splash");
    EXPECT_TRUE(grant.local_content_only);
  }
  // Pins the catalogue's size: a new group fails here until the number is raised.
  EXPECT_EQ(built_in_command_groups().size(), 9u);
}

TEST(AccessDecision, UnknownPermissionSetFailsTheBuild) {
  const Capability capability{"odd", {"splash"}, true, {"core:clipboard:default"}};
  auto grants = resolve_grants(std::span(&capability, 1));
  // Must stop the test on success, as error() may be read only from a failed result.
  ASSERT_FALSE(grants);
  EXPECT_EQ(grants.error(), "capability odd: unknown permission core:clipboard:default");
}

TEST(AccessDecision, RefusalText) {
  EXPECT_EQ(refusal_text("open_site"), "Command open_site not allowed by ACL");
}

}  // namespace
}  // namespace lumaro::window_shell
