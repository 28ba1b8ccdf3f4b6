// The comparison's corrected counts: when matches have been judged, each
// group's count times the label's precision, with the count times each
// bound of its Wilson interval: an estimate of how many of the group's
// matches are what the pattern means. The label's precision is taken for
// both groups alike: the judged lines are a sample of the label, not of a
// group. Plain functions of plain data; safe on any thread.
#pragma once

#include <vector>

#include "core/model/comparison_table.h"
#include "core/model/precision.h"
#include "core/model/report_table.h"

namespace quorvel {

// Appends to table (comparison_table of comparisons and groups) the columns
// CORRECTED COUNT (A: name) (ESTIMATE), CORRECTED LOW (A: name) (95%),
// CORRECTED HIGH (A: name) (95%) and the same for B, from precision (rows of
// precision_rows by label; rows of a part are ignored). Rounded to 3
// decimals as the precision table's; empty where a label has no line judged
// correct or wrong.
void add_corrected_counts(ReportTable& table, const LabelComparisons& comparisons, const ComparedGroups& groups,
                          const std::vector<PrecisionRow>& precision);

}  // namespace quorvel
