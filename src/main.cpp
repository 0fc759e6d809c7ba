/*
 * Passes the command line to the launcher and returns its exit status.
 */
#include "launcher/launcher.h"

int main(int argc, char** argv) { return launcher::run(argc, argv); }
