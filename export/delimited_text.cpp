/*
 * Encodes fields for delimited text and buffers them on their way to a temporary file. Each field
 * is checked for valid UTF-8 and then quoted if needed. The first error is latched in failure_,
 * which turns later writes into no-ops until close() reports it.
 */
#include "export/delimited_text.h"

#include <utility>

#include "core/base/text.h"

namespace quorvel {

namespace {

bool needs_quoting(std::string_view field, char separator) {
  for (char c : field) {
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void append_valid_field(std::string& out, std::string_view field, char separator) {
  if (!needs_quoting(field, separator)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // An inner quote is written twice, so a"b becomes "a""b" with the enclosing quotes.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string guarded_text(std::string_view text, FormulaGuard guard) {
  const bool formula_like = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
  std::string guarded;
  guarded.reserve(text.size() + 1);
  if (guard == FormulaGuard::apostrophe && formula_like) guarded += '\'';
  guarded += text;
  return guarded;
}

void append_field(std::string& out, std::string_view field, char separator) {
  if (!find_invalid_utf8(field)) return append_valid_field(out, field, separator);
  append_valid_field(out, valid_utf8_or_replacement(field), separator);
}

DelimitedTextFile::DelimitedTextFile(std::string path, char separator) : separator_(separator) {
  Result<SaveFile> file = SaveFile::create(path);
  // file_ stays empty here; flush() may dereference it only because failure_ is set in that case.
  if (!file) {
    failure_ = Failure{file.failure()};
    return;
  }
  file_.emplace(std::move(file.value()));
  // A flush comes only after a line has taken the buffer past the threshold, so the extra quarter
  // leaves room for that line without reallocating.
  buffer_.reserve(kFlushThreshold + kFlushThreshold / 4);
  buffer_ += kUtf8ByteOrderMark;
}

void DelimitedTextFile::flush() {
  if (failure_ || buffer_.empty()) return;
  failure_ = file_->write(buffer_);
  buffer_.clear();
}

std::optional<Failure> DelimitedTextFile::close() {
  // The tail below the threshold is still in memory, and must reach the file before commit().
  flush();
  if (!failure_ && file_) failure_ = file_->commit();
  // On failure the temporary goes now rather than when this object does.
  file_.reset();
  return failure_;
}

}  // namespace quorvel
