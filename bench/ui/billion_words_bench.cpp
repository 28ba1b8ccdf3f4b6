// A billion words through the window's own search path: a generated corpus
// (never committed; under the system temp folder, reused between runs of the
// same size) searched by a SearchController, as the window runs it, with the
// window's budget of kept texts and spans, and a pattern file of about 40
// labels (the example files and the batch fixture's, together). Then what a
// user does next: one cell's concordance (of the last file, whose text is
// beyond the budget, so its lines are found again) and one label's
// dispersion plot over every file, drawn.
//
//   quorvel-bench-billion --bytes 6G [--threads 6] [--dir DIR] [--keep] [--words [--forms]] [--budget 100M]
//
// --words gathers each file's types in the same pass, as the window asks
// for them, and then makes that label's forms and collocates over every
// file as the Collocates tab does (the files beyond the budget found again
// one at a time); --forms gathers every label's forms in the pass too.
// --budget puts a budget of kept texts and spans in place of the window's.
//
// Prints the wall and processor time, the peak RSS (getrusage) after each
// step, and the counts' total, so that a run under a memory limit can be
// compared with one without. The corpus is text made from the project's own
// prose (its guide and fixtures) by a word-pair chain with a fixed seed: the
// same bytes for the same size, about 6 bytes a word.
#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/concordance.h"
#include "core/model/corpus_words.h"
#include "core/search/found_again.h"
#include "core/search/pattern_file.h"
#include "core/search/search_controller.h"
#include "tests/search/task_queue.h"
#include "ui/dispersion_plot.h"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFileBytes = 4 * 1024 * 1024;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Word pairs of the project's own prose: each word with the words that follow it.
class WordChain {
 public:
  explicit WordChain(const fs::path& root) {
    std::string prose = read_text(root / "docs/guide.md");
    for (const auto& entry : fs::directory_iterator(root / "tests/batch/fixture")) {
      if (entry.path().filename() == "patterns.txt") continue;
      prose += '\n';
      prose += read_text(entry.path());
    }
    std::vector<std::size_t> sequence;
    std::istringstream words(prose);
    std::string word;
    while (words >> word) {
      // Markdown's marks are not prose.
      std::erase_if(word, [](char c) { return c == '`' || c == '*' || c == '|' || c == '#' || c == '_'; });
      if (word.empty()) continue;
      auto [at, added] = index_.try_emplace(word, words_.size());
      if (added) words_.push_back(word);
      sequence.push_back(at->second);
    }
    next_.resize(words_.size());
    for (std::size_t i = 0; i + 1 < sequence.size(); ++i) next_[sequence[i]].push_back(sequence[i + 1]);
    for (std::size_t w = 0; w < next_.size(); ++w) {
      if (next_[w].empty()) next_[w].push_back(sequence.front());
    }
  }

  // bytes or a little more of text, lines of about 80 bytes.
  std::string text(std::uint64_t bytes, std::uint64_t seed) const {
    std::mt19937_64 random(seed);
    std::string out;
    out.reserve(bytes + 100);
    std::size_t word = random() % words_.size();
    std::size_t line = 0;
    while (out.size() < bytes) {
      const std::string& shown = words_[word];
      out += shown;
      line += shown.size() + 1;
      if (line > 80) {
        out += '\n';
        line = 0;
      } else {
        out += ' ';
      }
      const auto& choices = next_[word];
      word = choices[random() % choices.size()];
    }
    return out;
  }

 private:
  std::vector<std::string> words_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::vector<std::size_t>> next_;
};

// Writes the corpus of bytes under dir (reused when it is already there).
std::vector<std::string> corpus_of(const fs::path& root, const fs::path& dir, std::uint64_t bytes) {
  const std::uint64_t files = std::max<std::uint64_t>(1, (bytes + kFileBytes - 1) / kFileBytes);
  const fs::path done = dir / "complete";
  std::vector<std::string> paths;
  for (std::uint64_t f = 0; f < files; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "part-%05llu.txt", static_cast<unsigned long long>(f));
    paths.push_back((dir / name).string());
  }
  if (fs::exists(done)) return paths;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const WordChain chain(root);
  for (std::uint64_t f = 0; f < files; ++f) {
    const std::string text = chain.text(std::min(kFileBytes, bytes - f * kFileBytes), f + 1);
    std::ofstream(paths[f], std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::ofstream(done) << files << '\n';
  return paths;
}

// The example pattern files and the fixture's as one file; a label that
// comes again gets its file's name after it.
std::string pattern_file_of(const fs::path& root, const fs::path& dir) {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(root / "examples")) sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  sources.push_back(root / "tests/batch/fixture/patterns.txt");
  std::string combined;
  std::unordered_map<std::string, int> seen;
  for (const fs::path& source : sources) {
    std::istringstream lines(read_text(source));
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t marks = line.find("==");
      if (marks == std::string::npos) continue;
      std::string label = line.substr(0, marks);
      if (seen[label]++ > 0) {
        label += '-';
        label += source.stem().string();
      }
      combined += label + line.substr(marks) + "\n";
    }
  }
  const fs::path path = dir / "patterns.txt";
  std::ofstream(path, std::ios::binary) << combined;
  return path.string();
}

struct Usage {
  double cpu_seconds;
  double peak_rss_mib;
};

Usage usage_now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class Observer final : public SearchObserver {
 public:
  void on_progress(double) override {}
  void on_complete() override { completed = true; }
  void on_failure(const std::string& description) override { failure = description; }
  bool finished() const { return completed || !failure.empty(); }
  bool completed = false;
  std::string failure;
};

std::uint64_t parse_bytes(std::string text) {
  std::uint64_t scale = 1;
  const char unit = text.empty() ? '\0' : text.back();
  if (unit == 'K' || unit == 'M' || unit == 'G') {
    scale = unit == 'K' ? 1000 : unit == 'M' ? 1000 * 1000 : 1000 * 1000 * 1000;
    text.pop_back();
  }
  return static_cast<std::uint64_t>(std::stod(text) * static_cast<double>(scale));
}

// Runs the posted tasks on this thread until done() holds, as the event loop does.
template <typename Done>
void run_tasks_until(TaskQueue& tasks, Done done) {
  tasks.run_until(done);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t bytes = 40'000'000;
  unsigned threads = 6;
  fs::path dir;
  bool keep = false;
  bool words = false;
  bool forms = false;
  std::optional<std::uint64_t> budget;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--bytes" && i + 1 < argc) {
      bytes = parse_bytes(argv[++i]);
    } else if (option == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::stoul(argv[++i]));
    } else if (option == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (option == "--keep") {
      keep = true;
    } else if (option == "--words") {
      words = true;
    } else if (option == "--forms") {
      forms = true;
    } else if (option == "--budget" && i + 1 < argc) {
      budget = parse_bytes(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--bytes N[K|M|G]] [--threads N] [--dir DIR] [--keep] [--words [--forms]] "
                   "[--budget N[K|M|G]]\n",
                   argv[0]);
      return 2;
    }
  }
  if (dir.empty()) {
    std::string name = "quorvel-billion-";
    name += std::to_string(bytes);
    dir = fs::temp_directory_path() / name;
  }
  const fs::path root = fs::path(QUORVEL_SOURCE_DIR);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  auto start = Clock::now();
  const std::vector<std::string> paths = corpus_of(root, dir, bytes);
  std::printf("corpus: %zu files, %.0f MB in %s (%.1f s to make or find)\n", paths.size(), bytes / 1e6,
              dir.c_str(), seconds_since(start));

  AnalysisState state;
  if (!read_pattern_file(state, pattern_file_of(root, dir))) return 1;
  set_corpus_files(state, paths);
  std::printf("patterns: %zu labels\n", state.patterns.size());

  // The window's search: its request, its budget, its controller.
  SearchRequest request = make_search_request(state, CorpusEncoding::utf8, false);
  request.kept_lines_budget = budget.value_or(kept_lines_budget(available_memory_bytes()));
  request.threads = threads;
  request.words.types = words;
  request.words.forms = words && forms;
  auto tasks = std::make_shared<TaskQueue>();
  Observer observer;
  SearchController controller(state, observer, tasks, std::make_shared<OutputLineWriter>([](const std::string&) {}));
  const Usage before = usage_now();
  start = Clock::now();
  controller.start(request);
  run_tasks_until(*tasks, [&] { return observer.finished(); });
  const double wall = seconds_since(start);
  const Usage searched = usage_now();
  if (!observer.completed) {
    std::printf("search failed: %s\n", observer.failure.c_str());
    return 1;
  }
  const SearchSnapshot& snapshot = *state.snapshot;
  std::uint64_t matches = 0;
  std::size_t kept = 0;
  for (const auto& file : snapshot.files()) {
    for (const auto& [label, count] : file->counts) matches += count;
    kept += file->text != nullptr;
  }
  std::printf("search: %.1f s wall, %.1f s processor, %.1f MB/s, peak RSS %.0f MiB; %llu words, %llu matches; "
              "%zu of %zu files keep their lines (budget %.0f MiB)\n",
              wall, searched.cpu_seconds - before.cpu_seconds, bytes / 1e6 / wall, searched.peak_rss_mib,
              static_cast<unsigned long long>(snapshot.total_words()), static_cast<unsigned long long>(matches),
              kept, snapshot.files().size(), request.kept_lines_budget / 1048576.0);
  if (words) {
    std::uint64_t types_bytes = 0;
    std::size_t keeping_types = 0;
    for (const auto& file : snapshot.files()) {
      if (!file->gathered || !file->gathered->types) continue;
      types_bytes += file->gathered->types->memory_bytes();
      ++keeping_types;
    }
    const auto& merged = snapshot.corpus_types();
    std::printf("types: %zu of %zu files keep their own (%.1f MiB); the corpus's merged: %.1f MiB\n", keeping_types,
                snapshot.files().size(), types_bytes / 1048576.0,
                merged ? merged->memory_bytes() / 1048576.0 : 0.0);
  }
  // One line per label, for comparing two runs' counts.
  for (const std::string& label : snapshot.labels()) {
    std::uint64_t total = 0;
    for (const auto& file : snapshot.files()) total += file->count(label);
    std::printf("count %s %llu\n", label.c_str(), static_cast<unsigned long long>(total));
  }

  // The last file's cell of the label with the most matches there.
  const auto& last = snapshot.files().back();
  std::string label = snapshot.labels().front();
  for (const auto& [name, count] : last->counts) {
    if (count > last->count(label)) label = name;
  }
  start = Clock::now();
  ConcordanceOutcome outcome = open_concordance_of_file(snapshot, last->file_name, label);
  const bool found_again = outcome.kind == ConcordanceOutcome::Kind::find_again;
  if (found_again) {
    LinesFinder finder(tasks);
    std::optional<FoundAgain> found;
    finder.find(state.snapshot, outcome.files, label, true, [&](const FoundAgain& lines) { found = lines; });
    run_tasks_until(*tasks, [&] { return found.has_value(); });
    if (!found->found()) {
      std::printf("concordance: not found again\n");
      return 1;
    }
    outcome = concordance_of(found->files, label);
  }
  std::size_t cut = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(outcome.cell.size(), 50); ++i) cut += outcome.cell.line(i).node.size();
  std::printf("concordance of %s in %s: %zu lines%s in %.3f s, peak RSS %.0f MiB\n", label.c_str(),
              last->file_name.c_str(), outcome.cell.size(), found_again ? " found again" : "", seconds_since(start),
              usage_now().peak_rss_mib);

  // The dispersion plot of that label over every file, drawn.
  start = Clock::now();
  LinesFinder finder(tasks);
  std::optional<FoundAgain> spans;
  finder.find(state.snapshot, snapshot.files(), label, false, [&](const FoundAgain& found) { spans = found; });
  run_tasks_until(*tasks, [&] { return spans.has_value(); });
  const double finding = seconds_since(start);
  if (!spans->found()) {
    std::printf("dispersion: not found again\n");
    return 1;
  }
  // Drawn as the window's tab draws it: the plot at its whole size, in a
  // scroll area that paints the rows in sight.
  DispersionPlot plot;
  plot.show_plot(dispersion_plot_data(spans->files, label));
  const QSize whole(1400, plot.picture_size().height());
  const Clock::time_point drawing = Clock::now();
  QImage image(1400, 800, QImage::Format_ARGB32);
  {
    QPainter painter(&image);
    plot.draw(painter, whole, QRect(QPoint(0, 0), image.size()));
  }
  std::printf("dispersion of %s over %zu files: spans found again in %.2f s, first screen (%dx%d of %dx%d) drawn "
              "in %.2f s, peak RSS %.0f MiB\n",
              label.c_str(), spans->files.size(), finding, image.width(), image.height(), whole.width(),
              whole.height(), seconds_since(drawing), usage_now().peak_rss_mib);
  if (words) {
    // The Collocates tab's tables of that label: its forms, its collocates
    // 5 tokens either side.
    start = Clock::now();
    const Result<LabelForms> label_forms_made = label_forms(snapshot, label, TypeCase::folded);
    if (!label_forms_made) {
      std::printf("forms: %s\n", label_forms_made.failure().c_str());
      return 1;
    }
    std::printf("forms of %s over %zu files: %zu forms in %.2f s, peak RSS %.0f MiB\n", label.c_str(),
                snapshot.files().size(), label_forms_made.value().forms.types(), seconds_since(start),
                usage_now().peak_rss_mib);
    start = Clock::now();
    const Result<CollocateCounts> collocates = label_collocates(snapshot, label, {5, 5}, TypeCase::folded);
    if (!collocates) {
      std::printf("collocates: %s\n", collocates.failure().c_str());
      return 1;
    }
    std::printf("collocates of %s over %zu files: %llu nodes, %zu window types in %.2f s, peak RSS %.0f MiB\n",
                label.c_str(), snapshot.files().size(), static_cast<unsigned long long>(collocates.value().nodes),
                collocates.value().window_types.types(), seconds_since(start), usage_now().peak_rss_mib);
  }
  std::printf("%s\n", cut > 0 ? "ok" : "no lines");
  if (!keep) fs::remove_all(dir);
  return 0;
}
