#include "host/startup.h"

int main(int argc, char** argv) { return app_lib::run(argc, argv); }
