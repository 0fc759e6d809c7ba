#include <host/top.h>
