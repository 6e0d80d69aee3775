#include "app/model/connectivity_service.h"
#include "support/virtual_time.h"

#include <QCoro/QCoroTask>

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

} // namespace
} // namespace tavrin
