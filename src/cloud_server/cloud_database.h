// The back end's one SQLite database: a connection shared by every component, used under a lock,
// with small helpers for prepared statements and write transactions. Jobs that take the lock
// back to back share one transaction (group commit), so a batch pays one fsync. Reads that need
// only committed data go through read connections of their own and never wait for a batch.
#pragma once

#include "support/sql_connection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin {

// The shared connection is the writer; reads of committed data take connections of their own.
class CloudDatabase : public SqlConnection {
public:
  explicit CloudDatabase(const std::filesystem::path &file);
  ~CloudDatabase();
  CloudDatabase(const CloudDatabase &) = delete;
  CloudDatabase &operator=(const CloudDatabase &) = delete;

  struct Batch;

  // One job's hold of the connection. The job runs inside the open batch transaction; on release
  // the batch commits unless another job is already waiting for the connection (then that job
  // joins it), and the release returns only once the batch holding the job's work is committed.
  // When that commit fails, the release throws (unless the job is already throwing).
  class Hold {
  public:
    ~Hold() noexcept(false);
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

  private:
    friend class CloudDatabase;
    explicit Hold(CloudDatabase &db);
    CloudDatabase &m_db;
    std::shared_ptr<Batch> m_batch;
    int m_exceptions = std::uncaught_exceptions();
  };

  // A hold of a read connection, which sees committed data only: a read that does not depend
  // on writes of its own caller's job takes this instead of lock() and waits for no batch, nor
  // for other reads (each hold has a connection of its own while it lasts).
  class ReadHold {
  public:
    ~ReadHold();
    ReadHold(const ReadHold &) = delete;
    ReadHold &operator=(const ReadHold &) = delete;
    SqlConnection &connection() { return *m_connection; }
    // Makes the reads of this hold see one and the same commit (else each statement sees the
    // last commit when it starts).
    void keepSnapshot();

  private:
    friend class CloudDatabase;
    ReadHold(CloudDatabase &db, std::unique_ptr<SqlConnection> connection)
        : m_db(db), m_connection(std::move(connection)) {}
    CloudDatabase &m_db;
    std::unique_ptr<SqlConnection> m_connection;
  };

  // Every use of the shared connection holds this.
  Hold lock() { return Hold(*this); }
  // An idle read connection, or a new one: there are as many as reads ever ran at once, which
  // the threads that serve requests bound.
  ReadHold read();
  // Jobs blocked in lock() right now.
  int waitingJobs() const { return m_waiting; }
  // Test hook: the clock that ages batches (set before the database is shared).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // Runs `callback` once the open batch has ended, committed or lost, before any of its jobs
  // returns (the caller holds the lock).
  void onBatchEnd(std::function<void()> callback);

  // Runs `body` as one unit of the held batch (the caller holds the lock): when it throws, its
  // writes are undone and the other jobs of the batch keep theirs.
  // Until the batch's transaction has written, undoing the job is undoing that transaction: then
  // the job goes without a savepoint.
  template <typename F> auto inTransaction(F &&body) {
    if (transactionOpen() && !transactionWrote())
      return bracketed(std::forward<F>(body), {}, {}, [this] { undoBatchStart(); });
    return bracketed(std::forward<F>(body), "SAVEPOINT job", "RELEASE job", [this] { undoJob(); });
  }

private:
  bool transactionWrote() const;
  void undoJob();
  // Rolls back the batch's transaction, which had not written before the job, and begins it again.
  void undoBatchStart();
  // Commits the open batch (or records that its transaction was lost) and wakes its jobs.
  void finishBatch();

  std::mutex m_mutex;
  // Jobs blocked on m_mutex: while there are some, a release leaves the batch open for them.
  std::atomic<int> m_waiting = 0;
  std::shared_ptr<Batch> m_batch; // the open batch; under m_mutex
  Clock m_clock = [] { return std::chrono::steady_clock::now(); };
  std::mutex m_doneMutex;
  std::condition_variable m_done;
  std::filesystem::path m_file;
  std::vector<std::unique_ptr<SqlConnection>> m_readers; // idle; under m_readMutex
  std::mutex m_readMutex;
};

} // namespace tavrin
