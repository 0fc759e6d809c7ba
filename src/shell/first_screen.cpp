// The page's reports about its first screen ("page", "picture", "no-picture", "keys"), which tell the
// executable's first picture when to give way. They are no commands: nothing answers them.
#include <cstdio>
#include <string>

#include "files/picture_library.h"
#include "shell/shell_state.h"
#include "shell/startup_steps.h"

namespace shell {

namespace {
constexpr const char* kHandlerName = "varloFirstScreen";

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  Application::State* state = running_shell();
  if (!state || !view_is_local(state->view) || !jsc_value_is_string(message)) return;
  gchar* text = jsc_value_to_string(message);
  startup_step(("page-report " + std::string(text)).c_str());
  if (state->launch.page_report) state->launch.page_report(text);
  // Once the first frame is drawn, so that the start of the page's process does not wait for it
  // (both take the dynamic linker's lock).
  if (g_str_equal(text, "page")) app_lib::load_pictures_ahead();
  if (state->switches.bench_startup && g_str_equal(text, "page")) {
    std::printf("[Varlo] Page shown in %.1f ms\n", double(g_get_monotonic_time() - state->started_us) / 1000.0);
    std::fflush(stdout);
    g_application_quit(G_APPLICATION(state->gtk_app));
  }
  g_free(text);
}
}  // namespace

void install_first_screen_reports(WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-received::varloFirstScreen", G_CALLBACK(on_report), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
}

}  // namespace shell
