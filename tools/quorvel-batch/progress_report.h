// What quorvel-batch tells the person waiting: a progress bar redrawn in
// place when standard error is a terminal, plain lines (at most one a
// second) when it goes to a log, and a summary line at the end.
// Used on one thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace quorvel::batch {

struct ProgressFigures {
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  double seconds = 0;  // since the search started
};

// "3/10 files, 12.0 of 40.0 MB, 6.0 MB/s, about 5 s left"; no rate or time
// left before the first file is done.
std::string progress_text(const ProgressFigures& figures);

class ProgressReport {
 public:
  ProgressReport(std::ostream& out, bool terminal, std::uint64_t files_total, std::uint64_t bytes_total);

  void file_done(std::uint64_t bytes);
  // Writes one line of the program's own to standard output. On a terminal
  // the bar is cleared first and drawn again below the line, so that the two
  // never share a line.
  void write_output_line(const std::string& line);
  // Ends the bar's line, so that what follows starts on a line of its own.
  void finish();

  ProgressFigures figures() const;
  bool terminal() const { return terminal_; }

 private:
  using Clock = std::chrono::steady_clock;
  void show();  // with mutex_ held

  mutable std::mutex mutex_;
  std::ostream& out_;
  bool terminal_;
  ProgressFigures figures_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_;
  bool shown_ = false;
};

}  // namespace quorvel::batch
