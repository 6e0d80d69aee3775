#include "storage/database_inspector_model.h"
#include "storage/database_inspector_page.h"
#include "storage/local_database_provider.h"
#include "storage_fixtures.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::inspector;

namespace {

QStringList texts(const QWidget &root) {
  QStringList out;
  for (const QLabel *l : root.findChildren<QLabel *>())
    out << (l->textFormat() == Qt::RichText
                ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                : l->text());
  for (const QToolButton *b : root.findChildren<QToolButton *>())
    out << b->text();
  return out;
}

PageEntity page(const QString &uid, const QString &server, const QString &local,
                std::optional<QString> source = {}) {
  PageEntity g = test::samplePage(uid, "p1", 0);
  g.serverPath = server;
  g.localPath = local;
  g.localSourcePath = source;
  return g;
}

} // namespace

TEST(DatabaseInspector, DisplayRules) {
  const struct {
    double bytes;
    const char *text;
  } sizes[] = {{0, "0 B"},        {1023, "1023 B"},           {1024, "0.00 MB"},
               {2048, "0.00 MB"}, {1048576 * 1.5, "1.50 MB"}, {1073741824.0, "1.00 GB"}};
  for (const auto &s : sizes)
    EXPECT_EQ(fmtBytes(s.bytes), s.text) << s.bytes;
  EXPECT_EQ(shortHash(QString(64, 'a')), QString(12, 'a') + "…");
  EXPECT_EQ(shortHash("abc"), "abc");
  EXPECT_EQ(statusColor("Completed"), kGreen);
  EXPECT_EQ(statusColor("DONE"), kGreen);
  EXPECT_EQ(statusColor("archived"), kBlueGrey);
  EXPECT_EQ(statusColor("ongoing"), kBlue);

  const std::vector<PageEntity> pages{page("a", "https://s/a", ""), page("b", "", "/l/b"),
                                      page("c", "", "", "/l/src"), page("d", "", "", "")};
  EXPECT_EQ(pageSourceCounts(pages), (PageSourceCounts{1, 2, 1}));
  EXPECT_EQ(pageHint(pages[3]), "No local data & no serverPath → MISSING SOURCE");
  EXPECT_EQ(pageHint(pages[2]), "Has local data → if serverPath empty this page is PENDING upload");

  MeasurementEmb m;
  EXPECT_FALSE(measurementValue(m));
  m.area = 12.5;
  EXPECT_EQ(measurementValue(m), (std::pair<QString, QString>{"area", "12.500"}));
  m.linearDistance = 3;
  EXPECT_EQ(measurementValue(m), (std::pair<QString, QString>{"length", "3.000"}));

  QTemporaryDir dir;
  ProjectEntity p = test::sampleProject("p1");
  p.originalLocalPath = std::nullopt;
  EXPECT_EQ(originalLocalText(p), "no");
  p.originalLocalPath = dir.filePath("gone.pdf");
  EXPECT_EQ(originalLocalText(p), "yes (missing)");
  QFile(*p.originalLocalPath).open(QIODevice::WriteOnly);
  EXPECT_EQ(originalLocalText(p), "yes (exists)");
}

TEST(DatabaseInspector, ShowsEverySectionAndReloadsFreshRows) {
  QTemporaryDir dir;
  LocalDatabaseProvider provider([&] { return dir.path(); });
  DatabaseInspectorPage screen(provider);
  screen.resize(900, 1400);
  QApplication::processEvents();
  EXPECT_TRUE(texts(screen).contains("< no projects >"));
  EXPECT_EQ(texts(screen).count("< empty >"), 3);

  LocalDatabase *db = test::runTask(provider.database());
  db->writeTxn([&] {
    ProjectEntity p = test::sampleProject("p1");
    db->projectEntitys().put(p);
    std::vector<PageEntity> pages{page("a", "https://s/a", ""), page("d", "", "")};
    pages[0].measurements = {test::sampleMeasurementEmb("m1")};
    PageEntity deleted = page("x", "", "");
    deleted.isDeleted = true;
    pages.push_back(deleted);
    db->pageEntitys().putAll(pages);
    OutboxTaskEntity t;
    t.key = "updatePage:a";
    t.type = OutboxTaskType::updatePage;
    t.status = OutboxTaskStatus::failed;
    t.lastError = "boom";
    t.setPayload(Map{{"name", "Ground"}});
    db->outboxTaskEntitys().put(t);
  });
  EXPECT_TRUE(texts(screen).contains("< no projects >")); // nothing read until a reload
  screen.reload();
  QApplication::processEvents();
  const QStringList shown = texts(screen);
  for (const char *expected :
       {"synced: 1", "pending: 0", "missing: 1", "Plans (2)", "Measurements (1)",
        "No local data & no serverPath → MISSING SOURCE", "error: boom", "status: failed",
        "type: updatePage", "No measurements."})
    EXPECT_TRUE(shown.contains(expected)) << expected;
  EXPECT_EQ(screen.reloadCount(), 1);

  const QString png = QCoreApplication::applicationDirPath() + "/database_inspector.png";
  for (QToolButton *b : screen.findChildren<QToolButton *>())
    if (b->text() == "Outbox Tasks" || b->text().startsWith("Measurements"))
      b->setChecked(true);
  QApplication::processEvents();
  EXPECT_TRUE(screen.grab().save(png));
}

TEST(DatabaseInspectorModel, PayloadOfAnySizeShowsItsStartAndWhatIsLeft) {
  OutboxTaskEntity task;
  task.setPayload(Map{{"a", 1}, {"b", Map::array({true, "x,y"})}});
  EXPECT_EQ(payloadText(task), QString("{\n  \"a\": 1,\n  \"b\": [\n    true,\n    \"x,y\"\n  ]\n}"));

  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  task.payloadJson = QString::fromStdString(R"({"a":)" + deep + "}");
  const QString shown = payloadText(task).value_or(QString());
  EXPECT_LE(shown.size(), 70 * 1024);
  EXPECT_TRUE(shown.startsWith("{\n  \"a\": [\n    [")) << shown.left(40).toStdString();
  EXPECT_TRUE(shown.contains(QRegularExpression("\\n… \\d+ more bytes not shown$")));
}
