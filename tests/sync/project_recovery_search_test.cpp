// Source recovery, rotated-page repair and project search of the project repository.
#include "project_repo_fixture.h"

#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/bytes_hash.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

#include <QImageReader>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

// Takes a full picture of the local state before a recovery and compares it with the state after,
// so that a refused pick can be shown to leave no row and no file behind.
class ProjectRecoveryTest : public test::ProjectRepoFixture {
protected:
  // Everything recovery may touch: rows of every kind and the files with their digests.
  struct Snapshot {
    std::vector<ProjectEntity> projects;
    std::vector<PageEntity> pages;
    std::vector<OutboxTaskEntity> tasks;
    std::map<QString, QString> files;
    // The defaulted comparison covers each member, so a member added later is compared without
    // further work, provided its type has its own equality.
    bool operator==(const Snapshot &) const = default;
  };
  // The rows are read without a sort order, so two snapshots are equal only if the rows also come
  // back in the same order.
  Snapshot snapshot() {
    Snapshot s{db->projectEntitys().query().findAll(),
               db->pageEntitys().query().findAll(),
               allTasks(),
               {}};
    // Files are keyed by bare name with a digest of their bytes, so a rewritten file shows up even
    // when its name is unchanged. The listing does not go down into subfolders.
    for (const QFileInfo &file : QDir(filesDir()).entryInfoList(QDir::Files))
      s.files[file.fileName()] = sha256Hex(readFile(file.filePath()));
    return s;
  }
  // Returns the text of the refusal, or an empty string when the recovery went through. Exceptions
  // that are not logic errors pass on and fail the test.
  QString recoverError(const QString &plan, const QString &projectId) {
    // The suffix is the text after the last dot, so plan-set-3-rotated.pdf gives pdf; a suffix
    // other than pdf is sent as an image.
    const QString ext = QFileInfo(plan).suffix();
    try {
      runTask(repo->recoverProjectSource(
          "", planBytes(plan), ext, ext == "pdf" ? ProjectFileType::pdf : ProjectFileType::image,
          "/picked/" + plan, projectOf(projectId)));
    } catch (const std::logic_error &error) {
      return error.what();
    }
    return {};
  }
};

TEST_F(ProjectRecoveryTest, AWrongFileStoresNothing) {
  struct Case {
    const char *source;
    const char *picked;
    const char *error;
  };
  // The first two rows differ in type and are refused for that. In the third both files are PDFs,
  // so only the digest of their bytes can tell them apart.
  const Case cases[] = {
      {"plan-page.png", "plan-set-3.pdf", "type-mismatch: expected=image; got=pdf"},
      {"plan-set-3.pdf", "plan-page.png", "type-mismatch: expected=pdf; got=image"},
      {"plan-set-3.pdf", "plan-set-3-rotated.pdf", "hash-mismatch"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    // Each round makes its own project before the snapshot, so the rows and files of the creation
    // stand on both sides of the comparison.
    const ProjectEntity project = create(c.source, c.source);
    const Snapshot before = snapshot();
    EXPECT_EQ(recoverError(c.picked, project.uid), c.error);
    EXPECT_TRUE(snapshot() == before);
  }
}

TEST_F(ProjectRecoveryTest, ADeletedPageReturnsAndPagesFromOtherFilesKeepTheirPictures) {
  const ProjectEntity project = create("plan-set-3.pdf", "Plans");
  clock.advance(std::chrono::seconds(1));
  runTask(repo->addPage(planBytes("letter-1.pdf"), "pdf", ProjectFileType::pdf,
                        "/picked/letter-1.pdf", projectOf(project.uid)));
  std::vector<PageEntity> pages = livePagesOfProject(*db, project.uid).findAll();
  // Three pages come from the plan set and one from the letter. The check is fatal because index 3
  // is read next.
  ASSERT_EQ(pages.size(), 4u);
  const PageEntity letter = pages[3];
  // The digest is taken before the recovery; the comparison at the end would prove nothing with
  // one taken later.
  const QString letterDigest = sha256Hex(readFile(letter.localPath));
  repo->deleteProjectPage(PageEntityMapper::toRemote(pages[1]));
  // The source and its page pictures went missing on this device.
  QFile::remove(*project.originalLocalPath);
  // Indexes 0 to 2 are the pages of the plan set, the deleted one included. The letter at index 3
  // keeps its picture, as its file is not the one being recovered.
  for (size_t i = 0; i < 3; ++i)
    QFile::remove(pages[i].localPath);

  EXPECT_EQ(recoverError("plan-set-3.pdf", project.uid), "");

  const PageEntity revived = db->pageEntitys().getByKey(pages[1].uid).value();
  EXPECT_FALSE(revived.isDeleted);
  EXPECT_EQ(revived.syncState, SyncState::pending);
  // The queued deletion has to go together with the deleted mark, or the outbox would still hold
  // an order to remove a page that is live again.
  EXPECT_FALSE(db->outboxTaskEntitys().getByKey("deletePage:" + revived.uid));
  for (size_t i = 0; i < 3; ++i) {
    // The copies in the list were read before the deletion, so this shows that the redrawn
    // pictures land on the very paths the rows had then.
    const PageEntity page = db->pageEntitys().getByKey(pages[i].uid).value();
    EXPECT_EQ(page.localPath, pages[i].localPath) << i;
    EXPECT_TRUE(QFileInfo(page.localPath).isFile()) << i;
  }
  // The whole row is compared, so even a changed sync state or timestamp on the letter page would
  // fail here.
  EXPECT_EQ(db->pageEntitys().getByKey(letter.uid).value(), letter);
  EXPECT_EQ(sha256Hex(readFile(letter.localPath)), letterDigest);
  EXPECT_EQ(livePagesOfProject(*db, project.uid).count(), 4);
  const ProjectEntity after = db->projectEntitys().getByKey(project.uid).value();
  // The deletion took the count from 4 to 3 and the revived page brings it back to 4; the letter
  // page is counted too.
  EXPECT_EQ(after.totalPages, 4);
  EXPECT_TRUE(QFileInfo(*after.originalLocalPath).isFile());
  EXPECT_EQ(task("uploadOriginal:" + project.uid).status, OutboxTaskStatus::pending);
}

// Walks one page through the repair outcomes in turn. The steps depend on each other: each starts
// from the cloud and local state the one before it left, so they can't be reordered freely.
TEST_F(ProjectRecoveryTest, RotatedPageRepairOutcomes) {
  using Outcome = RotatedPageRepairOutcome;
  const ProjectEntity project = create("plan-set-3-rotated.pdf", "Rotated");
  // The creation is still queued at this point. It has to reach the cloud before page documents
  // can be changed there, and the pull then brings the local rows into step.
  engine->wake();
  settle();
  runTask(engine->pullFromServer(true));
  const std::vector<PageEntity> pages = livePagesOfProject(*db, project.uid).findAll();
  ASSERT_EQ(pages.size(), 3u);
  auto rasterOf = [](const PageEntity &page) { return QImageReader(page.localPath).size(); };
  // Only the ids and the pixel size of the picture go in, so the page copies read at the start can
  // be passed again after their rows have changed.
  auto repair = [&](const PageEntity &page) {
    const QSize raster = rasterOf(page);
    return runTask(
        repo->applyRotatedPageRepair(page.uid, project.uid, raster.width(), raster.height()));
  };
  // The cloud copy of page 2 carries the sheet size of the page as drawn, not as shown.
  const PageEntity turned = pages[1];
  // Swaps the two sides in the cloud, so a page shown as 300 by 200 is stored as 200 by 300, and
  // pulls so that the local row holds the same wrong size. The write merges, which keeps the other
  // fields.
  auto storeUnturned = [&] {
    runTask(app->documents().set(FirebasePaths::fileDoc(uid, project.uid, turned.uid),
                                 {{"pdfPageWidthPts", *turned.pdfPageHeightPts},
                                  {"pdfPageHeightPts", *turned.pdfPageWidthPts}},
                                 true));
    runTask(engine->pullFromServer(true));
  };
  auto serverPage = [&] {
    return ProjectPage::fromMap(
        serverDocument(FirebasePaths::fileDoc(uid, project.uid, turned.uid)));
  };

  // The page has its right size here, yet the answer is deferred and not notNeeded: being offline
  // is decided before the size is looked at.
  connectivity.online = false;
  EXPECT_EQ(repair(turned), Outcome::deferred);
  connectivity.online = true;
  EXPECT_EQ(repair(pages[0]), Outcome::notNeeded);

  storeUnturned();
  // This moves the cloud version past the one just pulled. The repair then answers stale but
  // brings the local row up to date, which is why the next call succeeds without a pull in
  // between.
  touchServerPage(project.uid, turned.uid);
  EXPECT_EQ(repair(turned), Outcome::stale);
  EXPECT_EQ(db->pageEntitys().getByKey(turned.uid)->serverVersion, serverPage().version);

  EXPECT_EQ(repair(turned), Outcome::sheetSizeCorrected);
  // The expected sides come from the copy taken before the swap, so they are the page's own right
  // size.
  EXPECT_EQ(serverPage().pdfPageWidthPts, turned.pdfPageWidthPts);
  EXPECT_EQ(serverPage().pdfPageHeightPts, turned.pdfPageHeightPts);
  EXPECT_EQ(db->pageEntitys().getByKey(turned.uid)->serverVersion, serverPage().version);

  // A drawing-ratio scale and a measurement made on the wrongly sized sheet.
  Scale ratio;
  ratio.uniformFactor = 0.1;
  runTask(repo->setProjectPageScale(turned.uid, project.uid, ratio, std::nullopt));
  runTask(
      repo->updateProjectPageMeasurements(pageWith(turned.uid, {line("m1", "Wall", turned.uid)})));
  storeUnturned();
  EXPECT_EQ(repair(turned), Outcome::scaleCorrected);
  const ProjectPage repaired = serverPage();
  EXPECT_EQ(repaired.pdfPageWidthPts, turned.pdfPageWidthPts);
  ASSERT_TRUE(repaired.scale && repaired.scale->uniformFactor);
  // The factor is stretched by the right width over the wrong one, and the wrong width is the
  // right height. For a sheet of 300 by 200 that is 0.1 * 300 / 200 = 0.15.
  EXPECT_NEAR(*repaired.scale->uniformFactor,
              0.1 * *turned.pdfPageWidthPts / *turned.pdfPageHeightPts, 1e-9);
  const PageEntity local = db->pageEntitys().getByKey(turned.uid).value();
  EXPECT_EQ(local.serverVersion, repaired.version);
  EXPECT_EQ(local.syncState, SyncState::synced);
  EXPECT_EQ(ScaleEmbMapper::toRemote(*local.scale), *repaired.scale);
  ASSERT_EQ(repaired.measurements.size(), 1u);
  EXPECT_EQ(MeasEmbMapper::toRemote(local.measurements.at(0)).linearDistance,
            repaired.measurements[0].linearDistance);
}

// --- search

class ProjectSearchTest : public test::ProjectRepoFixture {
protected:
  // Puts a row straight into the local database, past the repository, so no outbox task and no
  // cloud document comes with it.
  void addLocal(const QString &name, const QString &description, int day,
                const QString &status = "Ongoing", bool demo = false, bool deleted = false) {
    ProjectEntity row;
    // The uid is the row count plus one, so p1, p2 and so on. This stays unique because deleted
    // projects here are rows with a mark and still count.
    row.uid = "p" + QString::number(db->projectEntitys().count() + 1);
    row.name = name;
    row.description = description;
    row.measurementSystem = "imperial";
    row.created = DateTime::utc(2026, 1, day);
    row.status = status;
    row.isDemo = demo;
    row.isDeleted = deleted;
    db->writeTxn([&] { db->projectEntitys().put(row); });
  }
  std::vector<QString> names(std::optional<ProjectStatus> status, const QString &query,
                             SortOption sort) {
    std::vector<QString> out;
    for (const Project &p : repo->searchProjects(status, query, sort))
      out.push_back(p.name);
    return out;
  }
};

// The demo project leads each listing with a blank query. The oldest-first row proves it: by date
// Tour, made on day 6, would come last. The deleted project turns up in no result.
TEST_F(ProjectSearchTest, RanksAndFilters) {
  addLocal("Kitchen remodel", "", 1);
  addLocal("Back Kitchen", "", 2, "Completed");
  addLocal("Garage", "Kitchen cabinets", 3);
  addLocal("Bathroom", "", 4);
  addLocal("Remodel shed", "", 5);
  addLocal("Tour", "", 6, "Ongoing", true);
  addLocal("Kitchen gone", "", 7, "Ongoing", false, true);
  using V = std::vector<QString>;
  struct Case {
    const char *query;
    std::optional<ProjectStatus> status;
    SortOption sort;
    V expected;
  };
  // In the first row the order follows the score: name start, then later word of the name, then
  // description. The third query is trimmed, lowercased and stripped of its mark before matching,
  // and btrm matches as letters found in that order in Bathroom.
  const Case cases[] = {
      // No exact-case match: everything is ranked.
      {"kitchen", std::nullopt, SortOption::name, V{"Kitchen remodel", "Back Kitchen", "Garage"}},
      // One exact-case match: only it is ranked.
      {"remodel", std::nullopt, SortOption::name, V{"Kitchen remodel"}},
      {"  KITCHEN!  ", ProjectStatus::completed, SortOption::name, V{"Back Kitchen"}},
      {"btrm", std::nullopt, SortOption::name, V{"Bathroom"}},
      {"", std::nullopt, SortOption::newest,
       V{"Tour", "Remodel shed", "Bathroom", "Garage", "Back Kitchen", "Kitchen remodel"}},
      {"", std::nullopt, SortOption::oldest,
       V{"Tour", "Kitchen remodel", "Back Kitchen", "Garage", "Bathroom", "Remodel shed"}},
      {"", ProjectStatus::ongoing, SortOption::name,
       V{"Tour", "Bathroom", "Garage", "Kitchen remodel", "Remodel shed"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(names(c.status, c.query, c.sort), c.expected) << c.query;
}

TEST_F(ProjectSearchTest, ResultsCarryTheirLivePreviews) {
  const ProjectEntity project = create("plan-set-3.pdf", "Plans");
  const std::vector<PageEntity> pages = livePagesOfProject(*db, project.uid).findAll();
  repo->deleteProjectPage(PageEntityMapper::toRemote(pages[0]));
  const std::vector<Project> found = repo->searchProjects(std::nullopt, "Plans", SortOption::name);
  ASSERT_EQ(found.size(), 1u);
  std::vector<QString> previewIds;
  for (const ProjectPage &page : found[0].pagesPreview)
    previewIds.push_back(page.uid);
  EXPECT_EQ(previewIds, (std::vector<QString>{pages[1].uid, pages[2].uid}));
}

TEST(ProjectSearchText, NormalisesAndScores) {
  // Case is dropped, and each run of hyphens, dots, tabs and spaces becomes one space, with none
  // left at the ends.
  EXPECT_EQ(normalizeSearchText("  Back-Kitchen\t No.2  "), "back kitchen no 2");
  EXPECT_EQ(normalizeSearchText("!!"), "");
  struct Case {
    const char *name;
    const char *description;
    int score;
  };
  // The steps go down from the start of the name (100), a later word (90), the inside of a word
  // (80) and the description (60) to the letters merely in order (50) and no match (0).
  const Case cases[] = {{"kitchen remodel", "", 100}, {"back kitchen", "", 90},
                        {"backkitchen", "", 80},      {"garage", "kitchen cabinets", 60},
                        {"k i t c h e n", "", 50},    {"bathroom", "", 0}};
  for (const Case &c : cases)
    EXPECT_EQ(projectSearchScore(c.name, c.description, "kitchen"), c.score) << c.name;
}

TEST(ProjectRepoExt, FromPath) {
  // The part after the last dot counts, in lower case, with jpeg turned into jpg. A name that only
  // starts with a dot, or ends in one, has no extension.
  const std::pair<const char *, std::optional<QString>> cases[] = {
      {"", std::nullopt},      {"plan", std::nullopt}, {".pdf", std::nullopt},
      {"plan.", std::nullopt}, {"a/plan.PDF", "pdf"},  {"photo.jpeg", "jpg"},
      {"x.tar.gz", "gz"},
  };
  for (const auto &[path, ext] : cases)
    EXPECT_EQ(ProjectRepo::extFromPath(path), ext) << path;
}

TEST_F(ProjectSearchTest, CloudSearchMatchesTheStoredNamePrefixExactly) {
  for (const char *name : {"Kitchen remodel", "kitchen small", "Back Kitchen", "Kitchenette"})
    runTask(app->documents().set(FirebasePaths::projectDoc(uid, QString(name).remove(' ')),
                                 {{"name", name}, {"status", "Ongoing"}}));
  runTask(app->documents().set(FirebasePaths::projectDoc(uid, "gone"),
                               {{"name", "Kitchen gone"}, {"isDeleted", true}}));
  ProjectRepository cloud(*app);
  std::vector<QString> found;
  // The cloud match is by case and from the first letter: kitchen small and Back Kitchen drop out,
  // while Kitchenette stays because the prefix need not be a whole word. The deleted project fits
  // the prefix but is left out.
  for (const Project &p : runTask(cloud.searchProjects("Kitchen", std::nullopt, SortOption::name)))
    found.push_back(p.name);
  EXPECT_EQ(found, (std::vector<QString>{"Kitchen remodel", "Kitchenette"}));
}

} // namespace
} // namespace tavrin
