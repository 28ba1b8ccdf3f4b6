// Judgements as a concordance shows them: the match a line of a cell stands
// for, the cell of a sample's lines, and which of a cell's lines a choice of
// judgement keeps. Plain functions of immutable data; safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/concordance.h"
#include "core/model/judgements.h"
#include "core/model/match_key.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// The match line i of cell (a cell of label's lines) stands for.
MatchKey line_match(const ConcordanceCell& cell, std::size_t i, const std::string& label);

// Which lines the Concordance tab's judgement filter keeps.
enum class JudgementChoice { any, correct, wrong, unsure, unjudged };

// Whether a line judged so (nullopt: not judged) is one the choice keeps.
bool choice_keeps(JudgementChoice choice, std::optional<Judgement> judged);

// The indices of order (every line when null) whose lines the choice keeps,
// in the order given.
std::vector<std::uint32_t> keep_judged(const ConcordanceCell& cell, const std::string& label,
                                       const std::vector<std::uint32_t>* order, const Judgements& judgements,
                                       JudgementChoice choice);

// The cell of a sample's lines: each key's match, cut from files (which keep
// their texts), in the order of keys. Keys whose file is not among files, or
// whose offsets lie beyond its text, are returned apart in missing.
struct SampleCell {
  ConcordanceCell cell;
  std::vector<MatchKey> missing;
};
SampleCell sample_cell(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                       const std::vector<MatchKey>& keys);

}  // namespace quorvel
