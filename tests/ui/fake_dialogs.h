// Answers the window's dialogs from the test and records every box it would
// have shown.
#pragma once

#include <QString>
#include <QStringList>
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
};

}  // namespace quorvel
