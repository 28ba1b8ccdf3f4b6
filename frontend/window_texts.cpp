/*
 * Words the status line, the headings and the notices a search leaves. Counts get their commas
 * from group_thousands, mostly by way of plural, which also picks the singular or plural noun.
 * Notices pass through three steps: file_decodings keeps the files with something to report,
 * file_notices turns each into at most one text, and search_notices puts the invalid expressions
 * in front. Nothing is remembered between calls, so the chosen encoding passed in must be the one
 * the same search was run with, or the notices name the wrong one.
 */
#include "frontend/window_texts.h"

#include <cmath>
#include <cstdio>

namespace quorvel {

std::string group_thousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  std::string grouped;
  // One comma for every three digits is an upper bound, so the string does not grow in the loop: 7
  // digits reserve 9 characters, just what "1,234,567" takes, and 6 digits reserve one more than
  // needed.
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 32740 that happens at i = 2, where 5 - 2 = 3, giving "32,740". The test for i > 0
    // keeps "740" from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string line_count_text(std::uint64_t lines) {
  return group_thousands(lines) + (lines == 1 ? " line" : " lines");
}

namespace {

// The spaces are part of the separator, so callers add none. It is a plain char pointer, so one
// side of a + must already be a std::string; that is why status_line wraps it before adding a
// literal.
constexpr const char* kSeparator = " \u00B7 ";

std::string plural(std::uint64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so zero reads "0 files".
  return group_thousands(n) + " " + (n == 1 ? one : many);
}

std::string seconds_text(double seconds) {
  char buffer[32];
  // One decimal is kept, so 4.23 becomes "4.2 s". The size passed to snprintf bounds the write: an
  // absurdly long number would be cut short instead of running past the buffer.
  std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
  return buffer;
}

std::string phase_text(const StatusFacts& facts) {
  // Each phase returns its own text, and the empty string after the switch is left for a value
  // outside the enum. Only a completed search describes the table on screen; failed and stopped
  // both say that it still holds the earlier results.
  switch (facts.phase) {
    case SearchPhase::none:
      return "No search yet";
    case SearchPhase::running:
      // Rounded as the progress bar rounds, so the two never disagree.
      return "Search running: " + std::to_string(std::lround(facts.progress)) + " %";
    case SearchPhase::completed:
      return "Search of " + facts.started_at + kSeparator + plural(facts.searched_files, "file", "files") +
             kSeparator + seconds_text(facts.seconds);
    case SearchPhase::failed:
      return "Search failed: the table shows the previous search";
    case SearchPhase::stopped:
      return "Search stopped after " + plural(facts.searched_files, "file", "files") +
             ": the table shows the previous search";
  }
  return {};
}

}  // namespace

std::string file_words_text(const std::string& file_name, std::uint64_t words) {
  return file_name + kSeparator + plural(words, "word", "words");
}

std::string corpus_words_text(std::size_t files, std::uint64_t words) {
  return plural(files, "file", "files") + kSeparator + plural(words, "word", "words");
}

std::string concordance_heading(const std::string& label, const ConcordanceCell& cell) {
  // A single file is called by its name; any other number, zero included, is given as a count.
  // file_name() is asked only when there is exactly one file.
  const std::string where = cell.file_count() == 1 ? cell.file_name() : plural(cell.file_count(), "file", "files");
  return label + " in " + where + kSeparator + line_count_text(cell.size());
}

std::string status_line(const StatusFacts& facts) {
  // The empty file name, not the label count, means that no pattern file is loaded; a loaded file
  // without labels still shows its name with "0 labels".
  std::string line = facts.pattern_file_name.empty()
                         ? std::string("No pattern file")
                         : facts.pattern_file_name + ": " + plural(facts.labels, "label", "labels");
  line += kSeparator;
  line += facts.corpus_files == 0 ? std::string("No corpus files")
                                  : plural(facts.corpus_files, "corpus file", "corpus files");
  // An unknown total is left out altogether, while a known total of zero is shown as "0 words".
  // Test the optional, not its value.
  if (facts.words) line += kSeparator + plural(*facts.words, "word", "words");
  line += kSeparator + phase_text(facts);
  if (facts.rows_sorted) line += std::string(kSeparator) + "Rows sorted: Save writes the pattern file's order";
  if (!facts.settings_unkept.empty()) {
    line += std::string(kSeparator) + "Settings cannot be kept: " + facts.settings_unkept + " is not writable";
  }
  return line;
}

std::vector<FileDecoding> file_decodings(const SearchSnapshot& snapshot) {
  std::vector<FileDecoding> files;
  for (const auto& file : snapshot.files()) {
    // Files that decoding has no remark on are dropped here, so the list is usually shorter than
    // the snapshot's and its indexes do not match the snapshot's files.
    if (file->decoding.worth_a_notice()) files.push_back({file->file_name, file->decoding});
  }
  return files;
}

namespace {

// "3 bytes could not be decoded as KOI8-R and were replaced with U+FFFD":
// UTF-8 and ANSI leave such bytes out, ICU's converters replace them.
std::string undecodable_text(std::uint64_t bytes, CorpusEncoding read_as) {
  // The wording must follow what the decoders do with bad bytes. An encoding added later falls
  // under "replaced with U+FFFD" unless it is named here.
  const bool left_out = read_as == CorpusEncoding::utf8 || read_as == CorpusEncoding::windows_1252;
  return plural(bytes, "byte", "bytes") + " could not be decoded as " + std::string(encoding_name(read_as)) + " and " +
         (bytes == 1 ? "was" : "were") + (left_out ? " left out" : " replaced with U+FFFD");
}

std::string detected_notice(const std::string& file_name, CorpusEncoding detected, std::uint64_t undecodable) {
  const std::string found = file_name + ": detected as " + std::string(encoding_name(detected));
  // With nothing lost the notice only states what was detected; the advice to choose another
  // encoding is added when bytes failed to decode.
  if (undecodable == 0) return found + ".";
  return found + "; " + undecodable_text(undecodable, detected) +
         "; if the file is in another encoding, choose it and search again.";
}

std::string doubt_notice(const std::string& file_name, EncodingDoubt doubt, CorpusEncoding chosen) {
  const std::string read_as(encoding_name(chosen));
  // Both byte orders share one sentence and differ only in the name, which appears as the finding
  // and again as the encoding to choose.
  const auto looks_like_utf16 = [&](CorpusEncoding utf16) {
    const std::string name(encoding_name(utf16));
    return file_name + ": read as " + read_as + ", but it looks like " + name +
           ": its counts are meaningless; choose " + name + " or Detect and search again.";
  };
  switch (doubt) {
    case EncodingDoubt::looks_like_utf8:
      return file_name + ": read as " + read_as +
             ", but it looks like UTF-8: its accented letters and symbols are counted wrongly; "
             "choose UTF-8 and search again.";
    case EncodingDoubt::looks_like_utf16le:
      return looks_like_utf16(CorpusEncoding::utf16le);
    case EncodingDoubt::looks_like_utf16be:
      return looks_like_utf16(CorpusEncoding::utf16be);
    // Here the advice is to convert the file, not to choose another encoding, and the encoding it
    // was read as is left out of the text.
    case EncodingDoubt::utf32_bom:
      return file_name +
             ": starts with a UTF-32 byte-order mark: it is UTF-32 text, which neither UTF-8 nor ANSI reads, so its "
             "counts are meaningless; save it as UTF-8 and search again.";
    // file_notices does not call this without a doubt; the case is listed to complete the switch
    // and leads to an empty text.
    case EncodingDoubt::none:
      break;
  }
  return {};
}

std::string undecodable_notice(const std::string& file_name, std::uint64_t bytes, CorpusEncoding chosen) {
  const std::string lost = file_name + ": " + undecodable_text(bytes, chosen);
  switch (chosen) {
    case CorpusEncoding::utf8:
      return lost + "; the file may be ANSI: choose that encoding and search again.";
    case CorpusEncoding::windows_1252:
      return lost + "; the file may be UTF-8: choose that encoding and search again.";
    default:
      return lost + "; the file may be in another encoding: choose it, or Detect, and search again.";
  }
}

}  // namespace

std::vector<std::string> file_notices(const std::vector<FileDecoding>& files, CorpusEncoding chosen) {
  std::vector<std::string> notices;
  for (const FileDecoding& file : files) {
    const DecodingOutcome& decoding = file.decoding;
    // The order of the tests decides which single notice a file gets. A detected encoding comes
    // first, and then chosen is not used. A doubt comes before lost bytes, so a file with a doubt
    // and 12 undecodable bytes gets only the doubt's text. A file that meets none of the tests
    // adds nothing.
    if (decoding.detected) {
      notices.push_back(detected_notice(file.file_name, *decoding.detected, decoding.undecodable_bytes));
    } else if (decoding.doubt != EncodingDoubt::none) {
      notices.push_back(doubt_notice(file.file_name, decoding.doubt, chosen));
    } else if (decoding.undecodable_bytes > 0) {
      notices.push_back(undecodable_notice(file.file_name, decoding.undecodable_bytes, chosen));
    }
  }
  return notices;
}

std::vector<std::string> search_notices(const std::vector<InvalidExpression>& invalid,
                                        const std::vector<FileDecoding>& files, CorpusEncoding chosen) {
  std::vector<std::string> notices;
  // Each invalid expression gets its own notice, even when several belong to the same label.
  for (const InvalidExpression& expression : invalid) {
    notices.push_back("Invalid expression skipped in label " + expression.label + ": '" + expression.expression +
                      "': " + expression.reason);
  }
  // The returned vector lives until the loop ends and has no other reader, so its strings can be
  // moved out instead of copied. The reference must stay non-const for that.
  for (std::string& notice : file_notices(files, chosen)) notices.push_back(std::move(notice));
  return notices;
}

}  // namespace quorvel
