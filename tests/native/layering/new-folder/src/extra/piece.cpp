#include "files/base.h"
