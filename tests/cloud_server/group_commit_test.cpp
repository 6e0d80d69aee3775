// Group commit of the back end's database: jobs that queue for the connection share one
// transaction; a job that throws loses only its own writes, a failed commit fails every job of
// its batch, and every job answered without an error is found after reopening. An injected clock
// decides whether queued jobs share one batch or commit one by one.
#include "cloud_server/cloud_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

struct Outcome {
  std::vector<char> answered; // per job, the holder last: returned without an error
  std::set<int64_t> stored;   // job ids found after reopening
  int commits = 0;
};

// The batch age bound as the clock makes it: never reached, so every queued job joins one batch
// (a fast machine), or reached at every release, so every job commits alone (a slow one).
enum class Age { young, old };

// Runs kJobs jobs that each insert their id, all queued behind a holder (job kJobs) that inserts
// its own id and keeps the connection until they wait; job `throwing` throws after its insert.
// With `failCommits` every commit after the table's is refused.
constexpr int kJobs = 48;
Outcome runQueuedJobs(int throwing, bool failCommits, Age age) {
  QTemporaryDir dir;
  const auto file = std::filesystem::path(dir.path().toStdString()) / "cloud.sqlite";
  Outcome outcome;
  outcome.answered.assign(kJobs + 1, false);
  {
    CloudDatabase db(file);
    std::atomic<int> ticks = 0;
    db.setClock([&] {
      return std::chrono::steady_clock::time_point() +
             std::chrono::hours(age == Age::old ? ticks++ : 0);
    });
    {
      auto hold = db.lock();
      db.exec("CREATE TABLE rows(id INTEGER PRIMARY KEY)");
    }
    struct Commits {
      std::atomic<int> count = 0;
      bool fail = false;
    } commits{0, failCommits};
    sqlite3_commit_hook(
        db.handle(),
        [](void *data) {
          auto *commits = static_cast<Commits *>(data);
          ++commits->count;
          return commits->fail ? 1 : 0;
        },
        &commits);

    // Each job's outcome: answered unless its unit or its hold's release throws.
    const auto job = [&](int id, const std::function<void()> &whileHeld) {
      try {
        bool failed = false;
        {
          auto hold = db.lock();
          try {
            db.inTransaction([&] {
              SqlStatement(db, "INSERT INTO rows(id) VALUES (?1)").bind(1, int64_t{id}).run();
              if (id == throwing)
                throw std::runtime_error("job failed");
            });
          } catch (const std::runtime_error &) {
            failed = true;
          }
          whileHeld();
        } // returns once the batch is committed
        outcome.answered[static_cast<size_t>(id)] = !failed;
      } catch (const std::exception &) {
      }
    };
    std::promise<void> taken, release;
    std::thread holder(job, kJobs, [&] {
      taken.set_value();
      release.get_future().wait();
    });
    taken.get_future().wait();
    std::vector<std::thread> jobs;
    for (int i = 0; i < kJobs; ++i)
      jobs.emplace_back(job, i, [] {});
    while (db.waitingJobs() < kJobs)
      std::this_thread::yield();
    release.set_value();
    holder.join();
    for (auto &thread : jobs)
      thread.join();
    outcome.commits = commits.count;
  }
  CloudDatabase reopened(file);
  auto hold = reopened.lock();
  SqlStatement rows(reopened, "SELECT id FROM rows");
  while (rows.step())
    outcome.stored.insert(rows.integer(0));
  return outcome;
}

// The throwing job is one in the queue, or the holder, which opened the batch the queue joins.
TEST(GroupCommit, QueuedJobsCommitTogetherAndAThrowingJobLosesOnlyItsOwnWrites) {
  for (const auto &[age, throwing] : {std::pair(Age::young, 7), std::pair(Age::old, 7),
                                      std::pair(Age::young, kJobs), std::pair(Age::old, kJobs)}) {
    SCOPED_TRACE((age == Age::young ? "young batches, job " : "old batches, job ") +
                 std::to_string(throwing));
    const Outcome outcome = runQueuedJobs(throwing, false, age);
    if (age == Age::young)
      EXPECT_EQ(outcome.commits, 1);
    else
      EXPECT_GE(outcome.commits, kJobs); // every job that wrote, alone
    for (int i = 0; i <= kJobs; ++i) {
      EXPECT_EQ(bool(outcome.answered[static_cast<size_t>(i)]), i != throwing) << "job " << i;
      EXPECT_EQ(outcome.stored.count(i), i != throwing ? 1u : 0u) << "job " << i;
    }
  }
}

TEST(GroupCommit, AFailedCommitFailsEveryJobOfItsBatch) {
  for (const Age age : {Age::young, Age::old}) {
    SCOPED_TRACE(age == Age::young ? "young batches" : "old batches");
    const Outcome outcome = runQueuedJobs(-1, true, age);
    EXPECT_EQ(outcome.commits, age == Age::young ? 1 : kJobs + 1);
    EXPECT_TRUE(outcome.stored.empty());
    for (int i = 0; i <= kJobs; ++i)
      EXPECT_FALSE(outcome.answered[static_cast<size_t>(i)]) << "job " << i;
  }
}

} // namespace
} // namespace tavrin
