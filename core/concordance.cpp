#include "core/concordance.h"
