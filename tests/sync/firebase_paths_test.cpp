/*
 * Pins the exact strings under which documents and uploads are stored, the file extensions chosen
 * for them, and the way new ids are made. The path and extension checks are plain tables that need
 * no server. The id checks run on the cloud fixture, because making an id depends on who is signed
 * in. A changed string here would point at a different place, so data already stored under the old
 * one would no longer be found.
 */
#include "sync/firebase_paths.h"

#include "cloud_fixture.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(FirebasePathsTest, BuildersNestFromTheUserDocument) {
  const struct {
    QString built;
    const char *expected;
  } cases[] = {
      {FirebasePaths::userDoc("u1"), "users/u1"},
      {FirebasePaths::userProjects("u1"), "users/u1/projects"},
      {FirebasePaths::projectDoc("u1", "p1"), "users/u1/projects/p1"},
      {FirebasePaths::filesCollection("u1", "p1"), "users/u1/projects/p1/files"},
      {FirebasePaths::fileDoc("u1", "p1", "g1"), "users/u1/projects/p1/files/g1"},
      {FirebasePaths::userProjectFileCalculatorMain("u1", "p1", "g1"),
       "users/u1/projects/p1/files/g1/calculator/main"},
      {FirebasePaths::userProjectFileCalculatorVolume("u1", "p1", "g1"),
       "users/u1/projects/p1/files/g1/calculator/volume"},
      {FirebasePaths::userStatsDoc("u1"), "users/u1/metadata/stats"},
      {FirebasePaths::projectGuardDoc("u1", "p1"), "users/u1/metadata/stats/project_guards/p1"},
      {FirebasePaths::userPrefsDoc("u1"), "users/u1/metadata/preferences"},
      {FirebasePaths::userDevicesC("u1"), "users/u1/devices"},
      {FirebasePaths::deviceDoc("u1", "d1"), "users/u1/devices/d1"},
      {FirebasePaths::userBuildItemsDoc("u1"), "users/u1/build_items/main"},
      {FirebasePaths::publicAppConfig(), "appdata/public_config"},
      {FirebasePaths::appTutorialC(), "appdata/configs/app_tutorials"},
      {FirebasePaths::helpCenterTicketsC(), "appdata/configs/help_center_tickets"},
      {FirebasePaths::storageObjectName("u1", "p1", "page_g1_5.png"),
       "users/u1/projects/p1/page_g1_5.png"},
      {FirebasePaths::pageFileName("g1", 1700000000123, "jpg"), "page_g1_1700000000123.jpg"},
      {FirebasePaths::sourceFileName("p1", 42, "pdf"), "project_p1_42.pdf"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.built, c.expected);
}

// The page extension is lower-cased and limited to known image types: bmp becomes png. The source
// extension keeps the spelling of the path, so JPG stays JPG. Without an extension they fall back
// to png and pdf.
TEST(FirebasePathsTest, PageAndSourceFileExtensions) {
  const struct {
    const char *type;
    const char *path;
    const char *page;
    const char *source;
  } cases[] = {
      {"image", "/data/page_p_0001.JPG", "jpg", "JPG"},
      {"image", "/data/scan.jpeg", "jpeg", "jpeg"},
      {"image", "/data/scan.Tiff", "tiff", "Tiff"},
      {"image", "/data/scan.heic", "heic", "heic"},
      {"image", "/data/scan.webp", "webp", "webp"},
      {"image", "/data/scan.bmp", "png", "bmp"},
      {"image", "/data/noextension", "png", "pdf"},
      {"pdf", "/data/page_p_0001.png", "pdf", "png"},
      {"PDF", "/data/page.pdf.png", "png", "png"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FirebasePaths::pageFileExtension(c.type, c.path), c.page) << c.path;
    EXPECT_EQ(FirebasePaths::sourceFileExtension(c.path), c.source) << c.path;
  }
}

class FirebaseIdsTest : public test::CloudClientTest {};

TEST_F(FirebaseIdsTest, NewIdsNeedASignedInUserAndWriteNothing) {
  auto app = device("a");
  // Before sign-in there is no user to nest the id under, so both makers throw instead of
  // returning an empty id.
  EXPECT_THROW(FirebaseIds::newProjectId(*app), std::logic_error);
  EXPECT_THROW(FirebaseIds::newPageId(*app, "p1"), std::logic_error);
  const QString uid = signIn(*app);
  const QString first = FirebaseIds::newPageId(*app, "p1");
  const QString second = FirebaseIds::newPageId(*app, "p1");
  EXPECT_FALSE(first.isEmpty());
  EXPECT_NE(first, second);
  EXPECT_NE(FirebaseIds::newProjectId(*app), first);
  // Making an id reserves nothing: the server still has no document at that path.
  EXPECT_TRUE(serverDocument(FirebasePaths::fileDoc(uid, "p1", first)).is_null());
}

} // namespace
} // namespace tavrin
