// Inside the local database: its prepared statements, the SQL plans of queries, and how rows
// are read and written. Only storage, its tests and its benchmarks include this header.
#pragma once

#include "storage/local_database.h"

namespace tavrin {

namespace detail {

// A prepared statement of the database that binds and reads stored values.
class Statement : public SqlStatement {
public:
  Statement(LocalDatabase &db, std::string_view sql);

  using SqlStatement::bind;
  // Binds a stored value; returns a digest of what was bound.
  uint64_t bind(int index, const Map &value, stored::ColumnKind kind);
  void bindAll(const std::vector<Map> &args, int first = 1);
  // A column's value, null when the column holds none; JSON text stays text.
  Map value(int column) const;
};

// A column name as SQLite compares it: without regard to ASCII case.
std::string foldedName(std::string_view name);
// The names of a table's columns in the database `schema` ("main" or an attached one); none when
// it has no such table.
std::vector<std::string> columnsOf(LocalDatabase &db, const std::string &table,
                                   const std::string &schema = "main");

// The digest a stored value is bound with.
uint64_t valueDigest(const Map &value, stored::ColumnKind kind);

// Every row keeps a digest of its stored values, so watchers see changes cheaply.
inline constexpr const char *kDigestColumnName = "_digest";
inline constexpr const char *kDigestColumn = "\"_digest\"";
using stored::mixDigest;

// The SQL pieces of a query, shared by reads, deletes and watchers.
struct QueryPlan {
  const CollectionSchema *schema = nullptr;
  std::string columns;  // of a whole row, id first
  uint64_t leftOut = 0; // one bit per property read as missing instead (stored::LeftOut)
  std::string where;
  std::vector<Map> args;
  std::string orderBy;
  std::optional<int64_t> limit;

  std::string selectSql(const std::string &columns) const;
};

} // namespace detail

namespace detail {

// A lazily read list keeps the digest of its text in a column of its own, checked when the row
// is read: a text that does not match (changed by anything else, or written before the column
// existed) is decoded at once, as every other column is.
template <typename F> std::string storedDigestColumnName(const F &f) {
  return std::string("_") + f.name + "Digest";
}
template <typename F> std::string storedDigestColumn(const F &f) {
  return "\"" + storedDigestColumnName(f) + "\"";
}

// The columns of a whole row, id first, then those digests; a property in `leftOut` is read as
// NULL.
template <stored::Stored T> std::string columnList(uint64_t leftOut = 0) {
  std::string columns = "id";
  size_t index = 0;
  for (const auto &f : T::fields())
    columns += leftOut & (uint64_t{1} << index++) ? std::string(",NULL")
                                                  : std::string(",\"") + f.name + "\"";
  index = 0;
  for (const auto &f : T::fields())
    if (leftOut & (uint64_t{1} << index++))
      columns += f.keepStored ? ",NULL" : "";
    else if (f.keepStored)
      columns += "," + storedDigestColumn(f);
  return columns;
}

template <stored::Stored T> bool hasColumn(const char *name) {
  if (std::string_view(name) == "id")
    return true;
  for (const auto &f : T::fields())
    if (std::string_view(f.name) == name)
      return true;
  return false;
}

// A list whose text matches its digest keeps that text (LazyList); with `lazyLists` it is decoded
// when first read, else at once.
template <stored::Stored T> T decodeRow(const Statement &st, uint64_t leftOut, bool lazyLists) {
  T record;
  record.id = st.integer(0);
  if constexpr (requires { record.leftOut; })
    record.leftOut.fields = leftOut;
  int column = 1;
  int digestColumn = 1 + static_cast<int>(T::fields().size());
  try {
    for (const auto &f : T::fields()) {
      const int at = column++;
      if (f.kind != stored::ColumnKind::json) {
        const Map value = st.value(at);
        stored::readField(f, value.is_null() ? nullptr : &value, record);
        continue;
      }
      const int digestAt = f.keepStored ? digestColumn++ : 0;
      const std::string_view json = st.view(at);
      if (json.data() == nullptr) {
        f.read(nullptr, record);
        continue;
      }
      try {
        if (f.keepStored) {
          const uint64_t digest = stored::JsonWriter::digestOf(json);
          if (!st.isNull(digestAt) && static_cast<uint64_t>(st.integer(digestAt)) == digest) {
            f.keepStored(record,
                         std::make_shared<const stored::StoredJson>(stored::StoredJson{
                             std::string(json), digest, T::schema().name, record.id, f.name}),
                         !lazyLists);
            continue;
          }
        }
        stored::JsonCursor cursor(json);
        f.readJson(cursor, record);
        cursor.finish();
      } catch (const std::exception &e) {
        throw CorruptRecordError(std::string(f.name) + ": " + e.what());
      }
    }
  } catch (const CorruptRecordError &e) {
    throw CorruptRecordError(std::string(T::schema().name) + " id " + std::to_string(record.id) +
                             ": " + e.what());
  }
  return record;
}

// How a query treats a row that cannot be read: a lookup by key or id raises the error; a list
// logs the row and goes on without it, so one damaged row does not hide the others. A lookup
// reads every list at once (or, for a row whose lists are about to be replaced or stored again
// as they are, when first used); a list decodes them when first used, from texts it checked.
enum class Unreadable { raise, raiseKeepingListsUnread, skip };

// Logs one line naming the collection, the row id and the property.
void logSkippedRow(const CorruptRecordError &error);

template <stored::Stored T>
void appendRow(std::vector<T> &rows, const Statement &st, uint64_t leftOut, Unreadable unreadable) {
  if (unreadable != Unreadable::skip) {
    rows.push_back(decodeRow<T>(st, leftOut, unreadable == Unreadable::raiseKeepingListsUnread));
    return;
  }
  try {
    rows.push_back(decodeRow<T>(st, leftOut, true));
  } catch (const CorruptRecordError &e) {
    logSkippedRow(e);
  }
}

// Whether the engine's error says the file is damaged (as opposed to full, locked, read-only).
bool isDamage(const DatabaseError &error);
// Logs one line naming the collection whose list ended early at a damaged part of the file.
void logDamagedList(const QueryPlan &plan, const DatabaseError &error);

template <stored::Stored T>
void appendRows(std::vector<T> &rows, LocalDatabase &db, const QueryPlan &plan,
                Unreadable unreadable) {
  if (plan.orderBy.empty()) {
    Statement st(db, plan.selectSql(plan.columns));
    st.bindAll(plan.args);
    while (st.step())
      appendRow(rows, st, plan.leftOut, unreadable);
    return;
  }
  // A sort would copy whole rows, embedded lists and all, through SQLite's sorter: sort the ids
  // alone, then read the rows by id.
  std::vector<int64_t> ids;
  {
    Statement st(db, plan.selectSql("id"));
    st.bindAll(plan.args);
    while (st.step())
      ids.push_back(st.integer(0));
  }
  rows.reserve(ids.size());
  const std::string byId =
      "SELECT " + plan.columns + " FROM \"" + plan.schema->name + "\" WHERE id=?";
  for (const int64_t id : ids) {
    try {
      Statement st(db, byId);
      st.bind(1, id, stored::ColumnKind::integer);
      if (st.step())
        appendRow(rows, st, plan.leftOut, unreadable);
    } catch (const DatabaseError &error) {
      if (unreadable != Unreadable::skip || !isDamage(error))
        throw;
      logDamagedList(plan, error); // one row in a damaged part; the others may still read
    }
  }
}

// A list whose table is damaged part way answers the rows read before the damage; the database
// has told its damage handler.
template <stored::Stored T>
std::vector<T> fetchRows(LocalDatabase &db, const QueryPlan &plan, Unreadable unreadable) {
  std::vector<T> rows;
  try {
    appendRows(rows, db, plan, unreadable);
  } catch (const DatabaseError &error) {
    if (unreadable != Unreadable::skip || !isDamage(error))
      throw;
    logDamagedList(plan, error);
  }
  return rows;
}

} // namespace detail

template <stored::Stored T>
Query<T>::Query(LocalDatabase *db) : m_db(db), m_plan(std::make_unique<detail::QueryPlan>()) {
  m_plan->schema = &T::schema();
  m_plan->columns = detail::columnList<T>();
}

template <stored::Stored T>
Query<T>::Query(const Query &other)
    : m_db(other.m_db), m_plan(std::make_unique<detail::QueryPlan>(*other.m_plan)) {}

template <stored::Stored T> Query<T>::Query(Query &&other) noexcept = default;

template <stored::Stored T> Query<T> &Query<T>::operator=(const Query &other) {
  m_db = other.m_db;
  m_plan = std::make_unique<detail::QueryPlan>(*other.m_plan);
  return *this;
}

template <stored::Stored T> Query<T> &Query<T>::operator=(Query &&other) noexcept = default;

template <stored::Stored T> Query<T>::~Query() = default;

template <stored::Stored T> Query<T> &Query<T>::filter(const Condition &condition) {
  for (const char *column : condition.columns)
    if (!detail::hasColumn<T>(column))
      throw std::invalid_argument(std::string("no property ") + column + " in " +
                                  m_plan->schema->name);
  m_plan->where = m_plan->where.empty() ? "(" + condition.sql + ")"
                                        : m_plan->where + " AND (" + condition.sql + ")";
  m_plan->args.insert(m_plan->args.end(), condition.args.begin(), condition.args.end());
  return *this;
}

template <stored::Stored T> Query<T> &Query<T>::sortBy(const char *column, Sort order) {
  if (!detail::hasColumn<T>(column))
    throw std::invalid_argument(std::string("no property ") + column);
  m_plan->orderBy =
      std::string("\"") + column + "\"" + (order == Sort::descending ? " DESC" : " ASC");
  return *this;
}

template <stored::Stored T> Query<T> &Query<T>::limit(int64_t count) {
  m_plan->limit = count;
  return *this;
}

template <stored::Stored T>
Query<T> &Query<T>::without(const char *property) requires requires(T record) {
  record.leftOut;
}
{
  size_t index = 0;
  for (const auto &f : T::fields()) {
    if (std::string_view(f.name) == property) {
      m_plan->leftOut |= uint64_t{1} << index;
      m_plan->columns = detail::columnList<T>(m_plan->leftOut);
      return *this;
    }
    ++index;
  }
  throw std::invalid_argument(std::string("no property ") + property);
}

template <stored::Stored T> std::vector<T> Query<T>::findAll() const {
  return detail::fetchRows<T>(*m_db, *m_plan, detail::Unreadable::skip);
}

template <stored::Stored T> std::optional<T> Query<T>::findFirst() const {
  return findFirst(detail::Unreadable::raise);
}

template <stored::Stored T> std::optional<T> Query<T>::findFirstKeepingListsUnread() const {
  return findFirst(detail::Unreadable::raiseKeepingListsUnread);
}

template <stored::Stored T>
std::optional<T> Query<T>::findFirst(detail::Unreadable unreadable) const {
  Query first = *this;
  first.m_plan->limit = 1;
  auto rows = detail::fetchRows<T>(*m_db, *first.m_plan, unreadable);
  return rows.empty() ? std::nullopt : std::optional<T>(std::move(rows.front()));
}

template <stored::Stored T> int64_t Query<T>::count() const {
  detail::Statement st(*m_db, "SELECT count(*) FROM (" + m_plan->selectSql("id") + ")");
  st.bindAll(m_plan->args);
  st.step();
  return st.integer(0);
}

template <stored::Stored T>
QHash<QString, uint64_t> Query<T>::storedDigests(const char *property) const {
  const auto fields = T::fields();
  const auto f = std::ranges::find_if(fields, [&](const auto &field) {
    return field.keepStored && std::string_view(field.name) == property;
  });
  if (f == fields.end())
    throw std::invalid_argument(std::string("no list read when first used named ") + property);
  QHash<QString, uint64_t> digests;
  try {
    detail::Statement st(*m_db, m_plan->selectSql(std::string("\"") + T::schema().uniqueKey +
                                                  "\"," + detail::storedDigestColumn(*f)));
    st.bindAll(m_plan->args);
    while (st.step())
      if (!st.isNull(1))
        digests.insert(QString::fromUtf8(st.view(0)), static_cast<uint64_t>(st.integer(1)));
  } catch (const DatabaseError &error) {
    if (!detail::isDamage(error))
      throw;
    detail::logDamagedList(*m_plan, error);
  }
  return digests;
}

template <stored::Stored T> int64_t Query<T>::deleteAll() const {
  m_db->requireWriteTxn();
  const std::string table = m_plan->schema->name;
  detail::Statement st(*m_db, "DELETE FROM \"" + table + "\" WHERE id IN (" +
                                  m_plan->selectSql("id") + ")");
  st.bindAll(m_plan->args);
  st.step();
  const int64_t removed = m_db->changes();
  if (removed > 0)
    m_db->touched(table);
  return removed;
}

template <stored::Stored T> bool Query<T>::deleteFirst() const {
  Query first = *this;
  first.m_plan->limit = 1;
  return first.deleteAll() > 0;
}

template <stored::Stored T>
QueryWatcher<T> *Query<T>::watch(QObject *parent, bool fireImmediately) const {
  return new QueryWatcher<T>(m_db, *m_plan, fireImmediately, parent);
}

template <stored::Stored T> std::optional<T> Collection<T>::get(int64_t id) const {
  return Query<T>(m_db).filter(idEqualTo(id)).findFirst();
}

template <stored::Stored T> void Collection<T>::put(T &record) const {
  stored::checkRequired(record, T::schema().name);
  if (T::schema().putReplacesByKey)
    adoptIdOfKey(record);
  write(record);
}

template <stored::Stored T> void Collection<T>::putAll(std::vector<T> &records) const {
  for (const T &r : records)
    stored::checkRequired(r, T::schema().name);
  for (T &r : records) {
    if (T::schema().putReplacesByKey)
      adoptIdOfKey(r);
    write(r);
  }
}

template <stored::Stored T> void Collection<T>::putByKey(T &record) const {
  stored::checkRequired(record, T::schema().name);
  adoptIdOfKey(record);
  write(record);
}

template <stored::Stored T> std::optional<T> Collection<T>::getByKey(const QString &key) const {
  return where(textEqualTo(T::schema().uniqueKey, key)).findFirst();
}

template <stored::Stored T>
std::optional<T> Collection<T>::getByKeyKeepingListsUnread(const QString &key) const {
  return where(textEqualTo(T::schema().uniqueKey, key)).findFirstKeepingListsUnread();
}

template <stored::Stored T> bool Collection<T>::deleteByKey(const QString &key) const {
  return where(textEqualTo(T::schema().uniqueKey, key)).deleteFirst();
}

template <stored::Stored T> bool Collection<T>::deleteById(int64_t id) const {
  return Query<T>(m_db).filter(idEqualTo(id)).deleteFirst();
}

template <stored::Stored T> void Collection<T>::clear() const { Query<T>(m_db).deleteAll(); }

template <stored::Stored T> int64_t Collection<T>::count() const { return Query<T>(m_db).count(); }

template <stored::Stored T> Query<T> Collection<T>::query() const { return Query<T>(m_db); }

template <stored::Stored T> Query<T> Collection<T>::where(const Condition &condition) const {
  return Query<T>(m_db).filter(condition);
}

template <stored::Stored T>
CollectionWatcher *Collection<T>::watchLazy(QObject *parent, bool fireImmediately) const {
  return new CollectionWatcher(m_db, T::schema().name, fireImmediately, parent);
}

template <stored::Stored T> Condition Collection<T>::idEqualTo(int64_t id) {
  return {"id = ?", {id}, {"id"}};
}

template <stored::Stored T> QString Collection<T>::keyOf(const T &record) {
  for (const auto &f : T::fields())
    if (std::string_view(f.name) == T::schema().uniqueKey)
      return QString::fromStdString(f.write(record).template get<std::string>());
  throw std::logic_error("collection without its unique key property");
}

template <stored::Stored T> void Collection<T>::adoptIdOfKey(T &record) const {
  if (auto existing = idOfKey(keyOf(record)))
    record.id = *existing;
}

template <stored::Stored T>
std::optional<std::vector<bool>> Collection<T>::unchangedIndexedFields(const T &record) const {
  const auto fields = T::fields();
  static const std::vector<size_t> indexed = [&] {
    std::vector<size_t> positions;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string_view name = fields[i].name;
      if (fields[i].kind == stored::ColumnKind::json)
        continue;
      if (name == T::schema().uniqueKey ||
          std::ranges::any_of(T::schema().indexes,
                              [&](const char *index) { return name == index; }))
        positions.push_back(i);
    }
    return positions;
  }();
  std::string columns = "id";
  for (size_t i : indexed)
    columns += std::string(",\"") + fields[i].name + "\"";
  detail::Statement st(*m_db,
                       "SELECT " + columns + " FROM \"" + T::schema().name + "\" WHERE id = ?");
  st.bind(1, record.id, stored::ColumnKind::integer);
  if (!st.step())
    return std::nullopt;
  std::vector<bool> unchanged(fields.size(), false);
  for (size_t k = 0; k < indexed.size(); ++k) {
    const auto &f = fields[indexed[k]];
    unchanged[indexed[k]] = st.value(static_cast<int>(k) + 1) == f.write(record);
  }
  return unchanged;
}

template <stored::Stored T>
std::optional<int64_t> Collection<T>::idOfKey(const QString &key) const {
  detail::Statement st(*m_db, std::string("SELECT id FROM \"") + T::schema().name + "\" WHERE \"" +
                                  T::schema().uniqueKey + "\" = ?");
  st.bind(1, key.toStdString(), stored::ColumnKind::text);
  if (!st.step())
    return std::nullopt;
  return st.integer(0);
}

template <stored::Stored T> void Collection<T>::write(T &record) const {
  m_db->requireWriteTxn();
  if constexpr (requires { record.leftOut; })
    if (record.leftOut.fields != 0)
      throw std::logic_error(std::string(T::schema().name) +
                             " read without some of its properties cannot be written");
  const auto fields = T::fields();
  const std::string table = T::schema().name;
  const bool hasId = record.id != kNewRecordId;
  // A row that exists is updated in place: SQLite then rewrites only the pages whose bytes
  // changed, where a replacing insert writes the whole row again.
  const std::optional<std::vector<bool>> unchanged =
      hasId ? unchangedIndexedFields(record) : std::nullopt;
  const bool update = unchanged.has_value();
  const auto isSet = [&](size_t field) { return !update || !(*unchanged)[field]; };
  std::string sql;
  int setFields = 0;
  if (update) {
    sql = "UPDATE \"" + table + "\" SET ";
    for (size_t i = 0; i < fields.size(); ++i)
      if (isSet(i)) {
        sql += std::string("\"") + fields[i].name + "\"=?,";
        ++setFields;
      }
    for (const auto &f : fields)
      if (f.keepStored)
        sql += detail::storedDigestColumn(f) + "=?,";
    sql += std::string(detail::kDigestColumn) + "=? WHERE id=?";
  } else {
    std::string columns = hasId ? "id," : "";
    std::string values = hasId ? "?," : "";
    for (const auto &f : fields) {
      columns += std::string("\"") + f.name + "\",";
      values += "?,";
    }
    for (const auto &f : fields)
      if (f.keepStored) {
        columns += detail::storedDigestColumn(f) + ",";
        values += "?,";
      }
    setFields = static_cast<int>(fields.size());
    sql = "INSERT INTO \"" + table + "\"(" + columns + detail::kDigestColumn + ") VALUES (" +
          values + "?)";
  }
  detail::Statement st(*m_db, sql);
  int index = 1;
  if (hasId && !update)
    st.bind(index++, record.id, stored::ColumnKind::integer);
  uint64_t digest = 0;
  int digestIndex = index + setFields; // of the lazily read lists
  std::vector<std::string> &buffers = m_db->writeBuffers();
  // Sized before any is bound: growing the list would move the texts SQLite reads in place.
  const auto embedded = std::count_if(fields.begin(), fields.end(), [](const auto &f) {
    return f.kind == stored::ColumnKind::json;
  });
  buffers.resize(std::max(buffers.size(), static_cast<size_t>(embedded)));
  size_t buffer = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto &f = fields[i];
    if (f.kind != stored::ColumnKind::json) {
      const Map value = f.write(record);
      digest = detail::mixDigest(digest, isSet(i) ? st.bind(index++, value, f.kind)
                                                  : detail::valueDigest(value, f.kind));
      continue;
    }
    // A list still as it was read is stored again from its text, without encoding it.
    std::string_view text;
    uint64_t textDigest = 0;
    if (const stored::StoredJson *kept = f.storedJson ? f.storedJson(record) : nullptr) {
      text = kept->json;
      textDigest = kept->digest;
    } else {
      stored::JsonWriter json(std::move(buffers[buffer]));
      f.writeJson(json, record);
      buffers[buffer] = json.take();
      text = buffers[buffer++];
      textDigest = stored::JsonWriter::digestOf(text);
    }
    st.bindInPlace(index++, text);
    digest = detail::mixDigest(digest, textDigest);
    if (f.keepStored)
      st.bind(digestIndex++, static_cast<int64_t>(textDigest), stored::ColumnKind::integer);
  }
  st.bind(digestIndex++, static_cast<int64_t>(digest), stored::ColumnKind::integer);
  if (update)
    st.bind(digestIndex, record.id, stored::ColumnKind::integer);
  st.step();
  if (!hasId)
    record.id = m_db->lastInsertId();
  m_db->touched(table);
}

template <stored::Stored T>
QueryWatcher<T>::QueryWatcher(LocalDatabase *db, detail::QueryPlan plan, bool fireImmediately,
                              QObject *parent)
    : QueryWatcherBase(db, std::move(plan), fireImmediately, parent) {}

template <stored::Stored T> std::vector<T> QueryWatcher<T>::results() const {
  return detail::fetchRows<T>(*database(), plan(), detail::Unreadable::skip);
}

} // namespace tavrin
