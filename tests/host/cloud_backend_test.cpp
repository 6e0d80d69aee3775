/*
 * Checks which server a CloudBackend settles on from its arguments and settings, and how it seeds
 * documents into a server of its own. The constructor does all the deciding, so each case builds a
 * backend on a temporary folder and then reads baseUrl() and embeddedServer(), the latter null
 * when a remote server is named. Arguments it cannot accept surface as std::invalid_argument from
 * that constructor.
 */
#include "cloud/cloud_app.h"
#include "cloud_server/cloud_server.h"
#include "cloud_server/document_store.h"
#include "host/cloud_backend.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(CloudBackendTest, StartsAnEmbeddedServerUnlessARemoteOneIsNamed) {
  QTemporaryDir dir;
  QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
  QSettings remote(dir.filePath("remote.ini"), QSettings::IniFormat);
  remote.setValue(CloudBackend::kUrlSetting, "https://cloud.example.com");

  struct Case {
    const char *name;
    QStringList arguments;
    QSettings *settings;
    QString url; // empty: the embedded server
  } cases[] = {
      {"option",
       {"tavrin", "--cloud-url", "http://10.0.0.5:8080"},
       &remote,
       "http://10.0.0.5:8080"},
      {"option with =", {"tavrin", "--cloud-url=https://a.example"}, &empty, "https://a.example"},
      {"setting", {"tavrin"}, &remote, "https://cloud.example.com"},
      {"neither", {"tavrin"}, &empty, ""},
  };
  for (const Case &c : cases) {
    // Built anew for each case and declared before the client below, so the client is destroyed
    // first.
    CloudBackend backend(c.arguments, *c.settings, dir.path());
    if (!c.url.isEmpty()) {
      EXPECT_EQ(backend.baseUrl(), QUrl(c.url)) << c.name;
      EXPECT_EQ(backend.embeddedServer(), nullptr) << c.name;
      continue;
    }
    ASSERT_NE(backend.embeddedServer(), nullptr);
    EXPECT_EQ(backend.baseUrl().host(), "127.0.0.1");
    EXPECT_TRUE(QDir(dir.filePath("cloud")).exists());
    CloudApp app(backend.baseUrl(), dir.filePath("client"));
    // Signing up shows that the embedded server really answers at its address, not just that an
    // address is reported.
    const CloudUser user = test::runTask(app.auth().signUp("ann@example.com", "secret1"));
    EXPECT_FALSE(user.uid.isEmpty());
  }
  // In turn: a scheme other than HTTP, text that is no URL, and a URL without a host.
  for (const char *bad : {"ftp://x.example", "not a url", "http://"})
    EXPECT_THROW(CloudBackend({"tavrin", "--cloud-url", bad}, empty, dir.path()),
                 std::invalid_argument)
        << bad;
}

TEST(CloudBackendTest, SeedsTheEmbeddedServerOnly) {
  QTemporaryDir dir;
  QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
  QFile seed(dir.filePath("config.json"));
  ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
  seed.write(R"({"minVersion":"1.0.0"})");
  // Closing flushes the text to disk before the backend reads the file.
  seed.close();
  const QString assignment = "appdata/public_config=" + seed.fileName();

  CloudBackend backend({"tavrin", "--put-document", assignment}, empty, dir.path(),
                       PasswordCost::minimum());
  // Read straight from the server's store, with no client or sign-in between.
  const DocumentSnapshot stored =
      backend.embeddedServer()->documents().get(DocumentPath::document("appdata/public_config"));
  ASSERT_TRUE(stored.exists);
  EXPECT_EQ(stored.data["minVersion"], "1.0.0");

  // Refused in turn: a file that does not exist, an assignment without "=" and a file, and a
  // document meant for a remote server.
  const QStringList refused[] = {
      {"tavrin", "--put-document", "appdata/public_config=" + dir.filePath("missing.json")},
      {"tavrin", "--put-document", "appdata/public_config"},
      {"tavrin", "--cloud-url", "https://a.example", "--put-document", assignment},
  };
  // A folder of its own, because the backend above is still running on the first one.
  for (const QStringList &arguments : refused)
    EXPECT_THROW(CloudBackend(arguments, empty, dir.filePath("other"), PasswordCost::minimum()),
                 std::invalid_argument)
        << arguments.join(' ').toStdString();
}

} // namespace
} // namespace tavrin
