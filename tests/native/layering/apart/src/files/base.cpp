#include "webext/protocol.h"
