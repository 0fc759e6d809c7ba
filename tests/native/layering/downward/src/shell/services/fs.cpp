#include <gtk/gtk.h>

#include "shell/view.h"
