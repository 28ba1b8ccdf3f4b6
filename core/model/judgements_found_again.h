// Matching judgements where no window waits: a search that kept counts only
// (batch, whose corpus may be far larger than memory) cannot say whether a
// judged match is still there, so the files holding judged matches of a
// label are read and searched again for that label (found_again.h) and the
// judgements held against those spans exactly as match_judgements holds
// them against kept spans. Blocks while the files are read again; safe on
// any thread.
#pragma once

#include "core/base/failure.h"
#include "core/model/judgements.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// match_judgements with nothing left unchecked. Fails, naming the file, when
// a file has changed since the search (its lines would not be the counted
// ones), or when a file cannot be read again.
Result<JudgementMatching> match_judgements_finding_again(const Judgements& judgements,
                                                         const SearchSnapshot& snapshot);

}  // namespace quorvel
