// Help → About: what the user quotes in a bug report, the program's version
// and those of the libraries it runs with.
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// The versions of Quorvel, PCRE2 and ICU (version_info.h) and of Qt, as
// loaded at run time: one "name version" line each.
QString about_text();

// Shows about_text in a modal box over parent.
void show_about_dialog(QWidget* parent);

}  // namespace quorvel
