/*
 * Draws repeatable random samples of matches without copying the matches themselves. The parts
 * functions collect a label's files with their spans or counts; draw_positions then lines the
 * parts up in one run, or one per stratum, shares the sample size among the runs and picks indices
 * in each. draw_sample turns the picked positions into match keys in file order, while
 * draw_sample_positions returns the positions for parts whose spans may be absent. Both go through
 * the same draw, so equal part sizes, strata and requests give equal picks.
 */
#include "core/model/sampling.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace quorvel {

std::uint64_t SampleRandom::below(std::uint64_t bound) {
  // Lemire's method: the high word of draw · bound is uniform once the draws
  // whose low word falls in the short first stretch (2^64 mod bound) are
  // thrown back.
  using Wide = unsigned __int128;
  Wide product = static_cast<Wide>(engine_()) * bound;
  auto low = static_cast<std::uint64_t>(product);
  if (low < bound) {
    // Unsigned 0 - bound wraps to 2^64 - bound, which has the same remainder as 2^64; for a bound
    // of 10 that is 6. The threshold is always below bound, so the division is needed only when
    // low is too.
    const std::uint64_t threshold = (0 - bound) % bound;
    while (low < threshold) {
      product = static_cast<Wide>(engine_()) * bound;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

std::vector<std::uint64_t> choose_indices(std::uint64_t population, std::uint64_t count, SampleRandom& random) {
  std::vector<std::uint64_t> chosen;
  // Taking everything uses no random numbers, so a stratum taken whole leaves the generator where
  // it was for the next one.
  if (count >= population) {
    chosen.resize(population);
    std::iota(chosen.begin(), chosen.end(), std::uint64_t{0});
    return chosen;
  }
  // Floyd's algorithm: count draws, memory for count indices only, however
  // many matches the population holds.
  std::unordered_set<std::uint64_t> taken;
  taken.reserve(count);
  // For 2 out of 5, j is 3 and then 4. If the first pick is 3 and the second is 3 again, 4 goes in
  // instead. j itself cannot be taken yet, since earlier picks were all smaller, so each round
  // adds exactly one index.
  for (std::uint64_t j = population - count; j < population; ++j) {
    const std::uint64_t pick = random.below(j + 1);
    taken.insert(taken.contains(pick) ? j : pick);
  }
  chosen.assign(taken.begin(), taken.end());
  // A hash set's order depends on the standard library; sorting makes the result the same
  // everywhere.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

std::vector<std::uint64_t> proportional_allocation(const std::vector<std::uint64_t>& stratum_sizes,
                                                   std::uint64_t sample_size) {
  using Wide = unsigned __int128;
  const std::uint64_t total = std::accumulate(stratum_sizes.begin(), stratum_sizes.end(), std::uint64_t{0});
  // This also catches a total of 0, which would otherwise be a divisor below.
  if (sample_size >= total) return stratum_sizes;
  std::vector<std::uint64_t> allocation(stratum_sizes.size());
  std::vector<std::uint64_t> remainders(stratum_sizes.size());
  std::uint64_t allocated = 0;
  for (std::size_t i = 0; i < stratum_sizes.size(); ++i) {
    // The product can exceed 64 bits, so it is formed in 128. Sizes 5, 3 and 2 with a sample of 4
    // give shares 2, 1 and 0 with remainders 0, 2 and 8; the line left over goes to the third
    // stratum, making 2, 1 and 1.
    const Wide share = static_cast<Wide>(sample_size) * stratum_sizes[i];
    allocation[i] = static_cast<std::uint64_t>(share / total);
    remainders[i] = static_cast<std::uint64_t>(share % total);
    allocated += allocation[i];
  }
  // With sample_size < total a stratum's share is below its size, so one
  // more line never takes it past what it holds.
  std::vector<std::size_t> order(stratum_sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stability keeps tied remainders in stratum order, and so settles which of them gets a leftover
  // line.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  // The remainders add up to the leftover lines times total, and each is below total, so there are
  // fewer leftover lines than strata with a remainder. The index stays in range and an empty
  // stratum gets nothing.
  for (std::size_t i = 0; allocated < sample_size; ++i, ++allocated) ++allocation[order[i]];
  return allocation;
}

namespace {

// The parts of label in files; counted keeps files whose spans were let go.
std::vector<SamplePart> parts_of(const SearchSnapshot& snapshot, const std::string& label,
                                 const std::vector<std::string>& files, SampleStrata strata,
                                 const FileGrouping* grouping, bool counted) {
  std::unordered_map<std::string, std::string> group_of;
  if (strata == SampleStrata::group && grouping != nullptr) {
    for (const FileGroup& group : grouping->groups) {
      // A file named in several groups belongs to the first of them.
      for (const std::string& file : group.file_names) group_of.emplace(file, group.name);
    }
  }
  std::vector<SamplePart> parts;
  for (const std::string& file : files) {
    const FileSearchResult* searched = snapshot.find_file(file);
    if (searched == nullptr) continue;
    const auto* spans = searched->spans.find(label);
    const bool kept = spans != nullptr && *spans != nullptr && !(*spans)->empty();
    const std::uint64_t count = searched->count(label);
    // Without counted, only files with spans at hand pass; with it, a nonzero count is enough.
    if (!kept && (!counted || count == 0)) continue;
    std::string stratum;
    if (strata == SampleStrata::file) stratum = file;
    if (const auto group = group_of.find(file); group != group_of.end()) stratum = group->second;
    parts.push_back({file, label, std::move(stratum), kept ? *spans : nullptr, counted ? count : 0});
  }
  return parts;
}

}  // namespace

std::vector<SamplePart> sample_parts(const SearchSnapshot& snapshot, const std::string& label,
                                     const std::vector<std::string>& files, SampleStrata strata,
                                     const FileGrouping* grouping) {
  return parts_of(snapshot, label, files, strata, grouping, false);
}

std::vector<SamplePart> counted_sample_parts(const SearchSnapshot& snapshot, const std::string& label,
                                             const std::vector<std::string>& files, SampleStrata strata,
                                             const FileGrouping* grouping) {
  return parts_of(snapshot, label, files, strata, grouping, true);
}

std::uint64_t fresh_sample_seed() {
  // 32 bits: short enough to read out and type back.
  std::random_device device;
  return device();
}

namespace {

// Parts seen as one run of matches, numbered from 0 across them in order.
class MatchRun {
 public:
  void add(std::size_t part, std::uint64_t size) {
    if (size == 0) return;
    total_ += size;
    parts_.push_back(part);
    ends_.push_back(total_);
  }
  std::uint64_t size() const { return total_; }

  SamplePosition at(std::uint64_t index) const {
    // Finds the first part whose end lies beyond index, which must be below size(). With parts of
    // 3 and 4 matches the ends are 3 and 7, so index 3 is match 0 of the second part.
    const auto run_index =
        static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
    const std::uint64_t first = run_index == 0 ? 0 : ends_[run_index - 1];
    return {parts_[run_index], index - first};
  }

 private:
  std::vector<std::size_t> parts_;   // indices into the caller's parts
  std::vector<std::uint64_t> ends_;  // matches up to and including each part
  std::uint64_t total_ = 0;
};

// The draw itself, each part as large as size_of says.
template <typename SizeOf>
std::vector<SamplePosition> draw_positions(const std::vector<SamplePart>& parts, const SampleRequest& request,
                                           SizeOf size_of) {
  SampleRandom random(request.seed);
  std::vector<MatchRun> strata(1);  // unstratified, one run of every part
  if (!request.stratified) {
    for (std::size_t p = 0; p < parts.size(); ++p) strata.front().add(p, size_of(parts[p]));
  } else {
    strata.clear();
    std::unordered_map<std::string, std::size_t> stratum_of;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      // A part without matches opens no stratum, so the strata follow the first part of each that
      // has some.
      if (size_of(parts[p]) == 0) continue;
      const auto [entry, added] = stratum_of.emplace(parts[p].stratum, strata.size());
      if (added) strata.emplace_back();
      strata[entry->second].add(p, size_of(parts[p]));
    }
  }
  std::vector<std::uint64_t> sizes;
  sizes.reserve(strata.size());
  for (const MatchRun& run : strata) sizes.push_back(run.size());
  const std::vector<std::uint64_t> allocation = proportional_allocation(sizes, request.size);
  std::vector<SamplePosition> positions;
  for (std::size_t s = 0; s < strata.size(); ++s) {
    // The strata share one generator, so changing their order would change the lines a seed draws.
    for (std::uint64_t index : choose_indices(strata[s].size(), allocation[s], random)) {
      positions.push_back(strata[s].at(index));
    }
  }
  return positions;
}

}  // namespace

std::vector<MatchKey> draw_sample(const std::vector<SamplePart>& parts, const SampleRequest& request) {
  std::vector<std::string> file_order;
  std::unordered_set<std::string> files_seen;
  for (const SamplePart& part : parts) {
    if (files_seen.insert(part.file).second) file_order.push_back(part.file);
  }
  const auto kept_size = [](const SamplePart& part) -> std::uint64_t { return part.spans ? part.spans->size() : 0; };
  std::vector<MatchKey> sample;
  for (const SamplePosition& position : draw_positions(parts, request, kept_size)) {
    const SamplePart& part = parts[position.part];
    // A part with null spans has size 0 here and is never drawn, so the pointer can be followed.
    const MatchSpan& span = (*part.spans)[position.index];
    sample.push_back(MatchKey{part.file, part.label, span.start, span.end});
  }
  sort_in_file_order(sample, file_order);
  return sample;
}

std::vector<SamplePosition> draw_sample_positions(const std::vector<SamplePart>& parts, const SampleRequest& request) {
  // Kept spans give the size where present and the count stands in where they are not, so the draw
  // need not read the matches.
  const auto counted_size = [](const SamplePart& part) { return part.spans ? part.spans->size() : part.count; };
  std::vector<SamplePosition> positions = draw_positions(parts, request, counted_size);
  std::sort(positions.begin(), positions.end(), [](const SamplePosition& a, const SamplePosition& b) {
    return a.part != b.part ? a.part < b.part : a.index < b.index;
  });
  return positions;
}

}  // namespace quorvel
