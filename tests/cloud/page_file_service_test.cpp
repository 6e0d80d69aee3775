#include "cloud/page_file_service.h"

#include "cloud/cloud_app.h"
#include "cloud/cloud_storage.h"
#include "cloud_fixture.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

const std::string kDownloads = "/v1/storage/download";

class PageFileServiceTest : public test::CloudClientTest {
protected:
  PageFileServiceTest() {
    app = device("a");
    uid = signIn(*app);
    server().countRequests(kDownloads);
  }

  QUrl cloudBase() { return QUrl(QString::fromStdString(server().baseUrl())); }

  // Uploads `bytes` and answers its download address.
  QUrl upload(const QByteArray &bytes, const QString &name = "plan.png") {
    return QUrl(runTask(app->storage().putData("users/" + uid + "/projects/p1/" + name, bytes))
                    .downloadUrl);
  }

  QString entries() const { return QDir(cache.path()).filePath("files"); }
  // Sets the last use of every cache entry to `ago` back.
  void age(std::chrono::hours ago) {
    for (const QFileInfo &entry : QDir(entries()).entryInfoList(QDir::Files)) {
      QFile file(entry.filePath());
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * ago.count()),
                       QFileDevice::FileModificationTime);
    }
  }

  QTemporaryDir cache;
  std::unique_ptr<CloudApp> app;
  QString uid;
};

// Once fetched, a file is served from the cache: to another caller, at its address of an
// earlier start of the cloud (another port), and after a restart; the server is asked once.
TEST_F(PageFileServiceTest, AFileFetchedOnceServesEveryCallerFromTheCache) {
  const QByteArray bytes(5000, 'x');
  const QUrl url = upload(bytes);
  PageFileService files(cache.path(), cloudBase());
  EXPECT_EQ(runTask(files.fetch(url)), bytes);
  EXPECT_EQ(server().countedRequests(kDownloads), 1u);

  QUrl earlier(url);
  earlier.setPort(earlier.port() == 9 ? 10 : 9);
  const auto atEarlierPort = files.linkOf(earlier.toString());
  ASSERT_TRUE(atEarlierPort);
  EXPECT_EQ(runTask(files.fetch(*atEarlierPort)), bytes);
  const auto byReference = files.linkOf(storageReference(url.toString()));
  ASSERT_TRUE(byReference);
  EXPECT_EQ(runTask(files.fetch(*byReference)), bytes);

  PageFileService restarted(cache.path(), cloudBase());
  EXPECT_EQ(runTask(restarted.fetch(url)), bytes);
  EXPECT_EQ(server().countedRequests(kDownloads), 1u);
}

TEST_F(PageFileServiceTest, AFetchThatFailsSaysWhyWithoutTheAddressAndKeepsNothing) {
  const QUrl url = upload(QByteArray(100, 'x'));
  const QUrl wrongToken(url.toString().replace("token=", "token=x"));
  QUrl closedPort(url);
  closedPort.setPort(9); // discard: nothing listens there
  const struct {
    const char *name;
    QUrl url;
    PageFileService::Limits limits;
    std::string error;
  } cases[] = {
      {"NotHttp", QUrl("ftp://example.com/plan.pdf"), {}, "not an http or https address"},
      {"Refused", wrongToken, {}, "Download failed (code 404)"},
      {"TooLarge", url, {.maxFileBytes = 10}, "Download failed (larger than 10 bytes)"},
      {"Unreachable", closedPort, {}, "Download failed (network error"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PageFileService files(cache.path(), {}, c.limits);
    try {
      runTask(files.fetch(c.url));
      ADD_FAILURE() << "fetched";
    } catch (const PageFileError &error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
      EXPECT_EQ(text.find("token"), std::string::npos) << text;
    }
    EXPECT_TRUE(QDir(entries()).isEmpty());
  }
}

// Past the size bound the entries used least recently go; an entry unused for longer than the
// time bound is gone; a file larger than the whole cache is handed over but not kept.
TEST_F(PageFileServiceTest, TheCacheKeepsToItsBounds) {
  PageFileService files(cache.path(), {},
                        {.cacheBytes = 2500, .keepUnused = std::chrono::hours(24)});
  files.keep("a", QByteArray(1000, 'a'));
  files.keep("b", QByteArray(1000, 'b'));
  age(std::chrono::hours(2));
  EXPECT_EQ(files.kept("a"), QByteArray(1000, 'a')); // used now: b is the oldest
  files.keep("c", QByteArray(1000, 'c'));
  EXPECT_TRUE(files.kept("a"));
  EXPECT_FALSE(files.kept("b"));
  EXPECT_TRUE(files.kept("c"));

  age(std::chrono::hours(25));
  EXPECT_FALSE(files.kept("a"));
  EXPECT_FALSE(files.kept("c"));
  EXPECT_TRUE(QDir(entries()).isEmpty());

  const QByteArray large(3000, 'x');
  EXPECT_EQ(runTask(files.fetch(upload(large))), large);
  EXPECT_TRUE(QDir(entries()).isEmpty());
}

} // namespace
} // namespace tavrin
