#include "shell/switches.h"

namespace shell {

namespace {
// A relative name is a file of the current folder, as a second launch hands it over.
std::string from_current_folder(const std::string& name) {
  if (name.empty() || g_path_is_absolute(name.c_str())) return name;
  gchar* absolute = g_canonicalize_filename(name.c_str(), nullptr);
  std::string path = absolute;
  g_free(absolute);
  return path;
}
}  // namespace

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
  if (args.size() > 1) switches.files = {from_current_folder(args[1])};
  return switches;
}

GApplicationFlags application_flags(const Switches& switches) {
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (switches.automation && !switches.single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  return flags;
}

void hand_over_to_running_instance(GApplication* app, const Switches& switches) {
  // Run as GApplication runs a launch that found another instance: it sends the files (or an
  // activation), waits until the call has left and leaves the bus. Without the run the application
  // would end still registered, and GLib warns about it. "--" keeps a file name that begins with a
  // dash from being read as an option.
  std::vector<const char*> argv{"varlo-viewer", "--"};
  for (const std::string& file : switches.files) argv.push_back(file.c_str());
  argv.push_back(nullptr);
  g_application_run(app, int(argv.size()) - 1, const_cast<char**>(argv.data()));
}

}  // namespace shell
