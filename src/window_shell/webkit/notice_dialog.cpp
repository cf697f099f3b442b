#include "window_shell/webkit/notice_dialog.h"

#include <utility>

namespace lumaro::window_shell::webkit {

// Not modal: GTK drops close requests to the program's other windows while
// a modal one is up. The window's title names it for the desktop's task list.
void NoticeDialog::show(GtkWindow* parent, const Notice& notice, NoticeAnswer answered) {
  take_down();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", notice.text.c_str());
  dialog_ = add_ref(dialog);
  gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
  for (std::size_t i = 0; i < notice.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), notice.buttons[i].c_str(), static_cast<gint>(i));
  }
  if (!notice.buttons.empty()) {
    // The first button is the default and has the focus, so Return takes it
    // and Tab goes on to the next.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0));
  }
  answered_ = std::move(answered);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroyed), this);
  g_info("notice: %s", notice.text.c_str());
  gtk_window_present(GTK_WINDOW(dialog));
}

void NoticeDialog::take_down() { finish(std::nullopt); }

// A button's index, or a close by the window manager or Escape.
void NoticeDialog::on_response(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<NoticeDialog*>(data);
  self->finish(response >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(response)) : std::nullopt);
}

// Gone with its window (GTK_DIALOG_DESTROY_WITH_PARENT), inside the
// window's own destruction: nothing to answer.
void NoticeDialog::on_destroyed(GtkWidget* dialog, gpointer data) {
  auto* self = static_cast<NoticeDialog*>(data);
  g_signal_handlers_disconnect_by_data(dialog, self);
  self->answered_ = nullptr;
  self->dialog_.reset();  // the signal holds its own reference while it runs
}

// The answer comes last: it may show the next notice or close the window.
void NoticeDialog::finish(std::optional<std::size_t> button) {
  if (!dialog_) return;
  if (button) g_info("notice: answered with button %zu", *button);
  const GObjectPtr<GtkWidget> dialog = std::move(dialog_);
  g_signal_handlers_disconnect_by_data(dialog.get(), this);
  gtk_widget_destroy(dialog.get());
  if (auto answered = std::exchange(answered_, nullptr)) answered(button);
}

}  // namespace lumaro::window_shell::webkit
