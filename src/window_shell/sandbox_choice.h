#pragma once
// Whether web pages run in the engine's bubblewrap sandbox. Where bubblewrap
// cannot make its namespaces because unprivileged user namespaces are
// missing or switched off, the engine would abort at its first page: pages
// then run without the sandbox, and the user is told. Any other failure of
// bubblewrap (missing, broken, refused for another reason) is one to mend,
// not to run past: the program does not start, and says why.
#include <string>

namespace lumaro::window_shell {

enum class Sandbox { On, Off, Broken };

// `bubblewrap_failure`: empty when its trial run worked; `user_namespace_error`:
// the errno of making a user namespace, 0 when one could be made.
inline Sandbox choose_sandbox(const std::string& bubblewrap_failure, int user_namespace_error) {
  if (bubblewrap_failure.empty()) return Sandbox::On;
  return user_namespace_error != 0 ? Sandbox::Off : Sandbox::Broken;
}

}  // namespace lumaro::window_shell
