// The page's own choosers: WebKitGTK asks its embedder to show a colour chooser for an
// <input type="color"> and a file chooser for an <input type="file">. Both open as windows of
// their own, so the focus leaves the main window and auto-dismiss would minimise it under the
// chooser. Each chooser holds the auto-dismiss suspension from the moment the page asks for it
// until it closes, by whatever road (an answer, a cancel, the window closed, the input gone).
#include <memory>
#include <vector>

#include "host/gtk_app.h"
#include "window/auto_dismiss.h"

namespace oxle::host {
namespace {

constexpr const char* kColorTitle = "Choose a color";
constexpr const char* kFileTitle = "Choose a file";
constexpr const char* kFilesTitle = "Choose files";

GtkWindow* owner_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// One open colour chooser, ended exactly once: by the dialog's answer, or by the request
// finishing on its own (the input left the document while the dialog was open).
struct ColorChooser {
  ColorChooser(WebKitColorChooserRequest* r, WindowFlags* flags)
      : request(WEBKIT_COLOR_CHOOSER_REQUEST(g_object_ref(r))), suspension(flags) {}
  ~ColorChooser() {
    if (finished_handler) g_signal_handler_disconnect(request, finished_handler);
    g_object_unref(request);
  }
  ColorChooser(const ColorChooser&) = delete;
  ColorChooser& operator=(const ColorChooser&) = delete;

  WebKitColorChooserRequest* request;
  GtkWidget* dialog = nullptr;
  gulong finished_handler = 0;
  window::AutoDismissSuspension suspension;
};

void end_color_chooser(ColorChooser* chooser) {
  GtkWidget* dialog = chooser->dialog;
  g_signal_handlers_disconnect_by_data(dialog, chooser);
  delete chooser;  // lets go of the request and ends the suspension
  gtk_widget_destroy(dialog);
}

void on_color_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* chooser = static_cast<ColorChooser*>(data);
  // Answering finishes the request; this handler ends the chooser, not the finished signal.
  g_signal_handler_disconnect(chooser->request, chooser->finished_handler);
  chooser->finished_handler = 0;
  if (response == GTK_RESPONSE_OK) {
    GdkRGBA rgba;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
    webkit_color_chooser_request_set_rgba(chooser->request, &rgba);
    webkit_color_chooser_request_finish(chooser->request);
  } else {
    webkit_color_chooser_request_cancel(chooser->request);
  }
  end_color_chooser(chooser);
}

void on_color_request_finished(WebKitColorChooserRequest*, gpointer data) {
  auto* chooser = static_cast<ColorChooser*>(data);
  g_signal_handler_disconnect(chooser->request, chooser->finished_handler);
  chooser->finished_handler = 0;
  end_color_chooser(chooser);
}

gboolean on_run_color_chooser(WebKitWebView* view, WebKitColorChooserRequest* request,
                              gpointer data) {
  // The suspension starts before the dialog can take the focus.
  auto* chooser = new ColorChooser(request, static_cast<WindowFlags*>(data));
  chooser->dialog = gtk_color_chooser_dialog_new(kColorTitle, owner_of(view));
  gtk_window_set_modal(GTK_WINDOW(chooser->dialog), TRUE);
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser->dialog), FALSE);
  GdkRGBA current;
  webkit_color_chooser_request_get_rgba(request, &current);
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser->dialog), &current);
  g_signal_connect(chooser->dialog, "response", G_CALLBACK(on_color_response), chooser);
  chooser->finished_handler =
      g_signal_connect(request, "finished", G_CALLBACK(on_color_request_finished), chooser);
  gtk_window_present(GTK_WINDOW(chooser->dialog));
  return TRUE;
}

// One open file chooser; it ends with its one response (the dialog closed counts as a cancel).
struct FileChooser {
  FileChooser(WebKitFileChooserRequest* r, WindowFlags* flags)
      : request(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(r))), suspension(flags) {}
  ~FileChooser() {
    if (native) g_object_unref(native);
    g_object_unref(request);
  }
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  WebKitFileChooserRequest* request;
  GtkFileChooserNative* native = nullptr;
  window::AutoDismissSuspension suspension;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileChooser> chooser(static_cast<FileChooser*>(data));
  g_signal_handlers_disconnect_by_data(dialog, data);
  if (response != GTK_RESPONSE_ACCEPT) {
    webkit_file_chooser_request_cancel(chooser->request);
    return;
  }
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  std::vector<const gchar*> files;
  for (GSList* n = names; n; n = n->next) files.push_back(static_cast<const gchar*>(n->data));
  if (files.empty()) {
    webkit_file_chooser_request_cancel(chooser->request);
  } else {
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(chooser->request, files.data());
  }
  g_slist_free_full(names, g_free);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                             gpointer data) {
  auto* chooser = new FileChooser(request, static_cast<WindowFlags*>(data));
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  chooser->native = gtk_file_chooser_native_new(multiple ? kFilesTitle : kFileTitle, owner_of(view),
                                                GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser->native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser->native), TRUE);
  gtk_file_chooser_set_select_multiple(files, multiple);
  gtk_file_chooser_set_local_only(files, TRUE);
  // The input's accept list (the avatar upload asks for images); the chooser takes a reference.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_add_filter(files, filter);
  if (const gchar* const* chosen = webkit_file_chooser_request_get_selected_files(request);
      chosen && chosen[0])
    gtk_file_chooser_select_filename(files, chosen[0]);
  g_signal_connect(chooser->native, "response", G_CALLBACK(on_file_response), chooser);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser->native));
  return TRUE;
}

}  // namespace

void connect_page_choosers(WebKitWebView* view, WindowFlags* flags) {
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(on_run_color_chooser), flags);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), flags);
}

}  // namespace oxle::host
