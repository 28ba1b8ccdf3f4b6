// Must build: model sits above base.
#include "core/base/text.h"
#include "core/search/analysis_state.h"
