#include "window_shell/download_asks.h"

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

}  // namespace lumaro::window_shell
