// How a session ends in the running application, against a cloud of its own: a log-out with the
// cloud stopped ends at once and keeps the unsent work for the user's next sign-in.
#include "real_app.h"
#include "warehouse_project.h"

#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/snackbar_host.h"
#include "cloud/cloud_app.h"
#include "harness/cloud_harness.h"
#include "host/root_window.h"
#include "sync/firebase_paths.h"
#include "widget_grab.h"

#include <QAccessible>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// The notices the window gives, read as each is given: a later one may replace it soon after.
class Notices {
public:
  explicit Notices(RealApp &app) : m_app(app) {
    auto &auth = app.container().get<AuthController>();
    const auto read = [this] {
      const SnackbarHost *host = SnackbarHost::of(&m_app.window());
      if (const SnackbarHost::Message *shown = host ? host->current() : nullptr)
        told << shown->text;
    };
    QObject::connect(&auth, &AuthController::unsentWorkKept, &m_listener, read);
    QObject::connect(&auth, &AuthController::sessionEnded, &m_listener, read);
  }
  QStringList told;

private:
  RealApp &m_app;
  QObject m_listener;
};

// The entry of `menu` that reads `text`, as a person or a screen reader finds it.
QWidget *menuEntry(QMenu *menu, const QString &text) {
  if (!menu)
    return nullptr;
  for (QWidget *row : menu->findChildren<QWidget *>("menuRow")) {
    const QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(row);
    if (entry && entry->text(QAccessible::Name) == text)
      return row;
  }
  return nullptr;
}

TEST(SignOut, WithTheCloudStoppedItEndsAtOnceAndTheWorkLeavesAtTheNextSignIn) {
  CloudHarness cloud;
  RealApp app({}, {"tavrin", "--cloud-url", QString::fromStdString(cloud.server().baseUrl())});
  const QString uid = app.signUp();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);

  // The cloud stops, and the user goes on with a new project.
  cloud.server().setRefuseConnections(true);
  QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Shed", plan.readAll(),
                                         "png", ProjectFileType::image, plan.fileName()));
  QString projectId;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &shown : projects->list().state().projects)
      if (shown.name == "Shed")
        projectId = shown.uid;
    return !projectId.isEmpty();
  }));

  // Logged out as a person does it, with the cloud still stopped.
  Notices notices(app);
  RealApp::click(app.await("profileMenuButton"));
  RealApp::click(menuEntry(app.await<QMenu>("profileMenu"), "Log out"));
  RealApp::click(app.await("confirmButton"));
  auto &auth = app.container().get<AuthController>();
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return app.router().current().location.startsWith("/onboarding_screen") &&
           app.findShown<ConfirmationDialog>() == nullptr && !auth.cloudUserId() && !auth.busy() &&
           notices.told.contains(AuthController::kUnsentWorkKeptText);
  })) << notices.told.join(" | ").toStdString();
  grabToPng(app.window(), "sign_out_with_the_cloud_stopped");

  // The cloud is back; the work reaches it once the user signs in again.
  cloud.server().setRefuseConnections(false);
  EXPECT_EQ(app.signIn("ann@example.com", "secret-pass"), uid);
  EXPECT_TRUE(RealApp::pumpUntil(
      [&] { return !cloud.serverDocument(FirebasePaths::projectDoc(uid, projectId)).is_null(); }));
}

} // namespace
} // namespace tavrin::test
