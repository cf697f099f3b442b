#pragma once
// Which downloads may bring up a save dialog. Once the user has cancelled
// one, the site that asked (the origin of the page in the window) brings up
// no more of its own until the program starts again, as Chromium blocks a
// site's further downloads once the user said no: a page that asks at every
// click, at every load or on a timer would otherwise cover the player with
// dialogs. The user's own click on a link that downloads still asks.
#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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

// Which downloads the user asked for by clicking their link: the engine
// reports a download without the navigation that made it, so a view keeps
// the targets of the last few links the user clicked. A few are enough: a
// click's download starts within its navigation. Header-only, for the
// backend module.
class UserLinkClicks {
 public:
  static constexpr std::size_t kKept = 4;

  // A navigation of a link clicked: the engine gives its mouse button only
  // for a real (trusted) press, so a script's click() on a link, or a frame
  // it makes, is none of the user's.
  static bool is_users(bool link_clicked, bool user_gesture, unsigned mouse_button) {
    return link_clicked && user_gesture && mouse_button != 0;
  }
  void clicked(std::string target) {
    links_.push_back(std::move(target));
    if (links_.size() > kKept) links_.pop_front();
  }
  // Who started the download of `address`; a click is used up by it.
  DownloadCause cause_of(std::string_view address) {
    for (auto link = links_.begin(); link != links_.end(); ++link) {
      if (*link == address) {
        links_.erase(link);
        return DownloadCause::UserLink;
      }
    }
    return DownloadCause::Page;
  }

 private:
  std::deque<std::string> links_;
};

// One window's downloads. The program's own pages never download, and a
// window the user cannot see (hidden, minimized, covered) cannot ask; the
// rest is DownloadAsks', for the origin of the page in the window.
class WindowDownloads {
 public:
  struct Request {
    bool own_pages;    // the window shows the program's own pages
    bool on_screen;    // EngineWindow::is_on_screen()
    std::string origin;
    DownloadCause cause;
  };
  bool may_ask(const DownloadAsks& asks, Request request);
  // The user cancelled the window's last dialog.
  void declined(DownloadAsks& asks);
  // A key, a button or the screen pressed in the window itself.
  void user_input() { user_acted_ = true; }

 private:
  bool user_acted_ = false;  // since the window's last dialog
  std::string origin_;       // the one that dialog was for
};

}  // namespace lumaro::window_shell
