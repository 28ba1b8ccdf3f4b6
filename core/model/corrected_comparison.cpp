/*
 * Widens a finished comparison table with six estimate columns, three for each group. The label
 * tallies are first indexed by label, then the headings are extended, and then each row gets its
 * cells in the same group order, so that headings and cells line up. Rows pair with comparisons by
 * position, so table must still have its rows in the order of comparisons.labels.
 */
#include "core/model/corrected_comparison.h"

#include <map>
#include <optional>
#include <string>

namespace quorvel {

void add_corrected_counts(ReportTable& table, const LabelComparisons& comparisons, const ComparedGroups& groups,
                          const std::vector<PrecisionRow>& precision) {
  std::map<std::string, const PrecisionTally*> tally_of;
  for (const PrecisionRow& row : precision) {
    // The map points into precision instead of copying the tallies. A label that comes twice keeps
    // its first tally, as emplace leaves an existing entry alone.
    if (row.part.empty()) tally_of.emplace(row.label, &row.tally);
  }
  for (const auto& [letter, name] : {std::pair{"A", &groups.name_a}, std::pair{"B", &groups.name_b}}) {
    const std::string group = std::string(" (") + letter + ": " + *name + ")";
    table.headings.push_back("CORRECTED COUNT" + group + " (ESTIMATE)");
    table.headings.push_back("CORRECTED LOW" + group + " (95%)");
    table.headings.push_back("CORRECTED HIGH" + group + " (95%)");
  }
  for (std::size_t i = 0; i < table.rows.size() && i < comparisons.labels.size(); ++i) {
    const auto found = tally_of.find(comparisons.labels[i]);
    const PrecisionTally* tally = found != tally_of.end() ? found->second : nullptr;
    const std::optional<double> share = tally ? tally->precision() : std::nullopt;
    const std::optional<WilsonInterval> interval = tally ? tally->interval() : std::nullopt;
    const GroupComparison& comparison = comparisons.comparisons[i];
    // Group A goes before group B, as in the headings above; swapping them would put the figures
    // under the wrong name.
    for (const GroupFigures* figures : {&comparison.group_a, &comparison.group_b}) {
      const double count = static_cast<double>(figures->count);
      const auto times = [count](std::optional<double> fraction) -> std::optional<double> {
        if (!fraction) return std::nullopt;
        // For example, a count of 40 with a precision of 0.85 gives a corrected count of 34.
        return count * *fraction;
      };
      table.rows[i].push_back(rounded_cell(times(share), 3));
      table.rows[i].push_back(rounded_cell(interval ? times(interval->lower) : std::nullopt, 3));
      table.rows[i].push_back(rounded_cell(interval ? times(interval->upper) : std::nullopt, 3));
    }
  }
}

}  // namespace quorvel
