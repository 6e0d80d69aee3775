// Closing the window while a plan PDF export runs: the application quits as main() runs it, the
// export stops there, and no file is left behind (no PDF, none of its temporary parts).
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "export/model/plan_pdf_export_controller.h"
#include "export/ui/plan_pdf_export_panel.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "host_fixture.h"
#include "plan_projects.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "real_app.h"
#include "support/task_scope.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::pumpUntil;

// The files under `folder`, every level down.
QStringList filesUnder(const QString &folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << it.next();
  return files;
}

// Points the temporary folder at `folder` while it lives.
class TemporaryFolder {
public:
  explicit TemporaryFolder(const QString &folder) : m_old(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", folder.toUtf8());
  }
  ~TemporaryFolder() {
    if (m_old.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", m_old);
  }

private:
  QByteArray m_old;
};

class ExportCloseTest : public test::HostTest {};

// Closed while the pages render, and closed with the save dialog open.
TEST_F(ExportCloseTest, ClosingTheWindowDuringAnExportQuitsAndLeavesNoFile) {
  for (const bool atDialog : {false, true}) {
    SCOPED_TRACE(atDialog ? "at the save dialog" : "while rendering");
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QStringList documentsBefore = filesUnder(documents);
    QTemporaryDir data;
    HostEnvironment env = environment();
    env.dataDirectory = data.path();
    env.settingsFile = data.filePath("settings.ini");
    bool exporting = false;
    bool dialogAfterClose = false;
    int quitCode = -1;
    env.exec = [&](RootWindow &window) -> int {
      auto flow = test::startCanvasFlow<test::CanvasFlow>(window);
      const QString project = test::makeProject(flow->projects(), flow->db, "Warehouse", false);
      window.container().get<AppRouter>().go(projectCanvasHomePath(project),
                                             Project{.uid = project, .name = "Warehouse"});
      EXPECT_TRUE(pumpUntil([&] {
        const auto &pages = flow->projects().pageLists().of(project).state().pages;
        if (pages.size() != 3)
          return false;
        // A copy: the list is replaced while the page is awaited.
        const QString first = pages.front().uid;
        return flow->pageShown(first);
      }));
      QWidget *share = nullptr;
      EXPECT_TRUE(pumpUntil([&] {
        share = window.findChild<QWidget *>("shareButton");
        return share && share->isVisible() && share->isEnabled();
      }));
      if (!share)
        return 1;
      test::RealApp::click(share);
      PlanPdfExportPanel *panel = nullptr;
      EXPECT_TRUE(pumpUntil([&] {
        panel = window.findChild<PlanPdfExportPanel *>();
        return panel && panel->isVisible() && panel->controller()->selectedCount() > 0;
      }));
      if (!panel)
        return 1;
      PlanPdfExportController *controller = panel->controller();
      QPushButton *exportButton = nullptr;
      for (auto *button : panel->findChildren<QPushButton *>())
        if (button->accessibleName() == "Export PDF")
          exportButton = button;
      EXPECT_NE(exportButton, nullptr);
      if (!exportButton)
        return 1;
      // The export's temporary parts go here.
      TemporaryFolder parts(temporary.path());
      test::RealApp::click(exportButton);
      const auto dialogShown = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
          if (qobject_cast<QFileDialog *>(top) && top->isVisible())
            return true;
        return false;
      };
      exporting = pumpUntil([&] {
        return atDialog ? dialogShown() : controller->state().isExporting;
      });
      if (!exporting)
        return 1;
      // Closed from the running event loop, as main() runs it: the close alone ends the loop.
      QTimer::singleShot(0, &window, [&window] { window.close(); });
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] { dialogAfterClose |= dialogShown(); });
      watch.start(10);
      QTimer bound;
      bound.setSingleShot(true);
      QObject::connect(&bound, &QTimer::timeout, [] { QApplication::exit(99); });
      bound.start(test::scaled(std::chrono::seconds(30)));
      quitCode = QApplication::exec();
      return quitCode;
    };
    EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
    EXPECT_FALSE(UnwindingWork::anyHeld()); // the export's writer ended before the application
    EXPECT_TRUE(exporting);
    EXPECT_EQ(quitCode, 0);
    if (!atDialog) // the export does not go on to ask where to save
      EXPECT_FALSE(dialogAfterClose);
    EXPECT_EQ(filesUnder(temporary.path()), QStringList());
    EXPECT_EQ(filesUnder(documents), documentsBefore);
  }
}

} // namespace
} // namespace tavrin
