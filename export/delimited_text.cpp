#include "export/delimited_text.h"

#include <utility>

namespace quorvel {

namespace {

bool needs_quoting(std::string_view field, char separator) {
  for (char c : field) {
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

void append_field(std::string& out, std::string_view field, char separator) {
  if (!needs_quoting(field, separator)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

DelimitedTextFile::DelimitedTextFile(std::string path, char separator) : separator_(separator) {
  Result<SaveFile> file = SaveFile::create(path);
  if (!file) {
    failure_ = Failure{file.failure()};
    return;
  }
  file_.emplace(std::move(file.value()));
  buffer_.reserve(kFlushThreshold + kFlushThreshold / 4);
  buffer_ += kUtf8ByteOrderMark;
}

void DelimitedTextFile::flush() {
  if (failure_ || buffer_.empty()) return;
  failure_ = file_->write(buffer_);
  buffer_.clear();
}

std::optional<Failure> DelimitedTextFile::close() {
  flush();
  if (!failure_ && file_) failure_ = file_->commit();
  // On failure the temporary goes now rather than when this object does.
  file_.reset();
  return failure_;
}

}  // namespace quorvel
