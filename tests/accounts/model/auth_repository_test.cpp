// The user document check of sign-up and sign-in against the in-process server: its owner may
// go while it waits, and then it touches nothing of the owner's cloud.
#include "cloud_fixture.h"

#include "accounts/model/auth_repository.h"
#include "cloud/cloud_app.h"
#include "cloud/cloud_document_store.h"
#include "support/task_scope.h"
#include "support/virtual_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {
namespace {

class AuthRepositoryTest : public CloudClientTest {};

struct Ending {
  bool done = false;
  bool ownerGone = false;
};

QCoro::Task<void> upsertInto(AuthRepository &repository, Map map, QString uid,
                             std::shared_ptr<Ending> ending) {
  try {
    co_await repository.upsertUserDocAndVerify(std::move(map), std::move(uid));
  } catch (const OwnerGone &) {
    ending->ownerGone = true;
  } catch (...) {
  }
  ending->done = true;
}

// The check waits, under a time limit, for another write queued while the user document was
// on its way; the application closes meanwhile, and the time limit passes later.
TEST_F(AuthRepositoryTest, AUserDocumentCheckLeftWaitingStopsOnceItsOwnerIsGone) {
  std::unique_ptr<CloudApp> app = device("a");
  const QString uid = runTask(app->auth().signUp("ann@example.com", "secret1")).uid;
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  auto repository = std::make_unique<AuthRepository>(*app, timers);
  server().injectFault({"/v1/commit", std::chrono::milliseconds(500), "", 1});
  server().injectFault({"/v1/commit", std::chrono::milliseconds(3000), "", 1});

  auto ending = std::make_shared<Ending>();
  upsertInto(*repository, {{"name", "Ann"}}, uid, ending);
  QCoreApplication::processEvents(); // the user document's commit is sent
  auto other = app->documents().set("users/" + uid + "/things/t", {{"v", 1}});
  ASSERT_TRUE(waitUntil([&] { return clock.armedTimers() > 0; })); // waiting for the other write
  EXPECT_FALSE(ending->done);

  repository.reset();
  app.reset();
  clock.advance(AuthRepository::kPendingWritesWait);
  EXPECT_TRUE(waitUntil([&] { return ending->done; }));
  EXPECT_TRUE(ending->ownerGone);
}

} // namespace
} // namespace tavrin::test
