#include "shell/access.h"
