#include "window_shell/recovery.h"

#include <nlohmann/json.hpp>

#include "window_shell/pages.h"  // generated from src/window_shell/pages/

namespace lumaro::window_shell {

Recovery WebProcessDeaths::on_death(Clock::time_point now) {
  recent_[count_ % kLimit] = now;
  ++count_;
  // The oldest of the last three is in the slot that the next death takes.
  if (count_ >= kLimit && now - recent_[count_ % kLimit] < kWindow) return Recovery::Stop;
  return Recovery::LoadAgain;
}

namespace {

constexpr std::string_view kAddressPlaceholder = "__ADDRESS__";

}  // namespace

std::string stopped_page(std::string_view address) {
  // A script string literal that cannot end the script element.
  std::string literal = nlohmann::json(std::string(address))
                            .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  for (std::size_t at = 0; (at = literal.find('<', at)) != std::string::npos;) {
    literal.replace(at, 1, "\\u003c");
  }
  std::string page(pages::stopped_html);
  page.replace(page.find(kAddressPlaceholder), kAddressPlaceholder.size(), literal);
  return page;
}

}  // namespace lumaro::window_shell
