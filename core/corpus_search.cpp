#include "core/corpus_search.h"
