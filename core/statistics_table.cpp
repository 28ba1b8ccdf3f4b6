#include "core/statistics_table.h"
