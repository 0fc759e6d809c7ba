#pragma once

#include <string>

#include "build_settings.h"
#include "files/base.h"
#include "manifest/config.h"
#include "view_detail.h"
#include "webext/protocol.h"
