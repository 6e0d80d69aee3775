/*
 * Checks how exports reach the disk once the user has picked a path in the save dialog.
 * FakeSaveDialog answers with a fixed path, or with none for a cancel, and records what it was
 * asked. exportCsv and saveBytes are coroutines, so runTask runs each to its end before the folder
 * is inspected. The later tests cover replacing a file, a write that fails partway, and reading an
 * export back with Python.
 */
#include "export/model/file_savers.h"

#include "export_test_support.h"

#include "export/model/csv_text.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tavrin;
using tavrin::test::FakeSaveDialog;

namespace {

QByteArray contents(const QString &path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened from looking like an empty one in a comparison.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &dir) {
  // Hidden files are listed too, so that a temporary file left under a dot name would be noticed.
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(FileSavers, CancelWritesNothing) {
  QTemporaryDir dir;
  FakeSaveDialog dialog(std::nullopt);
  // A cancelled dialog is a normal outcome: the result is an empty optional, not an exception.
  EXPECT_EQ(
      test::runTask(exportCsv(dialog, "a,b", "Save Calculator Export", "calculator_export.csv")),
      std::nullopt);
  EXPECT_EQ(test::runTask(saveBytes(dialog, {"pdf"}, "%PDF", "Save Plan PDF", "x.pdf")),
            std::nullopt);
  EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(FileSavers, DialogIsAskedWithTheDefaultSuffix) {
  QTemporaryDir dir;
  FakeSaveDialog dialog(dir.filePath("out"));
  test::runTask(exportCsv(dialog, "a", "Save Calculator Export", "calculator_export.csv"));
  // The suffix is the first extension in lower case, while the list of allowed extensions reaches
  // the dialog unchanged. With no extensions the suffix is empty.
  test::runTask(saveBytes(dialog, {"PDF", "png"}, "%PDF", "Save Plan PDF", "p_plan_export.pdf"));
  test::runTask(saveBytes(dialog, {}, "x", "Save", "any"));
  ASSERT_EQ(dialog.requests.size(), 3u);
  EXPECT_EQ(dialog.requests[0].title, "Save Calculator Export");
  EXPECT_EQ(dialog.requests[0].suggestedName, "calculator_export.csv");
  EXPECT_EQ(dialog.requests[0].allowedExtensions, QStringList{"csv"});
  EXPECT_EQ(dialog.requests[0].defaultSuffix, "csv");
  EXPECT_EQ(dialog.requests[1].allowedExtensions, (QStringList{"PDF", "png"}));
  EXPECT_EQ(dialog.requests[1].defaultSuffix, "pdf");
  EXPECT_EQ(dialog.requests[2].defaultSuffix, "");
}

struct ExtensionCase {
  const char *name;
  bool csv; // exportCsv, else saveBytes with `extensions`
  // Not used when csv is true.
  QStringList extensions;
  const char *chosen;
  const char *written;
};

class FileSaverExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(FileSaverExtension, AddsTheExtensionOnlyWhenMissing) {
  const ExtensionCase &c = GetParam();
  QTemporaryDir dir;
  FakeSaveDialog dialog(dir.filePath(c.chosen));
  const std::optional<QString> path =
      c.csv ? test::runTask(exportCsv(dialog, "x", "t", "n"))
            : test::runTask(saveBytes(dialog, c.extensions, "x", "t", "n"));
  EXPECT_EQ(path, dir.filePath(c.written));
  // The folder must hold exactly this one file, so a second copy under the name without its
  // extension would fail here.
  EXPECT_EQ(entries(dir.path()), QStringList{c.written});
}

// The comparison ignores case and includes the dot, so X.CSV is kept but xcsv becomes xcsv.csv.
// Only the first extension counts: a.png stays a name without a suffix for {pdf, png} and becomes
// a.png.pdf.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSaverExtension,
    testing::Values(ExtensionCase{"csv_added", true, {}, "x", "x.csv"},
                    ExtensionCase{"csv_upper_kept", true, {}, "X.CSV", "X.CSV"},
                    ExtensionCase{"csv_mixed_kept", true, {}, "report.Csv", "report.Csv"},
                    ExtensionCase{"csv_needs_the_dot", true, {}, "xcsv", "xcsv.csv"},
                    ExtensionCase{"pdf_added_lower", false, {"PDF"}, "plan", "plan.pdf"},
                    ExtensionCase{"pdf_kept", false, {"pdf"}, "plan.PDF", "plan.PDF"},
                    ExtensionCase{"pdf_needs_the_dot", false, {"pdf"}, "xpdf", "xpdf.pdf"},
                    ExtensionCase{
                        "first_extension_only", false, {"pdf", "png"}, "a.png", "a.png.pdf"},
                    ExtensionCase{"any_file", false, {}, "notes", "notes"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FileSavers, WritesUtf8IntoNewFoldersReplacingTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a/b/report.csv");
  FakeSaveDialog dialog(path);
  const QString text = QStringLiteral("\uFEFFItem,Qty\r\n\"  └─ m²\",1.00");
  // The first save has to create the folders a and b; the second finds the file there and must
  // replace its contents, not add to them.
  test::runTask(exportCsv(dialog, QStringLiteral("older and longer text"), "t", "n"));
  test::runTask(exportCsv(dialog, text, "t", "n"));
  EXPECT_EQ(contents(path), text.toUtf8());
  // The byte order mark comes from the U+FEFF at the start of the text; the saver adds none of its
  // own, as the comparison above shows.
  EXPECT_TRUE(contents(path).startsWith("\xEF\xBB\xBF"));
}

// Files may grow to `bytes` at most while it lives; writing past it fails with EFBIG.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Going past the limit raises SIGXFSZ, which ends the process by default. It has to be ignored
    // before the limit is set, so that the write returns an error instead.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limited = m_old;
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without special rights. The limit holds for the whole process, so keep the
    // scope short.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // The limit goes first: with the old handler back while the limit still held, a large write
    // could end the process.
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
};

TEST(FileSavers, FailingWriteKeepsTheOldFileWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("plan.pdf");
  const QByteArray old(10'000, 'o');
  {
    // The inner scope closes the file, so the old contents are on disk before the save begins.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
  }
  FakeSaveDialog dialog(path);
  {
    // 64 KiB lies between the 10,000 bytes of the old file and the 1 MiB of the new one, so the
    // write starts and then fails partway. The scope ends before the folder is checked.
    const FileSizeLimit limit(64 * 1024);
    EXPECT_THROW(test::runTask(saveBytes(dialog, {"pdf"}, QByteArray(1 << 20, 'n'), "t", "n")),
                 FileSaveError);
  }
  EXPECT_EQ(contents(path), old);
  EXPECT_EQ(entries(dir.path()), QStringList{"plan.pdf"}); // no partial file left behind
}

// Python's csv module, a reader written elsewhere, reads an exported file back.
TEST(FileSavers, PythonCsvReaderReadsTheExportBack) {
  // The rows bring together what a reader could get wrong: quotes and commas in one cell,
  // characters beyond ASCII, outer spaces, a line break inside a cell, empty cells and a formula.
  const std::vector<CsvRow> rows{
      {"Item", "Qty", "Units", "Cost", "Markup", "Total Price"},
      {"Room \"A\", north", "12.50", "m²", "1.00", "0.00", "12.50"},
      {"  └─ Total perimeter", "-3.00", "m", "", "", "informational"},
      {"=1+1", "line\nbreak", "", "", "", ""},
  };
  QTemporaryDir dir;
  FakeSaveDialog dialog(dir.filePath("calculator_export"));
  const std::optional<QString> path = test::runTask(
      exportCsv(dialog, QChar(0xFEFF) + encodeCsv(rows), "Save Calculator Export", "n"));
  ASSERT_TRUE(path);

  QProcess python;
  // utf-8-sig drops the byte order mark, which would otherwise become part of the first cell.
  // newline='' hands line breaks to the csv module untouched, as it needs for the break inside a
  // quoted cell.
  python.start("python3", {"-c",
                           "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n",
                           *path});
  // Also false when python3 cannot be started, so the test needs it on the path.
  ASSERT_TRUE(python.waitForFinished(60'000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  // The row and cell counts are asserted first, because the loops index into rows with them.
  ASSERT_EQ(read.size(), static_cast<qsizetype>(rows.size()));
  for (qsizetype r = 0; r < read.size(); ++r) {
    const QJsonArray cells = read[r].toArray();
    ASSERT_EQ(cells.size(), 6);
    for (qsizetype c = 0; c < 6; ++c) {
      // The apostrophe put before a formula is part of the cell's text, so the reader returns it.
      // The -3.00 in the row above is a number and comes back unchanged.
      const QString expected = r == 3 && c == 0 ? QStringLiteral("'=1+1") : rows[r][c];
      EXPECT_EQ(cells[c].toString(), expected) << r << "," << c;
    }
  }
}

} // namespace
