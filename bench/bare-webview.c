/* The reference for bench/startup and bench/open: a bare WebKitGTK 4.1 window, maximised, showing
 * a tiny page, with compositing off as the viewer has it. With --quit-on-load it prints
 * "[bare] Page loaded" when the page has loaded and quits; with --quit-on-show it prints
 * "[bare] Page shown" once the page has drawn its first frame (two animation frames after its
 * script ran, as the viewer's page reports it) and quits; with --report-on-show it prints the same
 * and goes on (for the memory once the page is shown). With any of them it prints its start-up
 * steps ("[bare] Step <name> at <ms>") as the viewer does under --bench-startup. */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *quit_on; /* "load", "show", "report" (show, without quitting) or NULL */

/* The start-up's steps on the monotonic clock, as the viewer prints them under --bench-startup. */
static void step(const char *name) {
  if (!quit_on) return;
  printf("[bare] Step %s at %.1f\n", name, (double)g_get_monotonic_time() / 1000.0);
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget *window, GdkEvent *event, gpointer data) {
  (void)window;
  (void)event;
  (void)data;
  step("window-mapped");
  return FALSE;
}

static void on_spawn(WebKitWebContext *context, gpointer data) {
  (void)context;
  (void)data;
  step("web-process-spawn");
}

static const char page[] =
    "<!doctype html><title>bare</title><body style='background:#1a1a1a;color:#888;font-family:system-ui'>"
    "<p>A tiny page</p><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.bare.postMessage('shown')));"
    "</script>";

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer app) {
  (void)view;
  if (event == WEBKIT_LOAD_COMMITTED) step("load-committed");
  if (event != WEBKIT_LOAD_FINISHED || !quit_on || strcmp(quit_on, "load") != 0) return;
  puts("[bare] Page loaded");
  fflush(stdout);
  g_application_quit(G_APPLICATION(app));
}

static void on_shown(WebKitUserContentManager *content, WebKitJavascriptResult *result, gpointer app) {
  (void)content;
  (void)result;
  if (!quit_on || strcmp(quit_on, "load") == 0) return;
  step("page-report page");
  puts("[bare] Page shown");
  fflush(stdout);
  if (strcmp(quit_on, "show") == 0) g_application_quit(G_APPLICATION(app));
}

static void on_startup(GApplication *app, gpointer data) {
  (void)app;
  (void)data;
  step("gtk-init");
}

static void on_activate(GtkApplication *app, gpointer data) {
  (void)data;
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions", G_CALLBACK(on_spawn), NULL);
  GtkWidget *window = gtk_application_window_new(app);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_maximize(GTK_WINDOW(window));
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_shown), app);
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(content);
  step("web-view");
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), app);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  step("page-requested");
  gtk_widget_show_all(window);
  step("window-shown");
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--quit-on-load") == 0) quit_on = "load";
  if (argc > 1 && strcmp(argv[1], "--quit-on-show") == 0) quit_on = "show";
  if (argc > 1 && strcmp(argv[1], "--report-on-show") == 0) quit_on = "report";
  step("main");
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  GtkApplication *app = gtk_application_new("com.varlo.viewer.BenchBareWebView", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), NULL);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
