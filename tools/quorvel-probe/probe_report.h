// The probe's JSON document.
//
// Small sections are nlohmann::ordered_json values; the search's spans and the
// concordance's lines can run into the tens of millions, so they are written
// straight from the analysis state and the concordance cell as the document
// is streamed out, never built as a JSON tree.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "core/search/search_snapshot.h"
#include "core/model/concordance.h"

namespace quorvel::probe {

struct ProbeReport {
  std::optional<nlohmann::ordered_json> patterns;
  std::optional<nlohmann::ordered_json> pattern_set;
  std::optional<nlohmann::ordered_json> corpus;
  // The search section: {"refused": ...}, or the notices (the files then
  // come from the snapshot).
  std::optional<std::string> search_refused;
  nlohmann::ordered_json search_notices = nlohmann::ordered_json::array();
  std::optional<nlohmann::ordered_json> reload;
  nlohmann::ordered_json table;
  std::optional<nlohmann::ordered_json> save_results;
  std::optional<ConcordanceOutcome> concordance;
  std::optional<nlohmann::ordered_json> save_concordance;
};

// Writes the whole document. snapshot supplies the search's files;
// with_spans false leaves out every "spans".
void write_report(std::ostream& out, const ProbeReport& report, const SearchSnapshot& snapshot, bool with_spans);

}  // namespace quorvel::probe
