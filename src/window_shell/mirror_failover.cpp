#include "window_shell/mirror_failover.h"

#include <algorithm>

#include "window_shell/url.h"

namespace lumaro::window_shell {
namespace {

std::string origin_of(std::string_view address) {
  auto parsed = parse_url(address);
  if (!parsed || !parsed->host || parsed->host->empty()) return {};
  return parsed->origin();
}

}  // namespace

void MirrorFailover::watch(std::string_view site_address) {
  mirror_ = origin_of(site_address);
  failed_address_.clear();
  looking_ = false;
  returns_ = 0;
}

std::chrono::milliseconds MirrorFailover::pause() const {
  if (returns_ == 0) return std::chrono::milliseconds(0);
  std::chrono::milliseconds pause = kFirstPause;
  for (std::size_t i = 1; i < returns_ && pause < kLongestPause; ++i) pause *= 2;
  return std::min(pause, kLongestPause);
}

MirrorFailover::Step MirrorFailover::on_finished_load(std::string_view address, bool failed) {
  // Only the mirror's own failures count: a page the site sends elsewhere
  // (another server, a port nothing answers on) says nothing of the mirror.
  if (mirror_.empty() || origin_of(address) != mirror_) return Step::None;
  if (failed) {
    if (looking_) return Step::None;
    looking_ = true;
    failed_address_ = std::string(address);
    return Step::Look;
  }
  returns_ = 0;  // it served its page
  if (!looking_) return Step::None;
  looking_ = false;
  return Step::StopLooking;
}

std::optional<std::string> MirrorFailover::on_found(std::string_view site_address) {
  if (!looking_) return std::nullopt;
  looking_ = false;  // this search is over, whatever it handed over
  auto found = parse_url(site_address);
  auto failed = parse_url(failed_address_);
  if (!found || !found->host || found->host->empty() || !failed) return std::nullopt;
  if (found->scheme != "http" && found->scheme != "https") return std::nullopt;
  // The found mirror's scheme, host and port; the rest where the player was.
  Url destination = *failed;
  destination.scheme = found->scheme;
  destination.host = found->host;
  destination.port = found->port;
  destination.username.clear();
  destination.password.clear();
  const std::string found_origin = destination.origin();
  returns_ = found_origin == mirror_ ? returns_ + 1 : 0;
  mirror_ = found_origin;
  return destination.href();
}

}  // namespace lumaro::window_shell
