// Help → Guide: the user's guide (docs/guide.md, built into the program as a
// Qt resource so that it is there from the build tree and when installed) in
// a window of its own beside the main window.
#pragma once

#include <QString>

class QMainWindow;
class QTextDocument;
class QWidget;

namespace quorvel {

// The guide's Markdown text, as built into the program.
QString guide_markdown();

// Fills document with the guide rendered as the window shows it.
void show_guide(QTextDocument& document);

// A non-modal window over parent showing the guide; closing it deletes it.
QWidget* open_guide_view(QWidget* parent);

// Adds the Help menu (Guide on F1, About) to root's menu bar.
void add_help_menu(QMainWindow& root);

}  // namespace quorvel
