// Must not build: search sits below model.
#include "core/model/display_values.h"
