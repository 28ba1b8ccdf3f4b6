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
  if (count >= population) {
    chosen.resize(population);
    std::iota(chosen.begin(), chosen.end(), std::uint64_t{0});
    return chosen;
  }
  // Floyd's algorithm: count draws, memory for count indices only, however
  // many matches the population holds.
  std::unordered_set<std::uint64_t> taken;
  taken.reserve(count);
  for (std::uint64_t j = population - count; j < population; ++j) {
    const std::uint64_t pick = random.below(j + 1);
    taken.insert(taken.contains(pick) ? j : pick);
  }
  chosen.assign(taken.begin(), taken.end());
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

std::vector<std::uint64_t> proportional_allocation(const std::vector<std::uint64_t>& stratum_sizes,
                                                   std::uint64_t sample_size) {
  using Wide = unsigned __int128;
  const std::uint64_t total = std::accumulate(stratum_sizes.begin(), stratum_sizes.end(), std::uint64_t{0});
  if (sample_size >= total) return stratum_sizes;
  std::vector<std::uint64_t> allocation(stratum_sizes.size());
  std::vector<std::uint64_t> remainders(stratum_sizes.size());
  std::uint64_t allocated = 0;
  for (std::size_t i = 0; i < stratum_sizes.size(); ++i) {
    const Wide share = static_cast<Wide>(sample_size) * stratum_sizes[i];
    allocation[i] = static_cast<std::uint64_t>(share / total);
    remainders[i] = static_cast<std::uint64_t>(share % total);
    allocated += allocation[i];
  }
  // With sample_size < total a stratum's share is below its size, so one
  // more line never takes it past what it holds.
  std::vector<std::size_t> order(stratum_sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  for (std::size_t i = 0; allocated < sample_size; ++i, ++allocated) ++allocation[order[i]];
  return allocation;
}

std::vector<SampleCandidate> sample_candidates(const AnalysisState& state, const std::string& label,
                                               const std::vector<std::string>& files, SampleStrata strata,
                                               const FileGrouping* grouping) {
  std::unordered_map<std::string, std::string> group_of;
  if (strata == SampleStrata::group && grouping != nullptr) {
    for (const FileGroup& group : grouping->groups) {
      for (const std::string& file : group.file_names) group_of.emplace(file, group.name);
    }
  }
  std::vector<SampleCandidate> candidates;
  for (const std::string& file : files) {
    const auto labels = state.match_positions.find(file);
    if (labels == state.match_positions.end()) continue;
    const auto* spans = labels->second.find(label);
    if (spans == nullptr || *spans == nullptr) continue;
    std::string stratum;
    if (strata == SampleStrata::file) stratum = file;
    if (const auto group = group_of.find(file); group != group_of.end()) stratum = group->second;
    for (const MatchSpan& span : **spans) candidates.push_back({MatchKey{file, label, span.start, span.end}, stratum});
  }
  return candidates;
}

std::uint64_t fresh_sample_seed() {
  // 32 bits: short enough to read out and type back.
  std::random_device device;
  return device();
}

std::vector<MatchKey> draw_sample(const std::vector<SampleCandidate>& candidates, const SampleRequest& request) {
  SampleRandom random(request.seed);
  std::vector<MatchKey> sample;
  std::vector<std::string> file_order;
  std::unordered_set<std::string> files_seen;
  for (const SampleCandidate& candidate : candidates) {
    if (files_seen.insert(candidate.match.file).second) file_order.push_back(candidate.match.file);
  }

  if (!request.stratified) {
    for (std::uint64_t index : choose_indices(candidates.size(), request.size, random)) {
      sample.push_back(candidates[index].match);
    }
  } else {
    std::vector<std::vector<std::size_t>> strata;  // candidate indices, strata in order of first appearance
    std::unordered_map<std::string, std::size_t> stratum_of;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const auto [entry, added] = stratum_of.emplace(candidates[i].stratum, strata.size());
      if (added) strata.emplace_back();
      strata[entry->second].push_back(i);
    }
    std::vector<std::uint64_t> sizes;
    sizes.reserve(strata.size());
    for (const auto& members : strata) sizes.push_back(members.size());
    const std::vector<std::uint64_t> allocation = proportional_allocation(sizes, request.size);
    for (std::size_t s = 0; s < strata.size(); ++s) {
      for (std::uint64_t index : choose_indices(strata[s].size(), allocation[s], random)) {
        sample.push_back(candidates[strata[s][index]].match);
      }
    }
  }
  sort_in_file_order(sample, file_order);
  return sample;
}

}  // namespace quorvel
