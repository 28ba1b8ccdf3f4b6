/*
 * Gathers the program's version and those of PCRE2 and ICU, asking the two libraries while the
 * program runs, and prints such a list as lines of text.
 */
#include "frontend/version_info.h"

// pcre2.h needs the width defined before it is included; 8 selects the functions for 8-bit code
// units.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uversion.h>

#ifndef QUORVEL_VERSION
#error "QUORVEL_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace quorvel {

namespace {

std::string pcre2_version() {
  // Asked for with a null buffer, PCRE2 says how many code units (with the
  // terminating zero) the text needs.
  const int size = pcre2_config(PCRE2_CONFIG_VERSION, nullptr);
  // A negative size is an error, and 1 is the terminating zero alone.
  if (size <= 1) return "unknown";
  std::string version(static_cast<std::size_t>(size), '\0');
  if (pcre2_config(PCRE2_CONFIG_VERSION, version.data()) < 0) return "unknown";
  // Drops the terminating zero PCRE2 wrote, which std::string would otherwise count as a
  // character.
  version.resize(static_cast<std::size_t>(size) - 1);
  return version;
}

std::string icu_version() {
  UVersionInfo version;
  u_getVersion(version);
  char text[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(version, text);
  return text;
}

}  // namespace

std::vector<ComponentVersion> runtime_versions() {
  return {{"Quorvel", QUORVEL_VERSION}, {"PCRE2", pcre2_version()}, {"ICU", icu_version()}};
}

std::string version_lines(const std::vector<ComponentVersion>& components) {
  std::string lines;
  for (const ComponentVersion& component : components) {
    lines += component.name + " " + component.version + "\n";
  }
  return lines;
}

}  // namespace quorvel
