#pragma once
// Who may invoke what through the host bridge.
//
// Built-in commands come in groups ("core:app", "core:window", ...); each
// group has a default set. Grants are data: capabilities that name windows,
// the kind of content they admit and the permission sets they grant, resolved
// against the catalogue once, when the application is built.
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/outcome.h"

namespace lumaro::window_shell {

struct CommandGroup {
  std::string_view name;                      // "core:app"
  std::span<const std::string_view> commands;  // every command of the group
  std::span<const std::string_view> default_set;
};

// The shell's built-in groups, in the order of its combined default set.
std::span<const CommandGroup> built_in_command_groups();

// The name a page invokes a built-in command by: "core:app|version".
std::string built_in_command_name(std::string_view group, std::string_view command);

struct Capability {
  std::string name;
  std::vector<std::string> windows;      // window labels, compared exactly
  bool local_content_only = true;        // no remote address is named
  std::vector<std::string> permissions;  // "core:app:default", ...
};

struct Grant {
  std::string window;
  bool local_content_only;
  std::string command;  // full built-in name
};

// Every command each capability grants; fails on a permission set that the
// catalogue does not know.
Outcome<std::vector<Grant>> resolve_grants(std::span<const Capability> capabilities);

enum class Access {
  ApplicationCommand,  // goes to the program's command handler
  BuiltInCommand,      // the shell answers it
  Refused,
};

bool is_built_in_command(std::string_view command);

// `origin_is_local`: the requesting document was served by one of the
// shell's own schemes, as the engine reports the document's address.
Access decide_access(std::span<const Grant> grants, std::string_view window,
                     bool origin_is_local, std::string_view command);

// What a refused page receives.
std::string refusal_text(std::string_view command);

}  // namespace lumaro::window_shell
