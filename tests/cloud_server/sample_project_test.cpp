// The sample project new accounts get when the server is set to give one.
#include "cloud_server/sample_project.h"

#include "cloud_test_client.h"
#include "domain/project.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace tavrin {
namespace {

using test::Reply;

// Checks that a new account gets one sample project, with one page and its plan file, when the
// server option is on, and nothing when it is off. Two tests go through the HTTP API: they sign
// up, read the delta feeds and count the blob files on disk. The last one works directly on the
// database, the document store and the file storage, where the blob is written before the
// transaction that refers to it, so the caller has to remove it when nothing was added.
Map feedData(int64_t since) {
  Map data = Map::object();
  data["sinceVersion"] = since;
  data["limit"] = 50;
  return data;
}

// Blob files in the server's storage folder.
int storedFiles(const test::CloudFixture &cloud) {
  // Counts the direct entries only, without descending. A storage folder that does not exist makes
  // the iterator throw, which fails the test instead of counting as 0.
  int count = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::path(cloud.dataDir()) / "storage"))
    ++count;
  return count;
}

TEST(SampleProject, NewAccountsGetItOnlyWhenTheServerIsSetTo) {
  // Each pass builds its own fixture, so the account and the files of the first do not show in the
  // second.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    test::CloudFixture cloud([] { return DateTime::now(); },
                             [&](CloudServerOptions &options) { options.sampleProject = on; });
    const test::Session ann = cloud.signUp("ann@example.com");
    const Reply projects = cloud.call("getProjectDeltas", feedData(0), ann);
    ASSERT_EQ(projects.status, 200) << projects.raw;
    const Map &items = projects.body["result"]["items"];
    if (!on) {
      EXPECT_TRUE(items.empty()) << items.dump();
      EXPECT_EQ(storedFiles(cloud), 0);
      continue;
    }
    // An assert, not an expect, because items[0] is read next and must exist.
    ASSERT_EQ(items.size(), 1u) << items.dump();
    // The application reads it as any project: a demo one with one page to open.
    const Project sample = Project::fromMap(items[0]["data"]);
    EXPECT_EQ(sample.uid, SampleProject::kProjectId);
    EXPECT_EQ(sample.name, SampleProject::kName);
    EXPECT_TRUE(sample.isDemo);
    EXPECT_EQ(sample.totalPages, 1);
    // A device that holds nothing asks from version 0, so the project needs a version above that
    // to come through the feed.
    EXPECT_GT(sample.version, 0);
    ASSERT_EQ(sample.pagesPreview.size(), 1u);

    Map pageFeed = feedData(0);
    pageFeed["projectId"] = SampleProject::kProjectId;
    const Reply pages = cloud.call("getProjectPageDeltas", pageFeed, ann);
    ASSERT_EQ(pages.body["result"]["items"].size(), 1u) << pages.raw;
    const ProjectPage page = ProjectPage::fromMap(pages.body["result"]["items"][0]["data"]);
    EXPECT_EQ(page.uid, SampleProject::kPageId);
    EXPECT_EQ(page.projectUID, SampleProject::kProjectId);
    // The project's preview and the page itself must name the same file.
    EXPECT_EQ(page.serverPath, sample.pagesPreview[0].serverPath);
    EXPECT_FALSE(page.scale.has_value());
    // Its file is the shipped plan, fetched as any uploaded page file.
    httplib::Client plain("127.0.0.1", cloud.server().port());
    const auto fetched = plain.Get(page.serverPath.toStdString().c_str());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(fetched->body, SampleProject::plan());
    EXPECT_EQ(double(fetched->body.size()), page.sizeInBytes);
  }
}

TEST(SampleProject, ARetriedSignUpOrASecondDeviceAddsNoSecondOne) {
  test::CloudFixture cloud([] { return DateTime::now(); },
                           [](CloudServerOptions &options) { options.sampleProject = true; });
  const test::Session ann = cloud.signUp("ann@example.com");
  Map credentials = Map::object();
  credentials["email"] = "ann@example.com";
  // Must be the password the fixture's signUp registers, or the sign-in below would be refused.
  credentials["password"] = "secret1";
  // The answer to the first sign-up got lost: the client asks again.
  EXPECT_EQ(cloud.post("/v1/accounts/signUp", credentials).code(), "email-already-in-use");
  // Another device signs in.
  const Reply other = cloud.post("/v1/accounts/signIn", credentials);
  ASSERT_EQ(other.status, 200) << other.raw;
  // Ann's uid with the newly issued token, so the feed is read as the second device would read it.
  const test::Session device{ann.uid, other.body["idToken"].get<std::string>(), ""};
  const Reply projects = cloud.call("getProjectDeltas", feedData(0), device);
  EXPECT_EQ(projects.body["result"]["items"].size(), 1u) << projects.raw;
  // The refused sign-up left no file behind.
  EXPECT_EQ(storedFiles(cloud), 1);

  // Each account has its own.
  const test::Session bob = cloud.signUp("bob@example.com");
  EXPECT_EQ(cloud.call("getProjectDeltas", feedData(0), bob).body["result"]["items"].size(), 1u);
  // One blob for each account, although the plan is the same.
  EXPECT_EQ(storedFiles(cloud), 2);
}

TEST(SampleProject, IsAddedOnceAndNeverBroughtBackOnceDeleted) {
  QTemporaryDir dir;
  const std::filesystem::path root = dir.path().toStdString();
  CloudDatabase db(root / "cloud.sqlite");
  DocumentStore documents(db);
  FileStorage files(db, root / "storage");
  // The transaction hands out the answer of SampleProject::add: true when the project was added,
  // false when the account is not to get it again.
  const auto add = [&] {
    const FileStorage::Blob blob = files.writeBlob(SampleProject::plan());
    const bool added = documents.transact([&](DocumentTransaction &txn) {
      return SampleProject::add(txn, files, "ann", blob, DateTime::now());
    });
    if (!added)
      files.removeFiles({blob.file});
    return added;
  };
  const auto project = DocumentPath::document("users/ann/projects/sampleProject");

  EXPECT_TRUE(add());
  const DocumentSnapshot first = documents.get(project);
  ASSERT_TRUE(first.exists);
  EXPECT_FALSE(add());
  // The same revision shows that the refused call did not touch the document.
  EXPECT_EQ(documents.get(project).revision, first.revision);

  documents.transact([&](DocumentTransaction &txn) { txn.remove(project); });
  // The project can no longer be read at this point, so the refusal has to rest on some trace that
  // outlasts it.
  EXPECT_FALSE(add());
  EXPECT_FALSE(documents.get(project).exists);
}

} // namespace
} // namespace tavrin
