// quorvel's command line, as --help prints it; the manual page's synopsis and
// options are made from this text at build time. Constant data only.
#pragma once

#include <string_view>

namespace quorvel {

inline constexpr std::string_view kWindowUsage =
    "usage: quorvel\n"
    "       quorvel --version\n"
    "       quorvel --help\n"
    "\n"
    "Opens the Quorvel window: a pattern file, corpus files, and a table of counts per label\n"
    "and file, with the concordance, dispersion and group comparison beside it.\n"
    "\n"
    "--version prints the versions of Quorvel, PCRE2, ICU and Qt, and -h or --help this text;\n"
    "both answer without opening a window, so they work without a display.\n"
    "\n"
    "Exit status: 0 when the window was closed or the text printed.\n";

}  // namespace quorvel
