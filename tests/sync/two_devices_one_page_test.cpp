// This device and another on one page: whatever order their writes reach the cloud in, this
// device's page ends as the cloud holds it after its own writes and pulls, and a write into a
// project or page deleted on the other device is refused and explained.
#include "project_repo_fixture.h"

#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "sync/calculator_overlay_store.h"
#include "sync/firebase_paths.h"
#include "sync/versioned_sync_api.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin {
namespace {

using test::runTask;

class TwoDevicesOnOnePageTest : public test::ProjectRepoFixture {
protected:
  TwoDevicesOnOnePageTest() {
    syncedProject("p1");
    syncedPage("p1", "g1");
  }

  Map cloudPage() { return serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")); }

  // The other device adds a measurement to the page as the cloud holds it.
  void otherDeviceAdds(const QString &id, const QString &label) {
    VersionedSyncApi api(*app);
    runTask(api.applyMeasurementMutation(
        "p1", "g1", readTruncatedInt(cloudPage(), "version"),
        {{{"type", "upsert"}, {"measurement", line(id, label).toMap()}, {"schema", 2}}}));
  }

  // Label and version of each measurement, by id.
  using Held = std::map<QString, std::pair<QString, int64_t>>;
  Held local() {
    Held out;
    const PageEntity page = db->pageEntitys().getByKey("g1").value();
    for (const MeasurementEmb &m : page.measurements)
      out[m.uid] = {m.label, m.version};
    return out;
  }
  Held cloud() {
    Held out;
    const Map page = cloudPage();
    for (const Map &m : page["measurements"])
      out[readText(m, "uid")] = {readText(m, "label"), readTruncatedInt(m, "version")};
    return out;
  }

  // This device's page equals the cloud's, and a pull from its cursor keeps it so.
  void expectPageAsInTheCloud(const std::vector<QString> &ids) {
    Held held = cloud();
    ASSERT_EQ(held.size(), ids.size());
    for (const QString &id : ids)
      EXPECT_TRUE(held.contains(id)) << id.toStdString();
    EXPECT_EQ(local(), held);
    EXPECT_EQ(db->pageEntitys().getByKey("g1")->serverVersion,
              readTruncatedInt(cloudPage(), "version"));
    runTask(engine->pullFromServer(false));
    EXPECT_EQ(local(), cloud());
  }

  void save(std::vector<CanvasMeasurement> list) {
    runTask(repo->updateProjectPageMeasurements(pageWith("g1", std::move(list))));
  }
  std::vector<CanvasMeasurement> held() {
    std::vector<CanvasMeasurement> out;
    const PageEntity page = db->pageEntitys().getByKey("g1").value();
    for (const MeasurementEmb &m : page.measurements)
      out.push_back(MeasEmbMapper::toRemote(m));
    return out;
  }
};

// The other device adds "Linear 1" while this one, not having pulled, adds "Area 1" and then
// "Count 1" online: all three are on this device's page at the cloud's version.
TEST_F(TwoDevicesOnOnePageTest, AnOnlineSaveAfterAnotherDevicesAddTakesThePageAsTheCloudHoldsIt) {
  otherDeviceAdds("m1", "Linear 1");
  save({line("m2", "Area 1")});
  std::vector<CanvasMeasurement> list = held();
  list.push_back(line("m3", "Count 1"));
  save(list);
  expectPageAsInTheCloud({"m1", "m2", "m3"});
}

// The same with this device's add queued offline and sent by the outbox once it is back.
TEST_F(TwoDevicesOnOnePageTest, AQueuedSaveSentAfterAnotherDevicesAddTakesThePage) {
  connectivity.online = false;
  save({line("m2", "Area 1")});
  otherDeviceAdds("m1", "Linear 1");
  connectivity.online = true;
  runTask(engine->processOutbox());
  expectPageAsInTheCloud({"m1", "m2"});
}

// A rename of the page, sent at once or from the outbox, after the other device added to it:
// the page keeps the new name and takes the add.
TEST_F(TwoDevicesOnOnePageTest, ARenameAfterAnotherDevicesAddTakesThePage) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "queued");
    const QString name = online ? "Ground floor" : "Level 1";
    connectivity.online = online;
    if (online)
      otherDeviceAdds("m1", "Linear 1");
    runTask(repo->updateProjectPageName("g1", "p1", name));
    if (!online) {
      otherDeviceAdds("m2", "Linear 2");
      connectivity.online = true;
      runTask(engine->processOutbox());
    }
    EXPECT_EQ(readText(cloudPage(), "name"), name);
    EXPECT_EQ(db->pageEntitys().getByKey("g1")->name, name);
    expectPageAsInTheCloud(online ? std::vector<QString>{"m1"} : std::vector<QString>{"m1", "m2"});
  }
}

// An offline edit of a measurement the other device changed meanwhile is refused as stale, then
// rebased and sent: this device keeps its edit and takes what else changed, with no stale copy
// left behind to be refused again.
TEST_F(TwoDevicesOnOnePageTest, ARebasedEditTakesEverythingThatChangedSinceItsBase) {
  save({line("m1", "Wall")});
  connectivity.online = false;
  std::vector<CanvasMeasurement> list = held();
  list[0].label = "Wall here";
  save(list);
  otherDeviceRelabels("p1", "g1", "m1", "Wall there");
  otherDeviceAdds("m5", "Beam");
  connectivity.online = true;
  runTask(engine->processOutbox());
  expectPageAsInTheCloud({"m1", "m5"});
  EXPECT_EQ(local()["m1"].first, "Wall here");
  // The copy held is current: the next edit goes through at once.
  list = held();
  for (CanvasMeasurement &m : list)
    m.label += " again";
  save(list);
  expectPageAsInTheCloud({"m1", "m5"});
  EXPECT_EQ(local()["m5"].first, "Beam again");
}

// A new scale set offline while the other device renames a measurement: once the scale is sent,
// this device holds the other's name with the length at the new scale, as the cloud does.
TEST_F(TwoDevicesOnOnePageTest, AnOfflineRescaleTakesTheOtherDevicesRenameAtTheNewScale) {
  runTask(repo->setProjectPageScale("g1", "p1", Scale{.uniformFactor = 0.1}, std::nullopt));
  save({line("m1", "Wall")}); // 10 units: 1 ft
  connectivity.online = false;
  runTask(repo->setProjectPageScale("g1", "p1", Scale{.uniformFactor = 0.2}, std::nullopt));
  ASSERT_DOUBLE_EQ(held().front().linearDistance.value_or(0), 2);
  otherDeviceRelabels("p1", "g1", "m1", "Wall there");
  connectivity.online = true;
  runTask(engine->processOutbox());
  expectPageAsInTheCloud({"m1"});
  EXPECT_EQ(local()["m1"].first, "Wall there");
  EXPECT_DOUBLE_EQ(held().front().linearDistance.value_or(0), 2);
  EXPECT_DOUBLE_EQ(readDouble(cloudPage()["measurements"][0], "linearDistance"), 2);
}

// A save into a project or page deleted on the other device: the cloud refuses it, this device
// says which was deleted and no longer holds it.
TEST_F(TwoDevicesOnOnePageTest, ASaveIntoWhatAnotherDeviceDeletedIsRefusedAndSaidInWords) {
  struct Case {
    QString deletedDoc;
    DeletedElsewhere::Kind kind;
    QString message;
  };
  for (const Case &c : {Case{FirebasePaths::fileDoc(uid, "p1", "g1"), DeletedElsewhere::Kind::page,
                             "This page was deleted on another device."},
                        Case{FirebasePaths::projectDoc(uid, "p1"), DeletedElsewhere::Kind::project,
                             "This project was deleted on another device."}}) {
    SCOPED_TRACE(c.deletedDoc.toStdString());
    if (!db->pageEntitys().getByKey("g1"))
      syncedPage("p1", "g1");
    runTask(app->documents().set(c.deletedDoc, {{"isDeleted", true}}, true));
    try {
      save({line("m1", "Count 1")});
      ADD_FAILURE() << "the save went through";
    } catch (const DeletedElsewhere &refused) {
      EXPECT_EQ(refused.kind, c.kind);
      EXPECT_EQ(refused.message(), c.message);
    }
    const Map page = cloudPage();
    EXPECT_TRUE(!page.contains("measurements") || page["measurements"].empty());
    EXPECT_FALSE(db->pageEntitys().getByKey("g1").has_value());
    EXPECT_EQ(db->projectEntitys().getByKey("p1").has_value(),
              c.kind == DeletedElsewhere::Kind::page);
  }
}

// An edit sent at once of a measurement the other device deleted: the cloud refuses it, and
// this device takes the deletion and names the measurement as it does for an edit queued
// offline.
TEST_F(TwoDevicesOnOnePageTest, AnOnlineEditOfAMeasurementAnotherDeviceDeletedNamesIt) {
  save({line("m1", "Slab Desk"), line("m2", "Wall")});
  std::vector<CanvasMeasurement> list = held();
  otherDeviceDeletes("p1", "g1", "m1");
  list[0].label = "Room Tab";
  try {
    save(list);
    ADD_FAILURE() << "the edit went through";
  } catch (const MeasurementsDeletedElsewhere &refused) {
    EXPECT_EQ(refused.message,
              "\"Room Tab\" was deleted on another device, so your change to it was not kept.");
    EXPECT_EQ(refused.reason, VersionedSyncErrorReason::staleVersion);
  }
  expectPageAsInTheCloud({"m2"});
}

// This device's add is edited while it is on its way to the cloud, and the other device deletes
// the measurement before the edit arrives: the edit does not bring it back, and is told by name.
TEST_F(TwoDevicesOnOnePageTest, AnEditMergedIntoAnAddOnItsWayDoesNotBringBackItsDeletion) {
  connectivity.online = false;
  save({line("m1", "Count 1")});
  connectivity.online = true;
  std::vector<CanvasMeasurement> edited = held();
  edited[0].label = "Count 2";
  // Edited as soon as the add's run has begun, before its answer can arrive.
  std::optional<QCoro::Task<void>> editing;
  QObject::connect(db->outboxTaskEntitys().watchLazy(engine.get()), &DatabaseWatcher::changed,
                   engine.get(), [&] {
                     if (!editing &&
                         db->outboxTaskEntitys().getByKey("updateMeasurements:g1")->status ==
                             OutboxTaskStatus::processing)
                       editing.emplace(repo->updateProjectPageMeasurements(pageWith("g1", edited)));
                   });
  QStringList told;
  QObject::connect(engine.get(), &SyncEngine::measurementEditsDropped,
                   [&](const QStringList &names) { told << names; });
  runTask(engine->processOutbox());
  ASSERT_TRUE(editing);
  runTask(std::move(*editing));
  EXPECT_EQ(tracedCount("changed while running"), 1);
  ASSERT_EQ(cloud().size(), 1u);

  otherDeviceDeletes("p1", "g1", "m1");
  runTask(engine->processOutbox());
  EXPECT_EQ(told, QStringList{"Count 2"});
  expectPageAsInTheCloud({});
}

// This device's add reached the cloud but its answer was lost, so the add is still queued; the
// other device deletes the measurement before it goes again. Sent again, the add does not bring
// the measurement back, and is told by name.
TEST_F(TwoDevicesOnOnePageTest, AnAddSentAgainAfterItsAnswerWasLostDoesNotBringBackItsDeletion) {
  connectivity.online = false;
  save({line("m1", "Count 1")});
  otherDeviceAdds("m1", "Count 1"); // the add as the cloud took it before its answer was lost
  otherDeviceDeletes("p1", "g1", "m1");
  QStringList told;
  QObject::connect(engine.get(), &SyncEngine::measurementEditsDropped,
                   [&](const QStringList &names) { told << names; });
  connectivity.online = true;
  runTask(engine->processOutbox());
  EXPECT_EQ(told, QStringList{"Count 1"});
  expectPageAsInTheCloud({});
}

// A measurement deleted here and brought back (an undo) is back in the cloud too, sent at once
// or from the outbox.
TEST_F(TwoDevicesOnOnePageTest, AMeasurementDeletedAndBroughtBackHereIsBackInTheCloud) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "queued");
    const QString id = online ? "m1" : "m2";
    save({line(id, "Count 1")});
    connectivity.online = online;
    save({});
    if (!online) {
      connectivity.online = true;
      runTask(engine->processOutbox());
    }
    save({line(id, "Count 1")});
    expectPageAsInTheCloud({id});
    save({});
  }
}

// Edits queued offline into a page or project the other device deleted meanwhile (a save, a
// rename and a price, or a price alone): once this device is back the cloud refuses them, a
// price too; this device drops them, no longer holds what went and says so once, in the words
// of an edit sent at once, and nothing is left to be tried again. A page this device deleted
// too goes without a word. The same when a pull finds the deletion before the edits are sent.
TEST_F(TwoDevicesOnOnePageTest, QueuedEditsIntoWhatAnotherDeviceDeletedAreDroppedAndToldOnce) {
  struct Case {
    QString projectId;
    QString pageId;
    bool projectDeleted;
    bool deletedHereToo;
    QStringList told;
    bool priceOnly = false;
    bool pulledFirst = false;
  };
  CalculatorOverlayStore pricing{*db, *engine, clock};
  QStringList told;
  QObject::connect(engine.get(), &SyncEngine::editsDroppedWithDeletion,
                   [&](const QString &text) { told << text; });
  for (const Case &c :
       {Case{"p1", "g1", false, false, {"This page was deleted on another device."}},
        Case{"p2", "g2", true, false, {"This project was deleted on another device."}},
        Case{"p3", "g3", false, true, {}},
        Case{"p4", "g4", false, false, {"This page was deleted on another device."}, true},
        Case{"p5", "g5", true, false, {"This project was deleted on another device."}, true},
        Case{"p6", "g6", false, false, {"This page was deleted on another device."}, false, true},
        Case{"p7", "g7", true, false, {"This project was deleted on another device."}, true, true},
        Case{"p9", "g9", false, false, {"This page was deleted on another device."}, true, true},
        Case{"p8", "g8", false, true, {}, false, true}}) {
    SCOPED_TRACE(c.pageId.toStdString());
    if (c.projectId != "p1") {
      syncedProject(c.projectId);
      syncedPage(c.projectId, c.pageId);
    }
    told.clear();
    connectivity.online = false;
    if (!c.priceOnly) {
      runTask(repo->updateProjectPageMeasurements(
          pageWith(c.pageId, {line("m1", "Count 1", c.pageId)})));
      runTask(repo->updateProjectPageName(c.pageId, c.projectId, "Level 1"));
    }
    OrderedMap<CalculatorRow> rows;
    rows.set("m1", CalculatorRow{.cost = 2});
    pricing.saveEntries(rows, c.pageId, c.projectId, {"m1"});
    runTask(app->documents().set(c.projectDeleted
                                     ? FirebasePaths::projectDoc(uid, c.projectId)
                                     : FirebasePaths::fileDoc(uid, c.projectId, c.pageId),
                                 {{"isDeleted", true}}, true));
    if (c.deletedHereToo)
      repo->deleteProjectPage(pageWith(c.pageId, {}));
    connectivity.online = true;
    if (c.pulledFirst)
      runTask(engine->pullFromServer(true));
    runTask(engine->processOutbox());
    runTask(engine->processOutbox());
    EXPECT_EQ(told, c.told);

    EXPECT_FALSE(db->pageEntitys().getByKey(c.pageId).has_value());
    EXPECT_EQ(db->projectEntitys().getByKey(c.projectId).has_value(), !c.projectDeleted);
    const Map page = serverDocument(FirebasePaths::fileDoc(uid, c.projectId, c.pageId));
    EXPECT_TRUE(!page.contains("measurements") || page["measurements"].empty());
    EXPECT_NE(readText(page, "name"), "Level 1");
    EXPECT_TRUE(
        serverDocument(FirebasePaths::userProjectFileCalculatorMain(uid, c.projectId, c.pageId))
            .is_null());
    for (const OutboxTaskEntity &task : allTasks())
      EXPECT_EQ(task.status, OutboxTaskStatus::done) << task.key.toStdString();
  }
}

} // namespace
} // namespace tavrin
