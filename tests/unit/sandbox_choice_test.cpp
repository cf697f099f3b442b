/*
 * Checks how bubblewrap's error text and an errno from user namespaces, 0 for none, combine into
 * one sandbox choice. An empty text gives On whatever the errno.
 */
#include "window_shell/sandbox_choice.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "enum_printers.h"

namespace lumaro::window_shell {
namespace {

TEST(SandboxChoice, OffOnlyWhereUserNamespacesAreMissingOrDenied) {
  struct Case {
    const char* bubblewrap;
    int user_namespaces;
    Sandbox choice;
  };
  // With an error text, the number separates Off from Broken: the last row's text says "Operation
  // not permitted", yet its 0 makes it Broken.
  const Case cases[] = {
      {"", 0, Sandbox::On},
      {"", EPERM, Sandbox::On},  // root: bubblewrap needs none
      {"bwrap: No permissions to create a new namespace", EPERM, Sandbox::Off},  // a container, a chroot
      {"bwrap: Creating new namespace failed: No space left on device", ENOSPC, Sandbox::Off},  // max_user_namespaces 0
      {"bwrap: Creating new namespace failed: Invalid argument", EINVAL, Sandbox::Off},  // a kernel without them
      {"Failed to execute child process “/usr/bin/bwrap” (No such file or directory)", 0, Sandbox::Broken},
      {"bwrap: Can't mount proc on /newroot/proc: Operation not permitted", 0, Sandbox::Broken},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_sandbox(c.bubblewrap, c.user_namespaces), c.choice) << c.bubblewrap;
}

}  // namespace
}  // namespace lumaro::window_shell
