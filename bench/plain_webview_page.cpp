// The browser benchmark's plain run: WebKitGTK alone, started cold, shows
// one page in a window of its own.  Prints the seconds from the start of
// its work (before GTK starts) to the page's load event, then ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

gint64 start = 0;

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("%.6f\n", double(g_get_monotonic_time() - start) / G_USEC_PER_SEC);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  start = g_get_monotonic_time();
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  WebKitWebView* web = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(web, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(web, argv[1]);
  gtk_main();
  return 0;
}
