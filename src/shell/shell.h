// What the shell's services need from the running shell: the window, event broadcast, restart.
#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace manifest {
struct ApplicationContext;
}

namespace shell {

class AccessChecker;

// The main window, or null before it exists and after it is gone.
GtkWindow* main_window();

// Sends `event` with `payload` to every page listener registered at this moment. Any thread.
void emit_event(const std::string& event, const nlohmann::json& payload);

// Asks for the program to start again, with the same arguments, once the event loop has ended.
void request_restart();

// The program that a restart starts: this executable, or the one an update installed.
void set_restart_program(std::string path);
std::string restart_program();

// Ends the event loop.
void request_exit(int code);

// The application context built at start-up; valid once the application has been built.
const manifest::ApplicationContext& context();

// The checker of the page's calls and paths; valid once the application has been built.
std::shared_ptr<AccessChecker> access_checker();

}  // namespace shell
