#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/sync_startup.h"
#include "app/ui/app_screens.h"
#include "app/ui/router_view.h"
#include "host/cloud_backend.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "storage/local_database_provider.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

class BootstrapTest : public ::testing::Test {
protected:
  HostEnvironment environment() {
    HostEnvironment env;
    env.dataDirectory = m_dir.path();
    env.settingsFile = m_dir.filePath("settings.ini");
    env.passwordCost = PasswordCost::minimum();
    env.reportFatal = [this](const QString &message) { fatal = message; };
    return env;
  }

  QTemporaryDir m_dir;
  QString fatal;
};

TEST_F(BootstrapTest, SignedOutStartShowsTheWelcomeRouteWithCloudAndDatabaseUp) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    EXPECT_NE(container.get<CloudBackend>().embeddedServer(), nullptr);
    EXPECT_NE(test::runTask(container.get<LocalDatabaseProvider>().database()), nullptr);
    // The sign-in state arrives from the cloud session's first event.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (container.get<AppRouter>().current().location != "/onboarding_screen" &&
           !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(container.get<AppRouter>().current().location, "/onboarding_screen");
    EXPECT_NE(qobject_cast<PlaceholderScreen *>(window.routerView().currentBody()), nullptr);
    EXPECT_EQ(window.size(), RootWindow::kInitialSize);
    EXPECT_EQ(window.minimumSize(), RootWindow::kMinimumSize);

    QCoreApplication::processEvents(); // the layouts settle before the first paint
    const QImage image = window.grab().toImage();
    image.save("bootstrap_window.png");
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4)
        colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2); // text drawn on the background
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(m_dir.path()).filePath("cloud")));
}

TEST_F(BootstrapTest, AStartUpFailureIsShownAndEndsWithOne) {
  HostEnvironment env = environment();
  bool ran = false;
  env.exec = [&ran](RootWindow &) {
    ran = true;
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin", "--cloud-url", "ftp://cloud.example"}, env), 1);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(fatal.startsWith("Tavrin could not start: Not a cloud URL")) << fatal.toStdString();
}

TEST(RootWindowTest, TextScaleIsClampedAboveOnly) {
  EXPECT_DOUBLE_EQ(clampedTextScale(2.0), 1.3);
  EXPECT_DOUBLE_EQ(clampedTextScale(1.3), 1.3);
  EXPECT_DOUBLE_EQ(clampedTextScale(0.8), 0.8);
}

} // namespace
} // namespace tavrin
