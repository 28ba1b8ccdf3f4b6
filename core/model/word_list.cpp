/*
 * Filters and sorts the counted types, then lays them out as the rows of a report table.
 */
#include "core/model/word_list.h"

#include <algorithm>
#include <vector>

#include "core/model/dispersion_table.h"

namespace quorvel {

std::vector<TypeEntry> by_frequency(const TypeCounts& counts, std::uint64_t minimum_frequency) {
  std::vector<TypeEntry> entries = counts.entries();
  // Dropping the rare types first leaves less to sort: with a minimum of 2, frequencies a 1, c 3,
  // b 3 come out as b, c.
  std::erase_if(entries, [&](const TypeEntry& entry) { return entry.count.frequency < minimum_frequency; });
  // UTF-8 byte order is code-point order.
  std::sort(entries.begin(), entries.end(), [](const TypeEntry& x, const TypeEntry& y) {
    if (x.count.frequency != y.count.frequency) return x.count.frequency > y.count.frequency;
    return x.type < y.type;
  });
  return entries;
}

ReportTable word_list_table(const TypeCounts& counts, std::uint64_t minimum_frequency) {
  const std::vector<TypeEntry> entries = by_frequency(counts, minimum_frequency);

  ReportTable table;
  table.headings = {"TYPE", "FREQUENCY", "RANGE", "PER 1,000 TOKENS"};
  table.rows.reserve(entries.size());
  for (const TypeEntry& entry : entries) {
    // The totals of files and tokens come from counts, not from the filtered entries, so a higher
    // minimum removes rows without changing the range or rate of those that stay.
    table.rows.push_back({
        std::string(entry.type),
        DisplayValue::whole(entry.count.frequency),
        range_text(entry.count.files, counts.files()),
        rate_cell(entry.count.frequency, counts.tokens()),
    });
  }
  return table;
}

}  // namespace quorvel
