#include "cloud/cloud_app.h"
#include "host/cloud_backend.h"
#include "test_support.h"

#include <QDir>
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
    const CloudUser user = test::runTask(app.auth().signUp("ann@example.com", "secret1"));
    EXPECT_FALSE(user.uid.isEmpty());
  }
  for (const char *bad : {"ftp://x.example", "not a url", "http://"})
    EXPECT_THROW(CloudBackend({"tavrin", "--cloud-url", bad}, empty, dir.path()),
                 std::invalid_argument)
        << bad;
}

} // namespace
} // namespace tavrin
