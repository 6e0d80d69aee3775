/*
 * Runs the create-project and add-page sheet controllers against the fixture's repository and
 * database, with a fake in place of the platform's file picker. A test queues a picked file in
 * `platform.answers`, runs `pickFile`, then `createProject` or `addPage`, and checks the
 * controller's state, the finished signals counted by the fixture and the stored pages. Success
 * resets the state and signals finished; failure keeps the entries and the file beside a message.
 * Two parameterised suites build on the same fixture, one for damaged images and one for progress
 * labels.
 */
#include "controller_fixture.h"
#include "file_damage.h"

#include "projects/model/file_sheets.h"
#include "storage/local_queries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace tavrin::test {
namespace {

// Each test gets a new fixture, so the counters start at 0. They rise only on a controller's
// finished signal, which is how a test tells that a sheet ended well and not just that its task
// returned.
class SheetsTest : public ProjectsFixture {
protected:
  SheetsTest() {
    QObject::connect(&create, &CreateProjectController::finished, [this] { ++createdSheets; });
    QObject::connect(&add, &AddPageController::finished, [this](int pages) {
      ++addedSheets;
      pagesAdded = pages;
    });
  }

  // The name's suffix has to suit the picker type used: a pick goes by the name, as "broken.pdf"
  // with bytes that are no PDF is still picked and fails only later.
  static PlatformPickedFile plan(const QString &name) {
    return {planBytes(name), name, "/picked/" + name};
  }
  std::vector<ProjectEntity> projectsNamed(const QString &name) {
    return db->projectEntitys().where(textEqualTo("name", name)).findAll();
  }

  // Members are built from top to bottom: the service needs the platform, and both controllers
  // need the service, so these fields must keep their order.
  FakeFilePicker platform;
  FilePickerService picker{platform};
  UserPreferences preferences{.measurementSystem = MeasurementSystem::metric};
  // The callback reads the field when it is called, so the controller sees the preferences of that
  // moment.
  CreateProjectController create{*repo, picker, [this] { return preferences; }};
  AddPageController add{*repo, picker};
  int createdSheets = 0;
  int addedSheets = 0;
  int pagesAdded = 0;
};

// The names are trimmed on entry, not at creation, so the state already holds "Tower". No system
// is set by hand, so "metric" can only come from the preferences.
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

// The entry survives the refusal, so the user need only pick a file and try again.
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
  // Differs from the metric preference, so the check after the failure proves that the user's own
  // choice was kept and not read again from the preferences.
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
  // A copy, so the later states are compared with what the first pick left.
  const CreateProjectState picked = create.state();
  runTask(create.pickFile(PickerFileType::image)); // cancelled
  EXPECT_EQ(create.state(), picked);
  platform.answers = {plan("plan-page.jpg")}; // the PDF picker takes PDFs only
  runTask(create.pickFile(PickerFileType::custom));
  EXPECT_EQ(create.state(), picked);
}

TEST_F(SheetsTest, AddsThePickedFileAsPagesOfTheProject) {
  // Qualified because the fixture's `create` member, the controller, hides the inherited function
  // of that name. The project starts with one page, which the final count includes: 1 + 3 = 4.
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
  // One, not three: neither the try without a file nor the failed one signalled finished.
  EXPECT_EQ(addedSheets, 1);
  EXPECT_EQ(pagesAdded, 3);
  EXPECT_EQ(add.state(), AddPageState{});
  EXPECT_EQ(livePagesOfProject(*db, project.uid).count(), 4);
}

// A damaged image is refused when the project is created or the page added, as a damaged PDF
// is: the sheet says why and keeps the file, and nothing is stored or queued for the cloud.
struct DamagedImageCase {
  const char *name;
  const char *plan;
  // Takes the plan's intact bytes and returns the damaged ones.
  QByteArray (*damage)(QByteArray);
};

// GoogleTest finds this by the argument's namespace and prints the case's name in failures in
// place of its raw bytes.
void PrintTo(const DamagedImageCase &c, std::ostream *out) { *out << c.name; }

class DamagedImageTest : public SheetsTest,
                         public ::testing::WithParamInterface<DamagedImageCase> {};

TEST_P(DamagedImageTest, IsRefusedAtImportAndNothingIsStored) {
  const ProjectEntity project = ProjectRepoFixture::create("plan-page.png", "Site");
  // The files and queued tasks are counted after the project is made, since its own import may add
  // to both; from here on neither may change.
  const QStringList files = QDir(filesDir()).entryList(QDir::Files);
  const int64_t tasks = db->outboxTaskEntitys().count();
  // Keeps the plan's suffix, "plan-page.tif" giving "damaged.tif", so the image picker accepts the
  // file and the refusal comes from its content.
  const QString name = "damaged." + QFileInfo(GetParam().plan).suffix();
  const PlatformPickedFile damaged{GetParam().damage(planBytes(GetParam().plan)), name,
                                   "/picked/" + name};
  const QString refused = QStringLiteral("The image is damaged or is not an image.");

  create.updateName("Damaged");
  platform.answers = {damaged};
  runTask(create.pickFile(PickerFileType::image));
  runTask(create.createProject());
  EXPECT_EQ(create.state().fileStage, FileStage::failed);
  EXPECT_EQ(create.state().errorMessage, refused);
  ASSERT_TRUE(create.state().file);
  EXPECT_EQ(create.state().file->name, name);
  EXPECT_TRUE(projectsNamed("Damaged").empty());

  // Queued again because the first pick used up the answer.
  platform.answers = {damaged};
  runTask(add.pickFile(PickerFileType::image));
  runTask(add.addPage(projectOf(project.uid)));
  EXPECT_EQ(add.state().fileStage, FileStage::failed);
  EXPECT_EQ(add.state().errorMessage, refused);
  EXPECT_EQ(livePagesOfProject(*db, project.uid).count(), 1);

  // Neither counter ever falls, so a sum of 0 means that neither sheet finished.
  EXPECT_EQ(createdSheets + addedSheets, 0);
  EXPECT_EQ(QDir(filesDir()).entryList(QDir::Files), files);
  EXPECT_EQ(db->outboxTaskEntitys().count(), tasks);
}

INSTANTIATE_TEST_SUITE_P(
    Images, DamagedImageTest,
    ::testing::Values(DamagedImageCase{"PngCutShort", "plan-page.png", cutShort},
                      DamagedImageCase{"PngBitsFlipped", "plan-page.png", flipMiddle},
                      DamagedImageCase{"JpegCutShort", "plan-page.jpg", cutShort},
                      DamagedImageCase{"TiffCutShort", "plan-page.tif", cutShort},
                      DamagedImageCase{"WebpCutShort", "plan-page.webp", cutShort}),
    [](const auto &info) { return std::string(info.param.name); });

// The progress labels of a create or an add: the plain label, then the count of pages made as
// each is written, with the bar's share; all on the thread that runs the controller.
struct PageCountCase {
  const char *file;
  // Also decides whether a 0 count is expected, as only PDFs report one.
  PickerFileType type;
  int pages;
  const char *added; // the snackbar of the add
};

class PageCountTest : public SheetsTest, public ::testing::WithParamInterface<PageCountCase> {
protected:
  // Records each label while `controller` is busy.
  template <typename Controller> void record(Controller &controller) {
    // Connected without a receiver object, so the lambda runs directly on the thread that emits
    // the signal. That is what makes the thread check below meaningful.
    QObject::connect(&controller, &Controller::stateChanged, [this, &controller] {
      if (QThread::currentThread() != QCoreApplication::instance()->thread())
        ++offThread;
      const FileProgress &state = controller.state();
      // Leaves out the states of the pick and the reset after success. Each busy state is
      // recorded, so a label signalled twice would fail the comparison.
      if (state.inProgress)
        labels.push_back({state.progressLabel, state.progress});
    });
  }
  // The labels expected for `label`: plain, then 0 (PDFs, once open) to all pages of the file.
  std::vector<std::pair<QString, double>> expected(const QString &label) const {
    const PageCountCase &c = GetParam();
    // A share of -1 goes with the plain label, before any count is known.
    std::vector<std::pair<QString, double>> out{{label, -1.0}};
    // For "plan-set-3.pdf" this gives 0/3, 1/3, 2/3 and 3/3 with shares from 0 to 1; for a
    // one-page image just 1/1. The shares are compared exactly, so the controller must arrive at
    // the same doubles.
    for (int done = c.type == PickerFileType::custom ? 0 : 1; done <= c.pages; ++done)
      out.push_back({label + ' ' + QString::number(done) + '/' + QString::number(c.pages),
                     double(done) / c.pages});
    return out;
  }

  std::vector<std::pair<QString, double>> labels;
  int offThread = 0;
};

TEST_P(PageCountTest, CreatingCountsThePagesAsTheyAreMade) {
  // Connected before the pick, so a pick that reported itself as busy would show up as an extra
  // label.
  record(create);
  platform.answers = {plan(GetParam().file)};
  runTask(create.pickFile(GetParam().type));
  runTask(create.createProject());
  EXPECT_EQ(createdSheets, 1);
  EXPECT_EQ(labels, expected("Creating project…"));
  EXPECT_EQ(offThread, 0);
}

TEST_P(PageCountTest, AddingCountsThePagesAndTellsHowManyWereAdded) {
  const ProjectEntity project = ProjectRepoFixture::create("plan-page.png", "Site");
  record(add);
  platform.answers = {plan(GetParam().file)};
  runTask(add.pickFile(GetParam().type));
  runTask(add.addPage(projectOf(project.uid)));
  EXPECT_EQ(labels, expected("Preparing…"));
  EXPECT_EQ(offThread, 0);
  EXPECT_EQ(pagesAdded, GetParam().pages);
  EXPECT_EQ(pagesAddedMessage(pagesAdded), GetParam().added);
  // The 1 is the page the project was created with.
  EXPECT_EQ(livePagesOfProject(*db, project.uid).count(), 1 + GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PageCountTest,
    ::testing::Values(PageCountCase{"letter-1.pdf", PickerFileType::custom, 1, "1 page added."},
                      PageCountCase{"plan-set-3.pdf", PickerFileType::custom, 3, "3 pages added."},
                      PageCountCase{"plan-page.png", PickerFileType::image, 1, "1 page added."}),
    [](const auto &info) {
      // Gives "Pdf1", "Pdf3" and "Image1". Names must be unique within the suite, so a second
      // one-page PDF would need a different scheme.
      return std::string(info.param.type == PickerFileType::image ? "Image" : "Pdf") +
             std::to_string(info.param.pages);
    });

// A sheet closed while its file is being made into pages: the work ends without touching the
// closed sheet, and its pages are kept.
TEST_F(SheetsTest, ASheetClosedWhileItsFileIsAddedIsLeftAlone) {
  const ProjectEntity project = ProjectRepoFixture::create("plan-page.png", "Site");
  // Both tasks report to these locals through pointers, so they are declared outside the blocks
  // that close the sheets, and the test waits for both tasks before it reads them.
  int done = 0;
  std::exception_ptr error;
  {
    // A sheet of its own, since the fixture's controllers live until the test ends.
    auto sheet =
        std::make_unique<CreateProjectController>(*repo, picker, [this] { return preferences; });
    sheet->updateName("Tower");
    platform.answers = {plan("letter-1.pdf")};
    runTask(sheet->pickFile(PickerFileType::custom));
    // The pick ran to its end, but the create is only started here; the end of the block then
    // destroys the controller while the task is tracked.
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
