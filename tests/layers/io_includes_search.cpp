// Must not build: io sits below search.
#include "core/search/analysis_state.h"
