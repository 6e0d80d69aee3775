/*
 * Checks how projects, their pages, scales and price entries are written to maps and read back,
 * and how their copies behave. The sample builders supply nearly full records, which tests send
 * through toMap() and fromMap(), often with JSON text in between, and compare as whole values.
 * Reading is tested from both sides: what is forgiven with a default or by skipping an element,
 * and what must raise a TypeError. The rest covers enum texts, copyWith(), the placing of demo
 * projects first and the start of the diagnostic strings.
 */
#include "domain/project.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;

namespace {

// Returns the keys in the map's own order, so comparing the result with a list checks the order of
// writing as well as the set of keys.
std::vector<std::string> keysOf(const Map &map) {
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

// A local date-time, as maps read them back.
DateTime at(int64_t ms) { return DateTime::fromMillisecondsSinceEpoch(ms); }

// One factor is left empty while the other two are set, so the round trips cover both a null and a
// number.
Scale sampleScale() {
  return {.feet = 10,
          .inch = 6,
          .fraction = "1/2",
          .fractionValue = 0.5,
          .uniformFactor = 0.25,
          .horizontalFactor = std::nullopt,
          .verticalFactor = 0.125,
          .points = {{1, 2}, {3.5, 4}},
          .unit = MeasurementUnit::inches};
}

// The measurement system and pendingBaseVersion are not set, because a page's map carries neither;
// a page read back can then equal this one.
ProjectPage samplePage() {
  ProjectPage page;
  page.uid = "page-1";
  page.projectUID = "project-1";
  page.name = "Ground floor";
  page.localPath = "/data/page_1_0001.png";
  page.serverPath = "users/u/projects/project-1/page_1_0001.png";
  page.scale = sampleScale();
  page.type = ProjectFileType::pdf;
  page.sizeInBytes = 2048;
  page.measurementsCount = 1;
  page.createdAt = at(1'700'000'000'000);
  page.measurements = {CanvasMeasurement::create({.uid = "m1",
                                                  .fileId = "page-1",
                                                  .label = "Wall",
                                                  .pointCount = 2,
                                                  .points = {{0, 0}, {10, 0}},
                                                  .parts = std::vector<MeasurementPart>{}})};
  page.pdfPageIndex = 1;
  page.pxPerPdfPoint = 2.0;
  page.pdfPageWidthPts = 612;
  page.pdfPageHeightPts = 792;
  page.calculatorEntries = {{"m1", 12.5, 1.25}};
  page.lastEdited = at(1'700'000'100'000);
  page.lastServerEditedAt = at(1'700'000'200'000);
  page.version = 7;
  return page;
}

// Base for the project tests. Like the sample page it leaves pendingBaseVersion unset, since the
// map does not carry it.
Project sampleProject() {
  Project project;
  project.uid = "project-1";
  project.name = "Clinic";
  project.description = "Two storeys";
  project.measurementSystem = MeasurementSystem::metric;
  project.isDemo = true;
  // The preview must already be metric: reading a project hands its measurement system to the
  // pages, and without this copy the page read back would differ from the sample.
  project.pagesPreview = {samplePage().copyWith({.measurementSystem = MeasurementSystem::metric})};
  project.totalPages = 3;
  project.status = ProjectStatus::completed;
  project.totalStorageSizeInBytes = 4096;
  project.originalSourceUrl = "https://files.example/original.pdf";
  project.created = at(1'690'000'000'000);
  project.lastEdited = at(1'700'000'000'000);
  project.lastServerEditedAt = at(1'700'000'000'500);
  project.version = 12;
  return project;
}

// Status is the one key an otherwise empty project map needs in order to be read. The map is taken
// by value, so the caller's copy stays as it was.
Map withStatus(Map map) {
  map["status"] = "Ongoing";
  return map;
}

} // namespace

// Parsing ignores case and falls back instead of failing: an unknown or empty status becomes
// ongoing, an unknown file type becomes image. "tif" is not taken as TIFF and so reads as image,
// while "Tiff" matches.
TEST(ProjectEnums, TextsAndLenientParsing) {
  EXPECT_EQ(projectStatusDisplayText(ProjectStatus::ongoing), "Ongoing");
  EXPECT_EQ(projectStatusDisplayText(ProjectStatus::completed), "Completed");
  EXPECT_EQ(projectFileTypeDisplayText(ProjectFileType::image), "Image");
  EXPECT_EQ(projectFileTypeDisplayText(ProjectFileType::pdf), "PDF");
  EXPECT_EQ(projectFileTypeDisplayText(ProjectFileType::tiff), "TIFF");

  const struct {
    const char *text;
    ProjectStatus status;
  } statuses[] = {{"Completed", ProjectStatus::completed}, {"COMPLETED", ProjectStatus::completed},
                  {"completed", ProjectStatus::completed}, {"Ongoing", ProjectStatus::ongoing},
                  {"Done", ProjectStatus::ongoing},        {"", ProjectStatus::ongoing}};
  for (const auto &c : statuses)
    EXPECT_EQ(projectStatusFromString(c.text), c.status) << c.text;

  const struct {
    const char *text;
    ProjectFileType type;
  } types[] = {{"pdf", ProjectFileType::pdf},    {"Pdf", ProjectFileType::pdf},
               {"PDF", ProjectFileType::pdf},    {"Tiff", ProjectFileType::tiff},
               {"tif", ProjectFileType::image},  {"JPEG", ProjectFileType::image},
               {"Image", ProjectFileType::image}};
  for (const auto &c : types)
    EXPECT_EQ(projectFileTypeFromString(c.text), c.type) << c.text;
}

TEST(ProjectMaps, RoundTripKeepsEveryMappedField) {
  Project project = sampleProject();
  project.pendingBaseVersion = 11; // local only: not carried by the map
  const Map map = project.toMap();
  EXPECT_EQ(keysOf(map), (std::vector<std::string>{
                             "uid", "name", "description", "measurementSystem", "pagesPreview",
                             "totalPages", "status", "totalStorageSizeInBytes", "originalSourceUrl",
                             "created", "lastEdited", "version", "lastServerEditedAt", "isDemo"}));
  EXPECT_EQ(map["measurementSystem"], "metric");
  EXPECT_EQ(map["status"], "Completed");
  // The size is written as a floating-point number even though the sample value, 4096, is whole.
  EXPECT_TRUE(map["totalStorageSizeInBytes"].is_number_float());
  EXPECT_TRUE(isTimestamp(map["created"]));

  // Goes through text and not just the map, so that the encoding of timestamps and numbers is part
  // of the check.
  const Project read = Project::fromMap(parseMap(encodeMap(map)));
  EXPECT_EQ(read, sampleProject()); // pendingBaseVersion comes back absent
  // Previews take the project's measurement system.
  EXPECT_EQ(read.pagesPreview.at(0).measurementSystem, MeasurementSystem::metric);
}

TEST(ProjectMaps, PageRoundTripAndConditionalKeys) {
  ProjectPage page = samplePage();
  page.measurementSystem = MeasurementSystem::metric; // never in a map
  page.pendingBaseVersion = 6;                        // never in a map
  const Map map = page.toMap();
  EXPECT_EQ(keysOf(map),
            (std::vector<std::string>{"uid", "projectUID", "name", "localPath", "serverPath",
                                      "scale", "type", "sizeInBytes", "measurementsCount",
                                      "createdAt", "lastEdited", "measurements", "pdfPageIndex",
                                      "pxPerPdfPoint", "pdfPageWidthPts", "pdfPageHeightPts",
                                      "calculatorEntries", "version", "lastServerEditedAt"}));
  EXPECT_EQ(map["type"], "PDF");
  // Compared with a fresh sample and not with page, because the two fields set above are lost on
  // the way.
  EXPECT_EQ(ProjectPage::fromMap(parseMap(encodeMap(map))), samplePage());

  // Absent values are written in two ways. Empty calculatorEntries and an absent
  // lastServerEditedAt leave their keys out, while an absent scale or pdfPageIndex is written as
  // null. Both must read back as absent.
  ProjectPage bare = samplePage();
  bare.scale.reset();
  bare.calculatorEntries.clear();
  bare.lastServerEditedAt.reset();
  bare.pdfPageIndex.reset();
  const Map bareMap = bare.toMap();
  EXPECT_FALSE(bareMap.contains("calculatorEntries"));
  EXPECT_FALSE(bareMap.contains("lastServerEditedAt"));
  EXPECT_TRUE(bareMap.at("scale").is_null());
  EXPECT_TRUE(bareMap.at("pdfPageIndex").is_null());
  EXPECT_EQ(ProjectPage::fromMap(bareMap), bare);

  // A project always writes "lastServerEditedAt", null when absent.
  Project project = sampleProject();
  project.lastServerEditedAt.reset();
  project.originalSourceUrl.reset();
  const Map projectMap = project.toMap();
  EXPECT_TRUE(projectMap.at("lastServerEditedAt").is_null());
  EXPECT_TRUE(projectMap.at("originalSourceUrl").is_null());
}

TEST(ProjectMaps, DefaultsOfMissingKeys) {
  // Only the status is given, so every other value checked below comes from a default.
  const Project project = Project::fromMap(withStatus(Map::object()));
  EXPECT_EQ(project.uid, "");
  EXPECT_EQ(project.measurementSystem, MeasurementSystem::imperial);
  EXPECT_TRUE(project.pagesPreview.empty());
  EXPECT_EQ(project.totalPages, 0);
  EXPECT_FALSE(project.originalSourceUrl.has_value());
  EXPECT_FALSE(project.isDemo);
  // Without "created" and "lastEdited" both are the same current time.
  EXPECT_EQ(project.lastEdited, project.created);
  // Allows one minute, 60'000'000 microseconds, between the time taken by the read and the time
  // taken here.
  EXPECT_LE(
      std::abs(project.created.microsecondsSinceEpoch - DateTime::now().microsecondsSinceEpoch),
      60'000'000);

  const ProjectPage page = ProjectPage::fromMap(Map::object());
  EXPECT_FALSE(page.scale.has_value());
  EXPECT_EQ(page.type, ProjectFileType::image);
  EXPECT_EQ(page.measurementsCount, 0);
  EXPECT_FALSE(page.pdfPageIndex.has_value());
  EXPECT_TRUE(page.calculatorEntries.empty());
  EXPECT_EQ(page.version, 0);
  // For a page only the order of the two default times is required, not that they are equal.
  EXPECT_LE(page.createdAt, page.lastEdited);

  // Mixes what a read forgives. Fractions are cut, so 3.9 pages become 3 and version 4.2 becomes
  // 4. In pagesPreview the 1 and the "x" are skipped, leaving two pages. Measurements given as
  // text read as none, a number among them is skipped, and calculatorEntries given as a map does
  // not fail the read.
  const Map lenient = parseMap(R"({"status":"completed","totalPages":3.9,"version":4.2,
    "measurementSystem":"Metric","pagesPreview":[1,"x",{"uid":"p","measurements":"none"},
    {"uid":"q","measurements":[1,{"uid":"m","points":[]}],"calculatorEntries":{}}]})");
  const Project read = Project::fromMap(lenient);
  EXPECT_EQ(read.status, ProjectStatus::completed);
  EXPECT_EQ(read.totalPages, 3);
  EXPECT_EQ(read.version, 4);
  EXPECT_EQ(read.measurementSystem, MeasurementSystem::imperial); // exact names only
  // Stops the test if the count is wrong, since the following lines index into the list.
  ASSERT_EQ(read.pagesPreview.size(), 2u);
  EXPECT_TRUE(read.pagesPreview[0].measurements.empty());
  ASSERT_EQ(read.pagesPreview[1].measurements.size(), 1u);
  EXPECT_EQ(read.pagesPreview[1].measurements[0].uid, "m");
}

// The older key counts only when originalSourceUrl is missing or null. The row with 5 shows that
// its value is not even checked while the newer key has text; alone, a number there fails the
// read, as the table of wrong kinds expects.
TEST(ProjectMaps, LegacyOriginalPath) {
  const struct {
    const char *json;
    std::optional<QString> expected;
  } cases[] = {
      {R"({"originalPdfPath":"old.pdf"})", "old.pdf"},
      {R"({"originalSourceUrl":null,"originalPdfPath":"old.pdf"})", "old.pdf"},
      {R"({"originalSourceUrl":"new.pdf","originalPdfPath":"old.pdf"})", "new.pdf"},
      {R"({"originalSourceUrl":"new.pdf","originalPdfPath":5})", "new.pdf"},
      {R"({})", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Project::fromMap(withStatus(parseMap(c.json))).originalSourceUrl, c.expected)
        << c.json;
}

TEST(ProjectMaps, TimestampForms) {
  const DateTime instant = at(1'700'000'000'000);
  // Four spellings of one moment: whole milliseconds, milliseconds with a fraction that is
  // dropped, ISO text in UTC, and the timestamp value that maps carry.
  const Map forms[] = {Map(1'700'000'000'000), Map(1'700'000'000'000.9),
                       Map("2023-11-14T22:13:20.000Z"), timestampValue(instant.toUtc())};
  for (const Map &form : forms) {
    Map map = withStatus(Map::object());
    map["created"] = form;
    const Project project = Project::fromMap(map);
    EXPECT_TRUE(project.created.isAtSameMomentAs(instant)) << form.dump();
    // The map has no lastEdited, so it must follow created and not the current time.
    EXPECT_TRUE(project.lastEdited.isAtSameMomentAs(instant)) << form.dump();

    Map pageMap = Map::object();
    pageMap["lastServerEditedAt"] = form;
    EXPECT_TRUE(ProjectPage::fromMap(pageMap).lastServerEditedAt->isAtSameMomentAs(instant));
  }
  // Unusable dates do not fail the read. The text "yesterday" makes created fall back to the
  // current time, which is later than the fixed 2023 instant, and true leaves lastServerEditedAt
  // absent.
  Map notADate = withStatus(Map::object());
  notADate["created"] = "yesterday";
  notADate["lastServerEditedAt"] = true;
  const Project project = Project::fromMap(notADate);
  EXPECT_FALSE(project.lastServerEditedAt.has_value());
  EXPECT_GT(project.created, instant);
}

// The strict side of reading: a value of the wrong kind raises TypeError instead of taking a
// default. An error inside a nested page fails the whole project, and a scale point lacking dy
// fails too, although a point that is no map at all is skipped.
TEST(ProjectMaps, WrongKindsFailTheRead) {
  const struct {
    const char *what;
    // Wrapped in a function so that the read happens inside EXPECT_THROW and not while the table
    // is being built.
    std::function<void()> read;
  } cases[] = {
      {"status missing", [] { Project::fromMap(Map::object()); }},
      {"status null", [] { Project::fromMap(parseMap(R"({"status":null})")); }},
      {"status number", [] { Project::fromMap(parseMap(R"({"status":1})")); }},
      {"name number", [] { Project::fromMap(parseMap(R"({"status":"Ongoing","name":1})")); }},
      {"measurementSystem number",
       [] { Project::fromMap(parseMap(R"({"status":"Ongoing","measurementSystem":0})")); }},
      {"totalPages text",
       [] { Project::fromMap(parseMap(R"({"status":"Ongoing","totalPages":"3"})")); }},
      {"isDemo text", [] { Project::fromMap(parseMap(R"({"status":"Ongoing","isDemo":"yes"})")); }},
      {"legacy path number",
       [] { Project::fromMap(parseMap(R"({"status":"Ongoing","originalPdfPath":1})")); }},
      {"created too far",
       [] { Project::fromMap(parseMap(R"({"status":"Ongoing","created":9e15})")); }},
      {"preview page of wrong kind",
       [] { Project::fromMap(parseMap(R"({"status":"Ongoing","pagesPreview":[{"name":2}]})")); }},
      {"page type number", [] { ProjectPage::fromMap(parseMap(R"({"type":1})")); }},
      {"measurementsCount fraction",
       [] { ProjectPage::fromMap(parseMap(R"({"measurementsCount":2.5})")); }},
      {"measurementsCount whole double",
       [] { ProjectPage::fromMap(parseMap(R"({"measurementsCount":2.0})")); }},
      {"pdfPageIndex fraction", [] { ProjectPage::fromMap(parseMap(R"({"pdfPageIndex":1.5})")); }},
      {"sizeInBytes text", [] { ProjectPage::fromMap(parseMap(R"({"sizeInBytes":"2"})")); }},
      {"scale not a map", [] { ProjectPage::fromMap(parseMap(R"({"scale":5})")); }},
      {"scale without unit", [] { ProjectPage::fromMap(parseMap(R"({"scale":{"feet":1}})")); }},
      {"scale point without dy",
       [] { Scale::fromMap(parseMap(R"({"unit":"feet","points":[{"dx":1}]})")); }},
      {"scale point text",
       [] { Scale::fromMap(parseMap(R"({"unit":"feet","points":[{"dx":1,"dy":"2"}]})")); }},
      {"fraction number", [] { Scale::fromMap(parseMap(R"({"unit":"feet","fraction":0.5})")); }},
      {"entry uid number", [] { CalculatorEntry::fromMap(parseMap(R"({"measurementUid":3})")); }},
      {"entry cost text", [] { CalculatorEntry::fromMap(parseMap(R"({"cost":"3"})")); }},
  };
  // Number rules differ by field: measurementsCount refuses 2.5 and even 2.0, whereas a project's
  // totalPages accepts 3.9 and cuts it to 3.
  for (const auto &c : cases)
    EXPECT_THROW(c.read(), TypeError) << c.what;
}

// Entries come back ordered by measurementUid whatever their order in the map: m3, m1, 7, m2 gives
// m1, m2, m3. The 7 is dropped because it is not a map, and a missing cost or markup reads as 0.
TEST(ProjectMaps, PriceEntriesAreSortedAndOnlyMapsKept) {
  const ProjectPage page = ProjectPage::fromMap(parseMap(R"({"calculatorEntries":[
    {"measurementUid":"m3","cost":3},{"measurementUid":"m1","cost":1.5,"markup":2},7,
    {"measurementUid":"m2"}]})"));
  ASSERT_EQ(page.calculatorEntries.size(), 3u);
  EXPECT_EQ(page.calculatorEntries[0], (CalculatorEntry{"m1", 1.5, 2}));
  EXPECT_EQ(page.calculatorEntries[1], (CalculatorEntry{"m2", 0, 0}));
  EXPECT_EQ(page.calculatorEntries[2], (CalculatorEntry{"m3", 3, 0}));
  // Zero is written as 0.0, so the rates keep their floating-point form in the text.
  EXPECT_EQ(encodeMap(page.calculatorEntries[1].toMap()),
            R"({"measurementUid":"m2","cost":0.0,"markup":0.0})");
}

TEST(ScaleMaps, KeysDefaultsAndLenientNumbers) {
  const Map map = sampleScale().toMap();
  // Fixes the text exactly: feet and inch are whole numbers, point coordinates have a decimal
  // part, and an empty factor is written as null, not left out.
  EXPECT_EQ(encodeMap(map),
            R"({"feet":10,"inch":6,"fraction":"1/2","fractionValue":0.5,"uniformFactor":0.25,)"
            R"("horizontalFactor":null,"verticalFactor":0.125,)"
            R"("points":[{"dx":1.0,"dy":2.0},{"dx":3.5,"dy":4.0}],"unit":"inches"})");
  EXPECT_EQ(Scale::fromMap(map), sampleScale());

  // A whole number given as 3.0 is accepted for feet, and the integer 2 for a factor. The stray 1
  // among the points is skipped. The unit must be present, but its text may be unknown.
  const Scale read = Scale::fromMap(
      parseMap(R"({"unit":"yards","feet":3.0,"uniformFactor":2,"points":[1,{"dx":1,"dy":2}]})"));
  EXPECT_EQ(read.unit, MeasurementUnit::feet); // unknown unit text takes the default
  EXPECT_EQ(read.feet, 3);
  EXPECT_EQ(read.inch, 0);
  EXPECT_EQ(read.fraction, "");
  EXPECT_EQ(read.fractionValue, 0.0);
  EXPECT_EQ(read.uniformFactor, 2.0);
  EXPECT_FALSE(read.verticalFactor.has_value());
  EXPECT_EQ(read.points, (std::vector<QPointF>{{1, 2}}));
}

TEST(CopyWith, ClearsOnlyWhatMayBeCleared) {
  const Scale scale = sampleScale();
  EXPECT_EQ(scale.copyWith(), scale);
  // Passing an empty optional clears the field, while leaving the field out, as with
  // verticalFactor, keeps the old value. An empty list of points is likewise a real new value.
  const Scale cleared = scale.copyWith({.uniformFactor = std::optional<double>{},
                                        .horizontalFactor = 3.0,
                                        .points = std::vector<QPointF>{}});
  EXPECT_FALSE(cleared.uniformFactor.has_value());
  EXPECT_EQ(cleared.horizontalFactor, 3.0);
  EXPECT_EQ(cleared.verticalFactor, scale.verticalFactor);
  EXPECT_TRUE(cleared.points.empty());

  const ProjectPage page = samplePage();
  EXPECT_EQ(page.copyWith(), page);
  Scale other = scale;
  other.feet = 99;
  // The clear flag wins over a scale passed in the same call; without the flag the new scale is
  // taken.
  EXPECT_FALSE(page.copyWith({.scale = other, .clearCanvasScale = true}).scale.has_value());
  EXPECT_EQ(page.copyWith({.scale = other}).scale, other);
  // The page height is left out on purpose beside the new width, to show that the paired fields
  // are copied independently of each other.
  const ProjectPage renamed =
      page.copyWith({.name = "Roof", .measurementsCount = 4, .pdfPageWidthPts = 100.0});
  EXPECT_EQ(renamed.name, "Roof");
  EXPECT_EQ(renamed.scale, page.scale);
  EXPECT_EQ(renamed.measurementsCount, 4);
  EXPECT_EQ(renamed.pdfPageWidthPts, 100.0);
  EXPECT_EQ(renamed.pdfPageHeightPts, page.pdfPageHeightPts);
  EXPECT_EQ(renamed.calculatorEntries, page.calculatorEntries);

  const Project project = sampleProject();
  const Project changed = project.copyWith({.status = ProjectStatus::ongoing, .totalPages = 9});
  EXPECT_EQ(changed.status, ProjectStatus::ongoing);
  EXPECT_EQ(changed.totalPages, 9);
  // Putting the two changed values back must give the original project, which proves that the
  // first copy altered nothing else.
  EXPECT_EQ(changed.copyWith({.status = project.status, .totalPages = project.totalPages}),
            project);
}

// Both groups must keep their inner order: a, d1, b, d2 becomes d1, d2, a, b. An empty list and a
// list without demos come back unchanged.
TEST(PinDemoProjectsFirst, MovesDemosAheadKeepingOrder) {
  const auto project = [](const char *uid, bool demo) {
    Project p;
    p.uid = uid;
    p.isDemo = demo;
    return p;
  };
  // Joins the uids into one string, so a single comparison covers order and count, and a failure
  // prints the whole sequence.
  const auto uids = [](const std::vector<Project> &projects) {
    QStringList list;
    for (const Project &p : projects)
      list << p.uid;
    return list.join(',');
  };
  const struct {
    std::vector<Project> input;
    const char *expected;
  } cases[] = {
      {{}, ""},
      {{project("demo", true)}, "demo"},
      {{project("other-1", false), project("demo", true), project("other-2", false)},
       "demo,other-1,other-2"},
      {{project("a", false), project("b", false)}, "a,b"},
      {{project("a", false), project("d1", true), project("b", false), project("d2", true)},
       "d1,d2,a,b"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(uids(pinDemoProjectsFirst(c.input)), c.expected);
}

// Only the beginning of each string is fixed, so what follows the checked fields may change
// without failing here.
TEST(Diagnostics, NamesTheRecord) {
  EXPECT_TRUE(sampleProject().toString().startsWith("Project(uid: project-1, name: Clinic"));
  EXPECT_TRUE(samplePage().toString().startsWith("ProjectPage(uid: page-1, "));
  EXPECT_TRUE(sampleScale().toString().startsWith("Scale(feet: 10, inch: 6, fraction: 1/2"));
}
