// Group commit of the back end's database: jobs that queue for the connection share one
// transaction; a job that throws loses only its own writes, a failed commit fails every job of
// its batch, and every job answered without an error is found after reopening.
#include "cloud_server/cloud_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

struct Outcome {
  std::vector<char> answered; // per job: returned without an error
  std::set<int64_t> stored;   // job ids found after reopening
  int commits = 0;
};

// Runs kJobs jobs that each insert their id, all queued behind one job that holds the connection
// until they wait; job `throwing` throws after its insert. With `failCommits` every commit after
// the table's is refused.
constexpr int kJobs = 48;
Outcome runQueuedJobs(int throwing, bool failCommits) {
  QTemporaryDir dir;
  const auto file = std::filesystem::path(dir.path().toStdString()) / "cloud.sqlite";
  Outcome outcome;
  outcome.answered.assign(kJobs, false);
  {
    CloudDatabase db(file);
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

    std::promise<void> taken, release;
    std::thread first([&] {
      auto hold = db.lock();
      taken.set_value();
      release.get_future().wait();
    });
    taken.get_future().wait();
    std::vector<std::thread> jobs;
    for (int i = 0; i < kJobs; ++i)
      jobs.emplace_back([&, i] {
        try {
          {
            auto hold = db.lock();
            db.inTransaction([&] {
              SqlStatement(db, "INSERT INTO rows(id) VALUES (?1)").bind(1, int64_t{i}).run();
              if (i == throwing)
                throw std::runtime_error("job failed");
            });
          } // returns once the batch is committed
          outcome.answered[static_cast<size_t>(i)] = true;
        } catch (const std::exception &) {
        }
      });
    while (db.waitingJobs() < kJobs)
      std::this_thread::yield();
    release.set_value();
    first.join();
    for (auto &job : jobs)
      job.join();
    outcome.commits = commits.count;
  }
  CloudDatabase reopened(file);
  auto hold = reopened.lock();
  SqlStatement rows(reopened, "SELECT id FROM rows");
  while (rows.step())
    outcome.stored.insert(rows.integer(0));
  return outcome;
}

TEST(GroupCommit, QueuedJobsCommitTogetherAndAThrowingJobLosesOnlyItsOwnWrites) {
  constexpr int kThrowing = 7;
  const Outcome outcome = runQueuedJobs(kThrowing, false);
  // Queued jobs share commits; how many per commit depends on the batch age bound and the load.
  EXPECT_LT(outcome.commits, kJobs);
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(bool(outcome.answered[static_cast<size_t>(i)]), i != kThrowing) << "job " << i;
    EXPECT_EQ(outcome.stored.count(i), i != kThrowing ? 1u : 0u) << "job " << i;
  }
}

TEST(GroupCommit, AFailedCommitFailsEveryJobOfItsBatch) {
  const Outcome outcome = runQueuedJobs(-1, true);
  EXPECT_GT(outcome.commits, 0);
  EXPECT_TRUE(outcome.stored.empty());
  for (int i = 0; i < kJobs; ++i)
    EXPECT_FALSE(outcome.answered[static_cast<size_t>(i)]) << "job " << i;
}

} // namespace
} // namespace tavrin
