// The versions a user quotes in a bug report: the program's own and those of
// the libraries it actually loaded, which on an installed system may differ
// from the ones it was built against. Without Qt, so that quorvel-batch can
// use it too; the window adds Qt's version itself.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

struct ComponentVersion {
  std::string name;     // "Quorvel", "PCRE2", "ICU", ...
  std::string version;  // "3.3", "10.42 2022-12-11", ...
};

// Quorvel first, then PCRE2 and ICU as loaded at run time.
std::vector<ComponentVersion> runtime_versions();

// One "name version" line per component, each ending in a line break.
std::string version_lines(const std::vector<ComponentVersion>& components);

}  // namespace quorvel
