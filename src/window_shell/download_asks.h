#pragma once
// Which downloads may bring up a save dialog. Once the user has cancelled
// one, the site that asked (the origin of the page in the window) brings up
// no more of its own until the program starts again, as Chromium blocks a
// site's further downloads once the user said no: a page that asks at every
// click, at every load or on a timer would otherwise cover the player with
// dialogs. The user's own click on a link that downloads still asks.
#include <set>
#include <string>
#include <string_view>

namespace lumaro::window_shell {

// Who started a download, as far as the engine tells.
enum class DownloadCause {
  Page,      // the page itself: its script, a frame, a load or reload
  UserLink,  // the user's click on a link whose navigation is the download
  Unknown,   // the engine does not say (WebView2's download event has no initiator)
};

class DownloadAsks {
 public:
  // `user_acted`: the user pressed a key or a button in the window since
  // its last dialog. Where the engine does not tell who started a download,
  // that input counts as the user's asking for it.
  bool may_ask(std::string_view origin, DownloadCause cause, bool user_acted) const;
  // The user cancelled the dialog of a download from a page of `origin`.
  void declined(std::string_view origin);

 private:
  std::set<std::string, std::less<>> declined_;  // for the life of the process
};

}  // namespace lumaro::window_shell
