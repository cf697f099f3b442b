#pragma once
// The identity the web views give to sites. The engine's own user agent
// ends in "Version/N Safari/N" without "Chrome/", which player libraries
// read as Apple's Safari on a Mac: video.js then takes its Safari course,
// in which the element never starts playing here. Ours is the engine's
// string without those two tokens, with the product's token added; the
// platform part ("X11; Linux x86_64") stays as the engine gives it.
#include <string>
#include <string_view>

namespace lumaro::window_shell {

// `product` is our token, "Lumaro/1.0.0".
inline std::string site_user_agent(std::string_view engine, std::string_view product) {
  std::string agent;
  auto keep = [&agent](std::string_view token) {
    if (token.starts_with("Version/") || token.starts_with("Safari/")) return;
    if (!agent.empty()) agent += ' ';
    agent += token;
  };
  // Tokens are separated by spaces outside the parenthesised comments.
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= engine.size(); ++i) {
    const char c = i < engine.size() ? engine[i] : ' ';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c != ' ' || (depth > 0 && i < engine.size())) continue;
    if (i > start) keep(engine.substr(start, i - start));
    start = i + 1;
  }
  keep(product);
  return agent;
}

}  // namespace lumaro::window_shell
