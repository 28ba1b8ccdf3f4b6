// The modal dialogs and message boxes the commands use, behind a seam of our
// own: the window uses the real Qt dialogs, tests answer with a path and read
// the box that would have been shown.
#pragma once

#include <QString>
#include <QStringList>

#include "frontend/commands.h"

class QWidget;

namespace quorvel {

// A Save dialog's answer: the path (empty when cancelled) and the filter
// chosen when it was accepted.
struct SaveAnswer {
  QString path;
  QString filter;
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // Each returns an empty path (or list) when the user cancels; each opens
  // in directory (the folder last used for its kind of file).
  virtual QString getOpenFileName(const QString& caption, const QString& filter, const QString& directory) = 0;
  virtual QStringList getOpenFileNames(const QString& caption, const QString& filter,
                                       const QString& directory) = 0;
  // filters are ";;"-separated; the first one is selected. The dialog asks
  // before replacing an existing file; a name typed without an extension
  // takes the chosen filter's.
  virtual SaveAnswer getSaveFileName(const QString& caption, const QString& filters, const QString& default_suffix,
                                     const QString& directory) = 0;

  virtual void showMessage(const UserMessage& message) = 0;
};

// QFileDialog and QMessageBox, modal over parent.
class QtUserDialogs final : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* parent) : parent_(parent) {}

  QString getOpenFileName(const QString& caption, const QString& filter, const QString& directory) override;
  QStringList getOpenFileNames(const QString& caption, const QString& filter, const QString& directory) override;
  SaveAnswer getSaveFileName(const QString& caption, const QString& filters, const QString& default_suffix,
                             const QString& directory) override;
  void showMessage(const UserMessage& message) override;

 private:
  QWidget* parent_;
};

}  // namespace quorvel
