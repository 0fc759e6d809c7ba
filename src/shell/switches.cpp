#include "shell/switches.h"

namespace shell {

Switches take_switches(std::vector<std::string>& args) {
  Switches switches;
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && args[i] == "--automation")
      switches.automation = true;
    else if (i > 0 && args[i] == "--bench-startup")
      switches.bench_startup = true;
    else if (i > 0 && args[i] == "--bench-steps")
      switches.bench_steps = true;
    else if (i > 0 && args[i] == "--single-instance")
      switches.single_instance = true;
    else
      kept.push_back(args[i]);
  }
  args = std::move(kept);
  if (args.size() > 1) switches.files = {args[1]};
  return switches;
}

GApplicationFlags application_flags(const Switches& switches) {
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (switches.automation && !switches.single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  return flags;
}

void hand_over_to_running_instance(GApplication* app, const Switches& switches) {
  std::vector<GFile*> files;
  for (const std::string& file : switches.files) files.push_back(g_file_new_for_commandline_arg(file.c_str()));
  if (files.empty())
    g_application_activate(app);
  else
    g_application_open(app, files.data(), gint(files.size()), "");
  for (GFile* file : files) g_object_unref(file);
  // The call is only queued: it must have left before this process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace shell
