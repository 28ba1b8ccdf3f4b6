/*
 * Turns the command line into a ProbeOptions, or into a Failure that describes the first problem
 * met. The loop takes one option at a time from Arguments, and the options that need values draw
 * them from the same cursor through store, so each value is consumed before the next option is
 * read. File names, modes and encodings are stored as given, without being checked here.
 */
#include "tools/quorvel-probe/probe_options.h"

#include <string_view>

namespace quorvel::probe {

namespace {

// Walks argv, handing out option values and noticing missing ones.
class Arguments {
 public:
  Arguments(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  bool done() const { return next_ >= argc_; }
  std::string_view take() { return argv_[next_++]; }

  // Takes the next argument as it stands, even one that begins with dashes. At the end of argv it
  // remembers the option's name, which missing() then puts in the message.
  std::optional<std::string> value_of(std::string_view option) {
    if (done()) {
      missing_ = option;
      return std::nullopt;
    }
    return std::string(take());
  }

  std::string missing() const { return "option " + std::string(missing_) + " needs a value"; }

 private:
  int argc_;
  const char* const* argv_;
  // Starts past argv[0], the program's name.
  int next_ = 1;
  std::string_view missing_;
};

}  // namespace

Result<ProbeOptions> parse_probe_options(int argc, const char* const* argv) {
  ProbeOptions options;
  bool has_json = false;
  Arguments args(argc, argv);
  while (!args.done()) {
    const std::string_view option = args.take();
    // Each option that takes values stores them through one of these.
    const auto store = [&](auto& field) {
      auto value = args.value_of(option);
      if (value) field = std::move(*value);
      return value.has_value();
    };
    bool ok = true;
    if (option == "--patterns") {
      ok = store(options.patterns);
    } else if (option == "--corpus") {
      std::string path;
      ok = store(path);
      if (ok) options.corpus.push_back(std::move(path));
    } else if (option == "--encoding") {
      ok = store(options.encoding);
    } else if (option == "--case") {
      options.case_sensitive = true;
    } else if (option == "--reload-patterns") {
      ok = store(options.reload_patterns);
    } else if (option == "--mode") {
      ok = store(options.mode);
    } else if (option == "--transpose") {
      options.transpose = true;
    } else if (option == "--save-results") {
      ok = store(options.save_results);
    } else if (option == "--concordance") {
      ConcordanceClick click;
      // The file name must come first, and the click is stored only once both values are there.
      ok = store(click.file_name) && store(click.label);
      if (ok) options.concordance = std::move(click);
    } else if (option == "--save-concordance") {
      ok = store(options.save_concordance);
    } else if (option == "--no-spans") {
      options.with_spans = false;
    } else if (option == "--json") {
      ok = has_json = store(options.json_path);
    } else {
      return Failure{"unknown option " + std::string(option)};
    }
    if (!ok) return Failure{args.missing()};
  }
  if (!has_json) return Failure{"option --json is required"};
  return options;
}

}  // namespace quorvel::probe
