// The page's reports about its first screen ("page", "picture", "no-picture"), which tell the
// executable's first picture when to give way. They are no commands: nothing answers them.
#include <string>

#include "shell/shell_state.h"

namespace shell {

namespace {
constexpr const char* kHandlerName = "varloFirstScreen";

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  Application::State* state = running_shell();
  if (!state || !state->launch.page_report || !view_is_local(state->view) || !jsc_value_is_string(message)) return;
  gchar* text = jsc_value_to_string(message);
  state->launch.page_report(text);
  g_free(text);
}
}  // namespace

void install_first_screen_reports(WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-received::varloFirstScreen", G_CALLBACK(on_report), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
}

}  // namespace shell
