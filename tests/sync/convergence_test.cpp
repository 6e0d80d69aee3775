// Two devices edit the same project through the project repository, online and through the
// outbox, with offline spells, server faults and restarts (also in the middle of a task), against
// one server; one of them also prices the measurements. After the faults clear and both drain
// and pull, devices and server hold the same pages, measurements, scales and status, the
// server holds the last prices saved, and no task is left open.
// TAVRIN_SYNC_SEEDS=<n> runs n seeds instead of the default 20.
#include "cloud_fixture.h"

#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "support/virtual_time.h"
#include "sync/calculator_overlay_store.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/project_repo.h"
#include "sync/sync_engine.h"
#include "sync/sync_log.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using test::runTask;

class Connectivity : public ConnectivityCheck {
public:
  QCoro::Task<bool> isOnline() override { co_return online; }
  bool online = true;
};

struct Device {
  Device(std::unique_ptr<CloudApp> signedIn, const QString &folder, VirtualClock &clock,
         VirtualTimerFactory &timers, uint64_t seed)
      : app(std::move(signedIn)), db(LocalDatabase::open(folder)), random(seed),
        files([folder] { return QDir(folder).filePath("files"); }), clock(clock), timers(timers),
        pricingRemote(*app, clock) {
    build();
  }
  // The application closing (its requests cut off, work under way ending) and starting again
  // over the same database.
  void restart() {
    engine->raiseGeneration();
    app->abortRequests();
    ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }, std::chrono::seconds(30)));
    pricing.reset();
    repo.reset();
    engine.reset();
    build();
    runTask(engine->start());
  }
  void build() {
    engine = std::make_unique<SyncEngine>(
        SyncEngineServices{*db, *app, connectivity, clock, timers, random});
    repo = std::make_unique<ProjectRepo>(
        ProjectRepoServices{*db, *app, connectivity, *engine, files, raster, clock});
    pricing = std::make_unique<CalculatorOverlayStore>(*db, connectivity, *engine, pricingRemote,
                                                       clock);
  }
  std::unique_ptr<CloudApp> app;
  std::unique_ptr<LocalDatabase> db;
  Connectivity connectivity;
  SeededRandomSource random;
  LocalFileService files;
  PdfRasterService raster{{.workers = 1}};
  VirtualClock &clock;
  VirtualTimerFactory &timers;
  CalculatorOverlayRepository pricingRemote;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<ProjectRepo> repo;
  std::unique_ptr<CalculatorOverlayStore> pricing;
};

int seedCount() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("TAVRIN_SYNC_SEEDS", &ok);
  return ok && n > 0 ? n : 20;
}

class ConvergenceTest : public test::CloudClientTest, public ::testing::WithParamInterface<int> {
protected:
  ConvergenceTest() {
    setSyncLogSink([](const QString &, const QString &) {});
  }
  ~ConvergenceTest() override { setSyncLogSink({}); }

  std::unique_ptr<CloudApp> signedIn(const QString &name) {
    auto app = device(name);
    signIn(*app);
    return app;
  }

  void settle(Device &device) {
    for (int i = 0; i < 8; ++i) {
      clock.advance(SyncEngine::kWakeDebounce);
      ASSERT_TRUE(
          test::waitUntil([&] { return !device.engine->isWorking(); }, std::chrono::seconds(30)));
    }
  }

  // Runs one edit through the repository. A refused online edit fails as it would for the
  // user, with the rows already restored.
  static void edit(QCoro::Task<void> task) {
    try {
      runTask(std::move(task));
    } catch (const VersionedSyncException &) {
    }
  }

  void save(Device &device, const QString &pageId, std::vector<CanvasMeasurement> desired) {
    ProjectPage page =
        PageEntityMapper::toRemote(device.db->pageEntitys().getByKey(pageId).value());
    page.measurements = std::move(desired);
    edit(device.repo->updateProjectPageMeasurements(page));
  }

  // uid → label of a page's measurements on a device, and the page name.
  static std::map<QString, QString> labelsOf(const std::vector<MeasurementEmb> &list) {
    std::map<QString, QString> out;
    for (const MeasurementEmb &m : list)
      out[m.uid] = m.label;
    return out;
  }

  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  QTemporaryDir dir;
};

TEST_P(ConvergenceTest, DevicesAndServerAgree) {
  const int seed = GetParam();
  std::mt19937 rng(seed);
  Device a(signedIn("a"), QDir(dir.path()).filePath("a"), clock, timers, seed);
  Device b(signedIn("b"), QDir(dir.path()).filePath("b"), clock, timers, seed + 1000);
  const QString uid = a.app->auth().currentUser()->uid;
  runTask(a.app->documents().set(FirebasePaths::projectDoc(uid, "p1"),
                                 {{"uid", "p1"},
                                  {"name", "Shared"},
                                  {"status", "Ongoing"},
                                  {"measurementSystem", "imperial"}}));
  const std::vector<QString> pages = {"g1", "g2"};
  for (const QString &page : pages)
    runTask(a.app->documents().set(FirebasePaths::fileDoc(uid, "p1", page),
                                   {{"uid", toStd(page)},
                                    {"projectUID", "p1"},
                                    {"name", toStd("Page " + page)},
                                    {"serverPath", toStd("https://files.example/" + page)}}));
  for (Device *d : {&a, &b}) {
    runTask(d->engine->pullFromServer(true));
    ASSERT_EQ(livePagesOfProject(*d->db, "p1").count(), 2);
  }

  std::vector<std::string> steps;
  int nextId = 1;
  std::map<QString, Map> lastPrices; // page → the entries device a saved last
  for (int step = 0; step < 60; ++step) {
    Device &device = rng() % 2 ? a : b;
    const char *who = &device == &a ? "a" : "b";
    const QString pageId = pages[rng() % pages.size()];
    const PageEntity page = device.db->pageEntitys().getByKey(pageId).value();
    std::vector<CanvasMeasurement> list;
    for (const MeasurementEmb &m : page.measurements)
      list.push_back(MeasEmbMapper::toRemote(m));
    const int action = int(rng() % 14);
    std::string line = std::string(who) + " " + pageId.toStdString() + " ";
    if (action <= 2 || list.empty()) {
      const QString id = QString("m%1").arg(nextId++);
      list.push_back(CanvasMeasurement::create({.uid = id,
                                                .fileId = pageId,
                                                .label = "new " + id,
                                                .pointCount = 2,
                                                .points = {{0, 0}, {double(step), 5}}}));
      save(device, pageId, list);
      line += "add " + id.toStdString();
    } else if (action <= 4) {
      CanvasMeasurement &m = list[rng() % list.size()];
      m.label = QString("%1 edit %2").arg(who).arg(step);
      save(device, pageId, list);
      line += "edit " + m.uid.toStdString();
    } else if (action == 5) {
      const size_t at = rng() % list.size();
      line += "delete " + list[at].uid.toStdString();
      list.erase(list.begin() + long(at));
      save(device, pageId, list);
    } else if (action == 6) {
      edit(device.repo->updateProjectPageName(pageId, "p1",
                                              QString("%1 name %2").arg(who).arg(step)));
      line += "rename";
    } else if (action == 10) {
      std::optional<Scale> scale;
      if (rng() % 3 != 0) {
        scale.emplace();
        scale->uniformFactor = double(step + 1) / 100;
      }
      edit(device.repo->setProjectPageScale(pageId, "p1", scale, std::nullopt));
      line += scale ? "scale" : "clear scale";
    } else if (action == 11) {
      const Project project =
          ProjectEntityMapper::toRemote(device.db->projectEntitys().getByKey("p1").value(), {});
      const ProjectStatus status = project.status == ProjectStatus::ongoing
                                       ? ProjectStatus::completed
                                       : ProjectStatus::ongoing;
      edit(device.repo->updateProjectStatus(project, status));
      line += "status " + projectStatusName(status).toStdString();
    } else if (action == 12) {
      device.engine->wake(true);
      clock.advance(SyncEngine::kWakeDebounce); // a cycle has begun
      device.restart();
      line += "restart";
    } else if (action == 13) {
      // Device a prices every measurement it holds on the page.
      OrderedMap<CalculatorRow> rows;
      const PageEntity priced = a.db->pageEntitys().getByKey(pageId).value();
      for (const MeasurementEmb &m : priced.measurements)
        rows.set(m.uid, CalculatorRow{.cost = double(step), .markup = 0.1});
      rows.set("manual_" + QString::number(step),
               CalculatorRow{.isManual = true, .name = "Labour", .qty = 2, .unit = "h"});
      lastPrices[pageId] = CalculatorOverlayRepository::entriesAndOrder(rows, {})["entries"];
      runTask(a.pricing->saveEntries(rows, pageId, "p1", {}, uid));
      line = "a " + pageId.toStdString() + " price at " + std::to_string(step);
    } else if (action == 7) {
      device.connectivity.online = !device.connectivity.online;
      line += device.connectivity.online ? "online" : "offline";
      device.engine->wake(true);
    } else if (action == 8) {
      const bool after = rng() % 2;
      server().injectFault(
          {"/v1/functions/applyMeasurementMutation", milliseconds(0), "unavailable", 1, after});
      line += after ? "fault after serving" : "fault before serving";
    } else {
      device.engine->wake(true);
      line += "pull";
    }
    steps.push_back(line);
    settle(rng() % 2 ? a : b);
  }

  server().clearFaults();
  for (Device *d : {&a, &b})
    d->connectivity.online = true;
  for (int round = 0; round < 3; ++round)
    for (Device *d : {&a, &b}) {
      d->engine->wake(true);
      clock.advance(std::chrono::seconds(61)); // past any back-off
      settle(*d);
      runTask(d->engine->pullFromServer(true));
    }

  std::string trace;
  for (const std::string &s : steps)
    trace += "\n  " + s;
  for (const QString &pageId : pages) {
    const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", pageId));
    std::map<QString, QString> serverLabels;
    for (const Map &m : server["measurements"])
      serverLabels[readText(m, "uid")] = readText(m, "label");
    for (Device *d : {&a, &b}) {
      const PageEntity local = d->db->pageEntitys().getByKey(pageId).value();
      EXPECT_EQ(labelsOf(local.measurements), serverLabels)
          << "seed " << seed << " page " << pageId.toStdString() << " device "
          << (d == &a ? "a" : "b") << trace;
      EXPECT_EQ(local.name, readText(server, "name")) << "seed " << seed << trace;
      const Map *scale = valueAt(server, "scale");
      const std::optional<ScaleEmb> serverScale =
          scale != nullptr && scale->is_object()
              ? std::optional<ScaleEmb>(ScaleMapper::toEmb(Scale::fromMap(*scale)))
              : std::nullopt;
      EXPECT_EQ(local.scale, serverScale) << "seed " << seed << trace;
    }
  }
  for (const auto &[pageId, entries] : lastPrices) {
    const std::optional<CalculatorDoc> stored =
        runTask(a.pricingRemote.fetchOverlay(pageId, "p1", uid));
    ASSERT_TRUE(stored) << "seed " << seed << trace;
    EXPECT_EQ(CalculatorOverlayRepository::entriesAndOrder(stored->entries, {})["entries"], entries)
        << "seed " << seed << " page " << pageId.toStdString() << trace;
  }
  const Map project = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  for (Device *d : {&a, &b})
    EXPECT_EQ(d->db->projectEntitys().getByKey("p1")->status, readText(project, "status"))
        << "seed " << seed << trace;
  for (Device *d : {&a, &b})
    for (OutboxTaskStatus open : {OutboxTaskStatus::pending, OutboxTaskStatus::processing})
      EXPECT_EQ(outboxTasksWithStatus(*d->db, open).count(), 0) << "seed " << seed << trace;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConvergenceTest, ::testing::Range(1, seedCount() + 1));

} // namespace
} // namespace tavrin
