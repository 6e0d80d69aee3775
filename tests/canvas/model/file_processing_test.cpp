/*
 * Loads a page's picture through the notifier and checks the background, geometry, cache and error
 * it ends with. A load takes a local file or downloads from an in-process cloud into the cache
 * folder, reads it as PDF or image and publishes a state for the page; turns then work on that
 * published picture. The notifier remembers a page it loaded well, so a test that wants the same
 * uid loaded afresh calls clearState or builds a second notifier over the same cache folder and
 * page database.
 */
#include "canvas/model/file_processing_notifier.h"
#include "cloud/cloud_storage.h"
#include "cloud_fixture.h"
#include "storage/page_entity.h"
#include "storage/pdf_page_renderer.h"
#include "storage_fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QString plan(const char *name) { return QDir(TAVRIN_PLANS_DIR).filePath(name); }

QByteArray bytesOf(const QString &path) {
  QFile file(path);
  // ASSERT_TRUE needs a function returning void; here a file that does not open is reported and
  // gives empty bytes.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

ProjectPage page(const QString &uid, const QString &localPath = {},
                 ProjectFileType type = ProjectFileType::image) {
  ProjectPage p;
  p.uid = uid;
  p.projectUID = "p1";
  p.localPath = localPath;
  p.type = type;
  return p;
}

// The notifier over a cache folder and a page database; downloads go to the in-process cloud.
class FileProcessingTest : public CloudClientTest {
protected:
  FileProcessingTest() { notifier = makeNotifier(); }

  std::unique_ptr<FileProcessingNotifier> makeNotifier() {
    return std::make_unique<FileProcessingNotifier>(
        providers, renderer, rows.db.get(),
        FileProcessingNotifier::Options{.cacheDirectory = cache.path()});
  }

  // A page row for `uid`, so that downloads are recorded on it.
  void storeRow(const QString &uid) {
    PageEntity row;
    row.uid = uid;
    row.name = uid;
    row.projectUID = "p1";
    rows->writeTxn([&] { rows->pageEntitys().put(row); });
  }

  // Uploads `bytes` and answers its download address.
  QString upload(const QByteArray &bytes, const QString &fileName) {
    // Signs in on first use, so one test's uploads share a user and files of equal name share a
    // path.
    if (!app) {
      app = device("a");
      userId = signIn(*app);
    }
    return runTask(app->storage().putData("users/" + userId + "/projects/p1/" + fileName, bytes))
        .downloadUrl;
  }

  // The entries of the page-file cache the notifier's downloads go to.
  QStringList cachedFiles() const {
    return QDir(QDir(cache.path()).filePath("files")).entryList(QDir::Files);
  }

  // Looks at whichever notifier the fixture holds at the time of the call; a second one made by a
  // test has to be asked itself.
  const FileConversionState &state() const { return notifier->state(); }

  QTemporaryDir cache;
  TempDatabase rows;
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  PdfPageRenderer renderer;
  // Declared after the members it refers to, so it is destroyed before them; keep this order.
  std::unique_ptr<FileProcessingNotifier> notifier;
  std::unique_ptr<CloudApp> app;
  QString userId;
};

// storedWidth and storedHeight are what the page knew before loading, in points; the raster sizes
// are pixels.
struct PdfCase {
  const char *file;
  int pageNumber;
  std::optional<double> storedWidth, storedHeight;
  double width, height; // expected, points
  int rasterWidth, rasterHeight;
  bool swapped;
};

TEST_F(FileProcessingTest, PdfPagesRenderAtThePageScaleAndMatchTheirOrientation) {
  // At 0.25 pixels per point a sheet of 2592 × 1728 points gives 648 × 432 pixels. With no stored
  // size there is nothing to disagree with, so swapped is false.
  const PdfCase cases[] = {
      {"plan-set-3.pdf", 1, std::nullopt, std::nullopt, 2592, 1728, 648, 432, false},
      {"plan-set-3.pdf", 1, 2592, 1728, 2592, 1728, 648, 432, false},
      // /Rotate 90: the picture is portrait while the stored sheet is landscape.
      {"plan-set-3-rotated.pdf", 2, 2592, 1728, 1728, 2592, 432, 648, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " p." + std::to_string(c.pageNumber));
    notifier->clearState();
    auto p = page("g1", plan(c.file), ProjectFileType::pdf);
    p.pdfPageIndex = c.pageNumber;
    p.pxPerPdfPoint = 0.25;
    p.pdfPageWidthPts = c.storedWidth;
    p.pdfPageHeightPts = c.storedHeight;
    // The measured size is written to the open page, so the page has to be open before the load.
    providers.openPage.open(p);
    runTask(notifier->loadFileFromDocument(p));

    ASSERT_TRUE(state().background) << state().error.value_or("").toStdString();
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(state().sourcePageId, "g1");
    EXPECT_NEAR(state().background->width, c.width, 1e-6);
    EXPECT_NEAR(state().background->height, c.height, 1e-6);
    EXPECT_NEAR(state().background->pixelRatio, 0.25, 1e-3);
    EXPECT_EQ(state().background->image.size(), QSize(c.rasterWidth, c.rasterHeight));
    const LoadedPageGeometry expected{"g1",          c.rasterWidth, c.rasterHeight,
                                      c.storedWidth, c.storedHeight, c.width,
                                      c.height,      c.swapped};
    EXPECT_EQ(state().pageGeometry, expected);
    // The open page carries the measured size.
    EXPECT_EQ(providers.activePage.value()->pdfPageWidthPts, c.width);
    EXPECT_EQ(providers.activePage.value()->pdfPageHeightPts, c.height);
  }
}

TEST_F(FileProcessingTest, ImagePagesTakeTheirSizeFromThePixelDensity) {
  struct Case {
    std::optional<double> pxPerPdfPoint;
    double width, height, ratio;
  };
  // The same 1800 × 1200 pixels: without a density one pixel is one unit, with 2 pixels per point
  // they are 900 × 600.
  for (const Case &c : {Case{std::nullopt, 1800, 1200, 1.0}, Case{2.0, 900, 600, 2.0}}) {
    notifier->clearState();
    auto p = page("g1", plan("plan-page.png"));
    p.pxPerPdfPoint = c.pxPerPdfPoint;
    runTask(notifier->loadFileFromDocument(p));
    ASSERT_TRUE(state().background);
    EXPECT_EQ(state().background->width, c.width);
    EXPECT_EQ(state().background->height, c.height);
    EXPECT_EQ(state().background->pixelRatio, c.ratio);
    EXPECT_FALSE(state().pageGeometry->swapped);
  }
}

TEST_F(FileProcessingTest, APageLoadedWellIsNotLoadedAgainButAFailedOneIs) {
  QTemporaryDir dir;
  const QString path = dir.filePath("page.png");
  ASSERT_TRUE(QFile::copy(plan("plan-page.png"), path));
  runTask(notifier->loadFileFromDocument(page("g1", path)));
  ASSERT_TRUE(state().background);
  // With the file gone, a second reading would end in an error.
  QFile::remove(path);
  runTask(notifier->loadFileFromDocument(page("g1", path)));
  EXPECT_FALSE(state().error); // not read again

  runTask(notifier->loadFileFromDocument(page("g2")));
  EXPECT_FALSE(state().isLoading);
  EXPECT_EQ(state().error, "No local file and no serverPath for page g2");
  // QFile::copy does not overwrite; it works here because the file was removed above.
  ASSERT_TRUE(QFile::copy(plan("plan-page.png"), path));
  runTask(notifier->loadFileFromDocument(page("g2", path)));
  EXPECT_FALSE(state().error);
  EXPECT_EQ(state().sourcePageId, "g2");
}

TEST_F(FileProcessingTest, BadFilesEndInTheirMessage) {
  QTemporaryDir dir;
  const QString junk = dir.filePath("junk.png");
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture at all");
  file.close();
  runTask(notifier->loadFileFromDocument(page("g1", junk)));
  EXPECT_EQ(state().error, "Image processing error: Unrecognized/corrupted image");
  // The page's type sends the same bytes to the PDF branch, and the failure before does not keep
  // g1 from being tried again.
  runTask(notifier->loadFileFromDocument(page("g1", junk, ProjectFileType::pdf)));
  EXPECT_TRUE(state().error->startsWith("PDF processing error: Error converting PDF to TIFF: "));
  EXPECT_FALSE(state().background);
}

TEST_F(FileProcessingTest, ADownloadAnswered404FailsAndCachesNothing) {
  storeRow("g1");
  const QString url = upload(bytesOf(plan("plan-page.png")), "plan.png");
  auto p = page("g1");
  // Cuts the address at its token and puts a wrong one in, so the file exists but is not given
  // out.
  p.serverPath = url.left(url.indexOf("token=")) + "token=wrong";
  runTask(notifier->loadFileFromDocument(p));
  EXPECT_FALSE(state().isLoading);
  EXPECT_EQ(state().error, "Download failed (code 404)");
  EXPECT_TRUE(cachedFiles().isEmpty());
  EXPECT_EQ(rows->pageEntitys().getByKey("g1")->localPath, "");

  p.serverPath = "ftp://example.com/plan.pdf";
  runTask(notifier->loadFileFromDocument(p));
  EXPECT_EQ(state().error, "Download failed (not an http or https address)");
}

// The embedded cloud listens on a new port at every start: an address handed out by an earlier
// run, or kept as a reference to the cloud, is fetched from the cloud as it is now. A page whose
// picture cannot be had says so.
TEST_F(FileProcessingTest, AStoredAddressIsFetchedFromTheCloudAsItIsNow) {
  notifier = std::make_unique<FileProcessingNotifier>(
      providers, renderer, rows.db.get(),
      FileProcessingNotifier::Options{.cacheDirectory = cache.path(),
                                      .cloudBaseUrl =
                                          QUrl(QString::fromStdString(server().baseUrl()))});
  const QString now = upload(bytesOf(plan("plan-page.png")), "plan.png");
  QUrl earlier(now);
  // Port 10 is the fallback in case the cloud itself got port 9, as the address has to differ.
  earlier.setPort(earlier.port() == 9 ? 10 : 9); // nothing listens there any more
  // The third case spoils the token, so the reference leads to the running cloud but no picture
  // comes back.
  const struct {
    const char *uid;
    QString stored;
    bool shown;
  } cases[] = {
      {"g1", earlier.toString(), true},
      {"g2", storageReference(now), true},
      {"g3", storageReference(now).replace("token=", "token=x"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uid);
    notifier->clearState();
    auto p = page(c.uid);
    p.serverPath = c.stored;
    runTask(notifier->loadFileFromDocument(p));
    EXPECT_EQ(state().background.has_value(), c.shown) << state().error.value_or("").toStdString();
    EXPECT_EQ(pictureProblemText(state()).isEmpty(), c.shown);
  }
}

TEST_F(FileProcessingTest, ADownloadWithoutExtensionIsSniffedCachedAndReusedWithoutTheServer) {
  storeRow("g1");
  auto p = page("g1", {}, ProjectFileType::image); // the bytes, not the type, say PDF
  p.serverPath = upload(bytesOf(plan("plan-set-3.pdf")), "plan");
  p.pxPerPdfPoint = 0.25;
  runTask(notifier->loadFileFromDocument(p));
  ASSERT_TRUE(state().background) << state().error.value_or("").toStdString();
  // 2592 is the sheet's width in points, which shows that the bytes were read as PDF.
  EXPECT_EQ(state().background->width, 2592);
  EXPECT_EQ(cachedFiles().size(), 1);
  // The page row keeps naming the user's own files only.
  EXPECT_FALSE(rows->pageEntitys().getByKey("g1")->localSourcePath);

  // A later load finds the file in the cache, without the server.
  server().injectFault({.pathPrefix = "/v1/storage", .errorCode = "not-found"});
  // A fresh notifier has no loaded page in memory, so the file has to come from the cache folder.
  auto again = makeNotifier();
  runTask(again->loadFileFromDocument(p));
  EXPECT_TRUE(again->state().background);
  EXPECT_FALSE(again->state().error);
}

TEST_F(FileProcessingTest, OnlyTheLatestLoadPublishesASlowerEarlierOneOnlyCaches) {
  auto a = page("gA");
  a.serverPath = upload(bytesOf(plan("plan-page.png")), "a.png");
  auto b = page("gB", plan("plan-page.png"));
  b.pxPerPdfPoint = 2.0;
  // One delay, used up by the download of page A; B has a local file and does not wait for it.
  server().injectFault(
      {.pathPrefix = "/v1/storage/download", .delay = std::chrono::milliseconds(800), .times = 1});
  // Starts at once and is held by the delay; awaiting it only after B makes it the earlier load
  // that ends last.
  auto slow = notifier->loadFileFromDocument(a);
  runTask(notifier->loadFileFromDocument(b));
  runTask(std::move(slow));
  EXPECT_EQ(state().sourcePageId, "gB");
  // 1800 pixels at B's density of 2; A has no density and would give 1800.
  EXPECT_EQ(state().background->width, 900);
  EXPECT_FALSE(state().isLoading);
  EXPECT_EQ(cachedFiles().size(), 1);
}

TEST_F(FileProcessingTest, AFailedLoadOfAnotherPageDropsThePreviousPicture) {
  runTask(notifier->loadFileFromDocument(page("gA", plan("plan-page.png"))));
  ASSERT_TRUE(state().background);
  auto b = page("gB");
  // The added letter spoils the address, so the server answers 404.
  b.serverPath = upload(bytesOf(plan("plan-page.png")), "b.png") + "x";
  runTask(notifier->loadFileFromDocument(b));
  EXPECT_EQ(state().error, "Download failed (code 404)");
  // Page A's picture must not stay on show under page B's error.
  EXPECT_FALSE(state().background);
  EXPECT_FALSE(state().pageGeometry);
  EXPECT_FALSE(state().sourcePageId);

}

TEST_F(FileProcessingTest, ServerPageIdsThatAreNotPlainIdsAreNeverFileNames) {
  // As a path below the files folder, "../escape" would land in the cache folder itself and "a/b"
  // in a subfolder; the empty uid would give no name.
  for (const QString uid : {"../escape", "a/b", ""}) {
    notifier->clearState();
    auto p = page(uid);
    p.serverPath = upload(bytesOf(plan("plan-page.png")), "p.png");
    runTask(notifier->loadFileFromDocument(p));
    EXPECT_TRUE(state().background) << uid.toStdString();
  }
  for (const QString &name : cachedFiles())
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(name).hasMatch()) << name.toStdString();
  EXPECT_FALSE(QFile::exists(QDir(cache.path()).filePath("escape.png")));
}

TEST_F(FileProcessingTest, ARotationExchangesPixelsAndPointsAndKeepsTheDensity) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.png");
  QImage picture(3000, 2000, QImage::Format_RGB32);
  picture.fill(Qt::white);
  picture.save(path);
  auto p = page("g1", path);
  // 3000 × 2000 pixels at 2 per point show as 1500 × 1000; after a quarter turn 2000 × 3000 pixels
  // show as 1000 × 1500.
  p.pxPerPdfPoint = 2.0;
  runTask(notifier->loadFileFromDocument(p));
  std::vector<bool> loading;
  // Connected after the load, so loading records just the two changes of the turn.
  QObject::connect(notifier.get(), &FileProcessingNotifier::stateChanged,
                   [&] { loading.push_back(state().isLoading); });
  EXPECT_TRUE(runTask(notifier->rotateLeft()));
  EXPECT_EQ(loading, (std::vector<bool>{true, false})); // loading while it turns
  EXPECT_EQ(state().background->image.size(), QSize(2000, 3000));
  EXPECT_EQ(state().background->width, 1000);
  EXPECT_EQ(state().background->height, 1500);
  EXPECT_EQ(state().background->pixelRatio, 2.0);
  EXPECT_TRUE(state().orientation.axesSwapped);
  EXPECT_TRUE(runTask(notifier->rotateRight()));
  EXPECT_TRUE(state().orientation.isIdentity());
  EXPECT_FALSE(state().orientation.axesSwapped);

  notifier->clearState();
  // With no picture there is nothing to turn: the answer is false and the state stays as cleared.
  EXPECT_FALSE(runTask(notifier->flipVertical()));
  EXPECT_EQ(state(), FileConversionState{});
}

// Every turn moves the picture's pixels exactly as it moves canvas points.
TEST_F(FileProcessingTest, TurnsMovePixelsAsTheyMovePoints) {
  QTemporaryDir dir;
  const QString path = dir.filePath("marked.png");
  // The mark is off centre, so no two of the four turns bring it to the same pixel.
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(1, 0, qRgb(255, 0, 0));
  image.save(path);
  auto p = page("g1", path);
  p.pxPerPdfPoint = 2.0;
  for (auto turn : {CanvasViewTransform::rotateLeft, CanvasViewTransform::rotateRight,
                    CanvasViewTransform::flipVertical, CanvasViewTransform::flipHorizontal}) {
    SCOPED_TRACE(canvasViewTransformLabel(turn).toStdString());
    notifier->clearState();
    runTask(notifier->loadFileFromDocument(p));
    const auto before = *state().background;
    // The centre of the marked pixel, in canvas units.
    const QPointF centre = QPointF(1.5, 0.5) / 2.0 + QPointF(200, 200);
    const QPointF moved = (pageTurnTransform(turn, before).map(centre) - QPointF(200, 200)) * 2.0;
    runTask(notifier->turnPicture(turn));
    const QImage &after = state().background->image;
    EXPECT_EQ(after.pixel(static_cast<int>(moved.x()), static_cast<int>(moved.y())),
              qRgb(255, 0, 0));
  }
}

} // namespace
