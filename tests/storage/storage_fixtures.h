// Fully populated stored records and a fresh database in a temporary directory, for the tests.
#pragma once

#include "storage/local_database.h"

#include <QTemporaryDir>

#include <memory>

namespace tavrin::test {

// A database in its own temporary directory, removed with the fixture.
struct TempDatabase {
  // Must stay above db: members are initialised in this order, and db opens inside the directory's
  // path. They are destroyed in reverse, so the database is closed before its files are removed.
  QTemporaryDir dir;
  std::unique_ptr<LocalDatabase> db = LocalDatabase::open(dir.path());
  // Lets tests write db->writeTxn(...) on the fixture; functions that take the database itself are
  // given *db.db.
  LocalDatabase *operator->() const { return db.get(); }
};

inline DateTime at(int64_t micros) { return DateTime::fromMicrosecondsSinceEpoch(micros); }

// Builds the stored form, so relation, type and unit are plain texts. The uid also goes into the
// label and the part's id, while fileId remains g1 whichever page the measurement is put in.
inline MeasurementEmb sampleMeasurementEmb(const QString &uid, int points = 4) {
  MeasurementEmb m;
  m.uid = uid;
  m.fileId = "g1";
  m.label = "Wall " + uid;
  m.parentUid = "";
  m.relation = "add";
  m.outlineColor = 0xFF0000FF;
  m.fillColor = 0x80FF0000;
  m.fillColorOpacity = 0.25;
  m.outlineWidth = 2.5;
  m.measurementType = "areaMeasurement";
  m.unit = "meters";
  // Point i lies at (10.5 i, -3.25 i), for example (31.5, -9.75) for i = 3. The coordinates are
  // fractional and partly negative, so storing them as whole or unsigned numbers would show.
  for (int i = 0; i < points; ++i)
    m.points.push_back({i * 10.5, i * -3.25});
  // The last value is the arc's extra point; a line has none, so both the present and the absent
  // form get stored.
  m.segments = {{"line", 0, 1, std::nullopt}, {"arc", 1, 2, PointEmb{5.5, 6.5}}};
  MeasurementPartEmb part;
  part.id = uid + "#p0";
  part.relation = "subtract";
  part.points = {{1, 2}, {3, 4}, {5, 6}};
  part.segments = {{"line", 0, 1, std::nullopt}};
  part.metric = 12.75;
  part.name = "Part A";
  m.parts = {part};
  m.pointCount = points;
  m.area = 144.0;
  m.linearDistance = 48.5;
  m.precision = 2;
  m.counterDotRadius = 6;
  MeasurementLabelConfigEmb label;
  label.show = true;
  label.position = PointEmb{7, 8};
  label.scale = 1.5;
  label.fontSize = 14;
  label.textColor = 0xFF112233;
  label.backgroundOpacity = 0.5;
  label.hidePerimeter = true;
  m.labelConfig = label;
  MeasurementNoteConfigEmb note;
  note.content = "Check on site";
  note.position = PointEmb{100, 200};
  note.width = 50;
  note.height = 40;
  note.textAlign = "center";
  m.noteConfig = note;
  m.version = 5;
  // Ends in 6 milliseconds and 7 microseconds, so a store that kept times to the millisecond would
  // lose the 007 and fail a comparison.
  m.lastServerEditedAt = at(1'704'164'645'006'007);
  return m;
}

// The text 1/2 and the value 0.5 describe the same fraction and should be changed together.
// Horizontal and vertical factors are left as a new scale has them.
inline ScaleEmb sampleScaleEmb() {
  ScaleEmb s;
  s.feet = 14;
  s.inch = 3;
  s.fraction = "1/2";
  s.fractionValue = 0.5;
  s.uniformFactor = 0.0556;
  s.points = {{0, 0}, {252, 0}};
  s.unit = "inches";
  return s;
}

// Doesn't set isDeleted or hasPendingOutbox. Tests that filter on them set both, as the Queries
// fixture does.
inline ProjectEntity sampleProject(const QString &uid) {
  ProjectEntity p;
  p.uid = uid;
  p.name = "Project " + uid;
  p.description = "Tower block";
  p.measurementSystem = "metric";
  p.created = at(1'700'000'000'000'000);
  p.deletedAt = at(1'700'000'100'000'000);
  p.isDemo = true;
  p.lastEdited = at(1'700'000'050'000'000);
  p.lastServerEditedAt = at(1'700'000'060'000'000);
  p.originalLocalExt = "pdf";
  p.originalLocalPath = "/data/original_" + uid + ".pdf";
  // Has 64 characters, and repeats a different letter from the page's hash, so mixing up the two
  // would be noticed.
  p.originalSourceHash = QString(64, 'a');
  p.originalSourceUrl = "https://files.example/o";
  PagePreviewEmb preview;
  preview.uid = "g1";
  preview.name = "Page 1";
  preview.createdAt = at(1'700'000'000'500'000);
  preview.pdfPageIndex = 1;
  preview.scale = sampleScaleEmb();
  p.pagesPreview = {preview};
  p.pendingBaseVersion = 0;
  p.serverVersion = 9;
  p.status = "Completed";
  p.syncState = SyncState::pending;
  p.totalPages = 3;
  p.totalStorageSizeInBytes = 1.5e6;
  p.updatedAt = at(1'700'000'070'000'000);
  return p;
}

// Measurement uids are built from the page's, g1-m0 and g1-m1 for g1, so pages with different uids
// don't share them. measurementsCount follows the argument, and 0 gives an empty list.
inline PageEntity samplePage(const QString &uid, const QString &projectUid = "p1",
                             int measurements = 2) {
  PageEntity g;
  g.uid = uid;
  g.projectUID = projectUid;
  g.name = "Page " + uid;
  CalculatorEntryEmb entry;
  entry.measurementUid = "m1";
  entry.cost = 12.5;
  entry.markup = 1.25;
  entry.isManual = true;
  entry.name = "Drywall";
  entry.qty = 3;
  entry.unit = "sf";
  entry.attachedItemsOrder = {"a1", "a2"};
  entry.attachedItemsJson = R"({"a1":{"name":"Screws"}})";
  g.calculatorEntries = {entry};
  g.calculatorRowOrder = {"m1"};
  g.createdAt = at(1'700'000'000'000'000);
  g.lastEdited = at(1'700'000'001'000'000);
  g.localPath = "/data/page_p1_0001.png";
  g.localSourcePath = "/data/original_p1.pdf";
  g.measurementSystem = "metric";
  for (int i = 0; i < measurements; ++i)
    g.measurements.push_back(sampleMeasurementEmb(uid + "-m" + QString::number(i)));
  g.measurementsCount = measurements;
  g.pdfPageHeightPts = 1728;
  g.pdfPageIndex = 1;
  g.pdfPageWidthPts = 2592;
  g.pendingBaseVersion = 4;
  g.pxPerPdfPoint = 2.0;
  g.scale = sampleScaleEmb();
  g.serverPath = "https://files.example/g";
  g.serverVersion = 7;
  g.sizeInBytes = 123456;
  g.sourceHash = QString(64, 'b');
  // Not the synced state, and a hash is set as well, so tests that query by either have to
  // override both.
  g.syncState = SyncState::missingSource;
  g.type = "PDF";
  g.updatedAt = at(1'700'000'002'000'000);
  g.volumeCalculatorEntriesJson = "{}";
  g.volumeCalculatorRowOrder = {"v1"};
  return g;
}

} // namespace tavrin::test
