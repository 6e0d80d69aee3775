#include "cloud_server/cloud_database.h"

#include "support/private_files.h"

#include <sqlite3.h>

#include <stdexcept>
#include <thread>

namespace tavrin {

namespace {

// Bounds of one batch: a release commits once the batch holds this many jobs or is this old.
constexpr int kMaxBatchJobs = 64;
constexpr auto kMaxBatchAge = std::chrono::milliseconds(5);
// How long a job tries for the connection before it sleeps until woken.
constexpr auto kLockSpin = std::chrono::microseconds(200);

// A holder's turn is short: a job that keeps trying for a moment takes the connection as soon
// as it is released, where a sleeping one first waits to be woken and scheduled, which on a busy
// machine can take as long as the turn itself, with the connection idle meanwhile.
void lockSoon(std::mutex &mutex) {
  const auto until = std::chrono::steady_clock::now() + kLockSpin;
  do {
    if (mutex.try_lock())
      return;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  mutex.lock();
}

} // namespace

struct CloudDatabase::Batch {
  std::chrono::steady_clock::time_point opened;
  int jobs = 0;
  std::vector<std::function<void()>> ended;
  bool done = false;   // under m_doneMutex
  bool failed = false; // under m_doneMutex
};

CloudDatabase::Hold::Hold(CloudDatabase &db) : m_db(db) {
  ++db.m_waiting;
  lockSoon(db.m_mutex);
  --db.m_waiting;
  try {
    // A failed statement can end the transaction behind our back (full disk, I/O error).
    if (db.m_batch && !db.transactionOpen())
      db.finishBatch();
    if (!db.m_batch) {
      db.run("BEGIN");
      db.m_batch = std::make_shared<Batch>(Batch{.opened = db.m_clock()});
    }
  } catch (...) {
    db.m_mutex.unlock();
    throw;
  }
  ++db.m_batch->jobs;
  m_batch = db.m_batch;
}

CloudDatabase::Hold::~Hold() noexcept(false) {
  const bool commit = m_db.m_waiting == 0 || m_batch->jobs >= kMaxBatchJobs ||
                      m_db.m_clock() - m_batch->opened >= kMaxBatchAge || !m_db.transactionOpen();
  if (commit)
    m_db.finishBatch();
  m_db.m_mutex.unlock();
  std::unique_lock lock(m_db.m_doneMutex);
  m_db.m_done.wait(lock, [this] { return m_batch->done; });
  if (m_batch->failed && std::uncaught_exceptions() == m_exceptions)
    throw std::runtime_error("The write could not be committed");
}

void CloudDatabase::finishBatch() {
  bool failed = !transactionOpen();
  if (!failed) {
    try {
      run("COMMIT");
    } catch (const std::exception &) {
      failed = true;
      rollback();
    }
  }
  const std::shared_ptr<Batch> batch = std::move(m_batch);
  for (const auto &callback : batch->ended)
    callback();
  {
    std::lock_guard lock(m_doneMutex);
    batch->done = true;
    batch->failed = failed;
  }
  m_done.notify_all();
}

bool CloudDatabase::transactionWrote() const {
  return sqlite3_txn_state(handle(), nullptr) == SQLITE_TXN_WRITE;
}

void CloudDatabase::undoBatchStart() {
  rollback();
  // Should BEGIN fail, the next hold finds no transaction and ends the batch as lost.
  try {
    run("BEGIN");
  } catch (const std::exception &) {
  }
}

void CloudDatabase::undoJob() {
  if (!transactionOpen())
    return; // the whole batch is already lost
  run("ROLLBACK TO job");
  run("RELEASE job");
}

namespace {

// The database file, made private before SQLite opens it.
std::string privateFile(const std::filesystem::path &file) {
  makePrivateFile(file);
  return file.string();
}

} // namespace

CloudDatabase::CloudDatabase(const std::filesystem::path &file)
    : SqlConnection(privateFile(file),
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX),
      m_file(file) {
  exec("PRAGMA journal_mode=WAL");
  // A client forgets a write once it is answered: the answer must survive a power loss.
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA foreign_keys=ON");
}

CloudDatabase::~CloudDatabase() = default;

CloudDatabase::ReadHold CloudDatabase::read() {
  {
    std::lock_guard lock(m_readMutex);
    if (!m_readers.empty()) {
      std::unique_ptr<SqlConnection> reader = std::move(m_readers.back());
      m_readers.pop_back();
      return ReadHold(*this, std::move(reader));
    }
  }
  // In WAL mode a reader sees the last commit while a batch is open on the writer.
  return ReadHold(*this, std::make_unique<SqlConnection>(m_file.string(), SQLITE_OPEN_READONLY |
                                                                              SQLITE_OPEN_NOMUTEX));
}

void CloudDatabase::ReadHold::keepSnapshot() { SqlStatement(*m_connection, "BEGIN").run(); }

CloudDatabase::ReadHold::~ReadHold() {
  if (m_connection->transactionOpen())
    sqlite3_exec(m_connection->handle(), "COMMIT", nullptr, nullptr, nullptr);
  std::lock_guard lock(m_db.m_readMutex);
  m_db.m_readers.push_back(std::move(m_connection));
}

void CloudDatabase::onBatchEnd(std::function<void()> callback) {
  m_batch->ended.push_back(std::move(callback));
}

} // namespace tavrin
