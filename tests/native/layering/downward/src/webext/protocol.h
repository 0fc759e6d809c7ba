#pragma once

#include "files/base.h"
