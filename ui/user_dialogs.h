// The modal dialogs and message boxes the commands use, behind a seam of our
// own: the window uses the real Qt dialogs, tests answer with a path and read
// the box that would have been shown.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "frontend/commands.h"
#include "ui/sample_dialog.h"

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

  // The Sample dialog; nullopt when cancelled.
  virtual std::optional<SampleAnswer> askSample(const SampleQuestion& question) = 0;
  // Judgements not saved yet, about to be lost: save them, let them go, or
  // do nothing after all.
  enum class UnsavedChoice { save, discard, cancel };
  virtual UnsavedChoice askUnsaved(const QString& title, const QString& text) = 0;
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
  std::optional<SampleAnswer> askSample(const SampleQuestion& question) override;
  UnsavedChoice askUnsaved(const QString& title, const QString& text) override;

 private:
  QWidget* parent_;
};

}  // namespace quorvel
