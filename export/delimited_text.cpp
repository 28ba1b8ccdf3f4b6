#include "export/delimited_text.h"

#include <cerrno>
#include <utility>

#include "core/file_io.h"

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

DelimitedTextFile::DelimitedTextFile(std::string path, char separator)
    : path_(std::move(path)), separator_(separator) {
  // Binary mode: the terminator is chosen above, and must not be translated again.
  file_.reset(std::fopen(path_.c_str(), "wb"));
  if (!file_) {
    fail_with_errno(errno);
    return;
  }
  buffer_.reserve(kFlushThreshold + kFlushThreshold / 4);
  buffer_ += kUtf8ByteOrderMark;
}

void DelimitedTextFile::flush() {
  if (failure_ || buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
    fail_with_errno(errno);
    return;
  }
  buffer_.clear();
}

std::optional<Failure> DelimitedTextFile::close() {
  flush();
  if (file_) {
    // A full disk often shows only here, when the C library's own buffer goes out.
    if (std::fclose(file_.release()) != 0 && !failure_) fail_with_errno(errno);
  }
  return failure_;
}

void DelimitedTextFile::fail_with_errno(int error_number) {
  // A short write without errno still lost data; EIO is the honest stand-in.
  if (!failure_) failure_ = system_failure(error_number != 0 ? error_number : EIO, path_);
}

}  // namespace quorvel
