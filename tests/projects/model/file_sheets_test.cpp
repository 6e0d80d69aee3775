#include "controller_fixture.h"

#include "projects/model/file_sheets.h"
#include "storage/local_queries.h"

namespace tavrin::test {
namespace {

class SheetsTest : public ProjectsFixture {
protected:
  SheetsTest() {
    QObject::connect(&create, &CreateProjectController::finished, [this] { ++createdSheets; });
    QObject::connect(&add, &AddPageController::finished, [this] { ++addedSheets; });
  }

  static PlatformPickedFile plan(const QString &name) {
    return {planBytes(name), name, "/picked/" + name};
  }
  std::vector<ProjectEntity> projectsNamed(const QString &name) {
    return db->projectEntitys().where(textEqualTo("name", name)).findAll();
  }

  FakePickerPlatform platform;
  FilePickerService picker{platform};
  UserPreferences preferences{.measurementSystem = MeasurementSystem::metric};
  CreateProjectController create{*repo, picker, [this] { return preferences; }};
  AddPageController add{*repo, picker};
  int createdSheets = 0;
  int addedSheets = 0;
};

TEST_F(SheetsTest, CreatesAProjectFromTheTrimmedEntriesAndThePreferredSystem) {
  create.updateName("  Tower  ");
  create.updateDescription("\tTen floors ");
  EXPECT_EQ(create.state().name, "Tower");
  EXPECT_EQ(create.state().description, "Ten floors");
  platform.answers = {plan("plan-page.png")};
  runTask(create.pickFile(PickerFileType::image));
  EXPECT_EQ(create.state().fileStage, FileStage::picked);
  runTask(create.createProject());
  const std::vector<ProjectEntity> made = projectsNamed("Tower");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].description, "Ten floors");
  EXPECT_EQ(made[0].measurementSystem, "metric");
  EXPECT_EQ(livePagesOfProject(*db, made[0].uid).count(), 1);
  EXPECT_EQ(createdSheets, 1);
  EXPECT_EQ(create.state(), CreateProjectState{}); // the sheet opens empty next time
}

TEST_F(SheetsTest, CreatingWithoutAFileAsksForOne) {
  create.updateName("Tower");
  runTask(create.createProject());
  EXPECT_EQ(create.state().errorMessage, CreateProjectController::kNoFileMessage);
  EXPECT_EQ(create.state().name, "Tower");
  EXPECT_TRUE(projectsNamed("Tower").empty());
  EXPECT_EQ(createdSheets, 0);
}

TEST_F(SheetsTest, AFailedCreateKeepsTheEntriesAndTheFile) {
  create.updateName("Broken");
  create.setMeasurementSystem(MeasurementSystem::imperial);
  platform.answers = {PlatformPickedFile{QByteArray("not a pdf"), "broken.pdf", "/picked/x.pdf"}};
  runTask(create.pickFile(PickerFileType::custom));
  ASSERT_TRUE(create.state().file);
  runTask(create.createProject());
  const CreateProjectState &failed = create.state();
  EXPECT_EQ(failed.fileStage, FileStage::failed);
  EXPECT_FALSE(failed.inProgress);
  ASSERT_TRUE(failed.errorMessage);
  EXPECT_FALSE(failed.errorMessage->isEmpty());
  EXPECT_EQ(failed.name, "Broken");
  EXPECT_EQ(failed.measurementSystem, MeasurementSystem::imperial);
  EXPECT_EQ(failed.file->name, "broken.pdf");
  EXPECT_EQ(createdSheets, 0);

  // A new pick clears the message; clearing the file keeps the other entries.
  platform.answers = {plan("letter-1.pdf")};
  runTask(create.pickFile(PickerFileType::custom));
  EXPECT_EQ(create.state().fileStage, FileStage::picked);
  EXPECT_FALSE(create.state().errorMessage);
  create.clearFile();
  EXPECT_FALSE(create.state().file);
  EXPECT_EQ(create.state().fileStage, FileStage::none);
  EXPECT_EQ(create.state().name, "Broken");
}

TEST_F(SheetsTest, ACancelledOrRefusedPickChangesNothing) {
  platform.answers = {plan("plan-page.png")};
  runTask(create.pickFile(PickerFileType::image));
  const CreateProjectState picked = create.state();
  runTask(create.pickFile(PickerFileType::image)); // cancelled
  EXPECT_EQ(create.state(), picked);
  platform.answers = {plan("plan-page.jpg")}; // the PDF picker takes PDFs only
  runTask(create.pickFile(PickerFileType::custom));
  EXPECT_EQ(create.state(), picked);
}

TEST_F(SheetsTest, AddsThePickedFileAsPagesOfTheProject) {
  const ProjectEntity project = ProjectRepoFixture::create("plan-page.png", "Site");
  runTask(add.addPage(projectOf(project.uid))); // no file: nothing happens
  EXPECT_EQ(add.state(), AddPageState{});

  platform.answers = {PlatformPickedFile{QByteArray("not a pdf"), "broken.pdf", "/x.pdf"}};
  runTask(add.pickFile(PickerFileType::custom));
  runTask(add.addPage(projectOf(project.uid)));
  EXPECT_EQ(add.state().fileStage, FileStage::failed);
  EXPECT_TRUE(add.state().errorMessage);
  EXPECT_EQ(add.state().file->name, "broken.pdf");

  platform.answers = {plan("plan-set-3.pdf")};
  runTask(add.pickFile(PickerFileType::custom));
  runTask(add.addPage(projectOf(project.uid)));
  EXPECT_EQ(addedSheets, 1);
  EXPECT_EQ(add.state(), AddPageState{});
  EXPECT_EQ(livePagesOfProject(*db, project.uid).count(), 4);
}

// A sheet closed while its file is being made into pages: the work ends without touching the
// closed sheet, and its pages are kept.
TEST_F(SheetsTest, ASheetClosedWhileItsFileIsAddedIsLeftAlone) {
  const ProjectEntity project = ProjectRepoFixture::create("plan-page.png", "Site");
  int done = 0;
  std::exception_ptr error;
  {
    auto sheet = std::make_unique<CreateProjectController>(*repo, picker,
                                                           [this] { return preferences; });
    sheet->updateName("Tower");
    platform.answers = {plan("letter-1.pdf")};
    runTask(sheet->pickFile(PickerFileType::custom));
    track(sheet->createProject(), &done, &error);
  }
  {
    auto sheet = std::make_unique<AddPageController>(*repo, picker);
    platform.answers = {plan("plan-set-3.pdf")};
    runTask(sheet->pickFile(PickerFileType::custom));
    track(sheet->addPage(projectOf(project.uid)), &done, &error);
  }
  ASSERT_TRUE(waitUntil([&] { return done == 2; }));
  EXPECT_FALSE(error);
  ASSERT_EQ(projectsNamed("Tower").size(), 1u);
  EXPECT_EQ(livePagesOfProject(*db, project.uid).count(), 4);
}

} // namespace
} // namespace tavrin::test
