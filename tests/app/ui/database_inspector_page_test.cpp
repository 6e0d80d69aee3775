/*
 * Fills a local database with a small known set of rows and checks what the inspector page shows
 * of them. The page reads through a provider that opens the database in a temporary folder, and it
 * shows new rows only after reload(). The tests compare the visible words gathered from labels and
 * tool buttons, then open the folding sections for a picture or a walk through the themes.
 */
#include "app/ui/database_inspector_page.h"
#include "screen_checks.h"
#include "storage/local_database_provider.h"
#include "storage_fixtures.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrin;
using test::samplePageAt;

namespace {

// findChildren does not look at visibility, so text inside closed sections is gathered as well.
// Rich text is turned into plain text first, so that callers compare words and not tags.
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

// A project with a synced, a missing and a deleted page, and a failed outbox task.
void fill(LocalDatabase &db) {
  // One transaction holds the project, its pages and the task, so they are written together.
  db.writeTxn([&] {
    ProjectEntity p = test::sampleProject("p1");
    db.projectEntitys().put(p);
    std::vector<PageEntity> pages{samplePageAt("a", "https://s/a", ""), samplePageAt("d", "", "")};
    pages[0].measurements = {test::sampleMeasurementEmb("m1")};
    PageEntity deleted = samplePageAt("x", "", "");
    // The deleted page must not be counted: three pages are stored, yet the test expects "Plans
    // (2)".
    deleted.isDeleted = true;
    pages.push_back(deleted);
    db.pageEntitys().putAll(pages);
    OutboxTaskEntity t;
    t.key = "updatePage:a";
    t.type = OutboxTaskType::updatePage;
    t.status = OutboxTaskStatus::failed;
    t.lastError = "boom";
    t.setPayload(Map{{"name", "Ground"}});
    db.outboxTaskEntitys().put(t);
  });
}

} // namespace

TEST(DatabaseInspector, ShowsEverySectionAndReloadsFreshRows) {
  QTemporaryDir dir;
  // The folder is declared before the provider and so is removed after it, once the database is no
  // longer in use.
  LocalDatabaseProvider provider([&] { return dir.path(); });
  DatabaseInspectorPage screen(provider);
  screen.resize(900, 1400);
  QApplication::processEvents();
  EXPECT_TRUE(texts(screen).contains("< no projects >"));
  // Before the first reload three sections report that they are empty, besides the one for
  // projects.
  EXPECT_EQ(texts(screen).count("< empty >"), 3);

  LocalDatabase *db = test::runTask(provider.database());
  fill(*db);
  EXPECT_TRUE(texts(screen).contains("< no projects >")); // nothing read until a reload
  screen.reload();
  QApplication::processEvents();
  // Taken once after the reload and before a section is opened, so the expected words must exist
  // in closed sections too.
  const QStringList shown = texts(screen);
  for (const char *expected :
       {"synced: 1", "pending: 0", "missing: 1", "Plans (2)", "Measurements (1)",
        "No local data & no serverPath → MISSING SOURCE", "error: boom", "status: failed",
        "type: updatePage", "No measurements."})
    EXPECT_TRUE(shown.contains(expected)) << expected;
  // Building the page does not count as a reload; only the explicit call does.
  EXPECT_EQ(screen.reloadCount(), 1);

  const QString png = QCoreApplication::applicationDirPath() + "/database_inspector.png";
  // Checking a button opens its section. The measurements title carries a count, as in
  // "Measurements (1)", so it is matched by its beginning.
  for (QToolButton *b : screen.findChildren<QToolButton *>())
    if (b->text() == "Outbox Tasks" || b->text().startsWith("Measurements"))
      b->setChecked(true);
  QApplication::processEvents();
  EXPECT_TRUE(screen.grab().save(png));
}

// Loaded rows with every section open, in both themes and switched live each way.
TEST(DatabaseInspectorLook, ReadsInBothThemes) {
  QTemporaryDir dir;
  LocalDatabaseProvider provider([&] { return dir.path(); });
  fill(*test::runTask(provider.database()));
  test::walkScreen("database_inspector", [&](QWidget &window) {
    auto *screen = new DatabaseInspectorPage(provider);
    // The layout gives the page to the window, which then deletes it.
    window.layout()->addWidget(screen);
    screen->reload();
    QApplication::processEvents();
    for (QToolButton *b : screen->findChildren<QToolButton *>())
      if (b->isCheckable())
        b->setChecked(true);
  });
}
