/*
 * Turns a Session into indented JSON text and back, and moves that text to and from disk. Saving
 * runs from save_session through session_text to SaveFile; reading runs from read_session through
 * parse_session to session_from, which checks the version before any other field. The helpers
 * report trouble by throwing, and session_text and parse_session are the two places that catch it.
 * Both directions measure relative paths from the folder of the session path they are given, so
 * that path must be where the session file really lies.
 */
#include "core/model/session_file.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/base/text.h"
#include "core/io/file_io.h"
#include "core/io/save_file.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Thrown inside this file only, while a session is read or written, and
// turned into a Failure before any function returns.
struct SessionError {
  std::string description;
};

// The path is made absolute before its parent is taken, so a bare "study.quorvel" gives the
// working folder and not an empty path. The error_code overload matters: a filesystem exception
// would slip past the catch blocks below, which take SessionError alone.
fs::path folder_of(const std::string& session_path) {
  std::error_code ignored;
  return fs::absolute(fs::path(session_path), ignored).lexically_normal().parent_path();
}

// Serves both directions: session_text writes these names and sample_from compares against them. A
// strata without a case of its own would be saved as "none" and lose its meaning when read back.
std::string_view strata_name(SampleStrata strata) {
  switch (strata) {
    case SampleStrata::file:
      return "file";
    case SampleStrata::group:
      return "group";
    case SampleStrata::none:
      break;
  }
  return "none";
}

// Checked before the text goes into the JSON because dump throws the library's own exception on
// invalid UTF-8, and session_text does not catch that type.
void require_utf8(std::string_view text) {
  if (find_invalid_utf8(text)) {
    throw SessionError{"The session cannot be saved: " + valid_utf8_or_replacement(text) +
                       " is not UTF-8 text, which a session file cannot hold."};
  }
}

Json text_json(const std::string& text) {
  require_utf8(text);
  return text;
}

// With folder /data/study, the path /data/study/corpus/a.txt is kept whole and as "corpus/a.txt".
// The work is on the spelling of the paths, apart from the working folder that completes a
// relative one, so the file need not exist. An empty path becomes null, which path_from turns back
// into an empty string.
Json path_json(const std::string& path, const fs::path& folder) {
  if (path.empty()) return nullptr;
  require_utf8(path);
  std::error_code ignored;
  const fs::path absolute = fs::absolute(fs::path(path), ignored).lexically_normal();
  // Empty when no relative path leads from the folder to the file, as between two Windows drives;
  // null is then written and reading falls back on the absolute path.
  const fs::path relative = absolute.lexically_relative(folder);
  return Json{{"absolute", absolute.string()},
              {"relative", relative.empty() ? Json(nullptr) : Json(relative.string())}};
}

Json match_json(const MatchKey& key) {
  return Json{{"file", text_json(key.file)}, {"label", text_json(key.label)}, {"start", key.start}, {"end", key.end}};
}

// ---- Reading: each accessor names what it found wrong ------------------

const Json& member(const Json& object, const char* name) {
  // On a value that is not an object, find gives end() too, so that case is also reported as a
  // missing field. The reference returned points into object and is good only while object lives.
  const auto found = object.find(name);
  if (found == object.end()) throw SessionError{"The session file has no \"" + std::string(name) + "\"."};
  return *found;
}

std::string text_of(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_string()) throw SessionError{"The session file's \"" + std::string(name) + "\" is not text."};
  return value.get<std::string>();
}

bool flag_of(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_boolean()) throw SessionError{"The session file's \"" + std::string(name) + "\" is not true or false."};
  return value.get<bool>();
}

// The parser stores integers of zero and up as unsigned, so 0 and 42 pass, while -1, 3.0 and a
// number too large for 64 bits are refused rather than converted.
std::uint64_t whole_of(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_number_unsigned()) {
    throw SessionError{"The session file's \"" + std::string(name) + "\" is not a whole number."};
  }
  return value.get<std::uint64_t>();
}

// Null is let through because session_text writes it for a session without metadata or sample.
// Callers must test for null before they ask for a member.
const Json& object_of(const Json& object, const char* name) {
  const Json& value = member(object, name);
  if (!value.is_object() && !value.is_null()) {
    throw SessionError{"The session file's \"" + std::string(name) + "\" is not an object."};
  }
  return value;
}

std::string path_from(const Json& value, const fs::path& folder) {
  if (value.is_null()) return {};
  if (!value.is_object()) throw SessionError{"The session file holds a path that is not an object."};
  // Read before the relative path is tried, so an entry without its absolute path is refused even
  // where the relative one would have been used.
  const std::string absolute = text_of(value, "absolute");
  const Json& relative = member(value, "relative");
  if (relative.is_string()) {
    // For a session now in /new/study, "corpus/a.txt" becomes /new/study/corpus/a.txt. If that
    // cannot be found, or the check itself fails, the absolute path is returned without testing
    // whether it exists.
    const fs::path beside = (folder / relative.get<std::string>()).lexically_normal();
    std::error_code ignored;
    if (fs::exists(beside, ignored)) return beside.string();
  } else if (!relative.is_null()) {
    throw SessionError{"The session file holds a relative path that is not text."};
  }
  return absolute;
}

SessionSample sample_from(const Json& json) {
  SessionSample sample;
  sample.label = text_of(json, "label");
  sample.file = text_of(json, "file");
  sample.group = text_of(json, "group");
  const std::string strata = text_of(json, "strata");
  bool known = false;
  // The names come from strata_name, so the spelling read is the spelling written. A new strata
  // must join this list as well, or files that name it are refused. The flag tells a real "none"
  // from an unknown name, since none is also the default.
  for (SampleStrata choice : {SampleStrata::none, SampleStrata::file, SampleStrata::group}) {
    if (strata == strata_name(choice)) {
      sample.strata = choice;
      known = true;
    }
  }
  if (!known) throw SessionError{"The session file names an unknown sample strata \"" + strata + "\"."};
  sample.size = whole_of(json, "size");
  sample.seed = whole_of(json, "seed");
  const Json& matches = member(json, "matches");
  if (!matches.is_array()) throw SessionError{"The session file's sample \"matches\" is not a list."};
  for (const Json& match : matches) {
    if (!match.is_object()) throw SessionError{"The session file's sample holds a match that is not an object."};
    sample.matches.push_back(
        MatchKey{text_of(match, "file"), text_of(match, "label"), whole_of(match, "start"), whole_of(match, "end")});
  }
  return sample;
}

Session session_from(const Json& json, const fs::path& folder) {
  if (!json.is_object()) throw SessionError{"The file is not a Quorvel session."};
  // Looked up with find and not member, so that JSON of some other kind is called no session at
  // all instead of a session lacking a field.
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer()) {
    throw SessionError{"The file is not a Quorvel session: it has no version."};
  }
  // Refused before other fields are read, so a version 2 file is reported as newer and not as
  // having a field missing or of the wrong type. With kSessionVersion at 1, just version 1 passes
  // both this test and the next.
  if (version->get<std::int64_t>() > kSessionVersion) {
    throw SessionError{"The session was saved by a newer Quorvel (session version " +
                       std::to_string(version->get<std::int64_t>()) + "); this one reads version " +
                       std::to_string(kSessionVersion) + "."};
  }
  if (version->get<std::int64_t>() < 1) throw SessionError{"The session file's version is not a version."};

  // Filled step by step, but a throw on the way discards it, so the caller gets a complete session
  // or a Failure.
  Session session;
  session.pattern_file = path_from(member(json, "pattern_file"), folder);
  const Json& corpus = member(json, "corpus_files");
  if (!corpus.is_array()) throw SessionError{"The session file's \"corpus_files\" is not a list."};
  for (const Json& file : corpus) session.corpus_files.push_back(path_from(file, folder));

  const std::string encoding = text_of(json, "encoding");
  const auto named = encoding_named(encoding);
  if (!named) throw SessionError{"The session file names an unknown encoding \"" + encoding + "\"."};
  session.encoding = *named;
  session.case_sensitive = flag_of(json, "case_sensitive");

  const std::string mode = text_of(json, "display_mode");
  session.display_mode = display_mode_named(mode);
  // display_mode_named returns a mode whatever the text, so an unknown name shows only by turning
  // the mode back into its name and finding a different one.
  if (display_mode_name(session.display_mode) != mode) {
    throw SessionError{"The session file names an unknown display mode \"" + mode + "\"."};
  }

  if (const Json& metadata = object_of(json, "metadata"); !metadata.is_null()) {
    session.metadata_file = path_from(member(metadata, "file"), folder);
    session.metadata_column = text_of(metadata, "column");
    session.group_a = text_of(metadata, "group_a");
    session.group_b = text_of(metadata, "group_b");
  }
  session.judgements_file = path_from(member(json, "judgements_file"), folder);
  if (const Json& sample = object_of(json, "sample"); !sample.is_null()) session.sample = sample_from(sample);
  return session;
}

}  // namespace

std::string judgements_path_beside(const std::string& session_path) {
  fs::path path(session_path);
  // Only the last extension is replaced: "a.b.quorvel" gives "a.b.judgements.tsv", and a name
  // without an extension simply gains this one.
  path.replace_extension(".judgements.tsv");
  return path.string();
}

Result<std::string> session_text(const Session& session, const std::string& session_path) {
  try {
    const fs::path folder = folder_of(session_path);
    Json json;
    // The JSON type keeps its keys sorted by name, so the order of these assignments does not show
    // in the file and equal sessions saved at one path give equal text.
    json["version"] = kSessionVersion;
    json["pattern_file"] = path_json(session.pattern_file, folder);
    // Set to an array even when there are no files, since reading refuses a null here.
    json["corpus_files"] = Json::array();
    for (const std::string& file : session.corpus_files) json["corpus_files"].push_back(path_json(file, folder));
    json["encoding"] = std::string(encoding_name(session.encoding));
    json["case_sensitive"] = session.case_sensitive;
    json["display_mode"] = std::string(display_mode_name(session.display_mode));
    // Null keeps the key present, which reading requires. Without a metadata file the column and
    // both groups are not saved, so they come back empty.
    json["metadata"] = nullptr;
    if (!session.metadata_file.empty()) {
      json["metadata"] = Json{{"file", path_json(session.metadata_file, folder)},
                              {"column", text_json(session.metadata_column)},
                              {"group_a", text_json(session.group_a)},
                              {"group_b", text_json(session.group_b)}};
    }
    json["judgements_file"] = path_json(session.judgements_file, folder);
    json["sample"] = nullptr;
    if (session.sample) {
      const SessionSample& sample = *session.sample;
      Json matches = Json::array();
      for (const MatchKey& key : sample.matches) matches.push_back(match_json(key));
      json["sample"] = Json{{"label", text_json(sample.label)},
                            {"file", text_json(sample.file)},
                            {"group", text_json(sample.group)},
                            {"strata", std::string(strata_name(sample.strata))},
                            {"size", sample.size},
                            {"seed", sample.seed},
                            {"matches", std::move(matches)}};
    }
    return json.dump(2) + "\n";
  } catch (const SessionError& error) {
    return Failure{error.description};
  }
}

Result<Session> parse_session(std::string_view text, const std::string& session_path) {
  // With exceptions off, bad JSON gives a discarded value to test for, where a parse exception
  // would escape the catch below.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return Failure{"The file is not a Quorvel session: it is not JSON text."};
  try {
    return session_from(json, folder_of(session_path));
  } catch (const SessionError& error) {
    return Failure{error.description};
  }
}

Result<Session> read_session(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return Failure{text.failure()};
  return parse_session(text.value(), path);
}

std::optional<Failure> save_session(const std::string& path, const Session& session) {
  // The text is made before the file is created, so a session that cannot be written as JSON fails
  // without touching the disk.
  auto text = session_text(session, path);
  if (!text) return Failure{text.failure()};
  auto file = SaveFile::create(path);
  if (!file) return Failure{file.failure()};
  // A failed write returns here, so commit is reached only with the whole text written.
  if (auto failure = file.value().write(text.value())) return failure;
  return file.value().commit();
}

}  // namespace quorvel
