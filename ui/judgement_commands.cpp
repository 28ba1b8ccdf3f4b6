// The window's sampling, judging and precision commands.
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <algorithm>
#include <unordered_map>

#include "core/model/judged_lines.h"
#include "core/model/judgements_found_again.h"
#include "core/model/precision.h"
#include "core/model/sampling.h"
#include "frontend/window_texts.h"
#include "ui/compare_tab.h"
#include "ui/concordance_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/precision_tab.h"
#include "ui/save_commands.h"
#include "ui/user_dialogs.h"

namespace quorvel {

namespace {

// A judged line as a report lists it: "a.txt, NEG at 120-125: ... [not] ...".
std::string judged_match_text(const JudgedMatch& judged) {
  return judged.match.file + ", " + judged.match.label + " at " + std::to_string(judged.match.start) + "-" +
         std::to_string(judged.match.end) + " (" + std::string(judgement_word(judged.judged.judgement)) +
         "): " + judged.judged.line;
}

constexpr std::size_t kListedGoneJudgements = 10;

std::string strata_text(SampleStrata strata) {
  switch (strata) {
    case SampleStrata::none:
      return {};
    case SampleStrata::file:
      return " \u00b7 by file";
    case SampleStrata::group:
      return " \u00b7 by group";
  }
  return {};
}

}  // namespace

// The Compare tab must exist already, as its group_by_var is connected here. The closing call
// fills the new tab without waiting for a first change.
void LinguisticQueryTool::create_precision_tab() {
  precision = new PrecisionTab(notebook);
  notebook->addTab(precision, QStringLiteral("Precision"));
  connect(precision, &PrecisionTab::breakdown_chosen, this, &LinguisticQueryTool::refresh_precision);
  connect(precision, &PrecisionTab::save_requested, this, [this] {
    report_saves_->save_report(precision->table->report_model().table(), ReportKind::collocates,
                               QStringLiteral("Save precision table"));
  });
  // The groups of the breakdown are the Compare tab's.
  connect(compare->group_by_var, &QComboBox::currentIndexChanged, this, &LinguisticQueryTool::refresh_precision);
  refresh_precision();
}

FileGrouping LinguisticQueryTool::current_grouping() const {
  // The Compare tab's grouping: its metadata column, else the folders.
  const std::optional<FileMetadata>& metadata = compare->metadata();
  if (metadata && compare->group_by_var->currentIndex() >= 0) {
    Result<FileGrouping> grouped = group_files_by_attribute(
        *metadata, state_.corpus_file_paths, compare->group_by_var->currentData().toString().toStdString());
    // A column that cannot be grouped by is passed over without a message, and the folders are
    // used as if no metadata were loaded.
    if (grouped) return grouped.value();
  }
  return group_files_by_folder(state_.corpus_file_paths);
}

// The request's file wins over its group; with neither, each file of the last search takes part.
// The group is looked up in the current grouping, so a name that grouping does not have gives an
// empty list, which sample_lines sees as 0 lines.
std::vector<std::string> LinguisticQueryTool::sample_files(const SessionSample& request) const {
  if (!request.file.empty()) return {request.file};
  std::vector<std::string> files;
  if (!request.group.empty()) {
    for (const FileGroup& group : current_grouping().groups) {
      if (group.name == request.group) files = group.file_names;
    }
    return files;
  }
  for (const auto& file : state_.last_search().files()) files.push_back(file->file_name);
  return files;
}

// Asks how to sample and passes the answers on; nothing is drawn or stored until the dialog is
// accepted. The lines are counted first, from the search's counts, so a label without lines in the
// chosen files gets a warning instead of a question.
void LinguisticQueryTool::sample_lines(const std::string& label, const std::string& file, const std::string& group,
                                       SampleStrata strata) {
  const SearchSnapshot& searched = state_.last_search();
  SessionSample request;
  request.label = label;
  request.file = file;
  request.group = group;
  request.strata = strata;
  std::uint64_t lines = 0;
  const std::vector<std::string> files = sample_files(request);
  for (const std::string& name : files) lines += searched.count(name, label);
  if (lines == 0) {
    show_message({UserMessage::Kind::warning, "Sample", "There are no lines of " + label + " to sample."});
    return;
  }
  SampleQuestion question;
  const std::string where = !file.empty()    ? "in " + file
                            : !group.empty() ? "in the group " + group
                                             : "in all " + group_thousands(files.size()) + " files";
  question.what = QString::fromStdString(label + " " + where + ": " + line_count_text(lines));
  // The last sample's choices are the first answers, so that drawing again is one click.
  const bool same_source = sample_ && sample_->label == label && sample_->file == file && sample_->group == group;
  // The size carries over from the last sample whatever its source, while seed and strata carry
  // over for the same label, file and group. After 200 lines of one label, asking for another
  // offers 200 again with a fresh seed.
  question.size = sample_ ? sample_->size : kDefaultSampleSize;
  question.seed = same_source ? sample_->seed : fresh_sample_seed();
  question.strata = same_source ? sample_->strata : strata;
  question.groups_available = !current_grouping().groups.empty();
  const std::optional<SampleAnswer> answer = dialogs_.askSample(question);
  if (!answer) return;
  request.size = answer->size;
  request.seed = answer->seed;
  request.strata = answer->strata;
  draw_sample_lines(std::move(request));
}

// Draws positions by count, then turns them into matches in finish. finish runs at once when the
// files needed still hold their lines, else when lines_finder_ has read them again. sample_ is not
// replaced before show_sample, so a refusal on the way leaves the last sample as it was.
void LinguisticQueryTool::draw_sample_lines(SessionSample request) {
  const SearchSnapshot& searched = state_.last_search();
  const FileGrouping grouping = current_grouping();
  // Drawn by counts, so that files whose lines the search let go take part
  // as the others do; their chosen lines are found again afterwards.
  std::vector<SamplePart> parts = counted_sample_parts(searched, request.label, sample_files(request), request.strata, &grouping);
  const std::vector<SamplePosition> positions =
      draw_sample_positions(parts, {request.size, request.seed, request.strata != SampleStrata::none});
  if (positions.empty()) {
    show_message({UserMessage::Kind::warning, "Sample", "There are no lines of " + request.label + " to sample."});
    return;
  }
  std::vector<std::shared_ptr<const FileSearchResult>> needed;
  std::vector<std::string> file_order;
  for (const SamplePart& part : parts) file_order.push_back(part.file);
  for (const SamplePosition& position : positions) {
    const std::string& name = parts[position.part].file;
    // Compares with the last name alone, so neighbouring positions of one file share an entry;
    // should a name come back later, by_name keeps its first entry.
    if (needed.empty() || needed.back()->file_name != name) needed.push_back(searched.shared_file(name));
  }
  // Captures copies, since it may run after this function has returned; mutable because it fills
  // request.matches and then moves request on.
  auto finish = [this, request, parts = std::move(parts), positions, file_order](
                    const std::vector<std::shared_ptr<const FileSearchResult>>& files) mutable {
    request.matches.clear();
    std::unordered_map<std::string, const FileSearchResult*> by_name;
    for (const auto& file : files) by_name.emplace(file->file_name, file.get());
    for (const SamplePosition& position : positions) {
      const SamplePart& part = parts[position.part];
      const auto file = by_name.find(part.file);
      if (file == by_name.end()) continue;
      const auto* spans = file->second->spans.find(request.label);
      // The index was drawn from a count, so it is checked against the spans actually at hand. If
      // index 7 was drawn and the file now yields 5 spans, the position is skipped and ends up in
      // unfound.
      if (spans == nullptr || *spans == nullptr || position.index >= (*spans)->size()) continue;
      const MatchSpan& span = (**spans)[position.index];
      request.matches.push_back({part.file, request.label, span.start, span.end});
    }
    const std::size_t unfound = positions.size() - request.matches.size();
    sort_in_file_order(request.matches, file_order);
    show_sample(std::move(request), files);
    if (unfound > 0) {
      show_message({UserMessage::Kind::warning, "Sample",
                    group_thousands(unfound) + " of the lines drawn were not found again in their files; "
                    "the sample shows the others. Search again."});
    }
  };
  if (std::none_of(needed.begin(), needed.end(), [&](const auto& file) { return file->needs_finding_again(request.label); })) {
    finish(needed);
    return;
  }
  // The size of what must be read again is judged before the job starts, so that a refusal costs
  // no reading.
  if (auto refusal = sample_lines_beyond_memory(bytes_to_find_again(needed, request.label), lines_budget())) {
    show_message(*refusal);
    return;
  }
  lines_finder_->find(state_.snapshot, needed, request.label, true, [this, finish](const FoundAgain& found) mutable {
    if (refuse_unfound(found, "Sample")) return;
    finish(found.files);
  });
}

// Takes request by value: show_saved_sample passes *sample_ itself, and the assignment to sample_
// below then works from a copy. The heading's total is counted anew from the last search, so for a
// saved sample it is the present line count, not the one at the time of drawing.
void LinguisticQueryTool::show_sample(SessionSample request, const std::vector<std::shared_ptr<const FileSearchResult>>& files) {
  SampleCell shown = sample_cell(files, request.matches);
  const SearchSnapshot& searched = state_.last_search();
  std::uint64_t lines = 0;
  for (const std::string& name : sample_files(request)) lines += searched.count(name, request.label);
  const std::string where = !request.file.empty() ? " in " + request.file : !request.group.empty() ? " in " + request.group : "";
  const QString heading = QString::fromStdString(
      "Sample of " + request.label + where + ": " + group_thousands(shown.cell.size()) + " of " + line_count_text(lines) +
      " \u00b7 seed " + std::to_string(request.seed) + strata_text(request.strata));
  // Copied out because request is moved into sample_ on the next line and the label is needed
  // after that.
  const std::string label = request.label;
  sample_ = std::move(request);
  notebook->setCurrentWidget(concordance);
  concordance_label_ = label;
  concordance->show_cell(std::move(shown.cell), label);
  concordance->conc_heading_var->setText(heading);
  if (!shown.missing.empty()) {
    show_message({UserMessage::Kind::warning, "Sample",
                  group_thousands(shown.missing.size()) + " of the sample's lines are no longer among the search's "
                  "matches (the pattern or a file has changed); they are not shown."});
  }
}

// Shows the stored matches again without drawing anew, so the seed plays no part in which lines
// appear. A key whose file the last search does not have adds no file to needed.
void LinguisticQueryTool::show_saved_sample() {
  if (!sample_ || sample_->matches.empty()) return;
  const SearchSnapshot& searched = state_.last_search();
  std::vector<std::shared_ptr<const FileSearchResult>> needed;
  for (const MatchKey& key : sample_->matches) {
    // draw_sample_lines stores the matches in file order, so a file's keys are neighbours and one
    // comparison keeps it from being added twice.
    if (!needed.empty() && needed.back()->file_name == key.file) continue;
    if (auto file = searched.shared_file(key.file)) needed.push_back(std::move(file));
  }
  const std::string label = sample_->label;
  if (std::none_of(needed.begin(), needed.end(), [&](const auto& file) { return file->needs_finding_again(label); })) {
    show_sample(*sample_, needed);
    return;
  }
  if (auto refusal = sample_lines_beyond_memory(bytes_to_find_again(needed, label), lines_budget())) {
    show_message(*refusal);
    return;
  }
  lines_finder_->find(state_.snapshot, needed, label, true, [this](const FoundAgain& found) {
    // sample_ may have been emptied while the files were being read, so it is tested again before
    // use.
    if (refuse_unfound(found, "Sample") || !sample_) return;
    show_sample(*sample_, found.files);
  });
}

namespace {

// The warning for judged matches a search no longer has, listing the first.
UserMessage gone_judgements_message(const std::vector<JudgedMatch>& gone) {
  std::string text = group_thousands(gone.size()) +
                     (gone.size() == 1 ? " judged line no longer matches" : " judged lines no longer match") +
                     " in this search (the pattern or a file has changed). They are kept in the judgements file "
                     "but not counted, and never moved to another match:\n";
  for (std::size_t i = 0; i < gone.size() && i < kListedGoneJudgements; ++i) {
    text += '\n';
    text += judged_match_text(gone[i]);
  }
  // With 13 gone judgements, ten are listed and this adds that there are 3 more; with exactly ten
  // there is no such line.
  if (gone.size() > kListedGoneJudgements) {
    text += "\n... and ";
    text += group_thousands(gone.size() - kListedGoneJudgements) + " more";
  }
  return {UserMessage::Kind::warning, "Judgements", text};
}

}  // namespace

// Two warnings may come from one call: this one for matches the search can already tell are gone,
// and a later one from the check started here, for files whose lines it did not keep. The check is
// set up even when there are no judgements, so that unchecked_ belongs to the current search.
void LinguisticQueryTool::report_gone_judgements() {
  check_unchecked_judgements();
  if (judgements_.empty()) return;
  const JudgementMatching matching = match_judgements(judgements_.all(), state_.last_search());
  if (!matching.gone.empty()) show_message(gone_judgements_message(matching.gone));
}

void LinguisticQueryTool::check_unchecked_judgements() {
  // Ties the check to this search, with no keys pending or gone; refresh_precision compares that
  // search with the current one before it relies on either set.
  unchecked_ = {state_.snapshot, false, {}, {}};
  if (judgements_.empty() || !state_.snapshot) return;
  const JudgementMatching matching = match_judgements(judgements_.all(), *state_.snapshot);
  if (matching.unchecked.empty()) {
    unchecked_.checked = true;
    return;
  }
  Judgements to_check;
  for (const JudgedMatch& judged : matching.unchecked) {
    // pending marks the judgements the job is about to settle. A match first judged after this
    // point is not in it, and so does not have to wait.
    unchecked_.pending.insert(judged.match);
    to_check.emplace(judged.match, judged.judged);
  }
  if (!judgement_check_) judgement_check_ = std::make_unique<LatestJob>(this);
  const std::shared_ptr<const SearchSnapshot> search = state_.snapshot;
  // The job gets its own copy of the judgements, as judgements_ can change in the window
  // meanwhile. The shared pointer keeps the snapshot alive for the job and its address from being
  // reused, so the comparison below tells for certain whether another search has come.
  judgement_check_->run(
      [to_check = std::move(to_check), search] { return match_judgements_finding_again(to_check, *search); },
      [this, search](Result<JudgementMatching> checked) {
        if (search != state_.snapshot) return;
        // On failure pending is left as it is, so those lines go on being reported as waiting and
        // are not counted.
        if (!checked) {
          show_message({UserMessage::Kind::warning, "Judgements",
                        "The judged lines of files this search did not keep in memory could not be checked, so "
                        "they are not counted: " + checked.failure()});
          return;
        }
        unchecked_.checked = true;
        // With pending empty, an unchecked judgement counts unless it is in gone; both sets must
        // be settled before refresh_precision reads them.
        unchecked_.pending.clear();
        for (const JudgedMatch& judged : checked.value().gone) unchecked_.gone.insert(judged.match);
        if (!checked.value().gone.empty()) show_message(gone_judgements_message(checked.value().gone));
        refresh_precision();
      });
}

// Sorts the judgements into counted, waiting and dropped, then hands the tab its table and a note
// on those not counted. Returns at once while there is no tab.
void LinguisticQueryTool::refresh_precision() {
  if (precision == nullptr) return;
  const SearchSnapshot& searched = state_.last_search();
  const JudgementMatching matching = match_judgements(judgements_.all(), searched);
  // Lines of files the search kept counts for alone were judged on lines
  // found again from these very bytes; they count, and the tab says so.
  // Judgements of files whose lines the search let go count once they have
  // been held against those files read again, or when they were made on
  // this search's lines (after the check began).
  const bool current = unchecked_.search == state_.snapshot;
  // Say 50 judgements are found and 8 unchecked, 6 of them pending: 52 count and 6 wait. If the
  // finished check finds 1 gone, 57 count and none wait. While unchecked_ still belongs to another
  // search, all 8 wait.
  std::vector<JudgedMatch> counted = matching.found;
  std::size_t waiting = 0;
  for (const JudgedMatch& judged : matching.unchecked) {
    const auto among = [&](const std::set<MatchKey>& keys) { return keys.contains(judged.match); };
    if (current && among(unchecked_.gone)) continue;
    if (!current || among(unchecked_.pending)) {
      ++waiting;
      continue;
    }
    counted.push_back(judged);
  }
  const FileGrouping grouping = current_grouping();
  const PrecisionBreakdown breakdown = precision->breakdown();
  std::string uncounted;
  if (!matching.gone.empty()) {
    uncounted += group_thousands(matching.gone.size()) +
                 " judged lines are not counted: their matches are gone from this search. ";
  }
  if (waiting != 0) {
    uncounted += group_thousands(waiting) +
                 " judged lines are in files whose lines this search did not keep; they are not counted until "
                 "those files have been read again and the lines are still there.";
  }
  precision->show_table(precision_table(precision_rows(searched, counted, breakdown, &grouping), breakdown),
                        QString::fromStdString(uncounted));
}

}  // namespace quorvel
