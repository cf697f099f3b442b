/*
 * Decides which commands a page may invoke through the bridge. A constexpr catalogue lists the
 * built-in groups; resolve_grants flattens capabilities into entries of window, locality and full
 * command name, and decide_access compares a request with those entries. Nothing here keeps
 * mutable state, so the same grants and request give the same answer. The command names are plain
 * text that run_built_in in application.cpp compares again, so a name changed here must change
 * there too.
 */
#include "window_shell/access.h"

#include <algorithm>
#include <array>

namespace lumaro::window_shell {
namespace {

using std::string_view_literals::operator""sv;

// Only commands the shell really carries out are listed; groups whose
// features the shell does not offer (menus, trays, ...) have none.
constexpr std::array kAppCommands{"name"sv, "version"sv, "identifier"sv, "app_show"sv,
                                  "app_hide"sv};
constexpr std::array kAppDefault{"name"sv, "version"sv, "identifier"sv};
constexpr std::array kWindowCommands{"title"sv, "is_visible"sv, "show"sv, "hide"sv, "close"sv};
constexpr std::array kWindowDefault{"title"sv, "is_visible"sv};
constexpr std::array kWebviewCommands{"get_all_webviews"sv};
constexpr std::array kWebviewDefault{"get_all_webviews"sv};
// An empty set still makes the group known: "core:menu:default" resolves and grants nothing,
// whereas a group absent from the catalogue makes resolve_grants fail.
constexpr std::array<std::string_view, 0> kNone{};

constexpr std::array kGroups{
    CommandGroup{"core:path", kNone, kNone},
    CommandGroup{"core:event", kNone, kNone},
    CommandGroup{"core:window", kWindowCommands, kWindowDefault},
    CommandGroup{"core:webview", kWebviewCommands, kWebviewDefault},
    CommandGroup{"core:app", kAppCommands, kAppDefault},
    CommandGroup{"core:image", kNone, kNone},
    CommandGroup{"core:resources", kNone, kNone},
    CommandGroup{"core:menu", kNone, kNone},
    CommandGroup{"core:tray", kNone, kNone},
};

// Cuts the suffix and compares the rest exactly, so "core:app:default" finds "core:app". A
// permission for a single command, such as "core:app:name", finds nothing. The pointer refers to
// the static catalogue and stays valid.
const CommandGroup* find_group_of_set(std::string_view permission) {
  constexpr std::string_view kDefault = ":default";
  if (!permission.ends_with(kDefault)) return nullptr;
  permission.remove_suffix(kDefault.size());
  auto found = std::find_if(kGroups.begin(), kGroups.end(),
                            [&](const CommandGroup& group) { return group.name == permission; });
  return found == kGroups.end() ? nullptr : &*found;
}

}  // namespace

std::span<const CommandGroup> built_in_command_groups() { return kGroups; }

std::string built_in_command_name(std::string_view group, std::string_view command) {
  return std::string(group) + "|" + std::string(command);
}

Outcome<std::vector<Grant>> resolve_grants(std::span<const Capability> capabilities) {
  std::vector<Grant> grants;
  for (const Capability& capability : capabilities) {
    for (const std::string& permission : capability.permissions) {
      const CommandGroup* group = find_group_of_set(permission);
      if (!group) {
        return Outcome<std::vector<Grant>>::failure("capability " + capability.name +
                                                    ": unknown permission " + permission);
      }
      for (std::string_view command : group->default_set) {
        // One grant per window and command: two windows with "core:window:default" give four. A
        // capability without windows grants nothing.
        for (const std::string& window : capability.windows) {
          grants.push_back({window, capability.local_content_only,
                            built_in_command_name(group->name, command)});
        }
      }
    }
  }
  return grants;
}

// Splits at the first bar, so "core:app|version" gives "core:app" and "version". The full command
// list is searched, not the default set: "core:window|close" is built-in even when no grant covers
// it.
bool is_built_in_command(std::string_view command) {
  auto bar = command.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view group_name = command.substr(0, bar);
  std::string_view name = command.substr(bar + 1);
  return std::any_of(kGroups.begin(), kGroups.end(), [&](const CommandGroup& group) {
    return group.name == group_name &&
           std::find(group.commands.begin(), group.commands.end(), name) != group.commands.end();
  });
}

Access decide_access(std::span<const Grant> grants, std::string_view window,
                     bool origin_is_local, std::string_view command) {
  const bool built_in = is_built_in_command(command);
  // Local pages reach the program's own commands without a grant. Built-in names go on to the
  // grant check, so an ungranted one is refused and never handed to the program's handler.
  if (origin_is_local && !built_in) return Access::ApplicationCommand;
  const bool granted = std::any_of(grants.begin(), grants.end(), [&](const Grant& grant) {
    return grant.window == window && grant.command == command &&
           (origin_is_local || !grant.local_content_only);
  });
  if (!granted) return Access::Refused;
  return built_in ? Access::BuiltInCommand : Access::ApplicationCommand;
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace lumaro::window_shell
