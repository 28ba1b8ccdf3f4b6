#include "core/commands.h"
