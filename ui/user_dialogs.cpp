/*
 * Asks the user things through modal Qt dialogs and hands back plain values, so that callers never
 * touch a dialog object. Each call blocks until the user answers, and the only state shared
 * between calls is the parent widget. Where there is something to cancel, cancelling comes back in
 * the result itself: an empty path or list, nullopt, or the cancel choice.
 */
#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/save_location.h"

namespace quorvel {

QString QtUserDialogs::getOpenFileName(const QString& caption, const QString& filter, const QString& directory) {
  // Qt wants directory before filter, the reverse of this method's own order. Both are strings, so
  // a swap would still compile.
  return QFileDialog::getOpenFileName(parent_, caption, directory, filter);
}

QStringList QtUserDialogs::getOpenFileNames(const QString& caption, const QString& filter,
                                            const QString& directory) {
  return QFileDialog::getOpenFileNames(parent_, caption, directory, filter);
}

SaveAnswer QtUserDialogs::getSaveFileName(const QString& caption, const QString& filters,
                                          const QString& default_suffix, const QString& directory) {
  // The static helper has no default suffix, hence a dialog object.
  QFileDialog dialog(parent_, caption, directory, filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(default_suffix);
  // The suffix follows the filter chosen, so that the name the dialog checks
  // for overwriting is the name that gets written.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, default_suffix](const QString& filter) {
    const QString extension = filter_extension(filter);
    // A filter without an extension goes back to default_suffix, so the suffix of a filter chosen
    // earlier does not linger.
    dialog.setDefaultSuffix(extension.isEmpty() ? default_suffix : extension);
  });
  // A double negative: with the option off, the dialog does ask before replacing a file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  // The second test guards constFirst below, which needs a list that is not empty.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

namespace {

QMessageBox::Icon icon_of(UserMessage::Kind kind) {
  switch (kind) {
    case UserMessage::Kind::information:
      return QMessageBox::Information;
    case UserMessage::Kind::warning:
      return QMessageBox::Warning;
    case UserMessage::Kind::error:
      return QMessageBox::Critical;
  }
  // Reached only by a value outside the three kinds above.
  return QMessageBox::NoIcon;
}

}  // namespace

void QtUserDialogs::showMessage(const UserMessage& message) {
  QMessageBox box(icon_of(message.kind), QString::fromStdString(message.title),
                  QString::fromStdString(message.text), QMessageBox::Ok, parent_);
  // Failure descriptions quote paths and patterns; never let them be read as HTML.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::optional<SampleAnswer> QtUserDialogs::askSample(const SampleQuestion& question) {
  SampleDialog dialog(question, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.answer();
}

UserDialogs::UnsavedChoice QtUserDialogs::askUnsaved(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                  parent_);
  box.setTextFormat(Qt::PlainText);
  // Enter alone picks Save, the choice that loses nothing.
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save:
      return UnsavedChoice::save;
    case QMessageBox::Discard:
      return UnsavedChoice::discard;
    // Escape and the box's close button count as Cancel and land here too.
    default:
      return UnsavedChoice::cancel;
  }
}

}  // namespace quorvel
