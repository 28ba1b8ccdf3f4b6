// The files' own rates of one label, group by group, for the Compare tab's
// per-file chart: each rated file's rate, and the group's median and
// quartiles. Plain functions of plain data; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/comparison_table.h"
#include "core/model/rate_scale.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

struct Quartiles {
  double lower = 0.0;
  double median = 0.0;
  double upper = 0.0;
};

// The quartiles by linear interpolation between the sorted values: the
// q-quantile lies at position (n − 1)·q counted from 0 (as NumPy's default
// and R's type 7 place it). nullopt for no values.
std::optional<Quartiles> quartiles(std::vector<double> values);

struct FileRate {
  std::string file;
  double rate = 0.0;
};

struct GroupRates {
  std::vector<FileRate> files;  // the group's files with words, in corpus order
  std::optional<Quartiles> spread;
};

struct LabelFileRates {
  std::string label;
  GroupRates group_a;
  GroupRates group_b;
};

// label's rate on scale in each file of either group that the search
// covered and that has words (a file without words has no rate, as in the
// comparison's means).
LabelFileRates label_file_rates(const SearchSnapshot& snapshot, const std::string& label,
                                const ComparedGroups& groups, RateScale scale);

}  // namespace quorvel
