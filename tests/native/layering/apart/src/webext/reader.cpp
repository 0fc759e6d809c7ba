#include "files/base.h"
#include "shell/channel.h"
