// Samples, judgements, the Precision tab and sessions in the real window:
// real files in a temporary folder, the real search, the dialogs answered
// through FakeDialogs.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

#include "fake_dialogs.h"
#include "tests/ui/window_fixture.h"
#include "ui/compare_tab.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/precision_tab.h"
#include "ui/report_table_model.h"
#include "ui/statistics_tab.h"

using namespace quorvel;

namespace {

constexpr int kTimeoutMs = testing::kSearchTimeoutMs;  // a hang detector, not a speed check

struct Window : testing::WindowFixture {
  ConcordanceModel& lines() { return const_cast<ConcordanceModel&>(tool.concordance->model()); }
  QStringList judgement_column() {
    QStringList texts;
    for (int row = 0; row < lines().rowCount(); ++row) {
      texts << lines().index(row, ConcordanceModel::judgement_column).data().toString();
    }
    return texts;
  }
  // Draws a sample through the Sample dialog's answer and waits for its lines.
  bool sample(std::uint64_t size, std::uint64_t seed, SampleStrata strata = SampleStrata::none) {
    dialogs.sample_answer = SampleAnswer{size, seed, strata};
    tool.concordance->clear();
    tool.sample_lines("NEG");
    return QTest::qWaitFor([&] { return lines().rowCount() == static_cast<int>(size); }, kTimeoutMs);
  }
  void key(Qt::Key key) {
    tool.concordance->conc_tree->setFocus();
    QTest::keyClick(tool.concordance->conc_tree, key);
  }
  void select_row(int row) {
    tool.concordance->conc_tree->setCurrentIndex(lines().index(row, ConcordanceModel::node_column));
  }
  bool wait_for_order() {
    return QTest::qWaitFor([&] { return !tool.concordance->order_pending(); }, kTimeoutMs);
  }
  QStringList precision_row(int row) {
    const ReportTableModel& model = tool.precision->table->report_model();
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) texts << model.index(row, column).data().toString();
    return texts;
  }
  bool messages_say(const std::string& words) const {
    return std::any_of(dialogs.messages.begin(), dialogs.messages.end(),
                       [&](const UserMessage& message) { return message.text.find(words) != std::string::npos; });
  }
};

QString write_file(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(content);
  return path;
}

// n lines of "not", each followed by its number, so that every match has a
// line of its own.
QByteArray negations(int n) {
  QByteArray text;
  for (int i = 0; i < n; ++i) text += "we do not go " + QByteArray::number(i) + " .\n";
  return text;
}

}  // namespace

class PrecisionWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QStringList corpus_;
  QString patterns_;

  QString path(const QString& name) const { return dir_.filePath(name); }

  // NEG has 30 lines in l1, 20 in l2 and 10 in n1.
  void searched(Window& w) {
    w.load_patterns(patterns_);
    w.load_corpus(corpus_);
    QVERIFY(w.search_and_wait());
  }

  // Searches m.txt alone and judges its first two NEG lines correct, wrong.
  void judged_two_lines(Window& w, const QString& m_txt) {
    w.load_patterns(patterns_);
    w.load_corpus({m_txt});
    QVERIFY(w.search_and_wait());
    w.tool.open_concordance("m.txt", "NEG");
    QTRY_COMPARE(w.lines().rowCount(), 4);
    w.select_row(0);
    w.key(Qt::Key_1);
    w.key(Qt::Key_2);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_precision_window"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
    patterns_ = write_file(path("patterns.txt"), "NEG== \\bnot\\b\n");
    corpus_ = {write_file(path("learners/l1.txt"), negations(30)), write_file(path("learners/l2.txt"), negations(20)),
               write_file(path("natives/n1.txt"), negations(10))};
  }

  void init() { QSettings().clear(); }

  // The seed draws the same lines again, whether the files kept their lines
  // or keep counts only and have their chosen lines found again; by file,
  // the 10 lines go 5, 3 and 2 (largest remainders of 10 · 30/60, 20/60,
  // 10/60).
  void a_sample_is_drawn_again_by_its_seed_over_kept_and_counted_files() {
    std::vector<std::vector<MatchKey>> drawn;
    for (const bool kept : {true, false}) {
      Window w;
      if (!kept) w.tool.set_kept_lines_budget(0);
      searched(w);
      QCOMPARE(w.tool.state().last_search().files()[0]->text == nullptr, !kept);
      // The sample's lines need their files' texts at once: room for them now.
      if (!kept) w.tool.set_kept_lines_budget(1 << 20);
      QVERIFY(w.sample(10, 4242));
      QCOMPARE(w.dialogs.sample_questions.back().what, QString("NEG in all 3 files: 60 lines"));
      QVERIFY(w.tool.concordance->conc_heading_var->text().contains("seed 4242"));
      QVERIFY(w.tool.concordance->conc_heading_var->text().contains("10 of 60 lines"));
      drawn.push_back(w.tool.sample()->matches);
      // Asked again, the dialog offers the seed just used.
      QVERIFY(w.sample(10, 4242));
      QCOMPARE(w.dialogs.sample_questions.back().seed, std::uint64_t{4242});
      QCOMPARE(w.tool.sample()->matches, drawn.back());
      QVERIFY(w.sample(10, 4243));
      QVERIFY(w.tool.sample()->matches != drawn.back());

      QVERIFY(w.sample(10, 7, SampleStrata::file));
      std::map<std::string, int> per_file;
      for (const MatchKey& key : w.tool.sample()->matches) ++per_file[key.file];
      QCOMPARE(per_file, (std::map<std::string, int>{{"l1.txt", 5}, {"l2.txt", 3}, {"n1.txt", 2}}));
    }
    QCOMPARE(drawn[0], drawn[1]);
    QCOMPARE(drawn[0].size(), std::size_t{10});
  }

  // A Statistics cell samples its file, a row every file, a Compare group
  // (here a folder) its files; the dialog says which and how many lines.
  void a_sample_comes_from_a_cell_a_row_or_a_group() {
    Window w;
    searched(w);
    w.dialogs.sample_answer = SampleAnswer{4, 3, SampleStrata::none};
    emit w.tool.statistics->sample_requested("NEG", "l2.txt");
    QCOMPARE(w.dialogs.sample_questions.back().what, QString("NEG in l2.txt: 20 lines"));
    QTRY_COMPARE(w.lines().rowCount(), 4);
    for (const MatchKey& key : w.tool.sample()->matches) QCOMPARE(key.file, std::string("l2.txt"));
    QVERIFY(w.tool.concordance->conc_heading_var->text().startsWith("Sample of NEG in l2.txt: 4 of 20 lines"));

    emit w.tool.statistics->sample_requested("NEG", "");
    QCOMPARE(w.dialogs.sample_questions.back().what, QString("NEG in all 3 files: 60 lines"));

    w.tool.sample_lines("NEG", {}, "learners");
    QCOMPARE(w.dialogs.sample_questions.back().what, QString("NEG in the group learners: 50 lines"));
    QVERIFY(w.dialogs.sample_questions.back().groups_available);
    QTRY_COMPARE(w.lines().rowCount(), 4);
    for (const MatchKey& key : w.tool.sample()->matches) QVERIFY(key.file != "n1.txt");
    QCOMPARE(w.tool.sample()->group, std::string("learners"));

    // Cancelled, the dialog draws nothing and the last sample stays.
    w.dialogs.sample_answer.reset();
    w.tool.sample_lines("NEG", "n1.txt");
    QCOMPARE(w.tool.sample()->group, std::string("learners"));
  }

  // Texts that would not fit at once are refused with a word, not skipped.
  void a_sample_beyond_the_memory_budget_is_refused_with_a_word() {
    Window w;
    w.tool.set_kept_lines_budget(0);
    searched(w);
    w.dialogs.sample_answer = SampleAnswer{10, 4242, SampleStrata::none};
    w.tool.sample_lines("NEG");
    QVERIFY(w.messages_say("more than the 0 MB that may be kept at once"));
    QCOMPARE(w.lines().rowCount(), 0);
  }

  // 1, 2 and 3 judge the current line and move on; 0 takes a judgement back.
  void keys_judge_the_current_line_and_move_to_the_next() {
    Window w;
    searched(w);
    QVERIFY(w.sample(5, 11));
    w.select_row(0);
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) w.key(key);
    QCOMPARE(w.tool.concordance->conc_tree->currentIndex().row(), 3);
    QCOMPARE(w.judgement_column(), QStringList({"correct", "wrong", "unsure", "", ""}));
    QVERIFY(w.lines().index(0, ConcordanceModel::left_column).data(Qt::BackgroundRole).isValid());
    QVERIFY(w.lines().index(0, ConcordanceModel::left_column).data(Qt::BackgroundRole) !=
            w.lines().index(1, ConcordanceModel::left_column).data(Qt::BackgroundRole));
    QVERIFY(!w.lines().index(3, ConcordanceModel::left_column).data(Qt::BackgroundRole).isValid());
    w.select_row(1);
    w.key(Qt::Key_0);
    QCOMPARE(w.judgement_column(), QStringList({"correct", "", "unsure", "", ""}));
    QCOMPARE(w.tool.judgements().all().size(), std::size_t{2});
    QVERIFY(w.tool.judgements().unsaved());
    // The judgements file's reader line is the concordance line.
    const JudgedLine& first = w.tool.judgements().all().begin()->second;
    QVERIFY(first.line.find("[not]") != std::string::npos);
  }

  // Judgements belong to the match: another order, a filter, the label's
  // lines over every file and a new search of the same files all show them;
  // the Precision tab counts them (3 of 4: Wilson 95 % [0.3006, 0.9544] by
  // the closed formula (p + z²/2n ± z·sqrt(p(1-p)/n + z²/4n²)) / (1 + z²/n),
  // z = 1.959964; of 60 matches 45, [18.039, 57.265]).
  void judgements_keep_to_their_matches_in_every_view_and_search() {
    Window w;
    searched(w);
    QVERIFY(w.sample(6, 5));
    w.select_row(0);
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_1, Qt::Key_2, Qt::Key_1, Qt::Key_3}) w.key(key);
    const QStringList as_judged = w.judgement_column();
    QCOMPARE(as_judged, QStringList({"correct", "correct", "wrong", "correct", "unsure", ""}));

    w.tool.concordance->conc_sort_var->setCurrentIndex(5);  // 1st word right: the lines' numbers
    QVERIFY(w.wait_for_order());
    QStringList sorted = w.judgement_column();
    std::sort(sorted.begin(), sorted.end());
    QStringList expected = as_judged;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sorted, expected);

    w.tool.concordance->conc_judgement_var->setCurrentIndex(1);  // Correct
    QVERIFY(w.wait_for_order());
    QCOMPARE(w.judgement_column(), QStringList({"correct", "correct", "correct"}));
    w.tool.concordance->conc_judgement_var->setCurrentIndex(4);  // Not judged
    QVERIFY(w.wait_for_order());
    QCOMPARE(w.judgement_column(), QStringList({""}));

    const QStringList by_label = {"NEG", "60", "5", "3", "1", "1", "0.75", "0.3006", "0.9544", "45.0", "18.039", "57.265"};
    QCOMPARE(w.precision_row(0), by_label);

    w.dialogs.messages.clear();
    QVERIFY(w.search_and_wait());
    QVERIFY(!w.messages_say("no longer match"));
    w.tool.open_label_concordance("NEG");  // a new cell starts unfiltered, as with a text filter
    QTRY_COMPARE(w.lines().rowCount(), 60);
    QCOMPARE(w.tool.concordance->conc_judgement_var->currentIndex(), 0);
    QCOMPARE(w.judgement_column().size() - w.judgement_column().count(QString()), 5);
    QCOMPARE(w.precision_row(0), by_label);

    w.tool.precision->breakdown_var->setCurrentIndex(1);  // by group: the folders here
    QCOMPARE(w.precision_row(0).mid(0, 3), QStringList({"NEG", "learners", "50"}));
  }

  // A file changed since the judging moves its matches: the judgements are
  // named as gone, never given to the matches now at other offsets.
  void a_judged_match_that_disappears_is_reported() {
    const QString moving = write_file(path("moving/m.txt"), negations(4));
    Window w;
    judged_two_lines(w, moving);
    if (QTest::currentTestFailed()) return;
    write_file(moving, "shifted " + negations(4));
    w.dialogs.messages.clear();
    QVERIFY(w.search_and_wait());
    QVERIFY(w.messages_say("2 judged lines no longer match"));
    QVERIFY(w.messages_say("m.txt, NEG at 6-9 (correct): we do [not] go 0 ."));
    QCOMPARE(w.precision_row(0).mid(0, 3), QStringList({"NEG", "4", "0"}));
    QVERIFY(w.tool.precision->uncounted_var->text().startsWith("2 judged lines are not counted"));
    w.tool.open_concordance("m.txt", "NEG");
    QTRY_COMPARE(w.lines().rowCount(), 4);
    QCOMPARE(w.judgement_column(), QStringList({"", "", "", ""}));
    // Still kept, to be saved with the session.
    QCOMPARE(w.tool.judgements().all().size(), std::size_t{2});
  }

  // The same where the new search keeps counts only: the judged file is
  // read again off the GUI thread before its judgements count, so a moved
  // match is named as gone rather than counted unchecked, and one still
  // there counts once it has been found.
  void a_judged_match_in_a_file_not_kept_is_checked_before_it_counts() {
    const QString moving = write_file(path("moving-unkept/m.txt"), negations(4));
    Window w;
    judged_two_lines(w, moving);
    if (QTest::currentTestFailed()) return;
    w.tool.set_kept_lines_budget(0);

    w.dialogs.messages.clear();
    QVERIFY(w.search_and_wait());
    QTRY_VERIFY(w.tool.precision->uncounted_var->text().isEmpty());
    QCOMPARE(w.precision_row(0).mid(0, 5), QStringList({"NEG", "4", "2", "1", "1"}));

    write_file(moving, "shifted " + negations(4));
    w.dialogs.messages.clear();
    QVERIFY(w.search_and_wait());
    QTRY_VERIFY(w.messages_say("2 judged lines no longer match"));
    QVERIFY(w.messages_say("m.txt, NEG at 6-9 (correct): we do [not] go 0 ."));
    QCOMPARE(w.precision_row(0).mid(0, 3), QStringList({"NEG", "4", "0"}));
  }

  // Saved, closed and opened in a new window, a session finds everything as
  // it was: inputs, display, sample with its seed, judgements, precision.
  void a_session_reopens_as_it_was_left() {
    const QString session = path("study/study.quorvel");
    QDir().mkpath(path("study"));
    QStringList precision_before;
    std::optional<SessionSample> sample_before;
    const QString metadata = write_file(path("study/levels.csv"), "file,level\nl1.txt,learner\nl2.txt,learner\nn1.txt,native\n");
    {
      Window w;
      w.dialogs.open_answer = metadata;
      w.tool.load_metadata_file();
      searched(w);
      const int native = w.tool.compare->group_a_var->findData(QStringLiteral("native"));
      QVERIFY(native >= 0);
      w.tool.compare->group_a_var->setCurrentIndex(native);
      emit w.tool.compare->group_a_var->activated(native);
      w.tool.statistics->display_var->setCurrentIndex(1);
      w.tool.update_display(w.tool.statistics->display_var->currentText());
      // By group, 8 lines of 50 learner and 10 native ones: 7 and 1.
      QVERIFY(w.sample(8, 99, SampleStrata::group));
      std::map<std::string, int> per_file;
      for (const MatchKey& key : w.tool.sample()->matches) ++per_file[key.file];
      QCOMPARE(per_file["l1.txt"] + per_file["l2.txt"], 7);
      QCOMPARE(per_file["n1.txt"], 1);
      w.select_row(2);
      for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_1}) w.key(key);
      precision_before = w.precision_row(0);
      sample_before = w.tool.sample();
      w.dialogs.save_answer = session;
      w.tool.save_session_as();
      QVERIFY(!w.tool.judgements().unsaved());
      QVERIFY(QFileInfo::exists(path("study/study.judgements.tsv")));
      w.root.close();
      QCOMPARE(w.dialogs.unsaved_questions, 0);  // nothing left unsaved to ask about
    }
    QSettings().clear();  // nothing remembered between runs: the session alone restores
    Window w;
    w.dialogs.open_answer = session;
    w.tool.open_session();
    QTRY_VERIFY_WITH_TIMEOUT(!w.tool.session_restore_pending() && !w.tool.search_running(), kTimeoutMs);
    QTRY_COMPARE(w.lines().rowCount(), 8);
    QCOMPARE(w.tool.state().corpus_file_paths.size(), std::size_t{3});
    QCOMPARE(w.tool.state().last_search().files().size(), std::size_t{3});
    QCOMPARE(w.tool.display_mode(), DisplayMode::ratio);
    QVERIFY(w.tool.compare->metadata().has_value());
    QCOMPARE(w.tool.compare->group_a_var->currentData().toString(), QString("native"));
    QCOMPARE(w.tool.sample(), sample_before);
    QVERIFY(w.tool.concordance->conc_heading_var->text().contains("seed 99"));
    QCOMPARE(w.judgement_column(), QStringList({"", "", "correct", "wrong", "correct", "", "", ""}));
    QCOMPARE(w.precision_row(0), precision_before);
    QVERIFY(!w.tool.judgements().unsaved());
    QCOMPARE(w.tool.session_path(), session);
    QCOMPARE(w.root.windowTitle(), QString("study.quorvel[*] \u2014 Quorvel 3.3"));
    QVERIFY(!w.root.isWindowModified());
    w.select_row(0);
    w.key(Qt::Key_3);
    QVERIFY(w.root.isWindowModified());
  }

  // Closing or opening another session with judgements not saved asks
  // first: Cancel keeps everything, Discard lets them go, Save writes them.
  void unsaved_judgements_are_asked_about() {
    Window w;
    searched(w);
    QVERIFY(w.sample(3, 1));
    w.select_row(0);
    w.key(Qt::Key_1);

    w.dialogs.unsaved_answer = UserDialogs::UnsavedChoice::cancel;
    QVERIFY(!w.root.close());
    QVERIFY(w.root.isVisible());
    w.dialogs.open_answer = path("nowhere.quorvel");
    w.tool.open_session();
    QCOMPARE(w.dialogs.unsaved_questions, 2);
    QCOMPARE(w.tool.judgements().all().size(), std::size_t{1});
    QVERIFY(!w.messages_say("Could not open"));  // cancelled before reading anything

    w.dialogs.unsaved_answer = UserDialogs::UnsavedChoice::save;
    w.dialogs.save_answer = path("asked/asked.quorvel");
    QDir().mkpath(path("asked"));
    QVERIFY(w.root.close());
    QVERIFY(QFileInfo::exists(path("asked/asked.judgements.tsv")));
    QVERIFY(testing::read_file(path("asked/asked.judgements.tsv")).contains("\tcorrect\t"));

    Window other;
    searched(other);
    QVERIFY(other.sample(3, 1));
    other.select_row(0);
    other.key(Qt::Key_2);
    other.dialogs.unsaved_answer = UserDialogs::UnsavedChoice::discard;
    QVERIFY(other.root.close());
    QCOMPARE(other.dialogs.unsaved_questions, 1);
  }
};

QTEST_MAIN(PrecisionWindowTest)
#include "test_precision_window.moc"
