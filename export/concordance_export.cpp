#include "export/concordance_export.h"
