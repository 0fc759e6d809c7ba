/* The reference for bench/startup: a bare WebKitGTK 4.1 window, maximised, showing an empty page.
 * With --quit-on-load it prints "[bare] Page loaded" when the page has loaded and quits. */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean quit_on_load;

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer app) {
  (void)view;
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (!quit_on_load) return;
  puts("[bare] Page loaded");
  fflush(stdout);
  g_application_quit(G_APPLICATION(app));
}

static void on_activate(GtkApplication *app, gpointer data) {
  (void)data;
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), app);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>bare</title>", "about:blank");
  gtk_widget_show_all(window);
}

int main(int argc, char **argv) {
  quit_on_load = argc > 1 && strcmp(argv[1], "--quit-on-load") == 0;
  GtkApplication *app = gtk_application_new("com.varlo.viewer.BenchBareWebView", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
