// Where the window's dialogs start, the name a Save dialog's answer stands
// for, whether a settings file can be kept, and which files handed to the
// window are pattern files. Real files in a temporary folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ui/opened_files.h"
#include "ui/save_location.h"
#include "tests/ui/temp_files.h"

using namespace quorvel;

// Checks the functions that choose dialog folders, complete file names, probe whether a file can
// be written and tell pattern files from corpus files. Qt Test runs initTestCase first, so the
// folder and file.txt made there exist when the _data slots build rows from them. The rows of a
// _data slot then feed the slot of the same name, one run per row. The content tests write more
// files into the same folder, which lasts until the test object is destroyed.
class FileChoicesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("folder"));
    // This one file serves as the path that is not a folder in start_folder and as the existing
    // file, and the blocked parent, in writable_file.
    write_file(dir_, "file.txt", "text");
  }

  void start_folder_data() {
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("offered");  // "HOME": the home folder
    QTest::newRow("a folder") << dir_.filePath("folder") << dir_.filePath("folder");
    QTest::newRow("none yet") << "" << "HOME";
    QTest::newRow("missing") << dir_.filePath("gone") << "HOME";
    QTest::newRow("a file") << dir_.filePath("file.txt") << "HOME";
    QTest::newRow("missing under /proc") << "/proc/quorvel-cannot" << "HOME";
    QTest::newRow("/proc itself") << "/proc" << "HOME";
    // On Linux this folder exists and can be read, so a plain test for an existing folder would
    // accept it; the expected answer is still the home folder.
    QTest::newRow("a folder under /proc") << "/proc/self" << "HOME";
    QTest::newRow("a folder under /sys") << "/sys/kernel" << "HOME";
  }
  void start_folder() {
    QFETCH(QString, remembered);
    QFETCH(QString, offered);
    QCOMPARE(usable_start_folder(remembered), offered == "HOME" ? QDir::homePath() : offered);
  }

  void chosen_extension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved");
    QTest::newRow("workbook") << "/d/counts_wb" << "Excel workbook (*.xlsx)" << "/d/counts_wb.xlsx";
    QTest::newRow("tab-separated") << "/d/lines" << "Text (Tab-separated) (*.txt)" << "/d/lines.txt";
    QTest::newRow("CSV, the name's own label") << "/d/x" << "CSV (UTF-8) (*.csv)" << "/d/x.csv";
    QTest::newRow("a typed extension wins") << "/d/counts.csv" << "Excel workbook (*.xlsx)" << "/d/counts.csv";
    // The dot in "v1.2" belongs to the folder, so the name "counts" has no extension and still
    // gets ".xlsx".
    QTest::newRow("a dot in the folder only") << "/d/v1.2/counts" << "Excel workbook (*.xlsx)" << "/d/v1.2/counts.xlsx";
    // The typed dot is not doubled: "counts." becomes "counts.png", not "counts..png".
    QTest::newRow("a trailing dot") << "/d/counts." << "PNG image (*.png)" << "/d/counts.png";
    QTest::newRow("no pattern in the filter") << "/d/counts" << "All files (*)" << "/d/counts";
    QTest::newRow("cancelled") << "" << "Excel workbook (*.xlsx)" << "";
  }
  void chosen_extension() {
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    QCOMPARE(with_filter_extension(typed, filter), saved);
  }

  void writable_file_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("writable");
    QTest::newRow("a new file in a folder") << dir_.filePath("folder/new.ini") << true;
    QTest::newRow("an existing file") << dir_.filePath("file.txt") << true;
    QTest::newRow("folders still to make") << dir_.filePath("folder/a/b/new.ini") << true;
    QTest::newRow("a file where a folder must be") << dir_.filePath("file.txt/sub/new.ini") << false;
  }
  void writable_file() {
    QFETCH(QString, path);
    QFETCH(bool, writable);
    QCOMPARE(can_write_file_at(path), writable);
  }

  void pattern_file_by_content_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("pattern_file");
    QTest::newRow("a definition") << QByteArray("NEG== \\bnot\\b\n") << true;
    QTest::newRow("after comments, CR LF") << QByteArray("# negation\r\n\r\n  NEG_MODAL == can't\r\n") << true;
    // The escape for the third mark byte ends at Q, which is no hex digit. The mark must not keep
    // Q from being read as a label.
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBFQ== \\?\n") << true;
    QTest::newRow("prose") << QByteArray("It was not the first time.\nNor the last.\n") << false;
    // The sign "==" is there, but after several words instead of one label, so finding it is not
    // enough to make a pattern file.
    QTest::newRow("equals signs inside a sentence") << QByteArray("He wrote that a == b, then left.\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void pattern_file_by_content() {
    QFETCH(QByteArray, content);
    QFETCH(bool, pattern_file);
    // The row's name goes into the file name, so one row's content does not overwrite another's.
    const QString path = write_file(dir_, QStringLiteral("sniffed-%1.txt").arg(QTest::currentDataTag()), content);
    QCOMPARE(looks_like_pattern_file(path), pattern_file);
  }

  void opened_files_keep_their_order_and_kind() {
    const QString corpus_a = write_file(dir_, "a.txt", "Not now.");
    const QString patterns = write_file(dir_, "patterns.dat", "NEG== not\n");
    const QString missing = dir_.filePath("missing.txt");
    // The pattern file stands second among four paths, so taking it out must leave the other three
    // in their given order.
    const OpenedFiles files = sort_opened_files({corpus_a, patterns, missing, dir_.filePath("folder")});
    QCOMPARE(files.pattern_files, QStringList({patterns}));
    // What cannot be read goes to the corpus load, which names it.
    QCOMPARE(files.corpus_files, QStringList({corpus_a, missing, dir_.filePath("folder")}));
  }
};

QTEST_MAIN(FileChoicesTest)
#include "test_file_choices.moc"
