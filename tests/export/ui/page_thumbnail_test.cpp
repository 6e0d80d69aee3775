/*
 * Runs page thumbnails against a local HTTP server and checks which state they end in, whether
 * takeoffs are drawn over the image and how often the server is asked. A PageThumbnail asks its
 * PageThumbnailLoader for an image, which gets the page's file through PageFileService and its
 * cache directory. Loading is asynchronous, so tests show the widget, wait with settled and only
 * then read the status. The takeoff badge is tested apart, and the last test grabs thumbnails and
 * badges together in both themes.
 */
#include "export/ui/page_thumbnail.h"

#include "app/ui/app_theme.h"
#include "cloud/page_file_service.h"
#include "export/ui/plan_page_takeoff_indicator.h"
#include "test_support.h"
#include "thumbnail_http_server.h"
#include "widget_grab.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QByteArray planBytes() {
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// The uid is the point count followed by the type's number; the takeoffs of planPage have 3, 4, 2
// and 1 points, so their uids differ. Braced initialisers run in order, so both size() calls
// happen before the points are moved away.
CanvasMeasurement takeoff(CanvasMeasurmentType type, std::vector<QPointF> points, QColor color) {
  return CanvasMeasurement::create(
      {.uid = QString::number(points.size()) + QString::number(int(type)),
       .measurementType = type,
       .pointCount = int(points.size()),
       .points = std::move(points),
       .outlineColor = color,
       .fillColor = color});
}

// plan-page.png is 1800 × 1200 pixels; points in canvas units (the page starts at 200, 200).
ProjectPage planPage(const QString &serverPath) {
  ProjectPage page;
  page.uid = "P1";
  page.name = "Ground floor";
  page.serverPath = serverPath;
  // The note must stay last: PageWithoutTakeoffsHasNoOverlay keeps only the last measurement.
  page.measurements = {
      takeoff(CanvasMeasurmentType::linearMeasurement, {{400, 400}, {1600, 400}, {1600, 900}},
              QColor(0xFF3B30)),
      takeoff(CanvasMeasurmentType::areaMeasurement,
              {{500, 600}, {1200, 600}, {1200, 1200}, {500, 1200}}, QColor(0x0F83FF)),
      takeoff(CanvasMeasurmentType::countMarker, {{1700, 1100}, {1800, 1200}}, QColor(0x00B51E)),
      takeoff(CanvasMeasurmentType::note, {{900, 900}}, QColor(0xFAB400))};
  return page;
}

// The order of members matters: the file service uses the cache path and the network, and the
// loader uses the service. Members are destroyed in reverse, so each one outlives its users.
struct Rig {
  QTemporaryDir cache;
  ThumbnailHttpServer server;
  CountingNetwork network;
  PageFileService files{cache.path(), {}, {}, &network};
  PageThumbnailLoader loader{files};

  Rig() { server.body = planBytes(); }
};

// Gives false if the thumbnail is still loading after ten seconds; callers assert on it before
// they look at the status.
bool settled(const PageThumbnail &thumbnail) {
  return test::waitUntil([&] { return thumbnail.status() != PageThumbnail::Status::loading; },
                         std::chrono::seconds(10));
}

struct FallbackCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char *name;
  QString serverPath; // "http": the test server's link; "file:": a local plan image
  int status = 200;
  QByteArray body;           // empty: the plan image
  qint64 claimedLength = -1; // see ThumbnailHttpServer
};

class ThumbnailFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(ThumbnailFallback, ShowsThePlanPageFallbackWithoutOverlay) {
  const FallbackCase &c = GetParam();
  Rig rig;
  rig.server.status = c.status;
  rig.server.claimedLength = c.claimedLength;
  if (!c.body.isEmpty())
    rig.server.body = c.body;
  // "http" and "file:" are placeholders, swapped here for real links because the server's address
  // is known only once it runs. Other paths go through as written.
  QString path = c.serverPath;
  if (path == "http")
    path = rig.server.url("P1.png").toString();
  if (path == "file:")
    path = QUrl::fromLocalFile(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png")).toString();
  // The page has takeoffs and the overlay is asked for, so if none shows, the fallback is the
  // reason.
  PageThumbnail thumbnail(rig.loader, planPage(path), true);
  thumbnail.resize(180, 140);
  thumbnail.show();
  ASSERT_TRUE(settled(thumbnail));
  EXPECT_EQ(thumbnail.status(), PageThumbnail::Status::fallback);
  EXPECT_EQ(thumbnail.accessibleName(), "Plan page");
  EXPECT_FALSE(thumbnail.showsOverlay());
  // Paths that are not web links must not reach the network at all, and a failed download, such as
  // the 404, is not tried again.
  EXPECT_EQ(rig.network.created, path.startsWith("http") ? 1 : 0);
}

// The last case serves the ordinary plan image but claims a length one byte over the service's
// limit, so only the claim sets it apart from a page that loads.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailFallback,
    testing::Values(
        FallbackCase{"NoServerPath", "  "}, FallbackCase{"FileLink", "file:"},
        FallbackCase{"StoragePathNotALink", "users/u1/pages/P1.png"},
        FallbackCase{"FailedLoad", "http", 404},
        FallbackCase{"NotAnImage", "http", 200, "<html>not a plan</html>"},
        FallbackCase{
            "ClaimsMoreThanTheBound", "http", 200, {}, PageFileService::Limits{}.maxFileBytes + 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PageThumbnail, DecodesDownToTheCardKeepingThePageSizeForTheOverlay) {
  Rig rig;
  PageThumbnail thumbnail(rig.loader, planPage(rig.server.url("P1.png").toString()), true);
  thumbnail.resize(72, 92);
  thumbnail.show();
  // No event loop has run since show(), so the loading state must be set at once.
  EXPECT_EQ(thumbnail.status(), PageThumbnail::Status::loading);
  EXPECT_EQ(thumbnail.accessibleName(), "Loading page preview");
  ASSERT_TRUE(settled(thumbnail));
  ASSERT_EQ(thumbnail.status(), PageThumbnail::Status::loaded);
  // The size of the full page is kept beside the smaller image, because takeoff points are placed
  // on the full page and must be scaled from it.
  EXPECT_EQ(thumbnail.image().originalSize, QSize(1800, 1200));
  // The bounds are the widget's 72 × 92 less 4 each way. At 3:2 the width is the limit, so 68 wide
  // goes with about 45 high.
  EXPECT_LE(thumbnail.image().image.width(), 68);
  EXPECT_LE(thumbnail.image().image.height(), 88);
  EXPECT_TRUE(thumbnail.showsOverlay());

  // A second thumbnail of the same page comes from the cache.
  PageThumbnail again(rig.loader, planPage(rig.server.url("P1.png").toString()), false);
  again.resize(72, 92);
  again.show();
  ASSERT_TRUE(settled(again));
  EXPECT_EQ(again.status(), PageThumbnail::Status::loaded);
  EXPECT_FALSE(again.showsOverlay()); // takeoffs not asked for
  EXPECT_EQ(rig.server.requests, 1);

  // After a restart the thumbnail comes from disk, still knowing the page's full size.
  PageFileService restartedFiles(rig.cache.path());
  PageThumbnailLoader restarted(restartedFiles);
  PageThumbnail later(restarted, planPage(rig.server.url("P1.png").toString()), true);
  later.resize(72, 92);
  later.show();
  ASSERT_TRUE(settled(later));
  EXPECT_EQ(later.status(), PageThumbnail::Status::loaded);
  EXPECT_EQ(later.image().originalSize, QSize(1800, 1200));
  EXPECT_EQ(later.image().image.size(), thumbnail.image().image.size());
  EXPECT_TRUE(later.showsOverlay());
  EXPECT_EQ(rig.server.requests, 1);
}

// The canvas fetched the page's file through the same service: the thumbnail needs no download.
TEST(PageThumbnail, APageFileTheCanvasFetchedIsNotDownloadedAgain) {
  Rig rig;
  const QUrl url = rig.server.url("P1.png");
  // Waits for the fetch to end, so the file is already stored when the thumbnail asks for it.
  EXPECT_EQ(runTask(rig.files.fetch(url)), planBytes());
  PageThumbnail thumbnail(rig.loader, planPage(url.toString()), true);
  thumbnail.resize(72, 92);
  thumbnail.show();
  ASSERT_TRUE(settled(thumbnail));
  EXPECT_EQ(thumbnail.status(), PageThumbnail::Status::loaded);
  EXPECT_EQ(rig.server.requests, 1);
}

TEST(PageThumbnail, GrowingWellPastTheDecodedSizeDecodesAgain) {
  Rig rig;
  PageThumbnail thumbnail(rig.loader, planPage(rig.server.url("P1.png").toString()), true);
  thumbnail.resize(72, 92);
  thumbnail.show();
  ASSERT_TRUE(settled(thumbnail));
  const QSize small = thumbnail.image().image.size();
  thumbnail.resize(400, 300);
  EXPECT_EQ(thumbnail.status(), PageThumbnail::Status::loaded); // the small one shows meanwhile
  // The status stays loaded throughout, so settled would return at once; a wider image is the sign
  // that the second decode is done. It works from the cached file, hence still one request.
  ASSERT_TRUE(test::waitUntil([&] { return thumbnail.image().image.width() > small.width(); }));
  EXPECT_EQ(rig.server.requests, 1);
}

TEST(PageThumbnail, PageWithoutTakeoffsHasNoOverlay) {
  Rig rig;
  ProjectPage page = planPage(rig.server.url("P1.png").toString());
  page.measurements = {page.measurements.back()}; // the note alone
  PageThumbnail thumbnail(rig.loader, page, true);
  thumbnail.resize(120, 90);
  thumbnail.show();
  ASSERT_TRUE(settled(thumbnail));
  EXPECT_EQ(thumbnail.status(), PageThumbnail::Status::loaded);
  EXPECT_FALSE(thumbnail.showsOverlay());
}

TEST(PlanPageTakeoffIndicator, CountZeroTakesNoSpace) {
  QWidget row;
  auto *layout = new QHBoxLayout(&row);
  // Without margins and spacing the row is as wide as its visible children, so any space taken by
  // the badge would show in its size hint.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *label = new QLabel("Page 1");
  auto *badge = new PlanPageTakeoffIndicator(0);
  layout->addWidget(label);
  layout->addWidget(badge);
  row.show();
  EXPECT_FALSE(badge->isVisible());
  EXPECT_EQ(badge->sizeHint(), QSize(0, 0));
  EXPECT_EQ(row.sizeHint().width(), label->sizeHint().width());

  // The row is already on screen, so a count above zero has to bring the badge back by itself.
  badge->setCount(12);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->toolTip(), "12 measurements");
  EXPECT_GT(row.sizeHint().width(), label->sizeHint().width());
}

// Loading, loaded with takeoffs and the fallback side by side, with their badges.
TEST(PageThumbnailLook, ScreenshotsLoadingAndLoadedInBothThemes) {
  Rig rig;
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    QWidget window;
    window.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&window);
    grid->setSpacing(16);
    ThumbnailHttpServer silent; // accepts and never answers: stays loading
    silent.body = planBytes();
    // Announcing twice the body's length leaves the download unfinished, which holds the first
    // thumbnail in its loading state.
    silent.claimedLength = silent.body.size() * 2;
    const std::vector<std::pair<QString, int>> cells{{silent.url("slow.png").toString(), 0},
                                                     {rig.server.url("P1.png").toString(), 3},
                                                     {QString(), 0}};
    std::vector<PageThumbnail *> thumbnails;
    int column = 0;
    for (const auto &[path, count] : cells) {
      auto *thumbnail = new PageThumbnail(rig.loader, planPage(path), true);
      thumbnail->setFixedSize(column == 1 ? QSize(220, 160) : QSize(72, 92));
      grid->addWidget(thumbnail, 0, column, Qt::AlignCenter);
      grid->addWidget(new PlanPageTakeoffIndicator(count), 1, column, Qt::AlignCenter);
      thumbnails.push_back(thumbnail);
      ++column;
    }
    // The same page as the middle cell at the small size, so one grab shows the overlay at both
    // scales.
    auto *rail = new PageThumbnail(rig.loader, planPage(rig.server.url("P1.png").toString()), true);
    rail->setFixedSize(72, 92);
    grid->addWidget(rail, 0, 3, Qt::AlignCenter);
    window.resize(520, 240);
    window.show();
    // Only the two thumbnails with a working link are awaited; waiting for the first would run
    // into the timeout.
    ASSERT_TRUE(settled(*thumbnails[1]));
    ASSERT_TRUE(settled(*rail));
    EXPECT_EQ(thumbnails[0]->status(), PageThumbnail::Status::loading);
    const Grab grab = grabToPng(window, dark ? "page_thumbnails_dark" : "page_thumbnails_light");
    EXPECT_FALSE(grab.path.isEmpty());
    // A window of flat fills has few colours, so more than 50 suggests that the plan images were
    // painted.
    EXPECT_GT(grab.colours, 50);
  }
  // The theme applies to the whole application, so light is put back for the tests that follow.
  AppTheme::light().apply();
}

} // namespace
