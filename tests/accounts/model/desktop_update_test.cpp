/*
 * Drives the desktop update service against a local HTTP server and checks that a bad link or feed
 * stops the update with a readable message before the updater is asked to do anything. A test sets
 * the server's answer, runs triggerUpdate to its end through failureOf, then compares the message
 * with what the updater recorded. Errors emitted by the updater take another path, by signal to
 * errorReported and into a log file in the fixture's temporary folder. The last tests read appcast
 * items directly and then run the real FeedUpdater with a fake browser callback.
 */
#include "app/model/desktop_update_service.h"

#include "cloud_fixture.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <httplib.h>

#include <thread>

namespace tavrin::test {
namespace {

// Answers GET /feed with the status and body of the case.
class FeedServer {
public:
  FeedServer() {
    m_server.Get("/feed", [this](const httplib::Request &, httplib::Response &res) {
      res.status = status;
      res.set_content(body, "application/xml");
    });
    // The port is bound before the thread starts, so url() is right as soon as the constructor
    // returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop before the loop runs would be missed and the join would never return.
    while (!m_server.is_running())
      std::this_thread::yield();
  }
  // The stop makes listen_after_bind return, which lets the join finish; a std::thread destroyed
  // while still joinable would terminate the process.
  ~FeedServer() {
    m_server.stop();
    m_thread.join();
  }
  QString url() const { return QString("http://127.0.0.1:%1/feed").arg(m_port); }

  // The handler reads status and body on the server's thread at the time of the request, so a test
  // sets both before it triggers an update and leaves them alone until the answer is in.
  std::atomic<int> status = 200;
  std::string body;

private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

// Records what the service asks of it.
class RecordingUpdater : public PlatformUpdater {
public:
  void setFeedUrl(const QString &url) override { feed = url; }
  // The co_return makes this a coroutine that finishes without waiting, so the count is the sole
  // effect of a check.
  QCoro::Task<void> checkForUpdates() override {
    ++checks;
    co_return;
  }
  QString feed;
  int checks = 0;
};

// Gives the message of a failed update, or an empty string when the task ends normally. Another
// type of exception is not caught here and fails the test that called it.
QString failureOf(QCoro::Task<void> task) {
  try {
    runTask(std::move(task));
  } catch (const DesktopUpdateServiceException &error) {
    return error.message;
  }
  return {};
}

// Enough to pass the service's check of a feed. The enclosure matters: the same skeleton without
// one is refused as invalid in the first test.
constexpr const char *kFeed =
    "<?xml version=\"1.0\"?><rss><channel><item><enclosure url=\"x\"/></item></channel></rss>";

// The service is a local of each test, so it goes before the updater and network it refers to. The
// folder is new for every test, which lets the log tests count lines from zero.
class DesktopUpdateTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QNetworkAccessManager network;
  RecordingUpdater updater;
  FeedServer feed;
};

TEST_F(DesktopUpdateTest, ChecksTheFeedBeforeStartingTheUpdater) {
  DesktopUpdateService service(updater, network, dir.path());
  struct Case {
    int status;
    std::string body;
    const char *failure; // empty: the check starts
  } cases[] = {
      {200, kFeed, ""},
      {200, "  <RSS><CHANNEL><ENCLOSURE/></CHANNEL></RSS>  ", ""},
      {200, "<RSS><channel></channel></RSS>", "Update feed is invalid. Please contact support."},
      {404, kFeed, "Update server returned an invalid response. Please try again shortly."},
      {503, kFeed, "Cannot reach update server right now. Please try again shortly."},
  };
  // One service and one updater serve all the cases, so the checks are compared as a difference.
  // An empty failure text begins with the terminating zero, so *c.failure is false and one more
  // check is expected.
  for (const Case &c : cases) {
    feed.status = c.status;
    feed.body = c.body;
    const int checksBefore = updater.checks;
    EXPECT_EQ(failureOf(service.triggerUpdate("  " + feed.url() + " ")), c.failure) << c.status;
    EXPECT_EQ(updater.checks - checksBefore, *c.failure ? 0 : 1) << c.status;
  }
  // The link was passed with spaces around it; the updater must have received it trimmed.
  EXPECT_EQ(updater.feed, feed.url());
}

TEST_F(DesktopUpdateTest, RejectsMissingAndUnusableLinks) {
  DesktopUpdateService service(updater, network, dir.path());
  struct Case {
    const char *link;
    const char *failure;
  } cases[] = {
      {"   ", "Missing desktop update URL in remote config."},
      {"no scheme here", "Update link is invalid. Please contact support."},
      {"file:///etc/passwd", "Update link is invalid. Please contact support."},
      {"http://127.0.0.1:1/feed", "Cannot reach update server right now. Please try again shortly."},
  };
  // The last case is a well-formed link to a port where no server is expected, so it gets the same
  // text as a 503 answer, not the one for an invalid link.
  for (const Case &c : cases)
    EXPECT_EQ(failureOf(service.triggerUpdate(c.link)), c.failure) << c.link;
  EXPECT_EQ(updater.checks, 0);
}

TEST(UpdateFailureMessage, ChoosesByTheErrorText) {
  struct Case {
    const char *error;
    const char *message;
  } cases[] = {
      {"Appcast parsing failed", "Update feed could not be read. Please try again in a few minutes."},
      {"The request timed out", "Network issue while checking for updates. Please try again."},
      {"HTTP 403 Forbidden", "Update access is blocked. Please contact support."},
      {"boom", "Could not start update right now. Please try again later."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(updateFailureMessage(c.error), c.message) << c.error;
}

// A missing error text becomes a fixed one and a given text is trimmed, both for the listener and
// for the log.
TEST_F(DesktopUpdateTest, UpdaterErrorsReachTheStreamAndTheLogFile) {
  DesktopUpdateService service(updater, network, dir.path());
  std::vector<QString> reported;
  QObject::connect(&service, &DesktopUpdateService::errorReported,
                   [&](const QString &message) { reported.push_back(message); });
  emit updater.updaterError(std::nullopt);
  emit updater.updaterError(QString("  Signature mismatch "));
  EXPECT_EQ(reported, (std::vector<QString>{"Unknown update error.", "Signature mismatch"}));

  QFile log(dir.filePath("logs/updater.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Skipping empty parts drops the piece after a final line break, so the size is the number of
  // logged errors.
  const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith("Signature mismatch"));

  // Once disposed, the service must no longer pass on the updater's signals, though the updater
  // itself lives on; the count stays at 2.
  service.dispose();
  emit updater.updaterError(QString("late"));
  EXPECT_EQ(reported.size(), 2u);
}

// An empty folder path turns logging off, leaving logFilePath() without a value, but must not
// block the update.
TEST_F(DesktopUpdateTest, WithoutADataFolderNothingIsLoggedAndTheUpdateProceeds) {
  DesktopUpdateService service(updater, network, "");
  feed.body = kFeed;
  EXPECT_EQ(failureOf(service.triggerUpdate(feed.url())), "");
  EXPECT_FALSE(service.logFilePath());
}

TEST(AppcastFeed, TheNewestItemGivesItsWebPage) {
  const auto item = [](const char *inside) { return "<item>" + std::string(inside) + "</item>"; };
  // The channel has a link of its own, which must not be taken for a release page: the cases that
  // expect "lists no release" contain it too.
  const auto rss = [](const std::string &items) {
    return QByteArray::fromStdString(
        "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-"
        "namespaces/sparkle\"><channel><link>https://example.com/channel</link>" +
        items + "</channel></rss>");
  };
  // In the first case 1.10.0 beats 1.3.0 and 1.2.0 because the parts compare as numbers; compared
  // as text, 1.3.0 would win. In the second, 41 and 42 do not count as versions, so the first item
  // stays chosen.
  struct Case {
    std::string items;
    const char *page; // empty: the feed is refused
    const char *error;
  } cases[] = {
      // The highest version wins wherever it is listed; the short version counts first.
      {item("<link>https://dl.example/1.2</link><enclosure url=\"https://dl.example/1.2.dmg\" "
            "sparkle:shortVersionString=\"1.2.0\"/>") +
           item("<sparkle:shortVersionString>1.10.0</sparkle:shortVersionString>"
                "<sparkle:version>9</sparkle:version><link>https://dl.example/1.10</link>") +
           item("<enclosure url=\"https://dl.example/1.3.dmg\" sparkle:version=\"1.3.0\"/>"),
       "https://dl.example/1.10", ""},
      // Without a link the enclosure's own address; versions that do not parse keep the first.
      {item("<enclosure url=\"https://dl.example/a.dmg\" sparkle:version=\"41\"/>") +
           item("<enclosure url=\"https://dl.example/b.dmg\" sparkle:version=\"42\"/>"),
       "https://dl.example/a.dmg", ""},
      // Only web pages are offered: an item with another kind of link does not count.
      {item("<link>file:///etc/passwd</link><sparkle:version>9.0.0</sparkle:version>") +
           item("<link>javascript:alert(1)</link><enclosure url=\"https://dl.example/c.dmg\"/>"),
       "https://dl.example/c.dmg", ""},
      {item("<link>file:///tmp/x</link>"), "", "Appcast feed lists no release"},
      {"", "", "Appcast feed lists no release"},
      {item("<link>https://dl.example/x</link><enclosure url=\"a\">"), "",
       "Appcast parsing failed at line 1"},
  };
  for (const Case &c : cases) {
    const QByteArray feed = rss(c.items);
    if (*c.page) {
      EXPECT_EQ(newestAppcastItem(feed).downloadPage.toString(), c.page) << c.items;
      continue;
    }
    try {
      newestAppcastItem(feed);
      // Reached when nothing was thrown; it records the failure and lets the remaining cases run.
      ADD_FAILURE() << "accepted " << c.items;
    } catch (const std::runtime_error &error) {
      EXPECT_TRUE(QString(error.what()).startsWith(c.error)) << error.what();
    }
  }
  EXPECT_THROW(newestAppcastItem("<rss><channel>"), std::runtime_error); // cut short
}

// The update of this platform offers the newest release's page to the browser; a feed that
// cannot be read or a browser that refuses fails the update with its message.
TEST_F(DesktopUpdateTest, OurUpdaterOffersTheNewestReleasePage) {
  // The callback holds both variables by reference, so changing browserTakes later changes the
  // answer of the same updater.
  std::vector<QUrl> opened;
  bool browserTakes = true;
  FeedUpdater ourUpdater(network, [&](const QUrl &url) {
    opened.push_back(url);
    return browserTakes;
  });
  DesktopUpdateService service(ourUpdater, network, dir.path());
  feed.body = "<rss><channel><item><link>https://dl.example/2.0</link><enclosure "
              "url=\"https://dl.example/2.0.dmg\"/></item></channel></rss>";
  EXPECT_EQ(failureOf(service.triggerUpdate(feed.url())), "");
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://dl.example/2.0")}));

  browserTakes = false;
  EXPECT_EQ(failureOf(service.triggerUpdate(feed.url())),
            "Could not start update right now. Please try again later.");
  browserTakes = true;
  // The refused attempt was recorded too, so the list is emptied before checking that a bad feed
  // opens nothing.
  opened.clear();
  // It looks like a feed, but it is no XML: refused, nothing opened, the reason logged.
  feed.body = "<rss><channel><item><enclosure url=\"https://dl.example/x\"></item></rss>";
  EXPECT_EQ(failureOf(service.triggerUpdate(feed.url())),
            "Update feed could not be read. Please try again in a few minutes.");
  EXPECT_TRUE(opened.empty());
  QFile log(dir.filePath("logs/updater.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The user sees the mild text while the log keeps the parser's own wording.
  EXPECT_TRUE(log.readAll().contains("Appcast parsing failed"));

  // Past the size bound the feed is refused before anything reads it.
  feed.body =
      "<rss><enclosure/>" + std::string(DesktopUpdateService::kMaxFeedBytes, ' ') + "</rss>";
  // The padding alone is kMaxFeedBytes long, so the tags around it put the body 23 bytes over the
  // bound.
  EXPECT_EQ(failureOf(service.triggerUpdate(feed.url())),
            "Update feed is invalid. Please contact support.");
  EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace tavrin::test
