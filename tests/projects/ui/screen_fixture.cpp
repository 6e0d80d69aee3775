/*
 * Builds what a projects screen needs without the application around it: a session over the
 * fixture's database and engine, a selection, a signed-in router and the context that hands them
 * to the screens. The constructor creates them in order of dependency, and the destructor waits
 * for the sync engine before it drops the context and then the session. In between, tests write
 * rows straight to the database and call listSettled so that the list catches up.
 */
#include "screen_fixture.h"

#include "app/ui/app_theme.h"

#include <QVBoxLayout>

#include <sqlite3.h>

namespace tavrin::test {
ScreenFixture::ScreenFixture() {
  // Offline: project edits are queued, none waits on the cloud.
  connectivity.online = false;
  session = std::make_unique<ProjectsSession>(ProjectsSessionServices{
      *db, *app, connectivity, *engine, filesDir(), openProject.project, openProject.page, canvas,
      geometry, snackbar, picker, [] { return UserPreferences{}; }, clock, timers});
  selection = std::make_unique<ProjectsActiveSelection>(openProject);
  // Signed in before the router is built on `auth`, so it starts out with an authenticated user at
  // /project.
  auth.set(AuthenticationState::Status::authenticated, uid);
  router = std::make_unique<AppRouter>(auth, "/project");
  context = std::make_unique<ProjectsScreenContext>(
      ProjectsScreenContext{*session, *selection, *router, snackbar, clock, {}, timers});
}

ScreenFixture::~ScreenFixture() {
  AppTheme::light().apply();
  // Sync work the screens started ends before the session goes.
  waitUntil([&] { return !engine->isWorking(); });
  context.reset();
  session.reset();
}

void ScreenFixture::seedProject(const QString &id, const QString &name, ProjectStatus status,
                                int pages, DateTime lastEdited) {
  ProjectEntity row;
  row.uid = id;
  row.name = name;
  row.measurementSystem = "imperial";
  row.status = projectStatusName(status);
  row.totalPages = pages;
  row.lastEdited = lastEdited;
  row.created = lastEdited;
  db->writeTxn([&] { db->projectEntitys().put(row); });
}

void ScreenFixture::listSettled() {
  rebuilt();
  rebuilt();
}

int ScreenFixture::printedCount(const QString &prefix) const {
  return int(std::count_if(printed.lines.begin(), printed.lines.end(),
                           [&](const QString &line) { return line.startsWith(prefix); }));
}

std::unique_ptr<QWidget> ScreenFixture::window(QWidget *content, QSize size) {
  auto window = std::make_unique<QWidget>();
  auto *layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // Hands `content` to the window, which deletes it along with itself; callers must not delete it
  // too.
  layout->addWidget(content);
  window->resize(size);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void refuseProjectWrites(const QString &databasePath, const QString &table) {
  sqlite3 *connection = nullptr;
  ASSERT_EQ(sqlite3_open(databasePath.toUtf8().constData(), &connection), SQLITE_OK);
  // The trigger is stored in the database file, so it also stops updates made through the app's
  // own connection after this one closes. It fires on UPDATE alone.
  EXPECT_EQ(sqlite3_exec(connection,
                         ("CREATE TRIGGER refuse BEFORE UPDATE ON " + table +
                          " BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(connection);
}

} // namespace tavrin::test
