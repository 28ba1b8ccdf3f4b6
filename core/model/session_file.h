// The session file: what a user had open, so that reopening it finds
// everything as they left it: the pattern file, the corpus files, the
// encoding and case choices, the metadata file with its grouping column and
// the groups compared, the display mode, the judgements file beside the
// session, and the last sample drawn with its seed.
//
// It is JSON with "version": 1. Every path is kept twice, absolute and
// relative to the session file's folder; on reading, the relative one wins
// when it names an existing file, so a folder moved or copied whole with its
// session still opens its own files, and a session moved alone still finds
// them where they were. A file of a newer version is refused, never half
// read. Plain functions of their arguments; safe for concurrent use by
// multiple threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/io/corpus_encoding.h"
#include "core/model/match_key.h"
#include "core/model/sampling.h"
#include "core/model/display_mode.h"

namespace quorvel {

inline constexpr int kSessionVersion = 1;

struct SessionSample {
  // Where it was drawn from: a label's row (file and group empty), a
  // Statistics cell (its file) or a Compare group.
  std::string label;
  std::string file;
  std::string group;
  SampleStrata strata = SampleStrata::none;
  std::uint64_t size = kDefaultSampleSize;
  std::uint64_t seed = 0;
  std::vector<MatchKey> matches;  // as drawn, in their order
  bool operator==(const SessionSample&) const = default;
};

// Paths are absolute when saved (a relative one is taken from the working
// folder); an empty path is no file.
struct Session {
  std::string pattern_file;
  std::vector<std::string> corpus_files;  // in corpus order
  CorpusEncoding encoding = CorpusEncoding::utf8;
  bool case_sensitive = false;
  std::string metadata_file;
  std::string metadata_column;  // the grouping attribute; empty groups by folder
  std::string group_a;          // the Compare tab's choices
  std::string group_b;
  DisplayMode display_mode = DisplayMode::counts;
  std::string judgements_file;
  std::optional<SessionSample> sample;
  bool operator==(const Session&) const = default;
};

// The judgements file that belongs beside a session: "study.quorvel" keeps
// its judgements in "study.judgements.tsv" in the same folder.
std::string judgements_path_beside(const std::string& session_path);

// The session as the JSON text saved at session_path. Fails for a path or
// name that is not UTF-8, which JSON cannot hold.
Result<std::string> session_text(const Session& session, const std::string& session_path);

// Reads the JSON text of a session saved at session_path, choosing each
// file's path by the rule above. Fails, saying what is wrong, on text that
// is not JSON, a missing or newer version, a missing field or one of the
// wrong type, an unknown encoding, display mode or strata name.
Result<Session> parse_session(std::string_view text, const std::string& session_path);

Result<Session> read_session(const std::string& path);

// Writes session_text to path whole or not at all (SaveFile).
std::optional<Failure> save_session(const std::string& path, const Session& session);

}  // namespace quorvel
