#pragma once
// The bundle scheme: the program's own pages are served through it, and
// documents loaded from it are the only local ones.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumaro::window_shell {

inline constexpr std::string_view kBundleScheme = "lumaro";
inline constexpr std::string_view kBundleOrigin = "lumaro://localhost";

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers one request to the bundle scheme: `address` as the engine asked
// for it, `window_origin` the origin with which the requesting window was
// created.
using SchemeHandler =
    std::function<SchemeResponse(std::string_view address, std::string_view window_origin)>;

}  // namespace lumaro::window_shell
