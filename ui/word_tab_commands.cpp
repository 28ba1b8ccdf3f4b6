// The window's side of the Words, Keywords and Collocates tabs: making and
// wiring them, the reference corpus's command and the way to a label's
// collocates. Part of LinguisticQueryTool, kept apart from the rest of it.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <algorithm>

#include "ui/collocates_tab.h"
#include "ui/compare_tab.h"
#include "ui/dispersion_tab.h"
#include "ui/keywords_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/reference_corpus.h"
#include "ui/save_commands.h"
#include "ui/save_location.h"
#include "ui/settings_keys.h"
#include "ui/statistics_tab.h"
#include "ui/user_dialogs.h"
#include "ui/word_corpus.h"
#include "ui/words_tab.h"

namespace quorvel {

namespace {

const QString kReferenceFilter = QStringLiteral("Text files (*.txt);;All files (*)");

}  // namespace

// Needs notebook, compare, statistics and dispersion to exist already, since all four are used
// here. The two corpora are made first because the tabs take references to them, and they must
// outlive the tabs.
void LinguisticQueryTool::create_word_tabs() {
  word_corpus_ = std::make_unique<WordCorpus>();
  reference_corpus_ = std::make_unique<ReferenceCorpus>();

  keywords = new KeywordsTab(*word_corpus_, *reference_corpus_, notebook);
  // Goes directly after the compare tab: with compare at index 3, keywords gets index 4.
  notebook->insertTab(notebook->indexOf(compare) + 1, keywords, QStringLiteral("Keywords"));
  // Hands over the groups chosen so far, since groups_changed tells only of later changes.
  keywords->set_groups(compare->chosen_groups());
  connect(compare, &CompareTab::groups_changed, this, [this] { keywords->set_groups(compare->chosen_groups()); });
  // The table is fetched when the signal arrives, not when the connection is made, so the report
  // holds the list as it stands at that moment.
  connect(keywords, &KeywordsTab::save_table_requested, this, [this] {
    report_saves_->save_report(keywords->table(), ReportKind::keywords, QStringLiteral("Save keywords"));
  });
  connect(keywords, &KeywordsTab::save_chart_requested, this, [this] {
    KeywordChart* chart = keywords->chart;
    if (chart->chart().bars.empty()) {
      show_message({UserMessage::Kind::error, "Error", "No chart to save. List some keywords first."});
      return;
    }
    // The size is worked out once and captured by value, so the picture and the drawing inside it
    // agree even if the widget is resized in between.
    const QSize size = chart->picture_size(chart->size());
    report_saves_->save_picture(size, ReportKind::keyword_chart, QStringLiteral("Save chart"),
                                [chart, size](QPainter& painter) { chart->draw(painter, size); });
  });
  // Loading reports its failures through this signal, which covers both the files remembered from
  // an earlier run and those picked by the user.
  connect(reference_corpus_.get(), &ReferenceCorpus::failed, this, [this](const QString& description) {
    show_message({UserMessage::Kind::error, "Reference corpus", description.toStdString()});
  });

  words = new WordsTab(*word_corpus_, notebook);
  notebook->addTab(words, QStringLiteral("Words"));
  connect(words, &WordsTab::save_requested, this, [this] {
    report_saves_->save_report(words->table(), ReportKind::word_list, QStringLiteral("Save word list"));
  });
  connect(words, &WordsTab::concordance_ready, this,
          [this](const ConcordanceOutcome& outcome, const std::string& type) { show_concordance_outcome(outcome, type); });
  connect(words, &WordsTab::lines_refused, this, [this](const UserMessage& message) { show_message(message); });

  collocates = new CollocatesTab(*word_corpus_, notebook);
  notebook->addTab(collocates, QStringLiteral("Collocates"));
  connect(collocates, &CollocatesTab::save_requested, this, [this] {
    report_saves_->save_report(collocates->table(), ReportKind::collocates, QStringLiteral("Save table"));
  });
  connect(collocates, &CollocatesTab::concordance_ready, this,
          [this](const ConcordanceOutcome& outcome, const std::string& label, const std::string& word) {
            show_concordance_outcome(outcome, label, std::nullopt, word);
          });
  connect(collocates, &CollocatesTab::lines_refused, this,
          [this](const UserMessage& message) { show_message(message); });
  connect(statistics, &StatisticsTab::collocates_requested, this, &LinguisticQueryTool::show_collocates);
  connect(dispersion, &DispersionTab::collocates_requested, this, &LinguisticQueryTool::show_collocates);

  // Quietly, as the metadata file is: files gone since are left out, and
  // none left forgets the selection.
  QStringList remembered = QSettings().value(settings_key::reference_files).toStringList();
  // remove_if moves the paths to keep to the front and erase cuts off the rest. Of three paths
  // with the second one gone, the first and third stay, in that order. A path that now names a
  // folder is dropped as well.
  remembered.erase(std::remove_if(remembered.begin(), remembered.end(),
                                  [](const QString& path) { return !QFileInfo(path).isFile(); }),
                   remembered.end());
  // The setting is removed only when no file is left. A list that merely got shorter is not
  // written back here, so a file missing today can be picked up again at a later start.
  if (remembered.isEmpty()) {
    QSettings().remove(settings_key::reference_files);
  } else {
    // The encoding and case mode are taken from the statistics tab's controls as they stand now,
    // so these must have their values before this method runs.
    reference_corpus_->load(remembered, encoding_from_choice(statistics->encoding_var->currentText().toStdString()),
                            statistics->case_var->isChecked());
  }
}

void LinguisticQueryTool::load_reference_corpus() {
  // The dialog opens in the corpus folder setting, passed through usable_start_folder first. This
  // method only reads that setting and does not change it to the folder picked here.
  const QStringList paths = dialogs_.getOpenFileNames(QStringLiteral("Select reference corpus files"), kReferenceFilter,
                                                      usable_start_folder(QSettings().value(settings_key::corpus_folder).toString()));
  // Cancelling leaves the remembered selection and the loaded reference corpus as they were.
  if (paths.isEmpty()) return;
  load_reference_corpus_from(paths);
}

void LinguisticQueryTool::load_reference_corpus_from(const QStringList& paths) {
  // Stored before loading and without waiting for its outcome; create_word_tabs reads this list
  // back at the next start.
  QSettings().setValue(settings_key::reference_files, paths);
  // Read as the corpus is read: the same encoding and case mode.
  reference_corpus_->load(paths, encoding_from_choice(statistics->encoding_var->currentText().toStdString()),
                          statistics->case_var->isChecked());
  notebook->setCurrentWidget(keywords);
  // The enum value serves as the index in the combo box, so the order of its items must match the
  // order of KeywordsTab::Reference.
  keywords->reference_var->setCurrentIndex(static_cast<int>(KeywordsTab::Reference::reference_corpus));
}

// The common end of the collocates_requested signals of the statistics and dispersion tabs, so a
// label opens the same way from either.
void LinguisticQueryTool::show_collocates(const QString& label) {
  notebook->setCurrentWidget(collocates);
  collocates->show_collocates_of(label);
}

}  // namespace quorvel
