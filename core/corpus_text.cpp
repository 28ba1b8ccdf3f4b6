#include "core/corpus_text.h"
