// How a session ends in the running application, against a cloud of its own: a log-out with the
// cloud stopped ends at once and keeps the unsent work for the user's next sign-in; a password
// reset elsewhere brings the welcome screen with the notice of why.
#include "real_app.h"
#include "warehouse_project.h"

#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/router_view.h"
#include "app/ui/snackbar_host.h"
#include "cloud/cloud_app.h"
#include "harness/cloud_harness.h"
#include "host/root_window.h"
#include "sync/firebase_paths.h"
#include "widget_grab.h"

#include <QAccessible>
#include <QFile>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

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
    QObject::connect(&auth, &AuthController::signedOutNotice, &m_listener, read);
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

// The answer to `request` (`form` posted when given) as a browser gets it.
QString browse(QNetworkAccessManager &browser, const QUrl &url,
               const std::optional<QUrlQuery> &form = {}) {
  QNetworkRequest request(url);
  std::unique_ptr<QNetworkReply> reply;
  if (form) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    reply.reset(browser.post(request, form->toString(QUrl::FullyEncoded).toUtf8()));
  } else {
    reply.reset(browser.get(request));
  }
  EXPECT_TRUE(RealApp::pumpUntil([&] { return reply->isFinished(); }));
  return QString::fromUtf8(reply->readAll());
}

// Ann, on another device, has the cloud mail her a reset link; she opens it in a browser and
// sends the form with a new password. Every session of hers ends at the cloud.
void resetPasswordInABrowser(CloudHarness &cloud, const QString &email) {
  runTask(cloud.device("phone")->auth().sendPasswordResetEmail(email));
  const QString link =
      QRegularExpression(R"(http\S*mode=resetPassword\S*)").match(cloud.serverMail()).captured(0);
  ASSERT_FALSE(link.isEmpty());
  QNetworkAccessManager browser;
  ASSERT_TRUE(browse(browser, QUrl(link)).contains("<form"));
  QUrlQuery form;
  form.addQueryItem("newPassword", "secret-pass-2");
  ASSERT_TRUE(browse(browser, QUrl(link), form).contains("Password changed"));
}

// The welcome screen shows, built and still.
bool welcomeScreenShows(RealApp &app) {
  const auto *view = app.window().findChild<RouterView *>();
  return app.router().current().location.startsWith("/onboarding_screen") && view &&
         view->currentBody() && view->currentBody()->isVisible() && !view->isAnimating();
}

// `notice` is the message showing, on top of the window, where it can be read.
void expectReadable(RealApp &app, const QString &notice) {
  const SnackbarHost *host = SnackbarHost::of(&app.window());
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->text, notice);
  EXPECT_TRUE(host->isVisible());
  const QWidget *onTop = app.window().childAt(host->geometry().center());
  EXPECT_TRUE(onTop && (onTop == host || host->isAncestorOf(onTop)));
}

// Ann's password is reset on her phone while the application is signed in, on the projects
// screen: it finds out at its next request, returns to the welcome screen and, once that shows,
// says why, and with the work not yet sent, what became of it too.
class PasswordResetElsewhere : public ::testing::TestWithParam<bool> {};

TEST_P(PasswordResetElsewhere, TheWelcomeScreenComesWithTheNotice) {
  const bool unsentWork = GetParam();
  CloudHarness cloud;
  RealApp app({}, {"tavrin", "--cloud-url", QString::fromStdString(cloud.server().baseUrl())});
  const QString uid = app.signUp();
  if (unsentWork) {
    // The cloud takes no work for now: a new project stays on this device.
    for (const char *path : {"/v1/functions/", "/v1/storage/upload", "/v1/commit"})
      cloud.server().injectFault({path, std::chrono::milliseconds(0), "unavailable"});
    ProjectsSession *projects = sessionOf(app);
    ASSERT_NE(projects, nullptr);
    QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
    ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
    runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Shed", plan.readAll(),
                                           "png", ProjectFileType::image, plan.fileName()));
  }

  resetPasswordInABrowser(cloud, "ann@example.com");
  cloud.server().clearFaults();
  auto &auth = app.container().get<AuthController>();
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return welcomeScreenShows(app) && !auth.cloudUserId() && !auth.busy(); }));
  const QString notice =
      unsentWork ? "Your session has ended. Please sign in again. Changes not yet sent are kept on "
                   "this device and will be sent after your next sign-in."
                 : AuthController::kSessionEndedText;
  expectReadable(app, notice);
  // It stays while the window settles after the change of screens.
  RealApp::settle();
  expectReadable(app, notice);
  grabToPng(app.window(),
            unsentWork ? "password_reset_elsewhere_work_kept" : "password_reset_elsewhere");

  // The new password signs Ann in again.
  EXPECT_EQ(app.signIn("ann@example.com", "secret-pass-2"), uid);
}

INSTANTIATE_TEST_SUITE_P(SignOut, PasswordResetElsewhere, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "WithUnsentWork" : "NothingPending");
                         });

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
