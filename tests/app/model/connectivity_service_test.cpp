#include "app/model/cloud_answer_probe.h"
#include "app/model/connectivity_service.h"
#include "app/model/sync_startup.h"
#include "cloud_fixture.h"
#include "storage/local_database_provider.h"
#include "support/virtual_time.h"
#include "sync/connectivity_check.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct FakeInterfaces : NetworkInterfaces {
  bool up = true;
  bool anyUp() const override { return up; }
};

// Answers only when told; counts lookups.
struct FakeResolver : HostResolver {
  std::vector<QString> asked;
  std::map<QString, std::function<void(bool)>> pending;
  std::shared_ptr<void> resolve(const QString &host, std::function<void(bool)> done) override {
    asked.push_back(host);
    pending[host] = std::move(done);
    return nullptr;
  }
  void answer(const QString &host, bool found) {
    auto done = std::move(pending.at(host));
    pending.erase(host);
    done(found);
  }
};

// Runs isOnline and records its answer once it comes.
QCoro::Task<void> record(ConnectivityService &service, std::optional<bool> &answer) {
  answer = co_await service.isOnline();
}

class ConnectivityServiceTest : public ::testing::Test {
protected:
  std::optional<bool> ask() {
    std::optional<bool> answer;
    auto task = record(service, answer);
    EXPECT_TRUE(task.isReady());
    return answer;
  }

  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  FakeInterfaces interfaces;
  FakeResolver resolver;
  ConnectivityService service{interfaces, resolver, {"cloud.test", "example.com"}, clock, timers};
};

TEST_F(ConnectivityServiceTest, AnswerIsCachedForThirtySeconds) {
  std::optional<bool> first;
  auto task = record(service, first);
  EXPECT_FALSE(first);
  resolver.answer("cloud.test", true);
  EXPECT_EQ(first, true);

  clock.advance(seconds(10));
  EXPECT_EQ(ask(), true);
  clock.advance(seconds(19));
  EXPECT_EQ(ask(), true);
  EXPECT_EQ(resolver.asked.size(), 1u);

  clock.advance(seconds(1));
  std::optional<bool> expired;
  auto again = record(service, expired);
  EXPECT_FALSE(expired);
  EXPECT_EQ(resolver.asked.size(), 2u);
  resolver.answer("cloud.test", false);
  resolver.answer("example.com", false);
  EXPECT_EQ(expired, false);
}

TEST_F(ConnectivityServiceTest, ThreeCallersShareOneProbe) {
  std::optional<bool> a, b, c;
  auto ta = record(service, a);
  auto tb = record(service, b);
  auto tc = record(service, c);
  EXPECT_EQ(resolver.asked, std::vector<QString>{"cloud.test"});
  resolver.answer("cloud.test", false); // no address: the next host
  EXPECT_EQ(resolver.asked, (std::vector<QString>{"cloud.test", "example.com"}));
  resolver.answer("example.com", true);
  EXPECT_EQ(a, true);
  EXPECT_EQ(b, true);
  EXPECT_EQ(c, true);
}

TEST_F(ConnectivityServiceTest, NoInterfaceIsOfflineAtOnceWithoutTouchingTheCache) {
  std::optional<bool> first;
  auto task = record(service, first);
  resolver.answer("cloud.test", true);

  interfaces.up = false;
  EXPECT_EQ(ask(), false);
  interfaces.up = true;
  EXPECT_EQ(ask(), true); // the earlier probe still holds
  EXPECT_EQ(resolver.asked.size(), 1u);
}

TEST_F(ConnectivityServiceTest, TwoTimeOutsAnswerOfflineAfterOnePointSixSeconds) {
  std::optional<bool> answer;
  auto task = record(service, answer);
  clock.advance(milliseconds(799));
  EXPECT_EQ(resolver.asked.size(), 1u);
  clock.advance(milliseconds(1));
  EXPECT_EQ(resolver.asked.size(), 2u);
  clock.advance(milliseconds(799));
  EXPECT_FALSE(answer);
  clock.advance(milliseconds(1));
  EXPECT_EQ(answer, false);

  // A late answer of the timed-out lookup changes nothing; the failure is cached.
  resolver.answer("cloud.test", true);
  clock.advance(seconds(29));
  EXPECT_EQ(ask(), false);
  EXPECT_EQ(resolver.asked.size(), 2u);
}

// An owner that stops ends the probe its work waits on: the callers hear offline at once, a late
// answer changes nothing, and nothing is kept, so the next call probes again.
TEST_F(ConnectivityServiceTest, AnEndedProbeAnswersOfflineAndKeepsNothing) {
  std::optional<bool> a, b;
  auto ta = record(service, a);
  auto tb = record(service, b);
  service.endProbe();
  EXPECT_EQ(a, false);
  EXPECT_EQ(b, false);
  EXPECT_FALSE(service.cachedOnline());

  resolver.answer("cloud.test", true);
  std::optional<bool> next;
  auto tn = record(service, next);
  EXPECT_FALSE(next);
  EXPECT_EQ(resolver.asked.size(), 2u);
  resolver.answer("cloud.test", true);
  EXPECT_EQ(next, true);
  service.endProbe(); // none running: nothing to end
  EXPECT_EQ(ask(), true);
}

QCoro::Task<void> recordCheck(ConnectivityCheck &check, std::optional<bool> &answer) {
  answer = co_await check.isOnline();
}

// Once sync stopped for the shutdown, what it and the saves ask is answered offline at once,
// without a lookup the shutdown would cut short: a save asking then is written locally.
TEST_F(ConnectivityServiceTest, AStoppedSyncHearsOfflineAtOnceWithoutALookup) {
  test::CloudHarness cloud;
  const auto app = cloud.device("a");
  QTemporaryDir dir;
  LocalDatabaseProvider database([path = dir.path()] { return path; });
  QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
  AppSyncStartup sync({database, *app, service, settings, dir.filePath("parked")});
  sync.stop();
  std::optional<bool> answer;
  auto task = recordCheck(sync.connectivity(), answer);
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(resolver.asked.empty());
}

// A change of the platform's reachability drops the kept answer, going offline included, and
// a cloud that answered is kept as online without a lookup.
TEST_F(ConnectivityServiceTest, AReachabilityChangeDropsTheKeptAnswer) {
  std::vector<bool> heard;
  QObject::connect(&service, &ConnectivityService::reachabilityChanged,
                   [&](bool reachable) { heard.push_back(reachable); });
  std::optional<bool> first;
  auto task = record(service, first);
  resolver.answer("cloud.test", true);
  ASSERT_EQ(service.cachedOnline(), true);

  service.networkChanged(false);
  EXPECT_EQ(service.cachedOnline(), std::nullopt);
  service.networkChanged(true);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));

  service.noteCloudAnswered();
  EXPECT_EQ(ask(), true);
  EXPECT_EQ(resolver.asked.size(), 1u);
}

class CloudAnswerProbeTest : public test::CloudClientTest {
protected:
  bool probe(std::chrono::milliseconds timeout = CloudAnswerProbe::kTimeout) {
    CloudAnswerProbe cloud(QUrl(QString::fromStdString(server().baseUrl())), timeout);
    return test::runTask(cloud.answers());
  }
};

TEST_F(CloudAnswerProbeTest, OnlyAServerThatAnswersCounts) {
  EXPECT_TRUE(probe());
  server().injectFault({"/v1/", milliseconds(0), "unavailable"});
  EXPECT_FALSE(probe()) << "a 503";
  server().clearFaults();
  server().injectFault({"/v1/", seconds(2), ""});
  EXPECT_FALSE(probe(milliseconds(200))) << "no answer in time";
  server().clearFaults();
  server().setRefuseConnections(true);
  EXPECT_FALSE(probe()) << "refused";
  server().setRefuseConnections(false);
  EXPECT_TRUE(probe());
}

} // namespace
} // namespace tavrin
