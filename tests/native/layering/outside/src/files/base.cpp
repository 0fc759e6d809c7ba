#include "../../tests/fixture.h"
