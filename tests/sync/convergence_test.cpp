// Three devices, their clocks apart by up to five minutes, edit one project through its
// repositories and stores (measurements, page names, scales, status, the project's name, pages
// added and deleted, calculator and perimeter prices, preferences), online and through the
// outbox, with offline spells, restarts (also in the middle of a task) and a server that fails,
// answers slowly or cuts its answers short before or after serving. After the faults clear and
// every device drains and pulls, devices and server hold the same project, pages, measurements,
// scales, prices and preferences, no acknowledged edit is lost and no task is left open. Each
// device gets there with its own drains and pulls from its cursors: no restart, no full refetch.
// Every seed has two devices add to one page, neither having seen the other's add. Devices
// price one page at once (each its own rows, and one field all of them type) and price pages that
// are not in the cloud yet; each device's calculator equals the cloud's once it has received it.
// TAVRIN_SYNC_SEEDS=<n> runs n seeds instead of the default 20; TAVRIN_SYNC_SLOW_MS=<ms> is the
// longest slow answer (default 200; 2000 for the long runs); TAVRIN_SYNC_LOG=1 prints the
// log of a failing seed.
#include "cloud_fixture.h"
#include "fake_connectivity.h"
#include "log_capture.h"

#include "accounts/model/account_preferences_repository.h"
#include "geometry/measurement_totals.h"
#include "storage/local_database_provider.h"
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "support/virtual_time.h"
#include "sync/calculator_overlay_store.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/perimeter_pricing_repository.h"
#include "sync/perimeter_pricing_store.h"
#include "sync/project_repo.h"
#include "sync/sync_engine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using test::runTask;

// A device's wall clock: the shared virtual time off by a fixed skew. Timers and ages follow
// the shared time.
class SkewedClock final : public Clock {
public:
  SkewedClock(const VirtualClock &base, milliseconds skew) : m_base(base), m_skew(skew) {}
  DateTime now() const override {
    DateTime t = m_base.now();
    t.microsecondsSinceEpoch += std::chrono::microseconds(m_skew).count();
    return t;
  }
  std::chrono::microseconds monotonic() const override { return m_base.monotonic(); }

private:
  const VirtualClock &m_base;
  milliseconds m_skew;
};

struct Device {
  Device(std::string name, std::unique_ptr<CloudApp> signedIn, const QString &folder,
         VirtualClock &base, milliseconds skew, VirtualTimerFactory &timers, uint64_t seed)
      : name(std::move(name)), app(std::move(signedIn)), provider([folder] { return folder; }),
        db(*runTask(provider.database())), random(seed),
        files([folder] { return QDir(folder).filePath("files"); }), clock(base, skew),
        timers(timers), pricingRemote(*app, clock), preferences(provider, *app, clock) {
    build();
  }
  // The application closing (its requests cut off, work under way ending) and starting again
  // over the same database.
  void restart() {
    engine->raiseGeneration();
    app->abortRequests();
    ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }, std::chrono::seconds(30)));
    perimeter.reset();
    pricing.reset();
    repo.reset();
    engine.reset();
    build();
    runTask(engine->start());
  }
  void build() {
    engine = std::make_unique<SyncEngine>(
        SyncEngineServices{db, *app, connectivity, clock, timers, random});
    repo = std::make_unique<ProjectRepo>(
        ProjectRepoServices{db, *app, connectivity, *engine, files, raster, clock});
    pricing = std::make_unique<CalculatorOverlayStore>(db, *engine, clock);
    perimeter = std::make_unique<PerimeterPricingStore>(db, *engine, clock);
  }
  std::vector<QString> livePages() const {
    std::vector<QString> out;
    for (const PageEntity &page : livePagesOfProject(db, "p1").without("measurements").findAll())
      out.push_back(page.uid);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string name;
  std::unique_ptr<CloudApp> app;
  LocalDatabaseProvider provider;
  LocalDatabase &db;
  test::FakeConnectivity connectivity;
  SeededRandomSource random;
  LocalFileService files;
  PdfRasterService raster{{.workers = 1}};
  SkewedClock clock;
  VirtualTimerFactory &timers;
  CalculatorOverlayRepository pricingRemote;
  AccountPreferencesRepository preferences;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<ProjectRepo> repo;
  std::unique_ptr<CalculatorOverlayStore> pricing;
  std::unique_ptr<PerimeterPricingStore> perimeter;
};

int envInt(const char *name, int fallback) {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue(name, &ok);
  return ok && n > 0 ? n : fallback;
}

// Where the server's faults strike; the watch is left alone.
const std::vector<std::string> kFaultPaths = {"/v1/functions/", "/v1/commit", "/v1/documents",
                                              "/v1/query", "/v1/storage/upload"};

class ConvergenceTest : public test::CloudClientTest, public ::testing::WithParamInterface<int> {
protected:
  ~ConvergenceTest() override {
    if (HasFailure() && qEnvironmentVariableIsSet("TAVRIN_SYNC_LOG"))
      for (const QString &line : syncLog.lines)
        std::fputs(qPrintable(line + '\n'), stderr);
  }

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

  // Runs one edit through a repository: true when it was accepted (saved or queued). A refused
  // online edit fails as it would for the user, with the rows already restored; a scale whose
  // totals were refused after it was saved counts as accepted.
  static bool edit(QCoro::Task<void> task) {
    try {
      runTask(std::move(task));
      return true;
    } catch (const ScaleTotalsNotSaved &) {
      return true;
    } catch (const VersionedSyncException &) {
    } catch (const CloudException &) {
    } catch (const DeletedElsewhere &) {
    }
    return false;
  }

  bool save(Device &device, const QString &pageId, std::vector<CanvasMeasurement> desired) {
    ProjectPage page = PageEntityMapper::toRemote(device.db.pageEntitys().getByKey(pageId).value());
    page.measurements = std::move(desired);
    return edit(device.repo->updateProjectPageMeasurements(page));
  }

  // A device prices on a page as its calculator does: the cost of one of its own manual rows, the
  // markup of a measurement row that any device may type at the same time, or one of its own rows
  // taken out. Now and then its open calculator has just received the cloud's copy.
  static std::string price(Device &device, const QString &pageId,
                           const std::vector<CanvasMeasurement> &measurements, int step,
                           std::mt19937 &rng,
                           std::map<std::pair<QString, QString>, std::optional<double>> &ownPrices,
                           std::map<std::pair<QString, QString>, std::set<double>> &markups) {
    std::string line = "price " + pageId.toStdString() + " ";
    if (device.connectivity.online && rng() % 2) {
      try {
        if (const auto cloud = runTask(device.pricingRemote.fetchOverlay(
                pageId, "p1", device.app->auth().currentUser()->uid)))
          device.pricing->storeOverlay(*cloud, pageId);
        line += "(received) ";
      } catch (const CloudException &) {
      }
    }
    CalculatorDoc doc = device.pricing->loadOverlay(pageId).value_or(CalculatorDoc::empty());
    const QString own = QString::fromStdString("manual_" + device.name + std::to_string(rng() % 3));
    const int kind = int(rng() % 3);
    if (kind == 1 && !measurements.empty()) {
      const QString id = measurements[rng() % measurements.size()].uid;
      const CalculatorRow *row = doc.entries.find(id);
      doc.entries.set(id, (row ? *row : CalculatorRow{}).copyWith({.markup = double(step)}));
      markups[{pageId, id}].insert(step);
      line += "markup " + id.toStdString();
    } else if (kind == 2 && doc.entries.contains(own)) {
      doc.entries.erase(own);
      std::erase(doc.rowOrder, own);
      ownPrices[{pageId, own}] = std::nullopt;
      line += "take out " + own.toStdString();
    } else {
      const CalculatorRow *row = doc.entries.find(own);
      doc.entries.set(own, (row ? *row : CalculatorRow{.isManual = true, .name = "Labour"})
                               .copyWith({.cost = double(step)}));
      if (std::find(doc.rowOrder.begin(), doc.rowOrder.end(), own) == doc.rowOrder.end())
        doc.rowOrder.push_back(own);
      ownPrices[{pageId, own}] = step;
      line += "cost " + own.toStdString();
    }
    device.pricing->saveEntries(doc.entries, pageId, "p1", doc.rowOrder);
    return line;
  }

  // A document's rows by id, in any order, as the cloud writes them.
  static std::map<QString, std::string> rowsOf(const CalculatorDoc &doc) {
    std::map<QString, std::string> out;
    for (const auto &[id, row] : doc.entries)
      out[id] = row.toMap().dump();
    return out;
  }

  // Label and version of each measurement, by id.
  using Held = std::map<QString, std::pair<QString, int64_t>>;
  static Held heldOf(const std::vector<MeasurementEmb> &list) {
    Held out;
    for (const MeasurementEmb &m : list)
      out[m.uid] = {m.label, m.version};
    return out;
  }

  // Starts at the wall time, as the server's timestamps do: the devices' clocks are apart from the
  // cloud's by their skews and by how far the test moves time on.
  VirtualClock clock{Clock::system().now()};
  VirtualTimerFactory timers{clock};
  QTemporaryDir dir;
  // TAVRIN_SYNC_LOG=1 prints the engines' log when the seed fails.
  test::LogCapture syncLog{"tavrin.sync"};
};

TEST_P(ConvergenceTest, DevicesAndServerAgree) {
  const int seed = GetParam();
  const int slowMs = envInt("TAVRIN_SYNC_SLOW_MS", 200);
  std::mt19937 rng(seed);
  const auto skew = [&] { return milliseconds(int(rng() % 600'001) - 300'000); };
  std::vector<std::unique_ptr<Device>> devices;
  for (const char *name : {"a", "b", "c"})
    devices.push_back(std::make_unique<Device>(name, signedIn(name),
                                               QDir(dir.path()).filePath(name), clock, skew(),
                                               timers, seed * 10 + devices.size()));
  Device &a = *devices[0];
  const QString uid = a.app->auth().currentUser()->uid;
  runTask(a.app->documents().set(FirebasePaths::projectDoc(uid, "p1"),
                                 {{"uid", "p1"},
                                  {"name", "Shared"},
                                  {"status", "Ongoing"},
                                  {"measurementSystem", "imperial"}}));
  std::vector<QString> allPages = {"g1", "g2"};
  for (const QString &page : allPages)
    runTask(a.app->documents().set(FirebasePaths::fileDoc(uid, "p1", page),
                                   {{"uid", toStd(page)},
                                    {"projectUID", "p1"},
                                    {"name", toStd("Page " + page)},
                                    {"serverPath", toStd("https://files.example/" + page)}}));
  for (auto &d : devices) {
    runTask(d->engine->pullFromServer(true));
    ASSERT_EQ(d->livePages().size(), 2u);
  }
  QFile planFile(QStringLiteral(TAVRIN_PLANS_DIR "/plan-page.png"));
  ASSERT_TRUE(planFile.open(QIODevice::ReadOnly));
  const QByteArray plan = planFile.readAll();

  std::vector<std::string> steps;
  int nextId = 1;
  // (page, row) → the cost last set on a device's own manual row; none once it took it out.
  std::map<std::pair<QString, QString>, std::optional<double>> ownPrices;
  std::map<std::pair<QString, QString>, std::set<double>> markups; // (page, measurement) → typed
  std::map<std::pair<QString, std::string>, double> perimeter; // (page, area) → last cost set
  std::set<std::pair<QString, QString>> acknowledged;          // (page, uid) of accepted adds
  std::set<QString> deletedMeasurements, deletedPages;
  std::vector<UserPreferences> savedPreferences;
  for (int step = 0; step < 80; ++step) {
    const size_t deviceAt = rng() % devices.size();
    Device &device = *devices[deviceAt];
    const std::vector<QString> pages = device.livePages();
    // The others may have deleted every page this device holds: it adds one.
    const int action = pages.empty() ? 15 : step == 0 ? 9 : int(rng() % 22);
    const QString pageId = pages.empty() ? QString() : pages[rng() % pages.size()];
    const PageEntity page = device.db.pageEntitys().getByKey(pageId).value_or(PageEntity{});
    const auto listOf = [](const PageEntity &held) {
      std::vector<CanvasMeasurement> out;
      for (const MeasurementEmb &m : held.measurements)
        out.push_back(MeasEmbMapper::toRemote(m));
      return out;
    };
    std::vector<CanvasMeasurement> list = listOf(page);
    // A new measurement added to `desired` and saved by `adding`; its id.
    const auto add = [&](Device &adding, std::vector<CanvasMeasurement> desired) {
      const QString id = QString("m%1").arg(nextId++);
      desired.push_back(CanvasMeasurement::create({.uid = id,
                                                   .fileId = pageId,
                                                   .label = "new " + id,
                                                   .pointCount = 2,
                                                   .points = {{0, 0}, {double(step), 5}}}));
      if (save(adding, pageId, std::move(desired)))
        acknowledged.insert({pageId, id});
      return id.toStdString();
    };
    std::string line = device.name + " " + pageId.toStdString() + " ";
    if (action == 9) {
      // Two devices add to one page, each on the copy it holds.
      Device &other = *devices[(deviceAt + 1 + rng() % (devices.size() - 1)) % devices.size()];
      for (Device *adding : {&device, &other})
        if (const auto held = adding->db.pageEntitys().getByKey(pageId))
          line += adding->name + " adds " + add(*adding, listOf(*held)) + " ";
    } else if (action == 15) {
      const Project project =
          ProjectEntityMapper::toRemote(device.db.projectEntitys().getByKey("p1").value(), {});
      const ProjectPage added = runTask(
          device.repo->addPage(plan, "png", ProjectFileType::image, "/picked/plan.png", project));
      allPages.push_back(added.uid);
      line += "add page " + added.uid.toStdString();
      // Priced at once, while the page may not have reached the cloud.
      if (rng() % 2)
        line += "; " + price(device, added.uid, {}, step, rng, ownPrices, markups);
    } else if (action <= 2 || list.empty()) {
      line += "add " + add(device, list);
    } else if (action <= 4) {
      CanvasMeasurement &m = list[rng() % list.size()];
      m.label = QString::fromStdString(device.name + " edit " + std::to_string(step));
      save(device, pageId, list);
      line += "edit " + m.uid.toStdString();
    } else if (action == 5) {
      const size_t at = rng() % list.size();
      line += "delete " + list[at].uid.toStdString();
      deletedMeasurements.insert(list[at].uid);
      list.erase(list.begin() + long(at));
      save(device, pageId, list);
    } else if (action == 6) {
      edit(device.repo->updateProjectPageName(
          pageId, "p1", QString::fromStdString(device.name + " name " + std::to_string(step))));
      line += "rename";
    } else if (action == 7) {
      device.connectivity.online = !device.connectivity.online;
      line += device.connectivity.online ? "online" : "offline";
      device.engine->wake(true);
    } else if (action == 8) {
      FaultRule fault{kFaultPaths[rng() % kFaultPaths.size()]};
      fault.afterServing = rng() % 2;
      fault.times = 1 + int(rng() % 3);
      switch (rng() % 3) {
      case 0:
        fault.errorCode = "unavailable";
        break;
      case 1:
        fault.delay = milliseconds(rng() % (slowMs + 1));
        break;
      default:
        fault.cutShort = true;
      }
      line += "fault " + fault.pathPrefix + (fault.cutShort ? " cut" : " " + fault.errorCode) +
              " delay " + std::to_string(fault.delay.count()) + "ms x" +
              std::to_string(fault.times) + (fault.afterServing ? " after" : " before");
      server().injectFault(std::move(fault));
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
          ProjectEntityMapper::toRemote(device.db.projectEntitys().getByKey("p1").value(), {});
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
      line += price(device, pageId, list, step, rng, ownPrices, markups);
    } else if (action == 14) {
      // Each device prices its own areas: the last cost it set for one is the one that holds.
      const std::string area = device.name + std::to_string(rng() % 3);
      device.perimeter->mutate(uid, "p1", pageId,
                               {{"kind", "rates"}, {"areaId", area}, {"cost", step}});
      perimeter[{pageId, area}] = step;
      line += "perimeter " + area;
    } else if (action == 16 && pages.size() > 1) {
      device.repo->deleteProjectPage(PageEntityMapper::toRemote(page));
      deletedPages.insert(pageId);
      line += "delete page";
    } else if (action == 17) {
      UserPreferences preferences;
      preferences.crosshairIndex = step;
      preferences.showGuidelines = rng() % 2;
      runTask(device.preferences.savePreferences(uid, preferences));
      savedPreferences.push_back(preferences);
      line += "preferences " + std::to_string(step);
    } else if (action == 18) {
      edit(device.repo->updateProjectName(
          "p1", QString::fromStdString(device.name + " project " + std::to_string(step)), "",
          MeasurementSystem::imperial));
      line += "project name";
    } else {
      device.engine->wake(true);
      line += "pull";
    }
    steps.push_back(line);
    settle(*devices[rng() % devices.size()]);
  }

  server().clearFaults();
  for (auto &d : devices)
    d->connectivity.online = true;
  for (int round = 0; round < 3; ++round)
    for (auto &d : devices) {
      d->engine->wake();
      clock.advance(std::chrono::seconds(61)); // past any back-off
      settle(*d);
      runTask(d->engine->pullFromServer(false));
    }

  std::string trace = "\n  skews:";
  for (auto &d : devices)
    trace += " " + d->name + " " + std::to_string((d->clock.now().microsecondsSinceEpoch -
                                                   clock.now().microsecondsSinceEpoch) /
                                                  1000) +
             "ms";
  for (const std::string &s : steps)
    trace += "\n  " + s;
  for (auto &d : devices)
    for (const OutboxTaskEntity &task : outboxTasksWithStatus(d->db, OutboxTaskStatus::failed).findAll())
      trace += "\n  failed on " + d->name + ": " + task.key.toStdString() + " " +
               task.lastError.value_or("").toStdString();
  const auto where = [&](const Device &d, const QString &pageId) {
    return "seed " + std::to_string(seed) + " device " + d.name + " page " +
           pageId.toStdString() + trace;
  };

  std::vector<QString> serverPages;
  for (const QString &pageId : allPages) {
    const Map doc = serverDocument(FirebasePaths::fileDoc(uid, "p1", pageId));
    const bool live = doc.is_object() && !readBool(doc, "isDeleted");
    EXPECT_EQ(live, !deletedPages.contains(pageId)) << where(a, pageId);
    if (live)
      serverPages.push_back(pageId);
  }
  std::sort(serverPages.begin(), serverPages.end());
  for (auto &d : devices)
    EXPECT_EQ(d->livePages(), serverPages) << where(*d, "");

  for (const QString &pageId : serverPages) {
    const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", pageId));
    Held serverHeld;
    for (const Map &m : server["measurements"])
      serverHeld[readText(m, "uid")] = {readText(m, "label"), readTruncatedInt(m, "version")};
    for (const auto &[page, id] : acknowledged)
      if (page == pageId && !deletedMeasurements.contains(id))
        EXPECT_TRUE(serverHeld.contains(id)) << id.toStdString() << " lost; " << where(a, page);
    const Map perimeterDoc =
        serverDocument(PerimeterPricingRepository::reference(uid, "p1", pageId));
    const PerimeterPricingDoc serverPerimeter = perimeterPricingFromMap(perimeterDoc.is_object() ? &perimeterDoc : nullptr);
    for (const auto &[key, cost] : perimeter)
      if (key.first == pageId) {
        const CalculatorRow *row = serverPerimeter.entries.find(QString::fromStdString(key.second));
        ASSERT_NE(row, nullptr) << key.second << "; " << where(a, pageId);
        EXPECT_EQ(row->cost, cost) << key.second << "; " << where(a, pageId);
      }
    for (auto &d : devices) {
      const PageEntity local = d->db.pageEntitys().getByKey(pageId).value();
      EXPECT_EQ(heldOf(local.measurements), serverHeld) << where(*d, pageId);
      EXPECT_EQ(local.name, readText(server, "name")) << where(*d, pageId);
      const Map *scale = valueAt(server, "scale");
      const std::optional<ScaleEmb> serverScale =
          scale != nullptr && scale->is_object()
              ? std::optional<ScaleEmb>(ScaleMapper::toEmb(Scale::fromMap(*scale)))
              : std::nullopt;
      EXPECT_EQ(local.scale, serverScale) << where(*d, pageId);
      // Nothing of this device's own is laid over the cloud copy any more.
      EXPECT_EQ(d->perimeter->acceptRemote(uid, "p1", pageId, serverPerimeter), serverPerimeter)
          << where(*d, pageId);
    }
    const Map pricingDoc = serverDocument(CalculatorOverlayRepository::path(pageId, "p1", uid));
    const CalculatorDoc serverPricing =
        pricingDoc.is_object() ? CalculatorDoc::fromMap(pricingDoc) : CalculatorDoc::empty();
    for (const auto &[key, cost] : ownPrices)
      if (key.first == pageId) {
        const CalculatorRow *row = serverPricing.entries.find(key.second);
        EXPECT_EQ(row != nullptr, cost.has_value())
            << key.second.toStdString() << "; " << where(a, pageId);
        if (row && cost)
          EXPECT_EQ(row->cost, *cost) << key.second.toStdString() << "; " << where(a, pageId);
      }
    for (const auto &[key, typed] : markups)
      if (const CalculatorRow *row = serverPricing.entries.find(key.second);
          key.first == pageId && row)
        EXPECT_TRUE(typed.contains(row->markup))
            << key.second.toStdString() << "; " << where(a, pageId);
    // Each device's calculator, once it has received the cloud's copy, shows it.
    for (auto &d : devices) {
      if (pricingDoc.is_object())
        d->pricing->storeOverlay(serverPricing, pageId);
      const CalculatorDoc local = d->pricing->loadOverlay(pageId).value_or(CalculatorDoc::empty());
      EXPECT_EQ(rowsOf(local), rowsOf(serverPricing)) << where(*d, pageId);
      EXPECT_EQ(local.rowOrder, serverPricing.rowOrder) << where(*d, pageId);
    }
  }

  const Map project = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  const Map prefsDoc = serverDocument(FirebasePaths::userPrefsDoc(uid));
  if (!savedPreferences.empty()) {
    const UserPreferences serverPrefs = UserPreferences::fromMap(prefsDoc);
    EXPECT_NE(std::find(savedPreferences.begin(), savedPreferences.end(), serverPrefs),
              savedPreferences.end())
        << where(a, "");
    for (auto &d : devices) {
      const auto row = d->db.preferencesEntitys().getByKey(uid);
      ASSERT_TRUE(row) << where(*d, "");
      EXPECT_EQ(PreferencesEntityLocalMapper::toRemote(*row), serverPrefs) << where(*d, "");
    }
  }
  for (auto &d : devices) {
    const ProjectEntity local = d->db.projectEntitys().getByKey("p1").value();
    EXPECT_EQ(local.status, readText(project, "status")) << where(*d, "");
    EXPECT_EQ(local.name, readText(project, "name")) << where(*d, "");
    for (OutboxTaskStatus open : {OutboxTaskStatus::pending, OutboxTaskStatus::processing})
      EXPECT_EQ(outboxTasksWithStatus(d->db, open).count(), 0) << where(*d, "");
  }
}

// Two devices edit one area offline: the desktop deletes it, or doubles the page's scale, while
// the tablet renames it (and, against the scale, draws a new area under the old one). They come
// back in the order the seed picks, each pulling before it sends or not, and pull only on their
// own, without a forced refetch. A deleted measurement stays deleted and the tablet, when its
// edit came too late, is told so by name; every value follows the page's current scale; and
// after its own pulls each device holds the page as the cloud does.
TEST_P(ConvergenceTest, OfflineEditMeetsADeleteOrAScaleChange) {
  const int seed = GetParam();
  std::mt19937 rng(seed);
  const bool deletes = seed % 2 == 1;
  const auto skew = [&] { return milliseconds(int(rng() % 600'001) - 300'000); };
  Device desk("desktop", signedIn("desktop"), QDir(dir.path()).filePath("desktop"), clock, skew(),
              timers, seed * 10);
  Device tab("tablet", signedIn("tablet"), QDir(dir.path()).filePath("tablet"), clock, skew(),
             timers, seed * 10 + 1);
  const QString uid = desk.app->auth().currentUser()->uid;
  Scale scale;
  scale.feet = 20;
  scale.uniformFactor = 0.05 + double(rng() % 50) / 1000;
  runTask(desk.app->documents().set(FirebasePaths::projectDoc(uid, "p1"),
                                    {{"uid", "p1"}, {"name", "Shared"}, {"status", "Ongoing"}}));
  runTask(desk.app->documents().set(FirebasePaths::fileDoc(uid, "p1", "g1"),
                                    {{"uid", "g1"},
                                     {"projectUID", "p1"},
                                     {"name", "Page 1"},
                                     {"scale", scale.toMap()},
                                     {"serverPath", "https://files.example/g1"}}));
  const auto shape = [](const QString &id, const QString &label, CanvasMeasurmentType type,
                        std::vector<QPointF> points, const std::optional<Scale> &at) {
    const int count = int(points.size());
    return recomputeMeasurementTotals(CanvasMeasurement::create({.uid = id,
                                                                 .fileId = "g1",
                                                                 .label = label,
                                                                 .measurementType = type,
                                                                 .pointCount = count,
                                                                 .points = std::move(points)}),
                                      at);
  };
  const double side = 60 + rng() % 80;
  runTask(desk.engine->pullFromServer(true));
  ASSERT_TRUE(save(desk, "g1",
                   {shape("slab", "Slab Desk", CanvasMeasurmentType::areaMeasurement,
                          {{0, 0}, {side, 0}, {side, side}, {0, side}}, scale),
                    shape("run", "Run", CanvasMeasurmentType::linearMeasurement,
                          {{0, 0}, {side, side / 2}}, scale)}));
  runTask(tab.engine->pullFromServer(true));
  std::vector<std::string> steps;
  QStringList told;
  QObject::connect(tab.engine.get(), &SyncEngine::measurementEditsDropped,
                   [&](const QStringList &names) { told << names; });

  desk.connectivity.online = tab.connectivity.online = false;
  std::optional<Scale> doubled = scale;
  doubled->feet = 40;
  doubled->uniformFactor = *scale.uniformFactor * 2;
  if (deletes) {
    ASSERT_TRUE(save(desk, "g1",
                     {MeasEmbMapper::toRemote(desk.db.pageEntitys().getByKey("g1")->measurements[1])}));
    steps.push_back("desktop deletes Slab Desk");
  } else {
    ASSERT_TRUE(edit(desk.repo->setProjectPageScale("g1", "p1", doubled, std::nullopt)));
    steps.push_back("desktop doubles the scale");
  }
  std::vector<CanvasMeasurement> tabList;
  const PageEntity tabPage = tab.db.pageEntitys().getByKey("g1").value();
  for (const MeasurementEmb &m : tabPage.measurements)
    tabList.push_back(MeasEmbMapper::toRemote(m));
  tabList[0].label = "Room Tab";
  if (!deletes)
    tabList.push_back(shape("new", "Tab Area", CanvasMeasurmentType::areaMeasurement,
                            {{10, 10}, {10 + side / 2, 10}, {10, 10 + side}}, scale));
  ASSERT_TRUE(save(tab, "g1", tabList));
  steps.push_back("tablet renames Slab Desk to Room Tab" +
                  std::string(deletes ? "" : " and draws Tab Area"));

  const bool deskFirst = rng() % 2;
  const auto pull = [&](Device &d) {
    runTask(d.engine->pullFromServer(false));
    steps.push_back(d.name + " pulls");
  };
  for (Device *d : deskFirst ? std::vector{&desk, &tab} : std::vector{&tab, &desk}) {
    d->connectivity.online = true;
    if (rng() % 2)
      pull(*d);
    d->engine->wake();
    settle(*d);
    steps.push_back(d->name + " sends");
    pull(*d);
  }
  pull(deskFirst ? desk : tab);

  std::string trace = "\n  seed " + std::to_string(seed);
  for (const std::string &step : steps)
    trace += "\n  " + step;
  const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  const std::optional<Scale> serverScale = Scale::fromMap(server["scale"]);
  EXPECT_EQ(server["scale"], (deletes ? scale : *doubled).toMap()) << trace;
  std::map<QString, CanvasMeasurement> cloud;
  for (const Map &m : server["measurements"])
    cloud.emplace(readText(m, "uid"), CanvasMeasurement::fromMap(m));
  if (deletes) {
    EXPECT_FALSE(cloud.contains("slab")) << trace;
    EXPECT_EQ(told, deskFirst ? QStringList{"Room Tab"} : QStringList{}) << trace;
  } else {
    ASSERT_TRUE(cloud.contains("slab") && cloud.contains("new")) << trace;
    EXPECT_EQ(cloud["slab"].label, "Room Tab") << trace;
    EXPECT_EQ(cloud["new"].label, "Tab Area") << trace;
    EXPECT_TRUE(told.isEmpty()) << trace;
  }
  // Every value follows the page's scale as the cloud holds it.
  for (const auto &[id, m] : cloud) {
    const CanvasMeasurement fresh = recomputeMeasurementTotals(m, serverScale);
    EXPECT_NEAR(m.area.value_or(0), fresh.area.value_or(0), 1e-6) << id.toStdString() << trace;
    EXPECT_NEAR(m.linearDistance.value_or(0), fresh.linearDistance.value_or(0), 1e-6)
        << id.toStdString() << trace;
  }
  for (Device *d : {&desk, &tab}) {
    const PageEntity local = d->db.pageEntitys().getByKey("g1").value();
    EXPECT_EQ(local.scale, serverScale ? std::optional(ScaleMapper::toEmb(*serverScale))
                                       : std::nullopt)
        << d->name << trace;
    std::map<QString, CanvasMeasurement> held;
    for (const MeasurementEmb &m : local.measurements)
      held.emplace(m.uid, MeasEmbMapper::toRemote(m));
    ASSERT_EQ(held.size(), cloud.size()) << d->name << trace;
    for (const auto &[id, m] : cloud) {
      ASSERT_TRUE(held.contains(id)) << d->name << " lacks " << id.toStdString() << trace;
      EXPECT_EQ(held[id].label, m.label) << d->name << trace;
      EXPECT_NEAR(held[id].area.value_or(0), m.area.value_or(0), 1e-6) << d->name << trace;
      EXPECT_NEAR(held[id].linearDistance.value_or(0), m.linearDistance.value_or(0), 1e-6)
          << d->name << trace;
    }
    for (OutboxTaskStatus open : {OutboxTaskStatus::pending, OutboxTaskStatus::processing})
      EXPECT_EQ(outboxTasksWithStatus(d->db, open).count(), 0) << d->name << trace;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConvergenceTest,
                         ::testing::Range(1, envInt("TAVRIN_SYNC_SEEDS", 20) + 1));

} // namespace
} // namespace tavrin
