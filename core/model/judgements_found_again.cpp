#include "core/model/judgements_found_again.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/search/found_again.h"

namespace quorvel {

Result<JudgementMatching> match_judgements_finding_again(const Judgements& judgements,
                                                         const SearchSnapshot& snapshot) {
  JudgementMatching matching = match_judgements(judgements, snapshot);
  if (matching.unchecked.empty()) return matching;

  // label -> the unchecked judgements of it, and the files they name.
  std::map<std::string, Judgements> unchecked_by_label;
  for (const JudgedMatch& judged : matching.unchecked) {
    unchecked_by_label[judged.match.label].emplace(judged.match, judged.judged);
  }
  matching.unchecked.clear();

  for (const auto& [label, label_judgements] : unchecked_by_label) {
    std::set<std::string> names;
    for (const auto& [key, judged] : label_judgements) names.insert(key.file);
    std::vector<std::shared_ptr<const FileSearchResult>> files;
    for (const std::string& name : names) files.push_back(snapshot.shared_file(name));
    const FoundAgain found = find_again(snapshot, files, label, /*keep_texts=*/false);
    if (found.changed_file) return Failure{changed_file_message(*found.changed_file)};
    if (found.failure) return Failure{*found.failure};

    // A snapshot of these files alone, each with its spans of label: the
    // one match_judgements reads. A file without a match of label has no
    // span list to hold its judgements against: all of them are gone.
    SearchSnapshot again(snapshot.inputs());
    for (const auto& file : found.files) {
      if (!file->spans.empty()) {
        again.add_file(file);
        continue;
      }
      for (const auto& [key, judged] : label_judgements) {
        if (key.file == file->file_name) matching.gone.push_back({key, judged});
      }
    }
    const JudgementMatching checked = match_judgements(label_judgements, again);
    for (const JudgedMatch& judged : checked.found) matching.found.push_back(judged);
    for (const JudgedMatch& judged : checked.gone) {
      // Files of no match were settled above; again holds only the others.
      if (again.find_file(judged.match.file) != nullptr) matching.gone.push_back(judged);
    }
  }

  std::vector<std::string> file_order;
  for (const auto& file : snapshot.files()) file_order.push_back(file->file_name);
  const FileOrderLess less(file_order);
  for (auto* list : {&matching.found, &matching.gone}) {
    std::sort(list->begin(), list->end(),
              [&](const JudgedMatch& a, const JudgedMatch& b) { return less(a.match, b.match); });
  }
  return matching;
}

}  // namespace quorvel
