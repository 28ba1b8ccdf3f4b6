#include "export/results_export.h"
