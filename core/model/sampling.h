// Random samples of matches, for judging a pattern's precision by hand.
//
// A sample must come out the same on any machine and with any standard
// library, so that a seed written down today draws the same lines again
// later. std::mt19937_64 is defined to the bit by the standard; the
// distributions are not, so the bounded draw (Lemire's multiply-and-reject)
// and the draw without replacement (Floyd's algorithm) are written here.
//
// Stratified samples allocate the lines to the strata in proportion to
// their sizes by largest remainders: each stratum first gets
// floor(n · size / total); the lines left over go one each to the strata
// with the largest remainders (n · size mod total), ties to the stratum that
// comes first. A stratum never gets more lines than it holds.
//
// Plain functions of their arguments; a SampleRandom belongs to one thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model/file_metadata.h"
#include "core/model/match_key.h"
#include "core/regex/match_span.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

inline constexpr std::uint64_t kDefaultSampleSize = 50;

// A 64-bit Mersenne Twister with an exactly specified bounded draw.
class SampleRandom {
 public:
  explicit SampleRandom(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, bound); bound > 0.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::mt19937_64 engine_;
};

// count distinct indices from [0, population), uniformly among all such
// sets, in ascending order; every index when count >= population.
std::vector<std::uint64_t> choose_indices(std::uint64_t population, std::uint64_t count, SampleRandom& random);

// The lines each stratum gets out of sample_size by the rule above, in the
// order of stratum_sizes.
std::vector<std::uint64_t> proportional_allocation(const std::vector<std::uint64_t>& stratum_sizes,
                                                   std::uint64_t sample_size);

// What a sample's lines are spread over.
enum class SampleStrata { none, file, group };

// The matches a sample may draw: one label's spans in one file, in the
// stratum they belong to (a file or group name; ignored unless the sample is
// stratified). The spans are shared with the search's outputs, so a label
// with ten million matches costs no copy; the matches a sample draws from
// are the parts' spans one part after the other, each in stored order.
struct SamplePart {
  std::string file;
  std::string label;
  std::string stratum;
  std::shared_ptr<const SpanList> spans;  // null is no matches (or, for counted parts, matches not kept)
  std::uint64_t count = 0;                 // counted parts only: the label's matches in the file
};

// The parts of label in files (in the order given) as the state's last
// search found them, each in its file's or its group's stratum (a file of no
// group forms the stratum with the empty name); files whose spans the search
// did not keep, or did not search, give none. A Statistics cell passes its
// file, a label's row every searched file, a Compare group its files.
std::vector<SamplePart> sample_parts(const SearchSnapshot& snapshot, const std::string& label,
                                     const std::vector<std::string>& files, SampleStrata strata,
                                     const FileGrouping* grouping = nullptr);

// The same parts, but every file with a match of label gives one, its spans
// null when the search kept counts only for it: what a sample draws from
// when some lines must be found again after the draw.
std::vector<SamplePart> counted_sample_parts(const SearchSnapshot& snapshot, const std::string& label,
                                             const std::vector<std::string>& files, SampleStrata strata,
                                             const FileGrouping* grouping = nullptr);

struct SampleRequest {
  std::uint64_t size = kDefaultSampleSize;
  std::uint64_t seed = 0;
  bool stratified = false;
};

// A fresh seed for a sample the user has not given one for.
std::uint64_t fresh_sample_seed();

// request.size of the parts' matches (all of them when there are fewer),
// drawn with request.seed; stratified, strata are taken in the order they
// first appear among the parts and one generator serves them all in that
// order. The chosen matches come in file order (the order files first
// appear among the parts), then by start, end and label. Time and memory
// grow with the sample and the number of parts, not with the matches. A
// span that two expressions of a label both found counts twice, as the
// statistics count it, and so may be drawn twice.
std::vector<MatchKey> draw_sample(const std::vector<SamplePart>& parts, const SampleRequest& request);

// One line of a sample drawn by counts: the part, and the line's index
// among the part's matches in stored order.
struct SamplePosition {
  std::size_t part = 0;
  std::uint64_t index = 0;
  bool operator==(const SamplePosition&) const = default;
};

// The draw of draw_sample over counted parts, each part's size its count:
// the same seed picks the same lines as draw_sample does over the same
// parts with their spans. In the order of the parts, then by index; the
// caller finds the lines again and puts the keys in file order.
std::vector<SamplePosition> draw_sample_positions(const std::vector<SamplePart>& parts, const SampleRequest& request);

}  // namespace quorvel
