// One input per line, each a JSON string (so any character can be carried);
// one JSON line out per input: {"ok":true,"href":...,"origin":...} or
// {"ok":false,"error":...}. A line that is not a JSON string gets
// {"ok":false,"error":"unreadable input"}, so the lines stay paired.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "window_shell/url.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    nlohmann::json result;
    const auto input = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!input.is_string()) {
      result = {{"ok", false}, {"error", "unreadable input"}};
    } else if (const auto url = lumaro::window_shell::parse_url(input.get<std::string>())) {
      result = {{"ok", true}, {"href", url->href()}, {"origin", url->origin()}};
    } else {
      result = {{"ok", false}, {"error", url.error()}};
    }
    std::cout << result.dump(-1, ' ', /*ensure_ascii=*/false,
                             nlohmann::json::error_handler_t::replace)
              << '\n';
  }
  return 0;
}
