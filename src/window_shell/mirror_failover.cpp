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
  page_.clear();
  looking_ = false;
  page_failed_ = false;
  returns_ = 0;
}

std::chrono::milliseconds MirrorFailover::pause() const {
  std::chrono::milliseconds pause(0);
  if (returns_ > 0) {
    pause = kFirstPause;
    for (std::size_t i = 1; i < returns_ && pause < kLongestPause; ++i) pause *= 2;
    pause = std::min(pause, kLongestPause);
  }
  return page_failed_ ? pause : std::max(pause, std::chrono::milliseconds(kQuietGrace));
}

MirrorFailover::Step MirrorFailover::on_finished_load(std::string_view address, bool failed) {
  // Only the mirror's own failures count: a page the site sends elsewhere
  // (another server, a port nothing answers on) says nothing of the mirror.
  if (mirror_.empty() || origin_of(address) != mirror_) {
    page_.clear();
    return Step::None;
  }
  if (failed) {
    page_.clear();
    // The page is gone: whatever the search finds, the player loads again,
    // where it was when its mirror went (not where our page's button went).
    // A search its requests started, maybe still in its grace, gives way
    // to one at once.
    const bool page_search = looking_ && page_failed_;
    if (!page_search) failed_address_ = std::string(address);
    page_failed_ = true;
    if (page_search) return Step::None;
    looking_ = true;
    return Step::Look;
  }
  page_ = std::string(address);
  returns_ = 0;  // it served its page
  if (!looking_) return Step::None;
  looking_ = false;
  return Step::StopLooking;
}

MirrorFailover::Step MirrorFailover::on_resource(std::string_view address, bool answered) {
  if (page_.empty() || origin_of(address) != mirror_) return Step::None;
  if (answered) {
    // It answers: a search its requests started ends. The pause stays
    // until its page answers too.
    if (!looking_) return Step::None;
    looking_ = false;
    return Step::StopLooking;
  }
  if (looking_) return Step::None;
  looking_ = true;
  page_failed_ = false;
  failed_address_ = page_;
  return Step::Look;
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
  // Its requests failed, the page is still there: it plays on where it is.
  if (found_origin == mirror_ && !page_failed_) return std::nullopt;
  mirror_ = found_origin;
  page_.clear();  // until the move's load finishes
  return destination.href();
}

}  // namespace lumaro::window_shell
