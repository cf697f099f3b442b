// The runtime notice on Linux: the user's language from the locale, and a
// GTK message box (or stderr when there is no display to show it on).
#include <cstdio>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace lumaro::platform {
namespace {

struct DestroyWidget {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};

struct FreeList {
  void operator()(GList* list) const { g_list_free(list); }
};

// The install command is meant to be copied into a terminal, so the text can
// be selected, as a Windows message box lets one copy its text.
void make_text_selectable(GtkMessageDialog* dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  const std::unique_ptr<GList, FreeList> children(gtk_container_get_children(GTK_CONTAINER(area)));
  for (GList* child = children.get(); child != nullptr; child = child->next) {
    if (GTK_IS_LABEL(child->data)) gtk_label_set_selectable(GTK_LABEL(child->data), TRUE);
  }
}

}  // namespace

NoticePlatform notice_platform() { return NoticePlatform::Linux; }

NoticeLanguage user_notice_language() {
  // GLib ranks LANGUAGE, LC_ALL, LC_MESSAGES and LANG as gettext does; the
  // first entry is the user's own choice, the rest are its fallbacks.
  return language_from_locale(g_get_language_names()[0]);
}

void show_error_box(std::string_view title, std::string_view message) {
  const std::string title_text(title);
  const std::string message_text(message);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s\n\n%s\n", title_text.c_str(), message_text.c_str());
    return;
  }
  const std::unique_ptr<GtkWidget, DestroyWidget> dialog(gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message_text.c_str()));
  GtkWindow* window = GTK_WINDOW(dialog.get());
  gtk_window_set_title(window, title_text.c_str());
  // GTK keeps message boxes out of the taskbar, as they usually belong to a
  // window that is there; this one has no owner to stand for it.
  gtk_window_set_skip_taskbar_hint(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  make_text_selectable(GTK_MESSAGE_DIALOG(dialog.get()));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
  // Raised and focused so that Enter dismisses it: no user event led to this
  // window, and some window managers withhold focus from such windows
  // unless the program asks for it.
  gtk_window_present_with_time(window, GDK_CURRENT_TIME);
  gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

}  // namespace lumaro::platform
