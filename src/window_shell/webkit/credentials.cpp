/*
 * Answers a web view's authentication challenges, at once or through a dialog. on_authenticate()
 * hands the page's origin and the challenger's to prompt_choice(), which picks one of four
 * outcomes: go on without credentials, cancel, ask now, or ask once the window maps. An answer can
 * come long after the handler has returned, so the dialog and WaitingPrompt both hold a reference
 * on the request. The user's response and the request's "cancelled" both end the dialog, and each
 * keeps the other's handler from running after it.
 */
#include "window_shell/webkit/credentials.h"

#include <string>

#include "window_shell/authentication.h"
#include "window_shell/webkit/gobject_ptr.h"

namespace lumaro::window_shell::webkit {
namespace {

using SecurityOrigin = BoxedPtr<WebKitSecurityOrigin, webkit_security_origin_unref>;

constexpr const char* kRequestKey = "lumaro-request";
constexpr const char* kUserKey = "lumaro-user";
constexpr const char* kPasswordKey = "lumaro-password";

// A missing origin, scheme or host becomes an empty text and port 0, so no null reaches the
// caller. WebKit gives 0 for a scheme's default port too: https on 443 reads as 0, on 8443 as
// 8443.
OriginParts parts(WebKitSecurityOrigin* origin) {
  const char* scheme = origin ? webkit_security_origin_get_protocol(origin) : nullptr;
  const char* host = origin ? webkit_security_origin_get_host(origin) : nullptr;
  return {scheme ? scheme : "", host ? host : "",
          origin ? static_cast<unsigned>(webkit_security_origin_get_port(origin)) : 0u};
}

GtkWidget* entry(GtkGrid* grid, int row, const char* label, bool secret) {
  GtkWidget* name = gtk_label_new_with_mnemonic(label);
  gtk_widget_set_halign(name, GTK_ALIGN_END);
  GtkWidget* field = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(field), !secret);
  gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
  gtk_widget_set_hexpand(field, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(name), field);
  gtk_grid_attach(grid, name, 0, row, 1, 1);
  gtk_grid_attach(grid, field, 1, row, 1, 1);
  return field;
}

// Runs for both buttons and also when the user closes the dialog, which GTK reports as a response
// too; everything but OK cancels the request.
void on_response(GtkDialog* dialog, gint response, gpointer) {
  auto* request = static_cast<WebKitAuthenticationRequest*>(g_object_get_data(G_OBJECT(dialog), kRequestKey));
  // Done before the answer: the cancel below makes the request emit "cancelled", and
  // on_request_cancelled() would destroy the dialog while this handler still uses it.
  g_signal_handlers_disconnect_by_data(request, dialog);
  if (response == GTK_RESPONSE_OK) {
    auto text = [dialog](const char* key) {
      return gtk_entry_get_text(GTK_ENTRY(g_object_get_data(G_OBJECT(dialog), key)));
    };
    // The credential copies both texts, which belong to the entries. It is kept for the session,
    // not in permanent storage.
    WebKitCredential* credential =
        webkit_credential_new(text(kUserKey), text(kPasswordKey), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
  } else {
    webkit_authentication_request_cancel(request);
  }
  // Last, since the dialog owns the reference that keeps `request` alive and the entries that were
  // read.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The load that wanted it stopped: the dialog goes with it. Connected for
// as long as the dialog lives (it may go first, with its window).
void on_request_cancelled(WebKitAuthenticationRequest* request, gpointer dialog) {
  g_signal_handlers_disconnect_by_data(request, dialog);
  // Destroying a dialog emits no "response", so on_response() does not run and try to answer the
  // stopped request.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Not modal, for the reason the save dialog is not: GTK would drop close
// requests to the program's other windows while it is up.
void ask(GtkWindow* window, WebKitAuthenticationRequest* request, const std::string& server) {
  const std::string title = "Authentication required by " + server;
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      title.c_str(), window, GTK_DIALOG_DESTROY_WITH_PARENT,
      "_Cancel", GTK_RESPONSE_CANCEL, "_Log In", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  GtkWidget* heading = gtk_label_new(title.c_str());
  gtk_widget_set_halign(heading, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(grid), heading, 0, 0, 2, 1);
  const char* realm = webkit_authentication_request_get_realm(request);
  // Row 0 is the heading. With a realm, its text takes row 1 and the fields rows 2 and 3; without
  // one, the fields take rows 1 and 2.
  int row = 1;
  if (realm && *realm) {
    g_autofree char* says = g_strdup_printf("The site says: “%s”", realm);
    GtkWidget* realm_label = gtk_label_new(says);
    gtk_label_set_line_wrap(GTK_LABEL(realm_label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(realm_label), 50);
    gtk_widget_set_halign(realm_label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), realm_label, 0, row++, 2, 1);
  }
  GtkWidget* user = entry(GTK_GRID(grid), row++, "_Username", false);
  GtkWidget* password = entry(GTK_GRID(grid), row, "_Password", true);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
  // The entries are stored without a reference, being children of the dialog. The request is not,
  // so it is stored with one, dropped when the dialog is finalized.
  g_object_set_data(G_OBJECT(dialog), kUserKey, user);
  g_object_set_data(G_OBJECT(dialog), kPasswordKey, password);
  g_object_set_data_full(G_OBJECT(dialog), kRequestKey, g_object_ref(request), g_object_unref);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  g_signal_connect_object(request, "cancelled", G_CALLBACK(on_request_cancelled), dialog, G_CONNECT_DEFAULT);
  g_info("password prompt for %s", server.c_str());
  gtk_widget_show_all(dialog);
}

// A prompt of a window that is not shown yet, until it maps. Owned by the
// window's "map" handler: it goes when the window maps, when the request is
// dropped, or with the window.
struct WaitingPrompt {
  GObjectPtr<WebKitAuthenticationRequest> request;
  std::string server;
  GtkWindow* window;
  gulong cancelled = 0;

  ~WaitingPrompt() {
    if (cancelled) g_signal_handler_disconnect(request.get(), cancelled);
  }
  static void free(gpointer self, GClosure*) { delete static_cast<WaitingPrompt*>(self); }

  static void on_mapped(GtkWidget* window, gpointer data) {
    auto* self = static_cast<WaitingPrompt*>(data);
    // Both values are taken out before the disconnect, after which `self` must not be used. With
    // the handler gone, mapping the window again does not ask again.
    const GObjectPtr<WebKitAuthenticationRequest> request = add_ref(self->request.get());
    const std::string server = self->server;
    g_signal_handlers_disconnect_by_data(window, self);  // frees it
    ask(GTK_WINDOW(window), request.get(), server);
  }
  static void on_cancelled(WebKitAuthenticationRequest*, gpointer data) {
    auto* self = static_cast<WaitingPrompt*>(data);
    g_signal_handlers_disconnect_by_data(self->window, self);  // frees it
  }
};

void ask_when_shown(GtkWindow* window, WebKitAuthenticationRequest* request, std::string server) {
  auto* waiting = new WaitingPrompt{add_ref(request), std::move(server), window};
  // The id is kept for the destructor: the request can outlive the wait, and its handler must not
  // then reach a deleted struct.
  waiting->cancelled = g_signal_connect(request, "cancelled", G_CALLBACK(WaitingPrompt::on_cancelled), waiting);
  g_signal_connect_data(window, "map", G_CALLBACK(WaitingPrompt::on_mapped), waiting, WaitingPrompt::free,
                        G_CONNECT_AFTER);
  g_info("password prompt for %s: once the window is shown", waiting->server.c_str());
}

}  // namespace

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
  const char* address = webkit_web_view_get_uri(view);
  const SecurityOrigin page(webkit_security_origin_new_for_uri(address ? address : "about:blank"));
  const SecurityOrigin challenge(webkit_authentication_request_get_security_origin(request));
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const bool has_window = GTK_IS_WINDOW(top);
  const auto server = [&] {
    const char* host = webkit_authentication_request_get_host(request);
    return authority_text({parts(challenge.get()).scheme, host ? host : "",
                           webkit_authentication_request_get_port(request)});
  };
  switch (prompt_choice(parts(page.get()), parts(challenge.get()),
                        webkit_authentication_request_is_for_proxy(request), has_window,
                        has_window && gtk_widget_get_mapped(top))) {
    case PromptChoice::Refuse:
      // A null credential lets the load go on without one, so the server's own reply can show; a
      // cancel ends the request instead.
      webkit_authentication_request_authenticate(request, nullptr);
      break;
    case PromptChoice::Cancel:
      webkit_authentication_request_cancel(request);
      break;
    case PromptChoice::AskNow:
      ask(GTK_WINDOW(top), request, server());
      break;
    case PromptChoice::AskWhenShown:
      ask_when_shown(GTK_WINDOW(top), request, server());
      break;
  }
  // Holds for a pending prompt too: ask() and ask_when_shown() keep their own references and
  // answer later.
  return TRUE;
}

}  // namespace lumaro::window_shell::webkit
