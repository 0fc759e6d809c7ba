#pragma once

#include "build_settings.h"
#include "files/base.h"
