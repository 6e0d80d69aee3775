/*
 * Checks the update button of the projects header and the snackbars that report a failed update.
 * The header is built on a container holding a signed-in user and a real update service, and the
 * tests steer it by setting the version gate, pressing the button's handler or emitting the
 * service's error signal. Messages arrive at a host on a virtual clock, which lets a test step
 * past each one.
 */
#include "../model/fake_auth.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/desktop_update_service.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "support/virtual_time.h"
#include "test_support.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

class ProjectsHeaderUpdateTest : public ::testing::Test {
protected:
  ProjectsHeaderUpdateTest() {
    auth.set(AuthenticationState::Status::authenticated, "u1");
    // The sources are exposed before the header is built, since the header receives the container
    // in its constructor.
    container.expose<AuthStateSource>(auth);
    container.expose<DesktopUpdateService>(service);
    window.resize(1280, 820);
    auto *layout = new QVBoxLayout(&window);
    header = new ProjectsHeaderBar(container, router);
    layout->addWidget(header);
    layout->addStretch(1);
    host = new SnackbarHost(&window, timers);
    window.show();
  }
  // The message showing; the next one follows once its time is up.
  QString takeSnackbar() {
    // The text is copied before the clock moves, because the advance removes the message. With
    // nothing showing, the result is a null string.
    const QString text = host->current() ? host->current()->text : QString();
    clock.advance(SnackbarHost::kQueuedDuration);
    return text;
  }

  test::FakeAuth auth;
  AppRouter router{auth, "/project"};
  AppContainer container;
  QNetworkAccessManager network;
  // The callback answers false for every link, so an update can't go ahead through it.
  FeedUpdater updater{network, [](const QUrl &) { return false; }};
  DesktopUpdateService service{updater, network, QString()};
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  // Declared after the services, the router and the clock, so the window and the header in it are
  // destroyed first.
  QWidget window;
  ProjectsHeaderBar *header;
  SnackbarHost *host;
};

TEST_F(ProjectsHeaderUpdateTest, TheUpdateButtonShowsOnlyForADesktopUpdate) {
  EXPECT_FALSE(header->updateButton()->isVisible());
  // The gate without an update comes second, to prove that a button already shown is hidden again.
  const std::pair<UpdateGateKind, bool> cases[] = {{UpdateGateKind::desktopOptional, true},
                                                   {UpdateGateKind::none, false},
                                                   {UpdateGateKind::desktopForce, true}};
  for (const auto &[kind, shown] : cases) {
    header->setVersionGate({kind, "https://updates.example.com/appcast.xml", ""});
    EXPECT_EQ(header->updateButton()->isVisible(), shown) << int(kind);
  }
  EXPECT_EQ(header->updateButton()->text(), "Update");
}

TEST_F(ProjectsHeaderUpdateTest, UpdateFailuresShowTheirMessages) {
  // A link of nothing but spaces counts as missing, not as invalid, and gets a different message
  // from the malformed one below.
  header->setVersionGate({UpdateGateKind::desktopOptional, "   ", ""});
  test::runTask(header->onUpdatePressed());
  EXPECT_EQ(takeSnackbar(), "Missing desktop update URL in remote config.");
  header->setVersionGate({UpdateGateKind::desktopForce, "::not a link::", ""});
  test::runTask(header->onUpdatePressed());
  EXPECT_EQ(takeSnackbar(), "Update link is invalid. Please contact support.");
  EXPECT_EQ(host->current(), nullptr);
}

TEST_F(ProjectsHeaderUpdateTest, UpdaterErrorsShowUnlessBlank) {
  // The header listens to the service itself, so errors appear without a press of the button. A
  // blank one is dropped, leaving no bare "Update failed:" on screen.
  emit service.errorReported("   ");
  EXPECT_EQ(host->current(), nullptr);
  emit service.errorReported("Signature mismatch");
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->text, "Update failed: Signature mismatch");
  EXPECT_EQ(host->current()->background, QColor::fromRgba(ProjectsHeaderBar::kErrorColor));
}

} // namespace
} // namespace tavrin
