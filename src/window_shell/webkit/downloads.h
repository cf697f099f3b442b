#pragma once
// Downloads that pages start: each goes through a save dialog, or is
// cancelled; nothing is written without the user's say.
#include <webkit2/webkit2.h>

#include "window_shell/engine.h"

namespace lumaro::window_shell::webkit {

// Every navigation the view is asked about (its "decide-policy"): the
// targets of the user's own clicks on links are kept, so that a download
// that one of them turns into counts as the user's, not the page's. Reads
// the action's request address: a text an earlier read returned is freed.
void note_navigation(WebKitWebView* view, WebKitNavigationAction* action);

class Downloads {
 public:
  Downloads(WebKitWebContext* context, EngineHooks& hooks);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer download);
  void ask(WebKitDownload* download, GtkWindow* parent, const char* label, const std::string& name);

  WebKitWebContext* context_;
  EngineHooks& hooks_;
  bool asking_ = false;  // one dialog at a time: a page cannot flood the screen
};

}  // namespace lumaro::window_shell::webkit
