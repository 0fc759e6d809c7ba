#include <vector>

#include "gone.h"
