// The floor this platform allows: a bare GTK window with a WebKitGTK view that loads a one-line
// page from a custom scheme. Its page script posts to the scheme, and the handler prints
// "ready" on standard error — the moment the first page script ran.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><script>fetch('bare://app/ready',{method:'POST'})</script>Hallo";

void finish_with(WebKitURISchemeRequest* request, const char* type, const char* body) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body, static_cast<gssize>(std::strlen(body)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(body)), type);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  if (std::strcmp(webkit_uri_scheme_request_get_path(request), "/ready") == 0) {
    std::fprintf(stderr, "ready\n");
    std::fflush(stderr);
    finish_with(request, "application/json", "null");
    return;
  }
  finish_with(request, "text/html", kPage);
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 880);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
