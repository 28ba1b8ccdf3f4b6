/*
 * Turns running counts of files and bytes into one status line, redrawn in place on a terminal or
 * appended line by line to a log. The constructor sets the totals, file_done adds to the counts
 * under the mutex and decides whether to draw, and show formats the shared figures through
 * progress_text, with the bar in front on a terminal. shown_ records whether a status line is out,
 * which tells write_output_line whether to clear and redraw, and finish whether a line needs
 * ending.
 */
#include "tools/quorvel-batch/progress_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel::batch {

namespace {

constexpr double kMegabyte = 1e6;
constexpr std::size_t kBarWidth = 24;

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / kMegabyte);
  return text;
}

// Rounds before choosing the unit, so 119.6 seconds counts as 120 and prints as 2 min. The larger
// units drop what is left over: 7199 gives 119 min and 7260 gives 2 h 1 min.
std::string duration(double seconds) {
  const long long whole = std::llround(seconds);
  if (whole < 120) return std::to_string(whole) + " s";
  if (whole < 7200) return std::to_string(whole / 60) + " min";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

std::string bar(const ProgressFigures& figures) {
  double done = 1.0;  // nothing to do is all done
  if (figures.bytes_total > 0) {
    done = static_cast<double>(figures.bytes_done) / static_cast<double>(figures.bytes_total);
  } else if (figures.files_total > 0) {
    done = static_cast<double>(figures.files_done) / static_cast<double>(figures.files_total);
  }
  // The clamp keeps filled within 0 to kBarWidth; beyond that the unsigned subtraction below would
  // wrap. With 12 of 40 MB done, 0.3 * 24 is 7.2, cut to 7 marks and 17 dots.
  const auto filled = static_cast<std::size_t>(std::clamp(done, 0.0, 1.0) * kBarWidth);
  std::string text = "[";
  text.append(filled, '#');
  text.append(kBarWidth - filled, '.');
  text += "] ";
  return text;
}

}  // namespace

std::string progress_text(const ProgressFigures& figures) {
  std::string text = std::to_string(figures.files_done) + "/" + std::to_string(figures.files_total) + " files, " +
                     megabytes(figures.bytes_done) + " of " + megabytes(figures.bytes_total) + " MB";
  if (figures.files_done == 0 || figures.seconds <= 0) return text;
  const double rate = static_cast<double>(figures.bytes_done) / figures.seconds;
  char rate_text[32];
  std::snprintf(rate_text, sizeof rate_text, "%.1f", rate / kMegabyte);
  text += std::string(", ") + rate_text + " MB/s";
  if (figures.files_done < figures.files_total && rate > 0) {
    text += ", about " + duration(static_cast<double>(figures.bytes_total - figures.bytes_done) / rate) + " left";
  }
  return text;
}

ProgressReport::ProgressReport(std::ostream& out, bool terminal, std::uint64_t files_total,
                               std::uint64_t bytes_total)
    : out_(out), terminal_(terminal) {
  figures_.files_total = files_total;
  figures_.bytes_total = bytes_total;
  std::lock_guard lock(mutex_);
  // A log gets nothing yet: its first line comes with the first finished file, because shown_ is
  // still false then.
  if (terminal_) show();
}

void ProgressReport::file_done(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  ++figures_.files_done;
  figures_.bytes_done += bytes;
  const Clock::time_point now = Clock::now();
  figures_.seconds = std::chrono::duration<double>(now - start_).count();
  const bool last = figures_.files_done == figures_.files_total;
  // A log gets a line a second at most: a corpus of thousands of small files
  // must not bury the summary.
  if (terminal_ || last || !shown_ || now - last_shown_ >= std::chrono::seconds(1)) show();
}

void ProgressReport::write_output_line(const std::string& line) {
  std::lock_guard lock(mutex_);
  // Flushed before stdout is written, because out_ and stdout are buffered separately and the
  // erase has to come first.
  if (terminal_ && shown_) out_ << "\r\033[K" << std::flush;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (terminal_ && shown_) show();
}

ProgressFigures ProgressReport::figures() const {
  std::lock_guard lock(mutex_);
  return figures_;
}

void ProgressReport::finish() {
  std::lock_guard lock(mutex_);
  if (terminal_ && shown_) out_ << '\n' << std::flush;
  // Output lines written from here on neither clear nor redraw the bar.
  shown_ = false;
}

void ProgressReport::show() {
  if (terminal_) {
    out_ << "\r\033[K" << bar(figures_) << progress_text(figures_) << std::flush;
  } else {
    out_ << "quorvel-batch: " << progress_text(figures_) << '\n' << std::flush;
  }
  shown_ = true;
  last_shown_ = Clock::now();
}

}  // namespace quorvel::batch
