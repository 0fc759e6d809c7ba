#pragma once

#include "shell/view.h"
