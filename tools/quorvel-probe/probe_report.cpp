/*
 * Streams the results of a probe run as one JSON object followed by a newline. write_report opens
 * an ObjectWriter, which sets the commas between top-level members and closes the object when it
 * goes out of scope. Small sections are dumped from ready json values, while the search's files
 * and spans and the concordance's lines go out piece by piece through the write_ helpers. All of
 * them share one stream, so a nested section must be complete before the next key is written.
 */
#include "tools/quorvel-probe/probe_report.h"

#include "frontend/commands.h"

#include <charconv>

namespace quorvel::probe {

namespace {

using json = nlohmann::ordered_json;

// Texts are valid UTF-8 except perhaps paths given on the command line; those
// are written with replacement characters rather than failing the document.
void write_json(std::ostream& out, const json& value) {
  out << value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void write_number(std::ostream& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // needs no test. It writes no terminating zero, hence the write by length below.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.write(digits, end - digits);
}

void write_spans(std::ostream& out, const SpanList& spans) {
  out << '[';
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i != 0) out << ',';
    out << '[';
    write_number(out, spans[i].start);
    out << ',';
    write_number(out, spans[i].end);
    out << ']';
  }
  out << ']';
}

void write_file_labels(std::ostream& out, const FileSearchResult& file, bool with_spans) {
  out << '[';
  bool first = true;
  for (const auto& [label, count] : file.counts) {
    if (!first) out << ',';
    first = false;
    out << "{\"label\":";
    write_json(out, label);
    out << ",\"count\":";
    write_number(out, count);
    if (with_spans) {
      out << ",\"spans\":";
      // A file whose text was not kept shows no spans, as when none were kept.
      const std::shared_ptr<const SpanList>* spans = file.text ? file.spans.find(label) : nullptr;
      write_spans(out, spans != nullptr && *spans ? **spans : SpanList{});
    }
    out << '}';
  }
  out << ']';
}

void write_search_files(std::ostream& out, const SearchSnapshot& snapshot, bool with_spans) {
  out << '[';
  bool first = true;
  for (const auto& file : snapshot.files()) {
    if (!first) out << ',';
    first = false;
    out << "{\"name\":";
    write_json(out, file->file_name);
    out << ",\"words\":";
    write_number(out, file->words);
    out << ",\"length\":";
    // A length of 0 stands for a text that was not kept as well as for an empty one.
    write_number(out, file->text ? file->text->length() : 0);
    out << ",\"labels\":";
    write_file_labels(out, *file, with_spans);
    out << '}';
  }
  out << ']';
}

void write_concordance(std::ostream& out, const ConcordanceOutcome& outcome) {
  out << '{';
  // A warning is an extra member and does not replace the lines: "lines" follows either way, as []
  // when the cell is empty.
  if (outcome.kind == ConcordanceOutcome::Kind::warning) {
    out << "\"warning\":";
    write_json(out, std::string(kConcordanceDataMissing));
    out << ',';
  }
  out << "\"lines\":[";
  for (std::size_t i = 0; i < outcome.cell.size(); ++i) {
    if (i != 0) out << ',';
    // Only one line at a time exists as json, so memory does not grow with the number of lines.
    write_json(out, json(outcome.cell.line(i).fields()));
  }
  out << "]}";
}

// Writes `"key":` with the comma that separates it from the previous member.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::ostream& out) : out_(out) { out_ << '{'; }
  // Closing in the destructor puts the brace after whatever member came last, with no closing call
  // to forget.
  ~ObjectWriter() { out_ << "}\n"; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // The caller must write exactly one JSON value to the returned stream before the next key, or
  // the document is malformed.
  std::ostream& key(const char* name) {
    if (!first_) out_ << ',';
    first_ = false;
    out_ << '"' << name << "\":";
    return out_;
  }

  void member(const char* name, const std::optional<json>& value) {
    // A section without a value is left out altogether, key included, rather than written as null.
    if (value) write_json(key(name), *value);
  }

 private:
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace

void write_report(std::ostream& out, const ProbeReport& report, const SearchSnapshot& snapshot, bool with_spans) {
  ObjectWriter document(out);
  document.member("patterns", report.patterns);
  document.member("pattern_set", report.pattern_set);
  document.member("corpus", report.corpus);
  if (report.search_refused) {
    // The inner pair starts with a string, so the braces make an object, {"refused": ...}, and not
    // an array.
    document.member("search", json{{"refused", *report.search_refused}});
  } else {
    std::ostream& search = document.key("search");
    search << "{\"notices\":";
    write_json(search, report.search_notices);
    search << ",\"files\":";
    write_search_files(search, snapshot, with_spans);
    search << '}';
  }
  document.member("reload", report.reload);
  // The table is not optional in the report, so this member is written even when nothing was
  // assigned to it.
  document.member("table", report.table);
  document.member("save_results", report.save_results);
  if (report.concordance) write_concordance(document.key("concordance"), *report.concordance);
  document.member("save_concordance", report.save_concordance);
}

}  // namespace quorvel::probe
