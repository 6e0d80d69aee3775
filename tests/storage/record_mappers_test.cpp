/*
 * Checks the mappers between the app's measurements, pages, projects and preferences and the rows
 * that store them. The usual path is to fill an object, map it to its row, look at chosen stored
 * values, map it back and compare the whole with the original. Rows are then altered by hand to
 * hold odd or missing values, which shows where reading falls back to a default and where it
 * throws MissingPropertyError. Pages also make the trip through a real database.
 */
#include "preferences_fixtures.h"
#include "storage/local_database.h"
#include "storage/record_mappers.h"
#include "storage_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin;
using tavrin::test::at;

namespace {

// Every field differs from its default, so a mapper that drops one fails.
CanvasMeasurement sampleMeasurement(CanvasMeasurmentType type = CanvasMeasurmentType::countMarker) {
  CanvasMeasurement m;
  m.uid = "m1";
  m.fileId = "g1";
  m.label = "Outlets";
  m.parentUid = "m0";
  m.relation = MeasurementRelation::subtract;
  MeasurementPart part;
  part.id = "m1#p0";
  part.relation = MeasurementRelation::add;
  part.points = {{1, 2}, {3, 4}};
  part.segments = {CanvasMeasurementSegment::arc(0, 1, {2, 5})};
  part.metric = 7.5;
  part.name = "North";
  m.parts = {part};
  // fromRgba reads the number as alpha, red, green, blue: 0xFF0000FF is opaque blue, and
  // 0x40112233 has alpha 0x40, or 64 of 255.
  m.outlineColor = QColor::fromRgba(0xFF0000FF);
  m.fillColor = QColor::fromRgba(0x40112233);
  m.fillColorOpacity = 0.4;
  m.outlineWidth = 3;
  m.measurementType = type;
  m.unit = MeasurementUnit::inches;
  m.points = {{0, 0}, {10, 0}, {10, 10}};
  // The arc has to stay at index 1, where the unknown-text test changes its type.
  m.segments = {CanvasMeasurementSegment{}, CanvasMeasurementSegment::arc(1, 2, {12, 5})};
  m.pointCount = 3;
  m.area = 100;
  m.linearDistance = 40;
  m.precision = 2;
  m.counterDotRadius = 8;
  m.labelConfig.show = true;
  m.labelConfig.position = QPointF(4, 4);
  m.labelConfig.scale = 1.5;
  m.labelConfig.fontSize = 18;
  m.labelConfig.textColor = QColor::fromRgba(0xFF123456);
  m.labelConfig.backgroundColor = QColor::fromRgba(0x80ABCDEF);
  m.labelConfig.borderColor = QColor::fromRgba(0xFF010203);
  m.labelConfig.backgroundOpacity = 0.7;
  m.labelConfig.hidePerimeter = true;
  m.noteConfig.content = "Note";
  m.noteConfig.position = QPointF(30, 40);
  m.noteConfig.size = QSizeF(50, 40);
  m.noteConfig.backgroundColor = QColor::fromRgba(0xFF445566);
  m.noteConfig.backgroundOpacity = 0.6;
  m.noteConfig.textColor = QColor::fromRgba(0xFF778899);
  m.noteConfig.textOpacity = 0.5;
  m.noteConfig.fontSize = 20;
  m.noteConfig.textSizePreset = "large";
  m.noteConfig.textAlign = "center";
  m.noteConfig.showContent = false;
  m.noteConfig.showBackground = false;
  m.version = 5;
  m.lastServerEditedAt = at(1'700'000'000'000'000);
  return m;
}

// Builds the app's page, while test::samplePage in the fixtures builds the stored row. Of that
// namespace just `at` is imported, so the unqualified name means this one.
ProjectPage samplePage() {
  ProjectPage page;
  page.uid = "g1";
  page.projectUID = "p1";
  page.name = "Ground floor";
  page.localPath = "/d/page_p1_0001.png";
  page.serverPath = "https://files/g1";
  Scale scale;
  scale.feet = 14;
  scale.inch = 3;
  scale.fraction = "1/2";
  scale.fractionValue = 0.5;
  scale.uniformFactor = 0.05;
  scale.horizontalFactor = 0.04;
  scale.verticalFactor = 0.06;
  scale.points = {{0, 0}, {252, 0}};
  scale.unit = MeasurementUnit::meters;
  page.scale = scale;
  page.type = ProjectFileType::tiff;
  page.sizeInBytes = 1234;
  page.measurementsCount = 1;
  page.createdAt = at(1'000'000);
  page.measurements = {sampleMeasurement()};
  page.pdfPageIndex = 2;
  page.pxPerPdfPoint = 2;
  page.pdfPageWidthPts = 2592;
  page.pdfPageHeightPts = 1728;
  page.measurementSystem = MeasurementSystem::metric;
  // m3 stands before m1 so that sorting the entries by uid would break the comparison. Name, unit
  // and quantity are left unset to show what the row holds for them.
  page.calculatorEntries = {{"m3", 1.5, 0.5}, {"m1", 2, 0}};
  page.lastEdited = at(2'000'000);
  page.lastServerEditedAt = at(3'000'000);
  page.version = 8;
  page.pendingBaseVersion = 7;
  return page;
}

// Previews differ in uid alone, g0, g1 and so on. totalPages stays 5 whatever number is asked for.
Project sampleProject(int previewPages) {
  Project p;
  p.uid = "p1";
  p.name = "Tower";
  p.description = "Block A";
  p.measurementSystem = MeasurementSystem::metric;
  p.isDemo = true;
  for (int i = 0; i < previewPages; ++i) {
    ProjectPage page = samplePage();
    page.uid = "g" + QString::number(i);
    p.pagesPreview.push_back(page);
  }
  p.totalPages = 5;
  p.status = ProjectStatus::completed;
  p.totalStorageSizeInBytes = 99;
  p.originalSourceUrl = "https://files/o";
  p.created = at(1);
  p.lastEdited = at(2);
  p.lastServerEditedAt = at(3);
  p.version = 4;
  p.pendingBaseVersion = 0;
  return p;
}

} // namespace

TEST(RecordMappers, MeasurementRoundTripsThroughThePageStore) {
  const CanvasMeasurement m = sampleMeasurement();

  const MeasurementEmb emb = MeasMapper::toEmb(m);
  EXPECT_EQ(emb.measurementType, "countMarker");
  EXPECT_EQ(emb.version, 5);
  EXPECT_EQ(emb.outlineColor, 0xFF0000FF);
  EXPECT_EQ(MeasEmbMapper::toRemote(emb), m);

  // A missing version is stored as 0 and read back as 0, so this is one value that doesn't survive
  // the round trip as it was.
  CanvasMeasurement unversioned = m;
  unversioned.version.reset();
  EXPECT_EQ(MeasMapper::toEmb(unversioned).version, 0);
  EXPECT_EQ(MeasEmbMapper::toRemote(MeasMapper::toEmb(unversioned)).version, 0);
}

// The sample holds subtract, add, inches and an arc, none of which is the fallback, so a result of
// main, feet or line must come from reading the unknown text. The lambdas capture nothing, which
// lets them convert to plain function pointers.
TEST(RecordMappers, PageStoreReadsUnknownTextsWithDefaults) {
  const struct {
    const char *name;
    void (*change)(MeasurementEmb &);
    void (*check)(const CanvasMeasurement &);
  } cases[] = {
      {"type in capitals", [](MeasurementEmb &e) { e.measurementType = "COUNTMARKER"; },
       [](const CanvasMeasurement &m) {
         // The measurement type is matched without regard to case. Relations, units and segment
         // types in the cases below are not.
         EXPECT_EQ(m.measurementType, CanvasMeasurmentType::countMarker);
       }},
      {"display name", [](MeasurementEmb &e) { e.measurementType = "Count Marker"; },
       [](const CanvasMeasurement &m) {
         // Ignoring case isn't enough here: the space keeps the display name from matching, and
         // the type falls back to idle.
         EXPECT_EQ(m.measurementType, CanvasMeasurmentType::idle);
       }},
      {"relation Subtract", [](MeasurementEmb &e) { e.relation = "Subtract"; },
       [](const CanvasMeasurement &m) { EXPECT_EQ(m.relation, MeasurementRelation::main); }},
      {"part relation", [](MeasurementEmb &e) { e.parts[0].relation = "ADD"; },
       [](const CanvasMeasurement &m) {
         EXPECT_EQ(m.parts[0].relation, MeasurementRelation::main);
       }},
      {"unit Meters", [](MeasurementEmb &e) { e.unit = "Meters"; },
       [](const CanvasMeasurement &m) { EXPECT_EQ(m.unit, MeasurementUnit::feet); }},
      {"empty unit", [](MeasurementEmb &e) { e.unit = ""; },
       [](const CanvasMeasurement &m) { EXPECT_EQ(m.unit, MeasurementUnit::feet); }},
      {"null unit", [](MeasurementEmb &e) { e.unit = std::nullopt; },
       [](const CanvasMeasurement &m) { EXPECT_FALSE(m.unit); }},
      {"segment ARC", [](MeasurementEmb &e) { e.segments[1].type = "ARC"; },
       [](const CanvasMeasurement &m) {
         // Index 1 matters, as segment 0 of the sample is already a line and would pass without
         // the fallback.
         EXPECT_EQ(m.segments[1].type, CanvasMeasurementSegmentType::line);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Mapped anew in each pass, so the change made by one case doesn't carry over into the next.
    MeasurementEmb emb = MeasMapper::toEmb(sampleMeasurement());
    c.change(emb);
    c.check(MeasEmbMapper::toRemote(emb));
  }
}

TEST(RecordMappers, LabelNoteColourAndPartRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A scale that is zero, negative or not a number reads as 1. NaN needs its own case because it
  // compares false with every number, so a test such as `scale <= 0` would let it through.
  for (const auto &[stored, read] : {std::pair{0.0, 1.0}, {-2.0, 1.0}, {nan, 1.0}, {1.5, 1.5}}) {
    MeasurementEmb emb = MeasMapper::toEmb(sampleMeasurement());
    emb.labelConfig->scale = stored;
    EXPECT_EQ(MeasEmbMapper::toRemote(emb).labelConfig.scale, read) << stored;
  }
  MeasurementEmb emb = MeasMapper::toEmb(sampleMeasurement());
  emb.labelConfig.reset();
  emb.noteConfig->width = 50;
  emb.noteConfig->height = 40;
  // Out of the range of an opacity on purpose: the mapper hands 3.0 on without clamping, unlike
  // the label scale above.
  emb.noteConfig->textOpacity = 3.0;
  emb.outlineColor = 0xFF0000FF;
  emb.fillColor.reset();
  CanvasMeasurement m = MeasEmbMapper::toRemote(emb);
  EXPECT_EQ(m.labelConfig, CanvasMeasurementLabelConfig{});
  EXPECT_EQ(m.noteConfig.size, QSizeF(50, 40));
  EXPECT_EQ(m.noteConfig.textOpacity, 3.0);
  // 0xFF0000FF splits into alpha 255, red 0, green 0, blue 255. The missing fill colour stays
  // missing instead of becoming a default.
  EXPECT_EQ(m.outlineColor, QColor(0, 0, 255));
  EXPECT_FALSE(m.fillColor);
  EXPECT_EQ(MeasMapper::toEmb(m).outlineColor, 0xFF0000FF);
  emb.noteConfig.reset();
  EXPECT_EQ(MeasEmbMapper::toRemote(emb).noteConfig, CanvasMeasurementNoteConfig{});

  // Parts stored without an id get one from the measurement's uid and their position: m1 gives
  // m1#p0 and m1#p1. Changing this form would change the ids of such parts on the next read.
  emb.parts = {MeasurementPartEmb{}, MeasurementPartEmb{}};
  const auto parts = MeasEmbMapper::toRemote(emb).parts;
  EXPECT_EQ(parts[0].id, "m1#p0");
  EXPECT_EQ(parts[1].id, "m1#p1");
  // Ids that are stored are kept even when they collide. The mapper doesn't renumber them, and
  // hasAmbiguousPartIds is how a caller finds out.
  emb.parts[0].id = emb.parts[1].id = "same";
  const auto duplicated = MeasEmbMapper::toRemote(emb).parts;
  EXPECT_EQ(duplicated[0].id, "same");
  EXPECT_EQ(duplicated[1].id, "same");
  EXPECT_TRUE(hasAmbiguousPartIds(duplicated));
}

TEST(RecordMappers, PageRowRoundTripAndRowOnlyProperties) {
  const ProjectPage page = samplePage();
  const PageEntity row = PageMapper::toEntity(page);
  // The mapper doesn't know of a row already in the database, so the id is the one for a new
  // record.
  EXPECT_EQ(row.id, kNewRecordId);
  EXPECT_EQ(row.type, "TIFF");
  EXPECT_EQ(row.measurementSystem, "metric");
  // Taken from the local edit time, 2'000'000, and not from the server's 3'000'000.
  EXPECT_EQ(row.updatedAt, page.lastEdited);
  EXPECT_EQ(row.serverVersion, 8);
  EXPECT_EQ(row.syncState, SyncState::synced);
  // These belong to the row and have no counterpart filled from the page, so code that replaces a
  // stored row with a mapped one must carry them over itself.
  EXPECT_FALSE(row.isDeleted || row.sourceHash || row.localSourcePath);
  ASSERT_EQ(row.calculatorEntries.size(), 2u);
  EXPECT_EQ(row.calculatorEntries[0].measurementUid, "m3");
  EXPECT_FALSE(row.calculatorEntries[0].name || row.calculatorEntries[0].unit);
  EXPECT_EQ(row.calculatorEntries[0].qty, 0.0);
  EXPECT_EQ(PageEntityMapper::toRemote(row), page);

  // Through the database as well: entries keep their stored order.
  test::TempDatabase db;
  PageEntity stored = row;
  db->writeTxn([&] { db->pageEntitys().put(stored); });
  EXPECT_EQ(PageEntityMapper::toRemote(*db->pageEntitys().getByKey("g1")), page);

  // Types are stored in capitals, yet a lower-case pdf is read as well. The texts jpeg and empty
  // both end up as image.
  const struct {
    const char *type;
    ProjectFileType expected;
  } types[] = {{"pdf", ProjectFileType::pdf},
               {"jpeg", ProjectFileType::image},
               {"", ProjectFileType::image},
               {"TIFF", ProjectFileType::tiff}};
  for (const auto &t : types) {
    PageEntity r = row;
    r.type = t.type;
    EXPECT_EQ(PageEntityMapper::toRemote(r).type, t.expected) << t.type;
  }

  // A null name counts as missing and has no default. The same goes for the uid of a calculator
  // entry below, where one bad entry out of two is enough to refuse the whole page.
  PageEntity unnamed = row;
  unnamed.name = QString();
  EXPECT_THROW(PageEntityMapper::toRemote(unnamed), MissingPropertyError);
  PageEntity badEntry = row;
  badEntry.calculatorEntries[1].measurementUid = QString();
  EXPECT_THROW(PageEntityMapper::toRemote(badEntry), MissingPropertyError);
}

TEST(RecordMappers, ProjectRowKeepsThreePreviewsWithoutScales) {
  // Five previews go in and the row keeps the first three, g0 to g2. Their scales are dropped,
  // while the PDF page index stays.
  const Project project = sampleProject(5);
  const ProjectEntity row = ProjectMapper::toEntity(project);
  EXPECT_EQ(row.status, "Completed");
  EXPECT_EQ(row.updatedAt, project.lastEdited);
  EXPECT_EQ(row.serverVersion, 4);
  ASSERT_EQ(row.pagesPreview.size(), 3u);
  EXPECT_EQ(row.pagesPreview[2].uid, "g2");
  EXPECT_FALSE(row.pagesPreview[0].scale);
  EXPECT_EQ(row.pagesPreview[0].pdfPageIndex, 2);

  // Previews come from the second argument and not from the row: an empty list gives none although
  // the row holds three.
  EXPECT_TRUE(ProjectEntityMapper::toRemote(row, {}).pagesPreview.empty());
  Project expected = project;
  expected.pagesPreview = {samplePage()};
  EXPECT_EQ(ProjectEntityMapper::toRemote(row, {samplePage()}), expected);

  // An empty status falls back to ongoing, and completed is recognised in capitals too. The
  // measurement system further down has no such fallback and throws when null.
  for (const auto &[text, status] : {std::pair{"COMPLETED", ProjectStatus::completed},
                                    {"", ProjectStatus::ongoing},
                                    {"ongoing", ProjectStatus::ongoing}}) {
    ProjectEntity r = row;
    r.status = text;
    EXPECT_EQ(ProjectEntityMapper::toRemote(r, {}).status, status) << text;
  }
  ProjectEntity noSystem = row;
  noSystem.measurementSystem = QString();
  EXPECT_THROW(ProjectEntityMapper::toRemote(noSystem, {}), MissingPropertyError);
}

TEST(RecordMappers, PreferencesRoundTripPendingAndStamped) {
  const UserPreferences prefs = test::changedPreferences();
  // The mapper stamps the row from the clock, so the exact time can't be known here; it is
  // enclosed between a reading before the call and one after it.
  const DateTime before = DateTime::now();
  const PreferencesEntity row = PreferencesLocalMapper::toEntity(prefs, "u1");
  EXPECT_EQ(row.uid, "u1");
  EXPECT_EQ(row.syncState, SyncState::pending);
  EXPECT_GE(row.updatedAt, before);
  EXPECT_LE(row.updatedAt, DateTime::now());
  EXPECT_EQ(PreferencesEntityLocalMapper::toRemote(row), prefs);

  // The system is matched with regard to case, so Metric isn't metric and reads as imperial,
  // without an exception.
  PreferencesEntity metricInCapitals = row;
  metricInCapitals.measurementSystem = "Metric";
  EXPECT_EQ(PreferencesEntityLocalMapper::toRemote(metricInCapitals).measurementSystem,
            MeasurementSystem::imperial);
}
