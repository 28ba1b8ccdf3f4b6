// The kinds of filter a list of texts offers (the concordance's lines, the
// word list's types), as their drop-downs show them. Constants only.
#pragma once

#include "core/model/concordance.h"

namespace quorvel {

struct FilterChoice {
  const char* text;
  ConcordanceFilter::Kind kind;
  const char* placeholder;
};

inline constexpr FilterChoice kFilterChoices[] = {
    {"Text", ConcordanceFilter::Kind::text, "text in the lines"},
    {"Whole word", ConcordanceFilter::Kind::whole_word, "a word in the lines"},
    {"Expression", ConcordanceFilter::Kind::expression, "an expression, as in pattern files"}};

}  // namespace quorvel
