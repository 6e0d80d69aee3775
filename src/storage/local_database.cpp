#include "storage/local_database_p.h"

#include "storage/local_data_problem.h"
#include "storage/storage_log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>

namespace tavrin {

namespace {

// Case-insensitive comparisons by Unicode case folding, for the text search and status filter.
QString argText(sqlite3_value *v) {
  const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
  return text ? QString::fromUtf8(text, sqlite3_value_bytes(v)) : QString();
}

void icontains(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  sqlite3_result_int(ctx, argText(argv[0]).contains(argText(argv[1]), Qt::CaseInsensitive));
}

void iequal(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  sqlite3_result_int(ctx,
                     argText(argv[0]).compare(argText(argv[1]), Qt::CaseInsensitive) == 0 ? 1 : 0);
}

const char *sqlType(stored::ColumnKind kind) {
  switch (kind) {
  case stored::ColumnKind::integer:
    return "INTEGER";
  case stored::ColumnKind::real:
    return "REAL";
  case stored::ColumnKind::text:
  case stored::ColumnKind::json:
    return "TEXT";
  }
  return "BLOB";
}

} // namespace

// --- statements

namespace detail {

Statement::Statement(LocalDatabase &db, std::string_view sql)
    : SqlStatement(db.connection(), sql) {}

uint64_t valueDigest(const Map &value, stored::ColumnKind kind) {
  if (value.is_null())
    return 0x9e3779b97f4a7c15ULL;
  if (value.is_boolean())
    return value.get<bool>() ? 1 : 2;
  if (value.is_number_integer())
    return std::hash<int64_t>{}(value.get<int64_t>());
  if (value.is_number())
    return std::hash<double>{}(value.get<double>());
  if (value.is_string() && kind == stored::ColumnKind::real)
    return std::hash<double>{}(value == "Infinity" ? std::numeric_limits<double>::infinity()
                                                   : -std::numeric_limits<double>::infinity());
  if (value.is_string())
    return stored::JsonWriter::digestOf(value.get_ref<const std::string &>());
  throw std::logic_error("columns hold scalars; embedded records are bound as JSON text");
}

uint64_t Statement::bind(int index, const Map &value, stored::ColumnKind kind) {
  const uint64_t digest = valueDigest(value, kind);
  if (value.is_null())
    bindNull(index);
  else if (value.is_boolean())
    SqlStatement::bind(index, int64_t{value.get<bool>() ? 1 : 0});
  else if (value.is_number_integer())
    SqlStatement::bind(index, value.get<int64_t>());
  else if (value.is_number())
    bindReal(index, value.get<double>());
  else if (kind == stored::ColumnKind::real)
    // A stored infinity ("Infinity" or "-Infinity") in a float column.
    bindReal(index, value == "Infinity" ? std::numeric_limits<double>::infinity()
                                        : -std::numeric_limits<double>::infinity());
  else
    SqlStatement::bind(index, std::string_view(value.get_ref<const std::string &>()));
  return digest;
}

void Statement::bindAll(const std::vector<Map> &args, int first) {
  for (size_t i = 0; i < args.size(); ++i)
    bind(first + static_cast<int>(i), args[i], stored::ColumnKind::text);
}

Map Statement::value(int column) const {
  switch (type(column)) {
  case SQLITE_INTEGER:
    return integer(column);
  case SQLITE_FLOAT:
    return real(column);
  case SQLITE_TEXT:
    return text(column);
  default:
    return nullptr;
  }
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char &c : folded)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

std::vector<std::string> columnsOf(LocalDatabase &db, const std::string &table,
                                   const std::string &schema) {
  Statement st(db, "SELECT name FROM pragma_table_info(?1, ?2)");
  st.bind(1, table).bind(2, schema);
  std::vector<std::string> columns;
  while (st.step())
    columns.push_back(st.text(0));
  return columns;
}

void logSkippedRow(const CorruptRecordError &error) {
  qCWarning(lcStorage).noquote() << "[LocalDatabase] skipped an unreadable row:" << error.what();
}

bool isDamage(const DatabaseError &error) {
  return localDataProblemOf(error.code()) == LocalDataProblem::damaged;
}

void logDamagedList(const QueryPlan &plan, const DatabaseError &error) {
  qCWarning(lcStorage).noquote() << "[LocalDatabase] left out rows of" << plan.schema->name
                                 << "in a damaged part of the file:" << error.what();
}

std::string QueryPlan::selectSql(const std::string &columnsSql) const {
  std::string sql = "SELECT " + columnsSql + " FROM \"" + schema->name + "\"";
  if (!where.empty())
    sql += " WHERE " + where;
  sql += " ORDER BY " + (orderBy.empty() ? std::string() : orderBy + ", ") + "id ASC";
  if (limit)
    sql += " LIMIT " + std::to_string(*limit);
  return sql;
}

} // namespace detail

// --- watchers

DatabaseWatcher::DatabaseWatcher(LocalDatabase *db, std::string table, bool fireImmediately,
                                 QObject *parent)
    : QObject(parent), m_db(db), m_table(std::move(table)) {
  m_db->m_watchers.push_back(this);
  if (fireImmediately)
    QTimer::singleShot(0, this, &DatabaseWatcher::changed);
}

DatabaseWatcher::~DatabaseWatcher() {
  if (m_db)
    std::erase(m_db->m_watchers, this);
}

void DatabaseWatcher::committed(const std::set<std::string> &tables, const void *origin) {
  if (!tables.contains(m_table) || (origin && origin == m_ignoredOrigin))
    return;
  if (refresh())
    emit changed();
}

QueryWatcherBase::QueryWatcherBase(LocalDatabase *db, detail::QueryPlan plan, bool fireImmediately,
                                   QObject *parent)
    : DatabaseWatcher(db, plan.schema->name, fireImmediately, parent),
      m_plan(std::make_unique<detail::QueryPlan>(std::move(plan))), m_fingerprint(fingerprint()) {}

QueryWatcherBase::~QueryWatcherBase() = default;

std::vector<std::pair<int64_t, int64_t>> QueryWatcherBase::fingerprint() const {
  std::vector<std::pair<int64_t, int64_t>> rows;
  detail::Statement st(*database(), m_plan->selectSql(std::string("id,") + detail::kDigestColumn));
  st.bindAll(m_plan->args);
  while (st.step())
    rows.emplace_back(st.integer(0), st.integer(1));
  return rows;
}

bool QueryWatcherBase::refresh() {
  auto rows = fingerprint();
  if (rows == m_fingerprint)
    return false;
  m_fingerprint = std::move(rows);
  return true;
}

// --- database

namespace {

// A list of pages reads and decodes tens of megabytes and frees them together, and a save of a
// large page reads and writes its measurement text of megabytes. Keep such memory for the next
// read: handed back to the system at once, it would be faulted in again every time. Blocks of
// 8 MB and more (page images) are still mapped and unmapped one by one.
void keepFreedMemoryForTheNextRead() {
#ifdef __GLIBC__
  static const bool set = [] {
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
  }();
  (void)set;
#endif
}

} // namespace

std::unique_ptr<LocalDatabase> LocalDatabase::open(const QString &directory) {
  keepFreedMemoryForTheNextRead();
  if (!QDir().mkpath(directory))
    throw DatabaseError("cannot create the database directory " + directory.toStdString(),
                        SQLITE_CANTOPEN);
  const QString path = QDir(directory).filePath(QString::fromLatin1(kFileName));
  const QFileInfo file(path);
  const bool fresh = !file.exists() || (file.isFile() && file.size() == 0);
  std::unique_ptr<LocalDatabase> db(new LocalDatabase(path));
  db->m_createdFresh = fresh;
  db->createSchema();
  db->m_opened = true;
  return db;
}

LocalDatabase::LocalDatabase(QString path)
    : m_path(std::move(path)),
      m_connection(m_path.toUtf8().toStdString(),
                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX) {
  m_connection.setFailureHandler([this](const DatabaseError &error) {
    if (!detail::isDamage(error))
      return;
    if (!m_damageSeen) {
      m_damageSeen = true;
      // Damage the quick check at opening misses (an index) is looked for at the next opening.
      QFile(m_path + kDamageMarkSuffix).open(QIODevice::WriteOnly);
      // Once open, closing would copy what was written since into the damaged file: the file and
      // its log stay as they are for the repair.
      if (m_opened)
        sqlite3_db_config(m_connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    if (m_damageHandler)
      m_damageHandler(error);
  });
}

LocalDatabase::~LocalDatabase() {
  for (DatabaseWatcher *w : m_watchers)
    w->m_db = nullptr;
}

void LocalDatabase::createSchema() {
  // Checked before anything else touches the file: even switching the journal to WAL would
  // change a file this version must not write.
  int version = 0;
  {
    detail::Statement st(*this, "PRAGMA user_version");
    st.step();
    version = static_cast<int>(st.integer(0));
  }
  if (version > kSchemaVersion)
    throw DatabaseError("the database was written by a newer version (schema " +
                            std::to_string(version) + ")",
                        SQLITE_MISMATCH);
  checkIntegrity();
  // Read before anything is written: a file already in this version's layout is not written
  // at all, and a damaged one not at all either.
  std::vector<std::string> changes = layoutChanges();
  if (version != kSchemaVersion)
    changes.push_back("PRAGMA user_version=" + std::to_string(kSchemaVersion));
  // The user's projects are private to them, whatever the umask; SQLite gives its journal and
  // WAL files the mode of the database file.
  for (const char *suffix : {"", "-wal", "-shm"})
    if (QFile::exists(m_path + suffix))
      QFile::setPermissions(m_path + suffix, QFile::ReadOwner | QFile::WriteOwner);
  exec("PRAGMA journal_mode=WAL");
  // Relaxed durability: a crash of the system may lose the last commits, never consistency.
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA busy_timeout=5000");
  // Pages embed large measurement lists: read them through a memory map and keep a larger cache.
  exec("PRAGMA mmap_size=" + std::to_string(kSizeLimitBytes));
  exec("PRAGMA cache_size=-32768");
  {
    detail::Statement st(*this, "PRAGMA page_size");
    st.step();
    const int64_t pageSize = st.integer(0);
    exec("PRAGMA max_page_count=" + std::to_string(kSizeLimitBytes / pageSize));
  }
  sqlite3 *const db = m_connection.handle();
  if (sqlite3_create_function(db, "tavrin_icontains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                              nullptr, icontains, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function(db, "tavrin_iequal", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                              iequal, nullptr, nullptr) != SQLITE_OK)
    m_connection.fail(sqlite3_errcode(db), "register functions");
  if (!changes.empty())
    m_connection.transaction([&] {
      for (const std::string &sql : changes)
        exec(sql);
    });
}

std::vector<std::string> LocalDatabase::layoutChanges() {
  std::vector<std::string> changes;
  collectionChanges<ProjectEntity>(changes);
  collectionChanges<PageEntity>(changes);
  collectionChanges<ScaleEntity>(changes);
  collectionChanges<OutboxTaskEntity>(changes);
  collectionChanges<UserStatsEntity>(changes);
  collectionChanges<PreferencesEntity>(changes);
  collectionChanges<SyncCursorEntity>(changes);
  collectionChanges<PerimeterPricingEntity>(changes);
  // Databases written before a page's measurements lived on its row alone kept a second copy of
  // them in a table of their own.
  if (!detail::columnsOf(*this, "MeasurementEntity").empty())
    changes.emplace_back(R"(DROP TABLE "MeasurementEntity")");
  return changes;
}

namespace {

// The problems SQLite's `check` pragma finds (none when it answers "ok").
std::vector<std::string> integrityProblems(LocalDatabase &db, const char *check) {
  std::vector<std::string> problems;
  detail::Statement st(db, std::string("PRAGMA ") + check + "(100)");
  while (st.step())
    problems.push_back(st.text(0));
  if (problems.empty())
    problems.push_back("no answer");
  if (problems == std::vector<std::string>{"ok"})
    problems.clear();
  return problems;
}

} // namespace

// A damaged file is found before anything writes to it: by the quick check, or by the full
// check when damage was met since the last opening (the quick check does not compare an index
// with its table).
void LocalDatabase::checkIntegrity() {
  const QString mark = m_path + kDamageMarkSuffix;
  const bool full = QFile::exists(mark);
  const char *check = full ? "integrity_check" : "quick_check";
  const std::vector<std::string> problems = integrityProblems(*this, check);
  if (!problems.empty())
    raise(DatabaseError(std::string(check) + ": " + problems.front(), SQLITE_CORRUPT));
  if (full)
    QFile::remove(mark);
}

namespace {

// Columns earlier versions wrote and this one no longer has: opening their file drops them.
struct RetiredColumn {
  const char *table;
  const char *column;
};
constexpr RetiredColumn kRetiredColumns[] = {
    // A mark of a cleared scale that nothing read: a page without a scale says as much.
    {"PageEntity", "clearCanvasScale"},
};

} // namespace

// The statements that bring the collection's table and indexes to this version's layout: a
// property added since the file was written becomes a new column whose rows read as a record
// without that property. A column neither this version nor an earlier one wrote is damage (a
// name in the file's schema text changed under it): the rows would lose that column's values.
template <stored::Stored T> void LocalDatabase::collectionChanges(std::vector<std::string> &out) {
  const CollectionSchema &schema = T::schema();
  const std::string table = std::string("\"") + schema.name + "\"";
  std::set<std::string> known{"id", detail::kDigestColumnName};
  for (const auto &f : T::fields()) {
    known.insert(detail::foldedName(f.name));
    if (f.keepStored)
      known.insert(detail::foldedName(detail::storedDigestColumnName(f)));
  }
  std::set<std::string> existing;
  const std::vector<std::string> columns = detail::columnsOf(*this, schema.name);
  if (columns.empty())
    out.push_back("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY AUTOINCREMENT)");
  for (const std::string &column : columns) {
    existing.insert(detail::foldedName(column));
    if (known.contains(detail::foldedName(column)))
      continue;
    if (std::ranges::any_of(kRetiredColumns, [&](const RetiredColumn &retired) {
          return retired.table == std::string_view(schema.name) &&
                 detail::foldedName(retired.column) == detail::foldedName(column);
        })) {
      out.push_back("ALTER TABLE " + table + " DROP COLUMN \"" + column + "\"");
      continue;
    }
    raise(DatabaseError("the table " + std::string(schema.name) +
                            " holds a column this version does not know: " + column,
                        SQLITE_CORRUPT));
  }
  const auto missing = [&](const std::string &column) {
    return !existing.contains(detail::foldedName(column));
  };
  // Small columns first: SQLite reads a row's columns in order, and a large embedded list would
  // otherwise be paged through to reach the columns after it.
  if (missing(detail::kDigestColumnName))
    out.push_back("ALTER TABLE " + table + " ADD COLUMN " + detail::kDigestColumn + " INTEGER");
  for (const auto &f : T::fields())
    if (f.keepStored && missing(detail::storedDigestColumnName(f)))
      out.push_back("ALTER TABLE " + table + " ADD COLUMN " + detail::storedDigestColumn(f) +
                    " INTEGER");
  for (const bool embedded : {false, true})
    for (const auto &f : T::fields())
      if ((f.kind == stored::ColumnKind::json) == embedded && missing(f.name))
        out.push_back("ALTER TABLE " + table + " ADD COLUMN \"" + f.name + "\" " + sqlType(f.kind));
  std::set<std::string> indexes;
  {
    detail::Statement st(*this, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?");
    st.bind(1, std::string(schema.name));
    while (st.step())
      indexes.insert(detail::foldedName(st.text(0)));
  }
  const auto index = [&](const char *column, const char *kind) {
    const std::string name = std::string(schema.name) + "_" + column;
    if (!indexes.contains(detail::foldedName(name)))
      out.push_back(std::string("CREATE ") + kind + "INDEX \"" + name + "\" ON " + table + "(\"" +
                    column + "\")");
  };
  index(schema.uniqueKey, "UNIQUE ");
  for (const char *column : schema.indexes)
    index(column, "");
}

Collection<ProjectEntity> LocalDatabase::projectEntitys() {
  return Collection<ProjectEntity>(this);
}
Collection<PageEntity> LocalDatabase::pageEntitys() { return Collection<PageEntity>(this); }
Collection<ScaleEntity> LocalDatabase::scaleEntitys() { return Collection<ScaleEntity>(this); }
Collection<OutboxTaskEntity> LocalDatabase::outboxTaskEntitys() {
  return Collection<OutboxTaskEntity>(this);
}
Collection<UserStatsEntity> LocalDatabase::userStatsEntitys() {
  return Collection<UserStatsEntity>(this);
}
Collection<PreferencesEntity> LocalDatabase::preferencesEntitys() {
  return Collection<PreferencesEntity>(this);
}
Collection<SyncCursorEntity> LocalDatabase::syncCursorEntitys() {
  return Collection<SyncCursorEntity>(this);
}
Collection<PerimeterPricingEntity> LocalDatabase::perimeterPricingEntitys() {
  return Collection<PerimeterPricingEntity>(this);
}

void LocalDatabase::requireWriteTxn() const {
  if (!m_inWriteTxn)
    throw std::logic_error("database writes run inside a write transaction");
}

void LocalDatabase::touched(const std::string &table) { m_touched.insert(table); }

void LocalDatabase::refuseWritesOnceDamaged() const {
  if (m_damageSeen)
    throw DatabaseError("the file is damaged: nothing more is written to it", SQLITE_CORRUPT);
}

void LocalDatabase::beginWrite(const void *origin) {
  if (m_inWriteTxn)
    throw std::logic_error("write transactions do not nest");
  refuseWritesOnceDamaged();
  m_connection.run("BEGIN IMMEDIATE"); // prepared once: every edit begins one
  m_inWriteTxn = true;
  m_origin = origin;
  m_touched.clear();
}

void LocalDatabase::commitWrite() {
  refuseWritesOnceDamaged();  // met inside this transaction: the caller's handler rolls back
  m_connection.run("COMMIT"); // on failure the caller's handler rolls back
  m_inWriteTxn = false;
  const std::set<std::string> tables = std::move(m_touched);
  m_touched.clear();
  // A slot may start a transaction of its own: later watchers still hear this one's origin.
  const void *origin = m_origin;
  // Watchers may be created or destroyed by the slots they call.
  const std::vector<DatabaseWatcher *> watchers = m_watchers;
  for (DatabaseWatcher *w : watchers) {
    if (std::find(m_watchers.begin(), m_watchers.end(), w) == m_watchers.end())
      continue;
    // The write is committed whatever a slot does; one failing slot must not silence the rest.
    try {
      w->committed(tables, origin);
    } catch (const std::exception &e) {
      qCWarning(lcStorage).noquote() << "[LocalDatabase] a watcher failed:" << e.what();
    } catch (...) {
      qCWarning(lcStorage).noquote() << "[LocalDatabase] a watcher failed";
    }
  }
}

void LocalDatabase::rollbackWrite() {
  m_inWriteTxn = false;
  m_touched.clear();
  m_connection.rollback();
}

void LocalDatabase::purgeLocalState() {
  writeTxn([this] {
    outboxTaskEntitys().clear();
    pageEntitys().clear();
    projectEntitys().clear();
    scaleEntitys().clear();
    preferencesEntitys().clear();
    userStatsEntitys().clear();
  });
}

} // namespace tavrin
