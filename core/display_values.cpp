#include "core/display_values.h"
