/*
 * Tests the local database through its public collections, and uses raw SQL to produce rows and
 * schemas that the collections would not write themselves. The usual path is to put a sample
 * inside writeTxn, sometimes alter the stored row with exec, and then read it by key, by list or
 * through a watcher. The two kinds of read differ on bad data: a lookup by key throws, while a
 * list leaves the row out. Page measurements add a third behaviour, since lists keep them as text
 * with a digest and decode them on first use. TempDatabase gives a test its own store; tests that
 * reopen or inspect the file use a QTemporaryDir.
 */
#include "storage/local_database_p.h"
#include "storage/local_database_provider.h"
#include "storage/local_queries.h"
#include "storage_fixtures.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using tavrin::test::at;
using tavrin::test::TempDatabase;

namespace {

// The stored marker for no value: a plain integer missing from a row reads as this number, and an
// optional integer set to it reads back as absent.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// One fully set record of each collection, and its collection.
template <typename T> T sample();
template <> ProjectEntity sample() { return test::sampleProject("p1"); }
template <> PageEntity sample() { return test::samplePage("g1"); }
// The fraction is set but empty, so the round trip also shows that an empty text does not turn
// into an absent one.
template <> ScaleEntity sample() {
  ScaleEntity s;
  s.pageId = "g1";
  s.feet = 1;
  s.inch = 2;
  s.fraction = "";
  s.fractionValue = 0.25;
  s.horizontalFactor = 0.1;
  s.verticalFactor = 0.2;
  s.points = {{1, 2}};
  s.syncState = SyncState::error;
  s.unit = "centimeters";
  return s;
}
template <> OutboxTaskEntity sample() {
  OutboxTaskEntity t;
  t.key = "updateMeasurements:g1";
  t.type = OutboxTaskType::updatePerimeterPricing;
  t.projectUID = "p1";
  t.pageUID = "g1";
  t.setPayload(Map{{"a", 1}, {"b", 2.0}});
  t.createdAt = at(1'000);
  t.attemptCount = 2;
  t.baseVersion = 3;
  t.status = OutboxTaskStatus::failed;
  t.lastError = "boom";
  t.lastAttemptAt = at(2'000);
  return t;
}
template <> UserStatsEntity sample() {
  UserStatsEntity s;
  s.uid = "u1";
  s.totalProjectsBase = 4;
  s.pendingProjectIncrements = 2;
  return s;
}
// The flags, measurement system, onboarding step and sync state differ from the defaults checked
// in SmallRowsKeepTheirDefaultsAndKeys. A column lost on the way to disk therefore cannot pass by
// reading back as its default.
template <> PreferencesEntity sample() {
  PreferencesEntity p;
  p.uid = "u1";
  p.crosshairIndex = 2;
  p.crosshairColorIndex = 3;
  p.showGuidelines = false;
  p.notificationsEnabled = false;
  p.hapticsEnabled = false;
  p.isLightTheme = false;
  p.showFillAreaColor = false;
  p.showMeasurementText = true;
  p.measurementSystem = "metric";
  p.onboardingCompleted = true;
  p.onboardingCurrentStep = 4;
  p.tutorialPromptSeen = true;
  p.marketingConsent = true;
  p.marketingConsentUpdatedAt = at(5'000'000);
  p.marketingConsentSource = "signup";
  p.syncState = SyncState::pending;
  return p;
}
template <> SyncCursorEntity sample() {
  SyncCursorEntity c;
  c.scope = "projects:u1";
  c.lastVersion = 42;
  return c;
}
template <> PerimeterPricingEntity sample() {
  PerimeterPricingEntity p;
  p.key = perimeterPricingKey("u1", "p1", "g1");
  p.documentJson = R"({"schemaVersion":1})";
  return p;
}

// Lets the typed tests reach the right collection from the entity type alone, chosen at compile
// time. The last branch stands for PerimeterPricingEntity, so a new entity needs a branch of its
// own before it.
template <typename T> Collection<T> collectionOf(LocalDatabase &db) {
  if constexpr (std::is_same_v<T, ProjectEntity>)
    return db.projectEntitys();
  else if constexpr (std::is_same_v<T, PageEntity>)
    return db.pageEntitys();
  else if constexpr (std::is_same_v<T, ScaleEntity>)
    return db.scaleEntitys();
  else if constexpr (std::is_same_v<T, OutboxTaskEntity>)
    return db.outboxTaskEntitys();
  else if constexpr (std::is_same_v<T, UserStatsEntity>)
    return db.userStatsEntitys();
  else if constexpr (std::is_same_v<T, PreferencesEntity>)
    return db.preferencesEntitys();
  else if constexpr (std::is_same_v<T, SyncCursorEntity>)
    return db.syncCursorEntitys();
  else
    return db.perimeterPricingEntitys();
}

// Entities name their key differently, such as uid, key or scope. The schema says which field it
// is, and that field's written form is taken as text. The result is empty if no field bears that
// name.
template <typename T> QString keyOf(const T &record) {
  return QString::fromStdString([&] {
    for (const auto &f : T::fields())
      if (std::string_view(f.name) == T::schema().uniqueKey)
        return f.write(record).template get<std::string>();
    return std::string();
  }());
}

// Holds nothing itself: it only carries the type parameter, and each typed test opens its own
// database.
template <typename T> class EveryCollection : public ::testing::Test {};
using AllEntities =
    ::testing::Types<ProjectEntity, PageEntity, ScaleEntity, OutboxTaskEntity, UserStatsEntity,
                     PreferencesEntity, SyncCursorEntity, PerimeterPricingEntity>;
// Runs each typed test once per entity in the list, so a new entity needs an entry here, a
// sample() and a branch in collectionOf.
TYPED_TEST_SUITE(EveryCollection, AllEntities);

} // namespace

TYPED_TEST(EveryCollection, RoundTripsEveryPropertyAcrossReopening) {
  QTemporaryDir dir;
  TypeParam record = sample<TypeParam>();
  {
    // The database closes at the end of this block, so the reads below come from a newly opened
    // file and not from anything the first connection held.
    auto db = LocalDatabase::open(dir.path());
    db->writeTxn([&] { collectionOf<TypeParam>(*db).put(record); });
    // put fills in the id of the record it is given. The comparisons below include that id, and
    // the lookup by id depends on it.
    ASSERT_NE(record.id, kNewRecordId);
  }
  auto db = LocalDatabase::open(dir.path());
  auto coll = collectionOf<TypeParam>(*db);
  EXPECT_EQ(coll.get(record.id), record);
  EXPECT_EQ(coll.getByKey(keyOf(record)), record);
  EXPECT_EQ(coll.count(), 1);
}

TYPED_TEST(EveryCollection, RequiredPropertiesMustBeSetBeforeWriting) {
  TempDatabase db;
  TypeParam record; // required properties never set
  try {
    db->writeTxn([&] { collectionOf<TypeParam>(*db.db).put(record); });
    FAIL() << "write without required properties succeeded";
  } catch (const MissingPropertyError &e) {
    // The message starts with the entity's name and a dot, as in "PageEntity.". Which property
    // follows differs by type, so only the start is checked.
    EXPECT_TRUE(std::string(e.what()).starts_with(std::string(TypeParam::schema().name) + "."))
        << e.what();
  }
  // The failed put must leave no partly filled row behind.
  EXPECT_EQ(collectionOf<TypeParam>(*db.db).count(), 0);
}

TEST(LocalDatabase, UniqueKeyConflictFailsButPutUnderStoredIdOrByKeyReplaces) {
  TempDatabase db;
  ProjectEntity first = test::sampleProject("p1");
  db->writeTxn([&] { db->projectEntitys().put(first); });

  // The key is taken but the id is still that of a new record, so put tries to insert and the
  // unique key refuses it.
  ProjectEntity second = test::sampleProject("p1");
  second.name = "Second";
  EXPECT_THROW(db->writeTxn([&] { db->projectEntitys().put(second); }), DatabaseError);
  EXPECT_EQ(db->projectEntitys().count(), 1);
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Project p1");

  // With the stored id, the same put replaces the row instead of inserting beside it.
  second.id = first.id;
  db->writeTxn([&] { db->projectEntitys().put(second); });
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Second");

  PreferencesEntity prefs = sample<PreferencesEntity>();
  db->writeTxn([&] { db->preferencesEntitys().putByKey(prefs); });
  // Only the uid is set; the rest are constructor defaults. putByKey finds the stored row by that
  // uid, gives its id to this record and replaces the whole row, so "metric" becomes "imperial"
  // and nothing is merged.
  PreferencesEntity again;
  again.uid = "u1";
  db->writeTxn([&] { db->preferencesEntitys().putByKey(again); });
  EXPECT_EQ(again.id, prefs.id);
  EXPECT_EQ(db->preferencesEntitys().count(), 1);
  EXPECT_EQ(db->preferencesEntitys().getByKey("u1")->measurementSystem, "imperial");

  OutboxTaskEntity task = sample<OutboxTaskEntity>();
  // Same key but another status: the stored task must come back with its first status, not a
  // mixture of the two.
  OutboxTaskEntity clash = sample<OutboxTaskEntity>();
  clash.status = OutboxTaskStatus::pending;
  db->writeTxn([&] { db->outboxTaskEntitys().put(task); });
  EXPECT_THROW(db->writeTxn([&] { db->outboxTaskEntitys().put(clash); }), DatabaseError);
  EXPECT_EQ(db->outboxTaskEntitys().getByKey(task.key), task);
}

// Databases of earlier versions kept a copy of each finished measurement in a table of its own
// and a page column marking a cleared scale; they open, lose both, and their pages read whole.
TEST(LocalDatabase, AnOldCanvasStoreIsDroppedAtOpeningAndPagesStayReadable) {
  QTemporaryDir dir;
  PageEntity page = sample<PageEntity>();
  {
    // Builds the older layout by hand: a current database receives the extra table, with one row
    // in it, and the extra page column, with a value set. Both therefore hold data when the next
    // opening removes them.
    auto old = LocalDatabase::open(dir.path());
    old->writeTxn([&] { old->pageEntitys().put(page); });
    old->exec(R"(CREATE TABLE "MeasurementEntity"(id INTEGER PRIMARY KEY, uid TEXT, pageId TEXT);
                 INSERT INTO "MeasurementEntity"(uid, pageId) VALUES ('m1', 'g1');
                 ALTER TABLE "PageEntity" ADD COLUMN "clearCanvasScale" INTEGER;
                 UPDATE "PageEntity" SET "clearCanvasScale" = 1)");
  }
  auto db = LocalDatabase::open(dir.path());
  // Read from SQLite's own catalogue, as no collection knows this table. The statement has to be
  // stepped before its first column can be read.
  detail::Statement tables(*db,
                           "SELECT count(*) FROM sqlite_master WHERE name = 'MeasurementEntity'");
  tables.step();
  EXPECT_EQ(tables.integer(0), 0);
  detail::Statement columns(
      *db, "SELECT count(*) FROM pragma_table_info('PageEntity') WHERE name = 'clearCanvasScale'");
  columns.step();
  EXPECT_EQ(columns.integer(0), 0);
  // Comparing the whole page shows that dropping the column left the values of the others in
  // place.
  EXPECT_EQ(db->pageEntitys().getByKey(page.uid), page);
}

TEST(LocalDatabase, PropertiesMissingFromAStoredRowReadAsAbsentOrEmpty) {
  TempDatabase db;
  // Rows written before most properties existed: only their keys (and a bare embedded record).
  db->exec(R"(INSERT INTO "PageEntity"(uid, projectUID, name, measurements) VALUES
      ('g1', 'p1', 'Page', '[{"uid":"m1","noteConfig":{},"labelConfig":{}}, null]'))");
  db->exec(R"(INSERT INTO "PreferencesEntity"(uid) VALUES ('u1'))");
  // Each kind of field has its own reading for a missing value: texts are empty, integers the
  // minimum, doubles NaN, dates the epoch, optionals absent, and the sync state synced.
  const PageEntity g = *db->pageEntitys().getByKey("g1");
  EXPECT_EQ(g.type, "");
  EXPECT_EQ(g.measurementSystem, "");
  EXPECT_EQ(g.measurementsCount, kInt64Min);
  EXPECT_TRUE(std::isnan(g.sizeInBytes));
  EXPECT_EQ(g.createdAt, DateTime::fromMicrosecondsSinceEpoch(0));
  EXPECT_FALSE(g.pdfPageIndex);
  EXPECT_FALSE(g.scale);
  EXPECT_TRUE(g.calculatorRowOrder.empty());
  EXPECT_EQ(g.syncState, SyncState::synced);
  // The null element still counts, so the positions of the records after such an element would not
  // shift.
  ASSERT_EQ(g.measurements.size(), 2u);
  const MeasurementEmb &m = g.measurements[0];
  EXPECT_EQ(m.uid, "m1");
  EXPECT_EQ(m.measurementType, "");
  EXPECT_EQ(m.relation, "");
  EXPECT_EQ(m.fileId, "");
  EXPECT_EQ(m.pointCount, kInt64Min);
  EXPECT_EQ(m.version, kInt64Min);
  EXPECT_FALSE(m.parentUid);
  EXPECT_TRUE(m.points.empty());
  // The stored "{}" makes the config itself present, so it can be dereferenced; only its fields
  // are missing.
  EXPECT_TRUE(std::isnan(m.noteConfig->width));
  EXPECT_FALSE(m.noteConfig->showBackground);
  EXPECT_TRUE(std::isnan(m.labelConfig->scale));
  EXPECT_EQ(g.measurements[1], MeasurementEmb{}); // a null list element: constructor defaults

  const PreferencesEntity p = *db->preferencesEntitys().getByKey("u1");
  // A new record has this flag set to true, yet the missing column reads as false: constructor
  // defaults are not used to fill a stored row.
  EXPECT_FALSE(p.showGuidelines);
  EXPECT_EQ(p.crosshairIndex, kInt64Min);
  EXPECT_EQ(p.updatedAt, DateTime::fromMicrosecondsSinceEpoch(0));
}

TEST(LocalDatabase, NullMarkersEmptyTextsAndDateTimes) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 1);
  // NaN and the integer minimum stand for no value in storage, so optionals holding them come back
  // empty. An infinite area is a real value and has to survive, although JSON has no literal for
  // it.
  g.pdfPageWidthPts = std::numeric_limits<double>::quiet_NaN();
  g.pendingBaseVersion = kInt64Min;
  // Empty and absent are different states for optional texts: this one must return as an empty
  // text, while the unit cleared next must return as absent.
  g.measurements[0].parentUid = "";
  g.measurements[0].unit = std::nullopt;
  g.measurements[0].area = std::numeric_limits<double>::infinity();
  g.scale->fraction = "";
  g.sourceHash = "";
  const DateTime utc = DateTime::utc(2024, 1, 2, 3, 4, 5, 6007);
  g.lastServerEditedAt = utc;
  db->writeTxn([&] { db->pageEntitys().put(g); });
  const PageEntity back = *db->pageEntitys().getByKey("g1");
  EXPECT_FALSE(back.pdfPageWidthPts);
  EXPECT_FALSE(back.pendingBaseVersion);
  EXPECT_EQ(back.measurements[0].parentUid, QString(""));
  EXPECT_FALSE(back.measurements[0].unit);
  EXPECT_EQ(back.measurements[0].area, std::numeric_limits<double>::infinity());
  EXPECT_EQ(back.scale->fraction, QString(""));
  EXPECT_EQ(back.sourceHash, QString(""));
  ASSERT_TRUE(back.lastServerEditedAt);
  // The moment is kept but not the zone it was given in: a UTC value comes back as the same
  // instant, no longer marked UTC. Compare such dates by moment.
  EXPECT_TRUE(back.lastServerEditedAt->isAtSameMomentAs(utc));
  EXPECT_FALSE(back.lastServerEditedAt->isUtc);
  EXPECT_EQ(back.measurements[0].outlineColor, 0xFF0000FF); // positive, alpha kept
}

TEST(LocalDatabase, UnknownEnumByteIsAnErrorNotTheFirstValue) {
  struct Case {
    const char *insert;
    const char *table;
  };
  // Each row is valid except for one number outside its enum: 13 as a type, 4 as a status, 7 as a
  // sync state. Read as the first value, the first row would pass for a createProject task.
  const Case cases[] = {
      {R"(INSERT INTO "OutboxTaskEntity"(key, type) VALUES ('k', 13))", "OutboxTaskEntity"},
      {R"(INSERT INTO "OutboxTaskEntity"(key, type, status) VALUES ('k', 0, 4))",
       "OutboxTaskEntity"},
      {R"(INSERT INTO "PageEntity"(uid, projectUID, name, syncState) VALUES ('k', 'p', 'n', 7))",
       "PageEntity"},
  };
  for (const Case &c : cases) {
    // A fresh database for each case, because the rows share the key 'k'.
    TempDatabase db;
    db->exec(c.insert);
    const auto read = [&] {
      if (std::string_view(c.table) == "PageEntity")
        db->pageEntitys().getByKey("k");
      else
        db->outboxTaskEntitys().getByKey("k");
    };
    EXPECT_THROW(read(), CorruptRecordError) << c.insert;
  }
  // Here the columns are left empty instead of holding an unknown number, which is allowed and
  // reads as the first value of each enum.
  TempDatabase db;
  db->exec(R"(INSERT INTO "OutboxTaskEntity"(key) VALUES ('k'))");
  const OutboxTaskEntity t = *db->outboxTaskEntitys().getByKey("k");
  EXPECT_EQ(t.type, OutboxTaskType::createProject); // missing, not unknown
  EXPECT_EQ(t.status, OutboxTaskStatus::pending);
}

TEST(LocalDatabase, RequiredPropertyOfAnEmbeddedRecordIsCheckedBeforeWriting) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1");
  // The sample page already has one calculator entry, so this empty one is at index 1, the index
  // the message below has to name.
  g.calculatorEntries.push_back(CalculatorEntryEmb{});
  try {
    db->writeTxn([&] { db->pageEntitys().put(g); });
    FAIL();
  } catch (const MissingPropertyError &e) {
    EXPECT_STREQ(e.what(),
                 "PageEntity.calculatorEntries[1].measurementUid is required but not set");
  }
  // Only the key is set. The type has no default that may be written, so the put must fail before
  // a row exists.
  OutboxTaskEntity t;
  t.key = "k";
  EXPECT_THROW(db->writeTxn([&] { db->outboxTaskEntitys().put(t); }), MissingPropertyError);
  // Counts cannot be negative, so a sum of zero means both are zero.
  EXPECT_EQ(db->pageEntitys().count() + db->outboxTaskEntitys().count(), 0);
}

TEST(LocalDatabase, TransactionsRollBackOnErrorAndNeverNest) {
  TempDatabase db;
  ProjectEntity a = test::sampleProject("a");
  ProjectEntity b = test::sampleProject("b");
  // The row is already put when the body throws. The caller must see the original exception type,
  // and the row must be gone.
  EXPECT_THROW(db->writeTxn([&] {
    db->projectEntitys().put(a);
    throw std::runtime_error("halfway");
  }),
               std::runtime_error);
  EXPECT_EQ(db->projectEntitys().count(), 0);

  // The inner call throws, and its exception leaves the outer body as well, so the outer
  // transaction rolls back and "b" is lost along with "a".
  EXPECT_THROW(db->writeTxn([&] {
    db->projectEntitys().put(b);
    db->writeTxn([&] { db->projectEntitys().put(a); });
  }),
               std::logic_error);
  EXPECT_EQ(db->projectEntitys().count(), 0);
  // Were this flag left set after the failure, the next writeTxn would be taken for a nested one
  // and refused.
  EXPECT_FALSE(db->inWriteTxn());

  ProjectEntity c = test::sampleProject("c");
  EXPECT_THROW(db->projectEntitys().put(c), std::logic_error); // outside a transaction
  db->writeTxn([&] { db->projectEntitys().put(c); });
  EXPECT_EQ(db->projectEntitys().count(), 1);
}

TEST(LocalDatabase, PurgeEmptiesSixCollectionsAndKeepsCursorsAndPerimeterRows) {
  TempDatabase db;
  // One row in each of the eight collections, so the zero counts below come from the purge and not
  // from tables that were empty anyway.
  db->writeTxn([&] {
    auto p = sample<ProjectEntity>();
    auto g = sample<PageEntity>();
    auto s = sample<ScaleEntity>();
    auto o = sample<OutboxTaskEntity>();
    auto u = sample<UserStatsEntity>();
    auto f = sample<PreferencesEntity>();
    auto c = sample<SyncCursorEntity>();
    auto r = sample<PerimeterPricingEntity>();
    db->projectEntitys().put(p);
    db->pageEntitys().put(g);
    db->scaleEntitys().put(s);
    db->outboxTaskEntitys().put(o);
    db->userStatsEntitys().put(u);
    db->preferencesEntitys().put(f);
    db->syncCursorEntitys().put(c);
    db->perimeterPricingEntitys().put(r);
  });
  // Called outside writeTxn: transactions do not nest, so the purge cannot simply be wrapped in
  // one by its caller.
  db->purgeLocalState();
  EXPECT_EQ(db->projectEntitys().count() + db->pageEntitys().count() + db->scaleEntitys().count() +
                db->outboxTaskEntitys().count() + db->userStatsEntitys().count() +
                db->preferencesEntitys().count(),
            0);
  // The two rows that stay show that the purge goes by collection and does not delete the file.
  EXPECT_EQ(db->syncCursorEntitys().count(), 1);
  EXPECT_EQ(db->perimeterPricingEntitys().count(), 1);
}

TEST(LocalDatabase, SmallRowsKeepTheirDefaultsAndKeys) {
  TempDatabase db;
  PreferencesEntity prefs;
  prefs.uid = "u1";
  PerimeterPricingEntity cached;
  // The document text is left at its default, which has to be readable by the parser used further
  // down.
  cached.key = perimeterPricingKey("u1", "p1", "g1");
  db->writeTxn([&] {
    db->preferencesEntitys().put(prefs);
    db->perimeterPricingEntitys().put(cached);
  });
  const PreferencesEntity p = *db->preferencesEntitys().getByKey("u1");
  EXPECT_EQ(p.measurementSystem, "imperial");
  EXPECT_TRUE(p.showGuidelines && p.notificationsEnabled && p.hapticsEnabled && p.isLightTheme &&
              p.showFillAreaColor);
  EXPECT_FALSE(p.showMeasurementText || p.onboardingCompleted || p.tutorialPromptSeen ||
               p.marketingConsent);
  EXPECT_EQ(p.onboardingCurrentStep, 0);
  EXPECT_EQ(p.syncState, SyncState::synced);
  // The key is a JSON array of user, project and page, in that order. Stored rows are found by
  // this exact text, so changing its spacing or order would orphan them.
  EXPECT_EQ(cached.key, R"(["u1","p1","g1"])");
  const auto row = db->perimeterPricingEntitys().where(textEqualTo("key", cached.key)).findFirst();
  ASSERT_TRUE(row);
  const Map stored = parseMap(row->documentJson.toStdString());
  EXPECT_EQ(perimeterPricingFromMap(&stored), PerimeterPricingDoc{}); // the strict reader takes it
  // The key covers the page too, so a document stored for g1 is not found for g2.
  EXPECT_FALSE(db->perimeterPricingEntitys().getByKey(perimeterPricingKey("u1", "p1", "g2")));
  EXPECT_FALSE(db->syncCursorEntitys().getByKey("projects:u1"));
}

TEST(LocalDatabaseProvider, OpensOnceAndSharesTheHandleOrTheError) {
  QTemporaryDir dir;
  int asked = 0;
  // Counts how often the provider asks for the directory: once means the second call reused the
  // open handle and did not open the file again.
  LocalDatabaseProvider provider([&] {
    ++asked;
    return dir.path();
  });
  LocalDatabase *first = test::runTask(provider.database());
  LocalDatabase *second = test::runTask(provider.database());
  EXPECT_EQ(first, second);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(first->path().startsWith(dir.path()));

  // A plain file is given as the directory, so opening cannot succeed.
  QTemporaryDir blocker;
  const QString notADir = blocker.filePath("file");
  QFile(notADir).open(QIODevice::WriteOnly);
  LocalDatabaseProvider failing([&] { return notADir; });
  EXPECT_THROW(test::runTask(failing.database()), DatabaseError);
  // Asked again after a failure, the provider must throw again and not hand out a null handle.
  EXPECT_THROW(test::runTask(failing.database()), DatabaseError);
}

TEST(LocalDatabase, EmbeddedRecordsKeepAnyTextAndRejectDamagedJson) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 1);
  // Covers what JSON must escape (quote, backslash, newline, tab, a control character) and text
  // that takes several bytes in UTF-8, including a character outside the basic plane.
  g.measurements[0].label = "Wall \"A\"\\\n\t\x01 – 📐 ü";
  g.calculatorRowOrder = {"", "m\"1"};
  db->writeTxn([&] { db->pageEntitys().put(g); });
  EXPECT_EQ(*db->pageEntitys().getByKey("g1"), g);

  // A property this version does not know is passed over.
  db->exec(R"(UPDATE "PageEntity" SET measurements = '[{"uid":"m","future":{"a":[1,"x"]}}]')");
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements[0].uid, "m");

  // Two sorts of damage: text that is not JSON, such as a missing bracket, a stray comma or "nul",
  // and valid JSON of the wrong shape, such as an object for the list, a number as uid or 1.5 as a
  // version.
  for (const char *damaged :
       {R"([{"uid":"m")", R"({"uid":"m"})", R"([{"uid":7}])", "[1]", R"([{"uid":"m" "label":"x"}])",
        R"([{"uid":"m",}])", R"([,{"uid":"m"}])", R"([{"version":1.5}])", R"([{"version":1x}])",
        R"([{"points":[{"dx":1.5.2}]}])", R"([{"points":[{"dx":-}]}])", R"([{"uid":nul}])"}) {
    // The text is spliced straight into an SQL literal, so a case added to this list must not
    // contain a single quote.
    db->exec(std::string(R"(UPDATE "PageEntity" SET measurements = ')") + damaged + "'");
    try {
      db->pageEntitys().getByKey("g1");
      ADD_FAILURE() << damaged;
    } catch (const CorruptRecordError &e) {
      // The error names the column, so it can be told which of a page's lists is broken.
      EXPECT_NE(std::string(e.what()).find("measurements"), std::string::npos) << e.what();
    }
  }
}

TEST(LocalDatabase, EmbeddedRecordsReadAnyWellFormedJson) {
  struct Case {
    const char *json;
    double dx;
    int64_t version;
  };
  // Version 12345678901234567 is above 2^53, so a reader going through a double would return
  // 12345678901234568. The last version is one above the integer minimum, the lowest number that
  // does not mean a missing value.
  const Case cases[] = {
      {R"([ { "version" : 7 , "points" : [ { "dy" : 2 , "dx" : 1.5 } ] } ])", 1.5, 7},
      {R"([{"points":[{"dx":-12.5e1}],"version":-3}])", -125.0, -3},
      {R"([{"points":[{"dx":0.12345678901234567}],"version":12345678901234567}])",
       0.12345678901234567, 12345678901234567},
      {R"([{"points":[{"dx":1E2}],"version":0}])", 100.0, 0},
      {R"([{"points":[{"dx":-0.000001}],"version":-9223372036854775807}])", -0.000001,
       -9223372036854775807},
  };
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 1);
  db->writeTxn([&] { db->pageEntitys().put(g); });
  for (const Case &c : cases) {
    db->exec(std::string(R"(UPDATE "PageEntity" SET measurements = ')") + c.json + "'");
    const MeasurementEmb m = db->pageEntitys().getByKey("g1")->measurements.at(0);
    ASSERT_EQ(m.points.size(), 1u) << c.json;
    // Compared exactly and not within a tolerance: the reader has to produce the same double as
    // the C++ literal.
    EXPECT_EQ(m.points[0].dx, c.dx) << c.json;
    EXPECT_EQ(m.version, c.version) << c.json;
  }

  // Texts that repeat, or look alike, each read as written.
  db->exec(R"(UPDATE "PageEntity" SET measurements =
      '[{"label":"axb","uid":"ayb"},{"label":"ayb","uid":"ayb"},{"label":"axb","uid":"a\u0079b"}]')");
  const auto measurements = db->pageEntitys().getByKey("g1")->measurements;
  ASSERT_EQ(measurements.size(), 3u);
  for (const MeasurementEmb &m : measurements)
    EXPECT_EQ(m.uid, "ayb");
  EXPECT_EQ(measurements[0].label, "axb");
  EXPECT_EQ(measurements[1].label, "ayb");
  EXPECT_EQ(measurements[2].label, "axb");
}

// Pages read in a list keep their measurements' text, checked against the digest written with
// it, and decode it when first read; a text changed since (or written before the digest) is read
// at once, as every other column.
TEST(LocalDatabase, ListedPagesDecodeMeasurementsWhenFirstRead) {
  const PageEntity written = test::samplePage("g1", "p1", 3);
  const std::string damaged = R"([{"uid":7}])";
  // Computed from the damaged text itself so that the check against it passes. The cast is there
  // because SQLite stores integers as signed 64-bit values.
  const std::string digestOfDamaged =
      std::to_string(static_cast<int64_t>(stored::JsonWriter::digestOf(damaged)));
  struct Case {
    const char *name;
    std::string update;              // run on the stored row
    // In the last case the empty text only says that the row is listed; it is not compared, since
    // reading that list raises.
    std::optional<QString> firstUid; // as read from the list; none: the row is left out
    bool byKeyRaises;
    bool readingRaises; // the list holds the row, but its measurements cannot be read
  };
  // The digest decides when a bad text is noticed. In "damaged" it no longer matches, so the text
  // is decoded during the listing and the row is left out. With a matching digest the decoding
  // waits, the row is listed, and the error comes when its measurements are first used.
  const Case cases[] = {
      {"as written", "", "g1-m0", false, false},
      {"written before the digest", R"(UPDATE "PageEntity" SET "_measurementsDigest" = NULL)",
       "g1-m0", false, false},
      {"changed since", R"(UPDATE "PageEntity" SET measurements = '[{"uid":"x"}]')", "x", false,
       false},
      {"damaged", R"(UPDATE "PageEntity" SET measurements = ')" + damaged + "'", std::nullopt, true,
       false},
      {"damaged with a matching digest",
       R"(UPDATE "PageEntity" SET measurements = ')" + damaged + R"(', "_measurementsDigest" = )" +
           digestOfDamaged,
       "", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDatabase db;
    // Put into a copy, because put sets the id. `written` keeps the id of a new record and can be
    // inserted again in the next case's database.
    PageEntity g = written;
    db->writeTxn([&] { db->pageEntitys().put(g); });
    if (!c.update.empty())
      db->exec(c.update);
    if (c.byKeyRaises)
      EXPECT_THROW(db->pageEntitys().getByKey("g1"), CorruptRecordError);
    else
      EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements.at(0).uid, *c.firstUid);
    // Read to be written again: raises as a lookup, but for its list only when that is read.
    if (!c.firstUid) {
      // Without a matching digest this lookup decodes at once too, so it raises just as getByKey
      // does.
      EXPECT_THROW(db->pageEntitys().getByKeyKeepingListsUnread("g1"), CorruptRecordError);
    } else {
      const auto row = db->pageEntitys().getByKeyKeepingListsUnread("g1");
      ASSERT_TRUE(row);
      // Asking for the size is enough to decode the list, so code that only counts measurements
      // has to expect the error as well.
      if (c.readingRaises)
        EXPECT_THROW((void)row->measurements.size(), CorruptRecordError);
      else
        EXPECT_EQ(row->measurements.at(0).uid, *c.firstUid);
    }
    const std::vector<PageEntity> rows = db->pageEntitys().query().findAll();
    ASSERT_EQ(rows.size(), c.firstUid ? 1u : 0u);
    if (!c.firstUid)
      continue;
    if (c.readingRaises) {
      try {
        (void)rows[0].measurements.size();
        ADD_FAILURE() << "read";
      } catch (const CorruptRecordError &e) {
        // The page is the first row of a fresh database, hence id 1. The late error must still say
        // which row and column it came from, because the query is long over by then.
        EXPECT_NE(std::string(e.what()).find("PageEntity id 1: measurements"), std::string::npos)
            << e.what();
      }
      continue;
    }
    EXPECT_EQ(rows[0].measurements.at(0).uid, *c.firstUid);
  }
}

// The digests of lists read when first used tell which rows' lists changed without reading them:
// they follow the list and nothing else, and a text written without one has none.
TEST(LocalDatabase, StoredDigestsFollowTheListAlone) {
  TempDatabase db;
  for (const char *uid : {"g1", "g2"}) {
    PageEntity g = test::samplePage(uid, "p1", 2);
    db->writeTxn([&] { db->pageEntitys().put(g); });
  }
  PageEntity other = test::samplePage("g3", "p2", 1);
  db->writeTxn([&] { db->pageEntitys().put(other); });
  // Reads the digest held with the unread list, without decoding it, to compare with what the
  // query returns for the same page.
  const auto digestRead = [&](const char *uid) {
    return db->pageEntitys().getByKeyKeepingListsUnread(uid)->measurements.stored()->digest;
  };
  const auto digests = [&] { return pagesOfProject(*db.db, "p1").storedDigests("measurements"); };
  const QHash<QString, uint64_t> first = digests();
  // The result is keyed by uid and limited to the query's rows: g3 belongs to p2 and is missing
  // from it.
  EXPECT_EQ(first, (QHash<QString, uint64_t>{{"g1", digestRead("g1")}, {"g2", digestRead("g2")}}));

  PageEntity g1 = *db->pageEntitys().getByKeyKeepingListsUnread("g1");
  // The page is written again with another name but its list untouched, so its digest must not
  // move.
  g1.name = "Renamed";
  db->writeTxn([&] { db->pageEntitys().put(g1); });
  EXPECT_EQ(digests(), first);
  PageEntity g2 = *db->pageEntitys().getByKeyKeepingListsUnread("g2");
  // Editing through the list decodes it, and the next put encodes it anew and stores a new digest
  // for g2 only.
  g2.measurements[0].label = "Relabelled";
  db->writeTxn([&] { db->pageEntitys().put(g2); });
  EXPECT_EQ(digests().value("g1"), first.value("g1"));
  EXPECT_EQ(digests().value("g2"), digestRead("g2"));
  EXPECT_NE(digests().value("g2"), first.value("g2"));

  db->exec(R"(UPDATE "PageEntity" SET "_measurementsDigest" = NULL WHERE uid = 'g1')");
  // A page without a digest is left out, not given as 0, so a caller has to treat a missing uid as
  // unknown and not as unchanged.
  EXPECT_EQ(digests().keys(), QList<QString>{"g2"});
  // Only lists stored with a digest can be asked for; a plain column such as the name is a
  // caller's error.
  EXPECT_THROW(pagesOfProject(*db.db, "p1").storedDigests("name"), std::invalid_argument);
}

// A list's text seen record by record: one record found, replaced, removed or appended without
// reading the others; a text that does not read so is refused, and the caller decodes it.
TEST(RecordListText, EditsOneRecordOfAListAsWrittenOrRefuses) {
  const std::string three =
      R"([{"a":[{"x":1}],"uid":"a"},{"a":null,"uid":"b","z":[]},{"a":2,"uid":"c"}])";
  // The arguments are the text, the property each record opens with, the property that is its key,
  // and the number of records expected.
  const auto list = stored::RecordListText::of(three, "a", "uid", 3);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->find("d"));
  // Keys are matched exactly: a leading space is not trimmed to make it match "a".
  EXPECT_FALSE(list->find(" a"));
  const std::string z = R"({"a":0,"uid":"z"})";
  struct Edit {
    const char *uid;
    std::string removed;
    std::string replaced;
  };
  // First, middle and last record, because the comma to drop differs: removing "a" takes the comma
  // after it, and removing "c" the one before. A mistake would leave "[," or ",]".
  const Edit edits[] = {
      {"a", R"([{"a":null,"uid":"b","z":[]},{"a":2,"uid":"c"}])",
       R"([{"a":0,"uid":"z"},{"a":null,"uid":"b","z":[]},{"a":2,"uid":"c"}])"},
      {"b", R"([{"a":[{"x":1}],"uid":"a"},{"a":2,"uid":"c"}])",
       R"([{"a":[{"x":1}],"uid":"a"},{"a":0,"uid":"z"},{"a":2,"uid":"c"}])"},
      {"c", R"([{"a":[{"x":1}],"uid":"a"},{"a":null,"uid":"b","z":[]}])",
       R"([{"a":[{"x":1}],"uid":"a"},{"a":null,"uid":"b","z":[]},{"a":0,"uid":"z"}])"},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.uid);
    const auto record = list->find(e.uid);
    ASSERT_TRUE(record);
    EXPECT_EQ(list->removed(*record), e.removed);
    EXPECT_EQ(list->replaced(*record, z), e.replaced);
  }
  // The closing bracket is cut off, then a comma, the new record and a bracket are added; the text
  // before stays as it was, byte for byte.
  EXPECT_EQ(list->appended(z), three.substr(0, three.size() - 1) + "," + z + "]");

  const auto one = stored::RecordListText::of(R"([{"a":1,"uid":"a"}])", "a", "uid", 1);
  ASSERT_TRUE(one);
  // Removing the only record must leave an empty list that is still valid, and appending to an
  // empty list must not put a comma first.
  EXPECT_EQ(one->removed(*one->find("a")), "[]");
  const auto none = stored::RecordListText::of("[]", "a", "uid", 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->appended(z), "[" + z + "]");

  struct Refused {
    const char *name;
    std::string json;
    int64_t count;
  };
  // Each text is valid JSON, but finding a record by scanning could go wrong in it: a nested
  // record could be taken for one of the list, or a key could differ once decoded or trimmed.
  // Refusing is the right answer, as the caller then decodes the list.
  const Refused refused[] = {
      {"fewer records than counted", three, 4},
      {"more records than counted", three, 2},
      {"a key with an escape", R"([{"a":1,"uid":"a\"b"}])", 1},
      {"a key with a space to trim", R"([{"a":1,"uid":" a"}])", 1},
      {"a key ending outside ASCII", "[{\"a\":1,\"uid\":\"a\xc2\xa0\"}]", 1},
      {"a key that is no text", R"([{"a":1,"uid":7}])", 1},
      {"a record without its key", R"([{"a":1},{"a":2,"uid":"b"}])", 2},
      {"a record opening otherwise", R"([{"a":1,"uid":"a"},{"uid":"b","a":2}])", 2},
      {"a null record", R"([{"a":1,"uid":"a"},null])", 2},
      {"a record holding one with the key", R"([{"a":[{"b":1,"uid":"b"}],"uid":"a"}])", 1},
      {"a record holding one that opens alike", R"([{"a":[{"a":1}],"uid":"a"}])", 1},
      {"white space", R"([{"a":1,"uid":"a"}, {"a":1,"uid":"b"}])", 2},
      {"no list", R"({"a":1,"uid":"a"})", 1},
      {"an empty list counted", "[]", 1},
  };
  for (const Refused &r : refused)
    EXPECT_FALSE(stored::RecordListText::of(r.json, "a", "uid", r.count)) << r.name;
}

// A listed page written back keeps its measurements' stored text, unread; an edited list is
// encoded and read back as edited.
TEST(LocalDatabase, ListedPagesWrittenBackKeepOrReplaceTheirMeasurements) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 3);
  db->writeTxn([&] { db->pageEntitys().put(g); });
  // Reads the column as it is stored, bypassing the decoding. The table holds one page, so no
  // condition is needed, and the text is copied out before the statement ends.
  const auto storedText = [&] {
    detail::Statement st(*db.db, R"(SELECT measurements FROM "PageEntity")");
    st.step();
    return std::string(st.view(0));
  };
  const std::string before = storedText();

  // Taken from a list and not by key, so its measurements are still unread text when the page is
  // written back.
  PageEntity renamed = db->pageEntitys().query().findAll().at(0);
  renamed.name = "Renamed";
  db->writeTxn([&] { db->pageEntitys().put(renamed); });
  // Byte for byte the same, which is stricter than holding equal measurements.
  EXPECT_EQ(storedText(), before);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements, g.measurements);

  PageEntity edited = db->pageEntitys().query().findAll().at(0);
  // Indexing for a change decodes the list, so the stored text may no longer be reused: the edit
  // has to be in what is written.
  edited.measurements[1].label = "Edited";
  db->writeTxn([&] { db->pageEntitys().put(edited); });
  g.measurements[1].label = "Edited";
  EXPECT_EQ(db->pageEntitys().query().findAll().at(0).measurements, g.measurements);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements, g.measurements);
}

// Measurements read by key keep their stored text; copies of them changed afterwards, moved or
// unchanged must all be written as they now are.
TEST(LocalDatabase, MeasurementsKeptFromAReadAreWrittenAsTheyNowAre) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 4);
  db->writeTxn([&] { db->pageEntitys().put(g); });

  PageEntity row = *db->pageEntitys().getByKey("g1");
  // These copies carry the text they were read from, so that unchanged ones need not be encoded
  // again. The edits below must make a copy's old text invalid.
  std::vector<MeasurementEmb> list = row.measurements.itemsKeepingText();
  list[2].points[0].dx += 0.5;       // a copy changed after it kept its text
  list[3].noteConfig->content = "x"; // a nested change
  // Swapped but otherwise unchanged: the text has to move with its record and not stay with its
  // position.
  std::swap(list[0], list[1]);
  row.measurements = list;
  db->writeTxn([&] { db->pageEntitys().put(row); });
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements, list);

  // Second round, editing through the row's own list and not a copy assigned to it; the kept text
  // has to give way here too.
  PageEntity again = *db->pageEntitys().getByKey("g1");
  again.measurements[1].label = "Edited in place";
  db->writeTxn([&] { db->pageEntitys().put(again); });
  list[1].label = "Edited in place";
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements, list);
}

// A row written again is updated in place, leaving out indexed columns that did not change:
// its indexes must still find it by what it now holds.
TEST(LocalDatabase, RowsWrittenAgainAreFoundByWhatTheyNowHold) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 1);
  db->writeTxn([&] { db->pageEntitys().put(g); });
  // Looks pages up by project, so the count is right only if the index entry moved with the
  // column.
  const auto pagesOf = [&](const QString &project) {
    return livePagesOfProject(*db.db, project).findAll().size();
  };

  // An indexed column that did change: the page must leave p1 and appear under p2.
  g.projectUID = "p2";
  db->writeTxn([&] { db->pageEntitys().put(g); });
  EXPECT_EQ(pagesOf("p1"), 0u);
  EXPECT_EQ(pagesOf("p2"), 1u);

  // Now no indexed column changes, so the update may leave them out, yet the row must still be
  // found under p2.
  g.name = "Unchanged keys";
  db->writeTxn([&] { db->pageEntitys().put(g); });
  EXPECT_EQ(pagesOf("p2"), 1u);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->name, "Unchanged keys");

  // Changes the unique key under the same id: this is a rename of the row, so the old uid finds
  // nothing and no second row appears.
  g.uid = "g2";
  db->writeTxn([&] { db->pageEntitys().put(g); });
  EXPECT_FALSE(db->pageEntitys().getByKey("g1"));
  EXPECT_EQ(db->pageEntitys().getByKey("g2")->id, g.id);

  // A record whose row was deleted is written again under its id.
  const int64_t id = g.id;
  // Deleted behind the record's back: g still carries its id, so the next put meets no row to
  // update and has to insert one under that id.
  db->writeTxn([&] { db->pageEntitys().deleteById(id); });
  db->writeTxn([&] { db->pageEntitys().put(g); });
  EXPECT_EQ(g.id, id);
  EXPECT_EQ(db->pageEntitys().getByKey("g2")->name, "Unchanged keys");
}

TEST(LocalDatabase, UnreadableRowIsLeftOutOfListsButStaysStored) {
  TempDatabase db;
  std::vector<OutboxTaskEntity> tasks(3);
  for (int i = 0; i < 3; ++i) {
    tasks[i].key = "k" + QString::number(i);
    tasks[i].type = OutboxTaskType::updatePage;
    tasks[i].createdAt = at(1'000 + i);
  }
  db->writeTxn([&] { db->outboxTaskEntitys().putAll(tasks); });
  // Created without a parent, so the unique_ptr below owns it. Declared after the database, it is
  // destroyed before it.
  auto *watcher = outboxTasksWithStatus(*db.db, OutboxTaskStatus::pending).watch(nullptr);
  std::unique_ptr<QObject> owner(watcher);
  // 13 is no known task type, so k1 can no longer be decoded while its status still matches the
  // query.
  db->exec(R"(UPDATE "OutboxTaskEntity" SET type = 13 WHERE key = 'k1')");

  const auto keys = [](const std::vector<OutboxTaskEntity> &rows) {
    std::vector<QString> out;
    for (const auto &r : rows)
      out.push_back(r.key);
    return out;
  };
  const std::vector<QString> readable{"k0", "k2"};
  EXPECT_EQ(keys(outboxTasksWithStatus(*db.db, OutboxTaskStatus::pending).findAll()), readable);
  EXPECT_EQ(keys(db->outboxTaskEntitys().query().findAll()), readable);
  EXPECT_EQ(keys(watcher->results()), readable);
  // Counting does not decode rows, so the count may exceed the size of the list; the unreadable
  // task is neither deleted nor hidden from it.
  EXPECT_EQ(db->outboxTaskEntitys().count(), 3);
  EXPECT_THROW(db->outboxTaskEntitys().getByKey("k1"), CorruptRecordError);
}

TEST(LocalDatabase, ColumnNestedTooDeepIsACorruptRowNotACrash) {
  // 300,000 levels in 600,000 characters: a reader that called itself once per level would run out
  // of stack and take the process down instead of throwing.
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  std::string deepObject;
  for (int i = 0; i < 300'000; ++i)
    deepObject += R"({"a":)";
  deepObject += "1" + std::string(300'000, '}');
  // The first text fills a column that should hold plain texts. The other two hide the depth in an
  // unknown property, which is skipped and not decoded, so the skipping needs its own limit for
  // arrays and for objects.
  const std::string cases[] = {
      R"(UPDATE "PageEntity" SET calculatorRowOrder = ')" + deep + "'",
      R"(UPDATE "PageEntity" SET measurements = '[{"uid":"m","future":)" + deep + "}]'",
      R"(UPDATE "PageEntity" SET measurements = '[{"uid":"m","future":)" + deepObject + "}]'",
  };
  for (const std::string &update : cases) {
    TempDatabase db;
    PageEntity g = test::samplePage("g1", "p1", 1);
    db->writeTxn([&] { db->pageEntitys().put(g); });
    db->exec(update);
    // Only the start of the update is shown on failure, since the texts are up to about 1.8
    // million characters long.
    EXPECT_THROW(db->pageEntitys().getByKey("g1"), CorruptRecordError) << update.substr(0, 60);
    EXPECT_TRUE(db->pageEntitys().query().findAll().empty());
  }
}

TEST(LocalDatabase, WatchersHearTheOuterOriginAndSurviveAFailingSlot) {
  TempDatabase db;
  // Only the addresses serve as origins. Both variables hold 0, so comparing values would confuse
  // the two.
  const int outer = 0;
  const int inner = 0;
  // The first watcher writes from its slot, the second throws; both run before the third.
  std::unique_ptr<DatabaseWatcher> writer(db->projectEntitys().watchLazy(nullptr));
  std::unique_ptr<DatabaseWatcher> thrower(db->projectEntitys().watchLazy(nullptr));
  std::unique_ptr<DatabaseWatcher> last(db->projectEntitys().watchLazy(nullptr));
  // Silences the nested write for this watcher, so the single signal expected below has to be the
  // outer one.
  last->ignoreWritesFrom(&inner);
  int written = 0;
  QObject::connect(writer.get(), &DatabaseWatcher::changed, [&] {
    // The nested write signals this watcher again. Without the counter each signal would cause
    // another write, without end.
    if (written++ > 0)
      return;
    ProjectEntity nested = test::sampleProject("nested");
    db->writeTxn([&] { db->projectEntitys().put(nested); }, &inner);
  });
  QObject::connect(thrower.get(), &DatabaseWatcher::changed,
                   [] { throw std::runtime_error("slot failed"); });
  QSignalSpy heard(last.get(), &DatabaseWatcher::changed);

  ProjectEntity p = test::sampleProject("p1");
  // The row is already committed when watchers are told, so an exception from a slot must not
  // reach the writer and look like a failed write.
  EXPECT_NO_THROW(db->writeTxn([&] { db->projectEntitys().put(p); }, &outer));
  EXPECT_EQ(heard.count(), 1); // the outer write, not silenced as the nested one's origin
  // The outer row and the nested one: the throwing slot undid neither.
  EXPECT_EQ(db->projectEntitys().count(), 2);
  EXPECT_FALSE(db->inWriteTxn());
}

TEST(LocalDatabase, NewerSchemaIsRefusedWithTheFileUnchanged) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(LocalDatabase::kFileName);
  sqlite3 *raw = nullptr;
  // Made with SQLite directly, so LocalDatabase has not touched the file. The rollback journal
  // mode leaves no "-wal" file, so one found at the end could only come from the refused opening.
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "PRAGMA journal_mode=DELETE; CREATE TABLE t(x); PRAGMA user_version=99;",
               nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  // Closed before the opening and opened again afterwards, so the second read starts at the
  // beginning of the file.
  file.close();

  EXPECT_THROW(LocalDatabase::open(dir.path()), DatabaseError);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST(LocalDatabase, FilesAreTheOwnersOnlyWhateverTheUmask) {
  QTemporaryDir dir;
  // Under this mask a file created with 0666 would come out as 0644, readable by others. The mask
  // belongs to the whole process, so the former one is put back at the end.
  const mode_t previous = ::umask(022);
  {
    auto db = LocalDatabase::open(dir.path());
    ProjectEntity p = test::sampleProject("p1");
    db->writeTxn([&] { db->projectEntitys().put(p); });
    // The log and shared-memory files exist only while the database is open, so they are checked
    // inside this block, after a write.
    for (const char *suffix : {"", "-wal", "-shm"}) {
      struct stat info {};
      const QString path = db->path() + suffix;
      ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0) << suffix;
      // The mask 0777 strips the file type bits, leaving the permissions: read and write for the
      // owner, nothing for anyone else.
      EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
  }
  ::umask(previous);
}
