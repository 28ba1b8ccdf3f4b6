#include "core/pattern_file.h"
