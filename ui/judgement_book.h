// JudgementBook: the window's judgements, one per match, and whether they
// have changed since they were last saved or read. GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/model/judgements.h"

namespace quorvel {

class JudgementBook {
 public:
  const Judgements& all() const { return judgements_; }
  bool empty() const { return judgements_.empty(); }

  std::optional<Judgement> find(const MatchKey& match) const {
    const auto found = judgements_.find(match);
    if (found == judgements_.end()) return std::nullopt;
    return found->second.judgement;
  }

  void judge(const MatchKey& match, Judgement judgement, std::string line) {
    const auto [entry, added] = judgements_.try_emplace(match);
    if (!added && entry->second.judgement == judgement) return;  // a line judged again alike changes nothing
    entry->second = {judgement, std::move(line)};
    unsaved_ = true;
  }
  void forget(const MatchKey& match) {
    if (judgements_.erase(match) > 0) unsaved_ = true;
  }

  // What a judgements file held, or none: nothing left to save.
  void replace(Judgements judgements) {
    judgements_ = std::move(judgements);
    unsaved_ = false;
  }

  bool unsaved() const { return unsaved_; }
  void mark_saved() { unsaved_ = false; }

 private:
  Judgements judgements_;
  bool unsaved_ = false;
};

}  // namespace quorvel
