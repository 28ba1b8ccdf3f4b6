// Answers the window's dialogs from the test and records every box it would
// have shown.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "ui/user_dialogs.h"

namespace quorvel {

struct DialogRequest {
  QString kind;  // "open", "open many" or "save"
  QString filter;
  QString default_suffix;
  QString directory;
};

class FakeDialogs final : public UserDialogs {
 public:
  QString open_answer;
  QStringList open_many_answer;
  QString save_answer;
  QString save_filter_answer;  // the filter chosen; empty: the first one offered

  // The Sample dialog's answer (nullopt: cancelled) and the questions asked.
  std::optional<SampleAnswer> sample_answer;
  std::vector<SampleQuestion> sample_questions;
  // The answer to "judgements not saved" and how often it was asked.
  UnsavedChoice unsaved_answer = UnsavedChoice::cancel;
  int unsaved_questions = 0;

  std::vector<DialogRequest> requests;
  std::vector<UserMessage> messages;

  QString getOpenFileName(const QString&, const QString& filter, const QString& directory) override {
    requests.push_back({"open", filter, {}, directory});
    return open_answer;
  }
  QStringList getOpenFileNames(const QString&, const QString& filter, const QString& directory) override {
    requests.push_back({"open many", filter, {}, directory});
    return open_many_answer;
  }
  SaveAnswer getSaveFileName(const QString&, const QString& filters, const QString& default_suffix,
                             const QString& directory) override {
    requests.push_back({"save", filters, default_suffix, directory});
    if (save_answer.isEmpty()) return {};
    return {save_answer, save_filter_answer.isEmpty() ? filters.section(QStringLiteral(";;"), 0, 0) : save_filter_answer};
  }
  void showMessage(const UserMessage& message) override { messages.push_back(message); }
  std::optional<SampleAnswer> askSample(const SampleQuestion& question) override {
    sample_questions.push_back(question);
    return sample_answer;
  }
  UnsavedChoice askUnsaved(const QString&, const QString&) override {
    ++unsaved_questions;
    return unsaved_answer;
  }
};

}  // namespace quorvel
