/*
 * Lays out type counts as report tables, one for the forms of several labels and one for clusters.
 * Both take their rows in the order by_frequency gives and write each range against the file total
 * of the same counts.
 */
#include "core/model/forms_table.h"

#include "core/model/dispersion_table.h"
#include "core/model/word_list.h"

namespace quorvel {

ReportTable forms_table(std::span<const LabelForms> labels) {
  ReportTable table;
  table.headings = {"PATTERN", "FORM", "FREQUENCY", "RANGE", "% OF MATCHES"};
  for (const LabelForms& label : labels) {
    // The divisor is the label's own token total, so 30 of 120 tokens gives 25 percent. A label
    // without entries adds no rows, and the division does not run.
    const double matches = static_cast<double>(label.forms.tokens());
    for (const TypeEntry& form : by_frequency(label.forms)) {
      table.rows.push_back({
          label.label,
          std::string(form.type),
          DisplayValue::whole(form.count.frequency),
          range_text(form.count.files, label.forms.files()),
          rounded_cell(100.0 * static_cast<double>(form.count.frequency) / matches, 3),
      });
    }
  }
  return table;
}

ReportTable clusters_table(const TypeCounts& clusters) {
  ReportTable table;
  table.headings = {"CLUSTER", "FREQUENCY", "RANGE"};
  for (const TypeEntry& cluster : by_frequency(clusters)) {
    table.rows.push_back({
        std::string(cluster.type),
        DisplayValue::whole(cluster.count.frequency),
        range_text(cluster.count.files, clusters.files()),
    });
  }
  return table;
}

}  // namespace quorvel
