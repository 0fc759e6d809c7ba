#include "launcher/start.h"
