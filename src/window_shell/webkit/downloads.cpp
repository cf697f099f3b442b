/*
 * Takes a download of the web context from its first signal to a chosen path or a cancel.
 * note_navigation() keeps the user's link clicks on the view; when a download asks for its
 * destination, that record tells whether the user or the page caused it, and offer_download()
 * decides whether to ask and under what name. The download waits while the save dialog is open,
 * and the response sets the path or cancels. asking_ covers the whole context, so a second
 * download that arrives meanwhile is cancelled.
 */
#include "window_shell/webkit/downloads.h"

#include <string>

#include "window_shell/webkit/browser_view.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {
namespace {

constexpr const char* kOwnerKey = "lumaro-downloads";
constexpr const char* kWindowKey = "lumaro-window";  // the label of the window it asks for
constexpr const char* kClickedKey = "lumaro-clicked-links";  // on a view: UserLinkClicks

const char* download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib gives null where no download folder is set up; the home folder stands in.
  return folder ? folder : g_get_home_dir();
}

// The engine has given the transfer up (and removed what it wrote of it):
// a line the tests wait on.
void log_failure(WebKitDownload* download, GError* error, gpointer) {
  g_info("download of %s failed: %s", webkit_uri_request_get_uri(webkit_download_get_request(download)),
         error->message);
}

// One record per view, made at first use and deleted with the view, so the returned reference must
// not be kept beyond the view's life.
UserLinkClicks& clicked_links(WebKitWebView* view) {
  auto* links = static_cast<UserLinkClicks*>(g_object_get_data(G_OBJECT(view), kClickedKey));
  if (links) return *links;
  links = new UserLinkClicks();
  g_object_set_data_full(G_OBJECT(view), kClickedKey, links,
                         [](gpointer data) { delete static_cast<UserLinkClicks*>(data); });
  return *links;
}

// Without a view or an address there is no click to match, so the download counts as the page's.
DownloadCause cause_of(WebKitDownload* download, WebKitWebView* view) {
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (!view || !address) return DownloadCause::Page;
  return clicked_links(view).cause_of(address);
}

}  // namespace

void note_navigation(WebKitWebView* view, WebKitNavigationAction* action) {
  if (!UserLinkClicks::is_users(
          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
          webkit_navigation_action_is_user_gesture(action), webkit_navigation_action_get_mouse_button(action))) {
    return;
  }
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (target) clicked_links(view).clicked(target);
}

Downloads::Downloads(WebKitWebContext* context, EngineHooks& hooks)
    : context_(context), hooks_(hooks) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

// Must run while the context lives, as context_ is a borrowed pointer.
Downloads::~Downloads() { g_signal_handlers_disconnect_by_data(context_, this); }

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  // webkit_download_cancel() ends in "failed" as well, so the downloads cancelled here are logged
  // too.
  g_signal_connect(download, "failed", G_CALLBACK(log_failure), nullptr);
}

// Answered later, from the dialog: the download waits until then.
gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* label = view_label(view);
  const DownloadCause cause = cause_of(download, view);
  // The hook is not called while a dialog is open or for a view without a label; the empty result
  // then leads to the cancel below.
  auto name = label && !self->asking_ ? self->hooks_.offer_download(label, suggested ? suggested : "", cause)
                                      : std::nullopt;
  GtkWidget* parent = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  g_info("download of %s, %s: %s", webkit_uri_request_get_uri(webkit_download_get_request(download)),
         cause == DownloadCause::UserLink ? "the user's link" : "the page's own",
         name && GTK_IS_WINDOW(parent) ? "asks" : "cancelled");
  // A name alone is not enough, as the dialog needs a window to belong to. This cancel does not
  // call on_download_declined(); only a dialog that ends without a path does.
  if (!name || !GTK_IS_WINDOW(parent)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  self->ask(download, GTK_WINDOW(parent), label, *name);
  return TRUE;
}

// GtkFileChooserNative: the desktop's own dialog through its portal where
// there is one, GTK's otherwise.
void Downloads::ask(WebKitDownload* download, GtkWindow* parent, const char* label,
                    const std::string& name) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_folder(files, download_folder());
  gtk_file_chooser_set_current_name(files, name.c_str());
  // Not modal: GTK drops close requests to every other window of the
  // program while a modal one is up, and the reveal's close of the splash
  // would be lost.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
  g_object_set_data(G_OBJECT(chooser), kOwnerKey, this);
  g_object_set_data_full(G_OBJECT(chooser), kWindowKey, g_strdup(label), g_free);
  // The added reference keeps the download alive while the dialog is open; on_response() takes it
  // over and releases it.
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), g_object_ref(download));
  asking_ = true;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void Downloads::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  GObjectPtr<WebKitDownload> download(static_cast<WebKitDownload*>(data));
  GObjectPtr<GtkFileChooserNative> chooser(GTK_FILE_CHOOSER_NATIVE(dialog));  // ours since ask()
  auto* self = static_cast<Downloads*>(g_object_get_data(G_OBJECT(dialog), kOwnerKey));
  // Cleared ahead of both exits, or every later download would be cancelled.
  self->asking_ = false;
  g_autofree char* path = response == GTK_RESPONSE_ACCEPT
                              ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                              : nullptr;
  // Null for any response but accept, and also for a chosen place that has no local path.
  if (!path) {
    webkit_download_cancel(download.get());
    self->hooks_.on_download_declined(
        static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), kWindowKey)));
    return;
  }
  // The dialog has asked before replacing a file.
  webkit_download_set_allow_overwrite(download.get(), TRUE);
  // Given last: with a destination the waiting download goes on, and by then it must already be
  // allowed to replace an existing file.
  webkit_download_set_destination(download.get(), path);
}

}  // namespace lumaro::window_shell::webkit
