/*
 * A request must pass the window's own state, then the refusals recorded by origin; a granted one
 * leaves its origin behind for declined() to record.
 */
#include "window_shell/download_asks.h"

#include <utility>

namespace lumaro::window_shell {

bool DownloadAsks::may_ask(std::string_view origin, DownloadCause cause, bool user_acted) const {
  if (!declined_.contains(origin)) return true;
  switch (cause) {
    case DownloadCause::UserLink: return true;
    case DownloadCause::Unknown: return user_acted;
    case DownloadCause::Page: return false;
  }
  return false;
}

void DownloadAsks::declined(std::string_view origin) { declined_.emplace(origin); }

bool WindowDownloads::may_ask(const DownloadAsks& asks, Request request) {
  if (request.own_pages || !request.on_screen) return false;
  if (!asks.may_ask(request.origin, request.cause, user_acted_)) return false;
  // Spent only on a grant: a refused request leaves the input standing for the next Unknown
  // download.
  user_acted_ = false;
  origin_ = std::move(request.origin);
  return true;
}

void WindowDownloads::declined(DownloadAsks& asks) {
  asks.declined(origin_);
  user_acted_ = false;
}

}  // namespace lumaro::window_shell
