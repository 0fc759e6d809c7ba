#pragma once

#include "host/entry.h"
