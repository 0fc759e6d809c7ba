#pragma once

#include "manifest/policy.h"
