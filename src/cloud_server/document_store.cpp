/*
 * Keeps JSON documents in SQLite, each with a revision and, on versioned paths, a per-user version
 * and a version per field. DocumentStore::commit() runs its checks and writes against one
 * DocumentTransaction, which reads through a cache of parsed documents and ends in store(). A live
 * page's list of measurements lives in rows of its own while the document row, the head, holds
 * null in its place; parsed() and assembledText() put the list back. Both caches answer by
 * revision, so an edit of measurement rows must be followed by putPageHead(). Queries become SQL
 * in QuerySql, run in one or two stages.
 */
#include "cloud_server/document_store.h"

#include "cloud_server/cloud_error.h"
#include "support/map_read.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace tavrin {

namespace {

// A documents row with live = 0 is a tombstone: it keeps its version, so the delta feed can still
// report the deletion. With split = 1 the page's list is in page_measurements, ordered by
// position. The uid there may be null and may repeat within a page, which is why the key is
// (page_path, position).
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS documents (
  path TEXT PRIMARY KEY,
  parent TEXT NOT NULL,
  id TEXT NOT NULL,
  data TEXT NOT NULL,
  revision INTEGER NOT NULL,
  version INTEGER,
  field_versions TEXT,
  live INTEGER NOT NULL,
  split INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS page_measurements (
  page_path TEXT NOT NULL,
  position INTEGER NOT NULL,
  uid TEXT,
  data TEXT NOT NULL,
  PRIMARY KEY (page_path, position)
);
CREATE INDEX IF NOT EXISTS page_measurements_by_uid ON page_measurements(page_path, uid, position);
CREATE TABLE IF NOT EXISTS deleted_measurements (
  page_path TEXT NOT NULL,
  uid TEXT NOT NULL,
  version INTEGER NOT NULL,
  PRIMARY KEY (page_path, uid)
);
CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent, id);
CREATE INDEX IF NOT EXISTS documents_by_version ON documents(parent, version);
CREATE TABLE IF NOT EXISTS version_sequences (uid TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS applied_commits (
  uid TEXT NOT NULL,
  commit_id TEXT NOT NULL,
  revisions TEXT NOT NULL,
  applied_at INTEGER NOT NULL,
  PRIMARY KEY (uid, commit_id)
);
CREATE INDEX IF NOT EXISTS applied_commits_by_time ON applied_commits(applied_at);
)sql";

// The fields the application orders its queries by (tutorials by date, projects by creation and
// by name): each has an index of live documents by collection, order key and id.
constexpr const char *kOrderedFields[] = {"date", "created", "name"};

// How long a commit id is remembered, so a client's resend of a commit whose answer it lost
// is answered again instead of applied twice.
constexpr int64_t kCommitIdLifetimeMs = 24 * 60 * 60 * 1000;

// Empty text gives a null Map, not an empty object; other text must be JSON.
Map parseStored(const std::string &text) { return text.empty() ? Map() : parseMap(text); }

// The state of the document row `stmt` stands on, selected as (revision, version,
// field_versions, live, ...), without its data; not `exists` when the document was deleted.
DocumentTransaction::Stored stateOfRow(const SqlStatement &stmt) {
  DocumentTransaction::Stored stored;
  stored.exists = stmt.integer(3) != 0;
  // The version is read before the early return because a tombstone's version must survive:
  // wasDeleted() tells a deleted document from one that was never there by it.
  stored.version = stmt.integer(1);
  if (!stored.exists)
    return stored;
  stored.revision = stmt.integer(0);
  stored.fieldVersions = stmt.isNull(2) ? Map::object() : parseStored(stmt.text(2));
  return stored;
}

// As stateOfRow(), after stepping to the row; not `exists` when there is none.
DocumentTransaction::Stored readState(SqlStatement &stmt) {
  // Without a row the result is a default Stored, so its version cannot pass for a tombstone's.
  return stmt.step() ? stateOfRow(stmt) : DocumentTransaction::Stored{};
}

std::string textOf(const Map &value) {
  // An encoding failure is reported as the client's bad argument. Inside a transaction the
  // exception also ends the job before the row is written.
  try {
    return encodeMap(value);
  } catch (const std::domain_error &e) {
    throw CloudError("invalid-argument", e.what());
  }
}

constexpr const char *kMeasurements = "measurements";

// Six segments are users/{uid}/projects/{p}/files/{g}; a versioned project has four and is no
// page.
bool isPage(const DocumentPath &path) {
  return path.segments.size() == 6 && path.versionedOwner().has_value();
}

// A document in a collection of a page, as its calculators are.
bool isBelowPage(const DocumentPath &path) {
  return path.segments.size() > 6 &&
         isPage(DocumentPath{{path.segments.begin(), path.segments.begin() + 6}});
}

// Marked deleted, or removed leaving a tombstone's version.
bool wasDeleted(const DocumentTransaction::Stored &stored) {
  // A live document counts as deleted when its own isDeleted field says so. A row that does not
  // exist counts only when it left a version, so a path that was never written is not deleted.
  return stored.exists ? readBool(stored.data(), "isDeleted") : stored.version > 0;
}

// The uid a measurement is found by: its "uid" text without surrounding blanks.
std::optional<std::string> measurementUid(const Map &measurement) {
  // None means the measurement has no usable uid and its row gets a null one, which no lookup by
  // uid matches. Text made of blanks alone gives an empty uid instead, and " m1 " gives "m1".
  if (!measurement.is_object())
    return std::nullopt;
  const auto it = measurement.find("uid");
  if (it == measurement.end() || !it->is_string())
    return std::nullopt;
  const auto &text = it->get_ref<const std::string &>();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Walks both objects in step and skips "version" wherever it stands, so {a, version, b} and {a, b}
// agree while {a, b} and {b, a} do not. put() needs this to store a document whose fields were
// only reordered.
bool sameKeyOrder(const Map &a, const Map &b) {
  auto ia = a.begin();
  auto ib = b.begin();
  while (true) {
    while (ia != a.end() && ia.key() == "version")
      ++ia;
    while (ib != b.end() && ib.key() == "version")
      ++ib;
    if (ia == a.end() || ib == b.end())
      return ia == a.end() && ib == b.end();
    if (ia.key() != ib.key())
      return false;
    ++ia;
    ++ib;
  }
}

// A ticket names its author (or nobody, when the app holds no profile): never another user.
void checkTicketAuthor(const DocumentWrite &write, const Caller &caller) {
  if (caller.privileged || !isHelpTicket(write.path))
    return;
  const auto author = write.data.find("userId");
  // A missing or null userId passes. Anything that is not text is refused, as is a userId sent by
  // a caller without a uid.
  if (author != write.data.end() && !author->is_null() &&
      (!author->is_string() || !caller.uid || *author != *caller.uid))
    throw CloudError("permission-denied", "A ticket's userId must be the signed-in user's.");
}

void checkCursor(const std::optional<Map> &cursor, size_t orderCount) {
  // With two orderBy fields a cursor has one to three values, and a third must be the document id.
  // Without orderBy the id is the one value allowed. beyond() and rangeOfFirstKey() index into the
  // cursor relying on this.
  if (cursor && (!cursor->is_array() || cursor->empty() || cursor->size() > orderCount + 1))
    throw CloudError("invalid-argument",
                     "a cursor lists the orderBy values, optionally followed by a document id");
  if (cursor && cursor->size() == orderCount + 1 && !cursor->back().is_string())
    throw CloudError("invalid-argument", "the document id of a cursor must be text");
}

// A query as SQL over the documents table: filters, order, cursors and limit all in SQLite, so
// that a page reads its own rows only. Field values are read with json_extract; a value's order
// key is its kind (as kindRank) and its value, with lists, objects and timestamps by their
// JSON text. An index serves a range of one kind only: a query from a start cursor reads the
// cursor's kind first (`Stage::cursorKind`), then the kinds after it (`Stage::laterKinds`).
class QuerySql {
public:
  // The stage `whole` runs the query in one statement; the other two need a start cursor and must
  // run in this order, as their results are joined end to end.
  enum class Stage { whole, cursorKind, laterKinds };

  QuerySql(const DocumentQuery &query, Stage stage = Stage::whole,
           std::optional<int64_t> limit = std::nullopt)
      : m_query(query), m_stage(stage), m_limit(limit) {}

  // Two stages are needed when an ordered query has a start cursor. If created starts at 10, a
  // number, the first stage reads numbers from 10 on and the second the kinds ranked after
  // numbers. Without orderBy the key is the id alone, so one statement does.
  static std::vector<Stage> stagesOf(const DocumentQuery &query) {
    if (!query.orderBy.empty() && (query.startAt || query.startAfter))
      return {Stage::cursorKind, Stage::laterKinds};
    return {Stage::whole};
  }

  // The statement text; bind() then binds its values.
  std::string text() {
    // Each call of bound() appends to m_values and returns the number of its parameter, so terms
    // may be built in any order as long as their values go through it. bind() must come after this
    // method, which fills the list.
    std::string where = "parent = " + bound(m_query.collection.text()) + " AND live = 1";
    // Only pages keep rows of their own: elsewhere the term is always true, and it lets a query
    // use the ordering indexes, which leave such pages out.
    if (!holdsPages(m_query.collection))
      where += " AND split = 0";
    for (const auto &filter : m_query.where)
      where += " AND " + equals(filter.field, filter.value);
    std::vector<Column> columns;
    // A document without the field has no json_type, hence a null rank, and drops out of the
    // query. The term also repeats the condition of the partial index from orderIndex(), without
    // which SQLite could not use that index.
    for (const auto &order : m_query.orderBy) {
      where += " AND " + rankOf(order.field) + " IS NOT NULL";
      columns.push_back({rankOf(order.field), order.descending});
      columns.push_back({valueOf(order.field), order.descending});
    }
    // The id comes last as a tie-breaker, so documents with equal values have a fixed order and a
    // cursor can point between them. It follows the direction of the last orderBy field, which
    // lets one index scan serve both.
    columns.push_back({"id", !m_query.orderBy.empty() && m_query.orderBy.back().descending});
    const std::pair<const std::optional<Map> &, const char *> cursors[] = {
        {m_query.startAt, ">="},
        {m_query.startAfter, ">"},
        {m_query.endAt, "<="},
        {m_query.endBefore, "<"}};
    for (const auto &[cursor, op] : cursors)
      if (cursor)
        where += " AND " + beyond(columns, *cursor, op);
    where += rangeOfFirstKey(columns);
    std::string order;
    // In the cursorKind stage the first rank is fixed by an equality, so it adds nothing to the
    // order and is left out.
    for (size_t i = m_stage == Stage::cursorKind ? 1 : 0; i < columns.size(); ++i)
      order += (order.empty() ? "" : ", ") + columns[i].expression +
               (columns[i].descending ? " DESC" : "");
    std::string sql =
        "SELECT path, revision, data, split FROM documents WHERE " + where + " ORDER BY " + order;
    // A limit given to the constructor is what remains for this stage and takes precedence over
    // the query's own.
    if (const auto limit = m_limit ? m_limit : m_query.limit)
      sql += " LIMIT " + bound(*limit);
    return sql;
  }

  // Values arrive here as text or numbers only, since sqlValue() has turned the other kinds into
  // one of these. An unsigned integer above INT64_MAX does not fit SQLite's integer and is bound
  // as a real, with the loss of precision that brings.
  void bind(SqlStatement &stmt) const {
    for (size_t i = 0; i < m_values.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      const Map &value = m_values[i];
      if (value.is_string())
        stmt.bind(index, value.get_ref<const std::string &>());
      else if (value.is_number_integer() &&
               !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)))
        stmt.bind(index, value.get<int64_t>());
      else
        stmt.bindReal(index, value.get<double>());
    }
  }

  // The SQL of an index that serves ordering by `field` (a plain name) in any direction. It holds
  // the documents that have the field only (as such a query reads them), so that a write of a
  // document without it leaves the index alone. Pages that keep their measurements in rows are
  // left out too: the application orders no pages, and their heads change with every measurement
  // edit. A query of pages reads its collection instead.
  static std::string orderIndex(const std::string &field) {
    // The index expressions come from the same rankOf() and valueOf() as the queries, because
    // SQLite matches an expression index by its expression. A change to either changes the SQL,
    // and an index already in the database under the same name is then kept by IF NOT EXISTS.
    const DocumentQuery none;
    QuerySql sql(none);
    const std::string rank = sql.rankOf(field);
    return "CREATE INDEX IF NOT EXISTS documents_ordered_by_" + field + " ON documents(parent, " +
           rank + ", " + sql.valueOf(field) + ", id) WHERE live = 1 AND split = 0 AND " + rank +
           " IS NOT NULL";
  }

private:
  static bool holdsPages(const DocumentPath &collection) {
    // Tests the collection by giving it a made-up child: users/u/projects/p/files plus one segment
    // has the shape of a page.
    DocumentPath child = collection;
    child.segments.emplace_back("page");
    return isPage(child);
  }

  // One component of the sort key. Each orderBy field gives two of them, its rank and its value,
  // and the id is the last.
  struct Column {
    std::string expression;
    bool descending;
  };

  // SQLite numbers parameters from 1, so the size after the push is the number of the value just
  // added.
  std::string bound(Map value) {
    m_values.push_back(std::move(value));
    return "?" + std::to_string(m_values.size());
  }

  // The JSON path of a dotted field: written out when it is plain (so an expression index can
  // match it), bound otherwise.
  std::string pathOf(const std::string &field) {
    // Only letters, digits, '_' and '.' pass, none of which can end the quoted SQL text the path
    // is written into. Leading, trailing and doubled dots are turned away because they would leave
    // an empty key.
    const bool plain =
        !field.empty() &&
        std::all_of(field.begin(), field.end(),
                    [](char c) {
                      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
                    }) &&
        field.front() != '.' && field.back() != '.' && field.find("..") == std::string::npos;
    if (plain)
      return "'$." + field + "'";
    // Each key is quoted by itself: "my field.x" becomes $."my field"."x". A dot still separates
    // keys, so a key that itself holds a dot cannot be addressed.
    std::string path = "$";
    size_t start = 0;
    while (true) {
      const size_t dot = field.find('.', start);
      const std::string key = field.substr(start, dot == std::string::npos ? dot : dot - start);
      // A quote would end the quoted key early and change the path.
      if (key.find('"') != std::string::npos)
        throw CloudError("invalid-argument", "a field name may not hold a double quote");
      if (std::any_of(key.begin(), key.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        throw CloudError("invalid-argument", "a field name may not hold a control character");
      path += ".\"" + key + "\"";
      if (dot == std::string::npos)
        break;
      start = dot + 1;
    }
    return bound(path);
  }

  // The data the field is read from: a page that keeps its measurements in rows of their own
  // has none in its data.
  static std::string dataFor(const std::string &field) {
    // Applies to "measurements" and to paths below it. The head of a split page holds null there,
    // which would otherwise rank as a real null; read from '{}' the field is missing, and an
    // ordering by it skips the page.
    return field.substr(0, field.find('.')) == kMeasurements ? "iif(split, '{}', data)" : "data";
  }

  std::string rankOf(const std::string &field) {
    const std::string at = dataFor(field) + ", " + pathOf(field);
    // The ranks must agree with kindRank(), whose results are bound and compared with this
    // expression. A missing field matches no WHEN and gives null. A timestamp is stored as an
    // object with a "$timestamp" text, so objects need the second look to tell rank 3 from 7.
    return "CASE json_type(" + at +
           ") WHEN 'null' THEN 0 WHEN 'true' THEN 1 WHEN 'false' THEN 1 WHEN 'integer' THEN 2 "
           "WHEN 'real' THEN 2 WHEN 'text' THEN 4 WHEN 'array' THEN 6 WHEN 'object' THEN "
           "iif(json_extract(" +
           at + ") GLOB '{\"$timestamp\":\"*\"}', 3, 7) END";
  }

  // Null is 0: a row value holding null never compares equal.
  std::string valueOf(const std::string &field) {
    return "coalesce(json_extract(" + dataFor(field) + ", " + pathOf(field) + "), 0)";
  }

  // The SQL value `value` has as valueOf() reads it.
  Map sqlValue(const Map &value) {
    // Mirrors what json_extract returns: 1 or 0 for a bool, numbers and text as they are, and JSON
    // text for the rest. Null becomes 0 to match the coalesce in valueOf().
    switch (kindRank(value)) {
    case 0:
      return 0;
    case 1:
      return value.get<bool>() ? 1 : 0;
    case 2:
    case 4:
      return value;
    default:
      return value.dump();
    }
  }

  // The kind is tested besides the value, because json_extract alone gives 1 for both true and the
  // number 1. Null and the bools are settled by the type alone.
  std::string equals(const std::string &field, const Map &value) {
    const std::string at = dataFor(field) + ", " + pathOf(field);
    const int rank = kindRank(value);
    if (rank == 0)
      return "json_type(" + at + ") = 'null'";
    if (rank == 1)
      return "json_type(" + at + ") = '" + (value.get<bool>() ? "true" : "false") + "'";
    // Both number types are accepted, so a filter of 5 also finds 5.0.
    std::string same = rank == 2 ? "json_type(" + at + ") IN ('integer', 'real')"
                                 : rankOf(field) + " = " + std::to_string(rank);
    return same + " AND json_extract(" + at + ") = " + bound(sqlValue(value));
  }

  // Rows whose key lies `op` (in the query's order) of the cursor, which gives the first of the
  // key's components.
  std::string beyond(const std::vector<Column> &columns, const Map &cursor, const std::string &op) {
    // Builds the compared prefix of the sort key. A cursor ["Kim"] on name gives (rank, name)
    // against (4, 'Kim'); ["Kim", "x1"] adds the id. A shorter cursor therefore treats all
    // documents with that name as equal to it.
    std::vector<std::pair<const Column *, std::string>> parts; // column and its bound value
    for (size_t i = 0; i < cursor.size(); ++i) {
      if (i == m_query.orderBy.size()) {
        parts.emplace_back(&columns.back(), bound(cursor[i]));
        break;
      }
      // Field i has its rank at column 2i and its value at 2i + 1; the branch above takes the id,
      // which stands after them all.
      parts.emplace_back(&columns[2 * i], bound(kindRank(cursor[i])));
      parts.emplace_back(&columns[2 * i + 1], bound(sqlValue(cursor[i])));
    }
    // Gives the strict comparison for one column: "after" means ">" when ascending and "<" when
    // descending, and the reverse for an end cursor.
    const auto directed = [&](const Column &column) {
      const bool after = op[0] == '>';
      return std::string(after != column.descending ? ">" : "<");
    };
    const bool oneDirection = std::all_of(parts.begin(), parts.end(), [&](const auto &part) {
      return part.first->descending == parts.front().first->descending;
    });
    // SQLite compares row values from left to right, which is just the order of the sort key when
    // all directions agree. For startAfter ["Kim", "x1"] ascending this is (rank, name, id) > (4,
    // 'Kim', 'x1'). op.substr(1) restores the "=" of an inclusive cursor.
    if (oneDirection) {
      std::string keys, values;
      for (const auto &[column, value] : parts) {
        keys += (keys.empty() ? "" : ", ") + column->expression;
        values += (values.empty() ? "" : ", ") + value;
      }
      return "(" + keys + ") " + directed(*parts.front().first) + op.substr(1) + " (" + values +
             ")";
    }
    // Mixed directions: the first differing component decides.
    std::string any, equal;
    // Each round adds one case: all earlier components equal and this one beyond the cursor. For a
    // descending and b ascending from [5, 3], the cases include a = 5 AND b > 3, each with its
    // rank tests. `equal` grows after its use, so a component is never required to equal and
    // differ at once.
    for (const auto &[column, value] : parts) {
      any += (any.empty() ? "(" : " OR (") + equal + column->expression + " " + directed(*column) +
             " " + value + ")";
      equal += column->expression + " = " + value + " AND ";
    }
    // A two-character op is inclusive, so a row equal to the cursor in every compared component is
    // let in; the 1 closes the trailing AND.
    if (op.size() == 2)
      any += " OR (" + equal + "1)";
    return "(" + any + ")";
  }

  // Bounds on the first order key that an index can serve (the cursors' exact conditions hold
  // besides): the start cursor's kind and from its value on, or the kinds after it; the end
  // cursor's kind and value.
  std::string rangeOfFirstKey(const std::vector<Column> &columns) {
    if (m_query.orderBy.empty())
      return {};
    const Column &rank = columns[0];
    const Column &value = columns[1];
    // "Forward" is the direction the results run in, so the same code serves ascending and
    // descending order.
    const std::string forward = rank.descending ? "<" : ">";
    const std::string backward = rank.descending ? ">" : "<";
    const std::optional<Map> &start = m_query.startAfter ? m_query.startAfter : m_query.startAt;
    const std::optional<Map> &end = m_query.endBefore ? m_query.endBefore : m_query.endAt;
    std::string range;
    // The start cursor is dereferenced here without a test: stagesOf() chooses the two cursor
    // stages only when there is one.
    if (m_stage == Stage::laterKinds)
      range += " AND " + rank.expression + " " + forward + " " + bound(kindRank((*start)[0]));
    if (m_stage == Stage::cursorKind)
      range += " AND " + rank.expression + " = " + bound(kindRank((*start)[0])) + " AND " +
               value.expression + " " + forward + "= " + bound(sqlValue((*start)[0]));
    // Rows beyond the end cursor's kind need not be read. With created from 10 to "b", this stage
    // reads the kinds after 2 up to 4.
    if (end && m_stage != Stage::cursorKind)
      range += " AND " + rank.expression + " " + backward + "= " + bound(kindRank((*end)[0]));
    // The end value bounds this stage only when both cursors have the same kind: 10 to 20 reads
    // values from 10 to 20. With an end of another kind the exact condition from beyond() decides
    // alone, as values of different kinds are not comparable here.
    if (end && m_stage == Stage::cursorKind && kindRank((*end)[0]) == kindRank((*start)[0]))
      range += " AND " + value.expression + " " + backward + "= " + bound(sqlValue((*end)[0]));
    return range;
  }

  // A reference, not a copy: the query must outlive this object.
  const DocumentQuery &m_query;
  Stage m_stage;
  std::optional<int64_t> m_limit;
  // The values in the order of their parameters: element 0 is ?1.
  std::vector<Map> m_values;
};

} // namespace

// A document that does not exist has no "data" key at all. DocumentStore::query() writes the same
// shape as text, so the two must change together.
Map DocumentSnapshot::toMap() const {
  Map out = Map::object();
  out["path"] = path;
  out["id"] = path.substr(path.rfind('/') + 1);
  out["exists"] = exists;
  out["revision"] = revision;
  if (exists)
    out["data"] = data;
  return out;
}

// Never dereferences a null document: without one it returns a shared empty object. Otherwise the
// reference lives as long as a Stored that shares the document, even when the cache drops its
// entry.
const Map &DocumentTransaction::Stored::data() const {
  static const Map none = Map::object();
  return document ? *document : none;
}

// Reads the row's state first and then the data by its revision, so an unchanged document comes
// from the cache without parsing. For a tombstone the data stays empty and the version is kept.
DocumentTransaction::Stored DocumentTransaction::read(const DocumentPath &path) {
  SqlStatement stmt(
      m_store.m_db,
      "SELECT revision, version, field_versions, live FROM documents WHERE path = ?1");
  const std::string key = path.text();
  stmt.bind(1, key);
  Stored stored = readState(stmt);
  if (stored.exists)
    stored.document = m_store.parsed(key, stored.revision);
  return stored;
}

// The store remembers the last version it gave each user. A job or batch that rolls back leaves
// it ahead of the table: the next version skips numbers, but none is given twice.
int64_t DocumentTransaction::nextVersion(const std::string &uid) {
  // For a known user the number is counted in memory and written as an absolute value, so a row
  // left behind by a rollback catches up with the next write.
  auto &known = m_store.m_versions;
  if (const auto it = known.find(uid); it != known.end()) {
    SqlStatement stmt(m_store.m_db, "UPDATE version_sequences SET value = ?2 WHERE uid = ?1");
    stmt.bind(1, uid).bind(2, ++it->second).run();
    return it->second;
  }
  // The first use of a user starts at 1 or continues from the table, and RETURNING gives the
  // number without a second read.
  SqlStatement stmt(m_store.m_db,
                    "INSERT INTO version_sequences(uid, value) VALUES (?1, 1) "
                    "ON CONFLICT(uid) DO UPDATE SET value = value + 1 RETURNING value");
  stmt.bind(1, uid);
  stmt.step();
  const int64_t version = stmt.integer(0);
  constexpr size_t kKnownSequences = 4096;
  // At the bound the whole map is dropped instead of choosing entries; a forgotten user goes
  // through the insert above again.
  if (known.size() >= kKnownSequences)
    known.clear();
  known.emplace(uid, version);
  return version;
}

// One counter serves all documents and is raised in memory only. It is not set back on a rollback,
// so a cache entry left by a failed job carries a number no later row will get.
int64_t DocumentTransaction::nextRevision() { return ++m_store.m_revision; }

// The rows keep the highest revision given until one is deleted outright: then the counter keeps
// it, so that a number a client saw is never given again after a restart.
void DocumentTransaction::keepRevisionCounter() {
  // Must accompany a delete of document rows: the constructor otherwise finds just the highest
  // revision among those still there.
  SqlStatement stmt(m_store.m_db, "INSERT INTO counters(name, value) VALUES ('revision', ?1) "
                                  "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  stmt.bind(1, m_store.m_revision).run();
}

void DocumentTransaction::store(const DocumentPath &path, Map data, int64_t revision,
                                std::optional<int64_t> version, const Map &fieldVersions,
                                bool exists, bool rowsKept) {
  CloudDatabase &db = m_store.m_db;
  const std::string key = path.text();
  // Tells the rest of the store which paths this transaction touched; remove() and removeTree()
  // add theirs themselves when they bypass this method.
  m_written.push_back(key);
  const bool page = isPage(path);
  bool split = rowsKept;
  std::string text;
  // The rows are already as they should be, so the head alone is written. The null keeps the key
  // at its place among the fields, where assembledText() later inserts the list.
  if (rowsKept) {
    data[kMeasurements] = nullptr;
    text = textOf(data);
  } else {
    if (page) {
      // The old rows go first even if the new data has no list or is a tombstone. The count
      // remembered for this page would be wrong afterwards, so it is dropped too.
      SqlStatement clear(db, "DELETE FROM page_measurements WHERE page_path = ?1");
      clear.bind(1, key).run();
      if (m_rows && m_rows->first == key)
        m_rows.reset();
    }
    const auto list = data.find(kMeasurements);
    // A list is moved into rows only on a live page; a value that is not an array stays in the
    // data. An empty list also sets split, and reads back as [].
    split = page && exists && list != data.end() && list->is_array();
    if (split) {
      int64_t position = 0;
      for (const Map &measurement : *list) {
        // Rows are numbered from 0 in list order, since position is what restores the order.
        SqlStatement row(db, "INSERT INTO page_measurements(page_path, position, uid, data) "
                             "VALUES (?1, ?2, ?3, ?4)");
        row.bind(1, key).bind(2, position++);
        if (const auto uid = measurementUid(measurement))
          row.bind(3, *uid);
        else
          row.bindNull(3);
        row.bind(4, textOf(measurement)).run();
      }
      // The list is taken out while the head is encoded and then put back, so the cache below
      // receives the complete document without copying the list.
      Map rows = std::move(*list);
      *list = nullptr;
      text = textOf(data);
      *list = std::move(rows);
    } else {
      text = textOf(data);
    }
  }
  // Updated in place: parent and id follow from the path, so their index is left alone.
  SqlStatement stmt(db, "INSERT INTO documents(path, parent, id, data, revision, "
                        "version, field_versions, live, split) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                        "ON CONFLICT(path) DO UPDATE SET data = excluded.data, "
                        "revision = excluded.revision, version = excluded.version, "
                        "field_versions = excluded.field_versions, live = excluded.live, "
                        "split = excluded.split");
  stmt.bind(1, key).bind(2, path.parentText()).bind(3, path.id());
  stmt.bind(4, text).bind(5, revision).bind(6, version);
  if (version)
    stmt.bind(7, textOf(fieldVersions));
  else
    stmt.bindNull(7);
  stmt.bind(8, int64_t{exists ? 1 : 0}).bind(9, int64_t{split ? 1 : 0}).run();
  // After an edit of rows there is no complete document at hand, so the cached one is dropped and
  // the next parsed() builds it again.
  if (rowsKept || !exists)
    m_store.m_cache.erase(key);
  else
    m_store.remember(key, revision, std::make_shared<const Map>(std::move(data)));
  // The row count goes in with the head when this transaction knows it, which spares the next one
  // a COUNT(*). The version is dereferenced, so rowsKept needs a version.
  if (rowsKept)
    m_store.rememberHead(
        key,
        {{true, std::make_shared<const Map>(std::move(data)), revision, *version, fieldVersions},
         m_rows && m_rows->first == key ? std::optional(m_rows->second) : std::nullopt});
}

// Writes a whole document unless nothing changed. `reserved` is a version the caller already took
// and uses in place of a new one; it is ignored for unversioned paths.
DocumentTransaction::Written DocumentTransaction::put(const DocumentPath &path, Map data,
                                                      std::optional<int64_t> reserved) {
  const Stored before = read(path);
  const auto owner = path.versionedOwner();
  if (!owner) {
    // An equal document keeps its revision, so clients that check it see no change.
    if (before.exists && before.data() == data)
      return {before.revision, 0};
    const int64_t revision = nextRevision();
    store(path, std::move(data), revision, std::nullopt, Map(), true);
    return {revision, 0};
  }
  // The version is the server's: compare fields without it.
  const Map &old = before.data();
  // Names the fields added, altered or removed. From {a: 1, b: 2} to {a: 1, c: 3} it holds c and
  // b; if 8 is the new version, both get field version 8 while a keeps its own. Over a tombstone
  // the old data is empty, so every field but "version" counts.
  std::vector<std::string> changed;
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (it.key() == "version")
      continue;
    const auto found = old.find(it.key());
    if (found == old.end() || *found != it.value())
      changed.push_back(it.key());
  }
  for (auto it = old.begin(); it != old.end(); ++it)
    if (it.key() != "version" && !data.contains(it.key()))
      changed.push_back(it.key());
  // Nothing is written for an identical document, so no version is used up and the delta feed has
  // nothing to repeat. A mere change of key order still goes on to stamp(), though with no field
  // marked.
  if (before.exists && changed.empty() && sameKeyOrder(old, data))
    return {before.revision, before.version};
  return stamp(path, std::move(data), reserved ? *reserved : nextVersion(*owner), before, changed,
               false);
}

// For callers that edited single rows: it writes the head and leaves page_measurements alone. The
// comparison put() makes is skipped, so the caller must name the changed fields itself.
DocumentTransaction::Written
DocumentTransaction::putPageHead(const DocumentPath &page, Map head, int64_t version,
                                 const Stored &previous,
                                 const std::vector<std::string> &changedFields) {
  return stamp(page, std::move(head), version, previous, changedFields, true);
}

DocumentTransaction::Written DocumentTransaction::stamp(const DocumentPath &path, Map data,
                                                        int64_t version, const Stored &previous,
                                                        const std::vector<std::string> &changed,
                                                        bool rowsKept) {
  // Overwrites whatever version the client sent.
  data["version"] = version;
  // A document written over a tombstone starts with no field versions. A removed field keeps an
  // entry, set to the version that removed it.
  Map fieldVersions = previous.exists ? previous.fieldVersions : Map::object();
  for (const auto &key : changed)
    fieldVersions[key] = version;
  const int64_t revision = nextRevision();
  store(path, std::move(data), revision, version, fieldVersions, true, rowsKept);
  return {revision, version};
}

// As read(), but without loading the measurements: on a split page that field is null in the
// result. Use measurementVersion() and measurementCount() for the list.
DocumentTransaction::Stored DocumentTransaction::readPageHead(const DocumentPath &page) {
  SqlStatement stmt(m_store.m_db, "SELECT revision, version, field_versions, live, data "
                                  "FROM documents WHERE path = ?1");
  const std::string key = page.text();
  stmt.bind(1, key);
  if (!stmt.step())
    return {};
  // The head as this store last wrote it, when the row is still at that revision.
  const auto &heads = m_store.m_heads;
  if (const auto it = heads.find(key);
      it != heads.end() && stmt.integer(3) != 0 && it->second.head.revision == stmt.integer(0)) {
    // The cached count is taken only when this transaction has none for the page, since its own
    // may already include rows it added or removed.
    if (it->second.rows && !(m_rows && m_rows->first == key))
      m_rows.emplace(key, *it->second.rows);
    return it->second.head;
  }
  Stored stored = stateOfRow(stmt);
  if (stored.exists)
    stored.document = std::make_shared<const Map>(parseStored(stmt.text(4)));
  return stored;
}

// Three answers are possible: none when no row has this uid, a null Map when the measurement has
// no version, and otherwise its value. Of rows with the same uid the first counts, the same one
// putMeasurement() replaces.
std::optional<Map> DocumentTransaction::measurementVersion(const DocumentPath &page,
                                                           const std::string &uid) {
  // "->" gives the field's JSON text as stored, so the number parses as it would in the whole.
  SqlStatement stmt(m_store.m_db, "SELECT data -> '$.version' FROM page_measurements WHERE "
                                  "page_path = ?1 AND uid = ?2 ORDER BY position LIMIT 1");
  stmt.bind(1, page.text()).bind(2, uid);
  if (!stmt.step())
    return std::nullopt;
  return stmt.isNull(0) ? Map() : parseStored(stmt.text(0));
}

// Replaces the first row with this uid, keeping its position, or appends a new one. `uid` must be
// in the trimmed form measurementUid() gives, as that is what the rows hold. Returns the JSON text
// as stored.
std::string DocumentTransaction::putMeasurement(const DocumentPath &page, const std::string &uid,
                                                const Map &measurement) {
  CloudDatabase &db = m_store.m_db;
  const std::string key = page.text();
  const std::string text = textOf(measurement);
  SqlStatement update(db, "UPDATE page_measurements SET data = ?3 WHERE page_path = ?1 AND "
                          "position = (SELECT MIN(position) FROM page_measurements "
                          "WHERE page_path = ?1 AND uid = ?2)");
  update.bind(1, key).bind(2, uid).bindInPlace(3, text).run();
  // The count belongs to the statement just run, so it has to be read before another one.
  if (m_store.m_db.changes() > 0)
    return text;
  // MAX over no rows is null, so an empty page gets position 0; with rows at 0, 1 and 4 the next
  // is 5. The aggregate returns a row even for an empty page, so the insert takes place there too.
  SqlStatement insert(db, "INSERT INTO page_measurements(page_path, position, uid, data) "
                          "SELECT ?1, COALESCE(MAX(position), -1) + 1, ?2, ?3 "
                          "FROM page_measurements WHERE page_path = ?1");
  insert.bind(1, key).bind(2, uid).bindInPlace(3, text).run();
  addRows(key, 1);
  return text;
}

// Removes at most one row, the first with this uid, and leaves a gap in the positions, which does
// no harm as only their order matters. The deletion is recorded only if a row went; a later one
// replaces the version.
void DocumentTransaction::removeMeasurement(const DocumentPath &page, const std::string &uid,
                                            int64_t version) {
  SqlStatement stmt(m_store.m_db, "DELETE FROM page_measurements WHERE page_path = ?1 AND "
                                  "position = (SELECT MIN(position) FROM page_measurements "
                                  "WHERE page_path = ?1 AND uid = ?2)");
  const std::string key = page.text();
  stmt.bind(1, key).bind(2, uid).run();
  const int64_t removed = m_store.m_db.changes();
  addRows(key, -removed);
  if (removed > 0) {
    SqlStatement tombstone(m_store.m_db, "INSERT OR REPLACE INTO deleted_measurements(page_path, "
                                         "uid, version) VALUES (?1, ?2, ?3)");
    tombstone.bind(1, key).bind(2, uid).bind(3, version).run();
  }
}

// The version of the last recorded deletion of this uid on the page. putMeasurement() does not
// clear it, so a measurement added again can have one as well.
std::optional<int64_t> DocumentTransaction::measurementDeletedAt(const DocumentPath &page,
                                                                 const std::string &uid) {
  SqlStatement stmt(m_store.m_db,
                    "SELECT version FROM deleted_measurements WHERE page_path = ?1 AND uid = ?2");
  stmt.bind(1, page.text()).bind(2, uid);
  if (!stmt.step())
    return std::nullopt;
  return stmt.integer(0);
}

// Counts once and then answers from m_rows, which holds a single page: asking for another page
// replaces it.
int64_t DocumentTransaction::measurementCount(const DocumentPath &page) {
  const std::string key = page.text();
  if (m_rows && m_rows->first == key)
    return m_rows->second;
  SqlStatement stmt(m_store.m_db, "SELECT COUNT(*) FROM page_measurements WHERE page_path = ?1");
  stmt.bind(1, key).step();
  m_rows.emplace(key, stmt.integer(0));
  return m_rows->second;
}

void DocumentTransaction::addRows(const std::string &page, int64_t added) {
  // Without a known count there is nothing to adjust; a later COUNT(*) sees the rows as they are.
  if (m_rows && m_rows->first == page)
    m_rows->second += added;
}

// Unversioned documents are deleted outright, versioned ones become tombstones. A missing or
// already deleted document returns early, so removing twice uses no second version. Documents
// below the path are left in place.
void DocumentTransaction::remove(const DocumentPath &path) {
  const Stored previous = read(path);
  if (!previous.exists)
    return;
  const auto owner = path.versionedOwner();
  if (!owner) {
    keepRevisionCounter();
    SqlStatement stmt(m_store.m_db, "DELETE FROM documents WHERE path = ?1");
    stmt.bind(1, path.text()).run();
    m_written.push_back(path.text());
    return;
  }
  const int64_t version = nextVersion(*owner);
  // Only these three fields remain of the data. store() is told the document does not exist, which
  // also clears a page's rows.
  Map tombstone = Map::object();
  tombstone["uid"] = path.id();
  tombstone["isDeleted"] = true;
  tombstone["version"] = version;
  store(path, std::move(tombstone), nextRevision(), version, Map::object(), false);
}

void DocumentTransaction::removeTree(const DocumentPath &root) {
  const std::string key = root.text();
  // The slash limits the match to real descendants: below a/b lies a/b/c but not a/bc.
  const std::string below = key + "/";
  // substr, not LIKE: ids may hold the pattern characters.
  constexpr const char *kUnder = "(path = ?1 OR substr(path, 1, length(?2)) = ?2)";
  // The paths must be collected before the delete. Tombstones are listed too, as no test of `live`
  // is made.
  SqlStatement list(m_store.m_db, std::string("SELECT path FROM documents WHERE ") + kUnder);
  list.bind(1, key).bind(2, below);
  while (list.step())
    m_written.push_back(list.text(0));
  SqlStatement rows(m_store.m_db,
                    "DELETE FROM page_measurements WHERE substr(page_path, 1, length(?1)) = ?1");
  rows.bind(1, below).run();
  SqlStatement tombstones(
      m_store.m_db, "DELETE FROM deleted_measurements WHERE substr(page_path, 1, length(?1)) = ?1");
  tombstones.bind(1, below).run();
  // The remembered count may belong to a page that has just gone.
  m_rows.reset();
  keepRevisionCounter();
  SqlStatement docs(m_store.m_db, std::string("DELETE FROM documents WHERE ") + kUnder);
  docs.bind(1, key).bind(2, below).run();
}

void requireLiveOwners(DocumentTransaction &txn, const DocumentPath &path) {
  // The lengths must rise, for the loop stops at the first one the path does not exceed. For
  // users/u/projects/p/files/g/c/x it checks the project, the first four segments, and then the
  // page, the first six.
  const auto owners = {std::pair{size_t(4), "project"}, std::pair{size_t(6), "page"}};
  for (const auto &[length, what] : owners) {
    if (path.segments.size() <= length)
      break;
    const DocumentPath owner{{path.segments.begin(), path.segments.begin() + length}};
    if (!owner.versionedOwner())
      break;
    // Only a deleted owner is refused. One that was never stored passes, so a child may arrive
    // before its page.
    if (wasDeleted(txn.read(owner)))
      throw CloudError("not-found", std::string("No ") + what + " " + owner.id());
  }
}

// Each statement can run on an existing database again. The old indexes are dropped by name before
// the current one is created.
DocumentStore::DocumentStore(CloudDatabase &db) : m_db(db) {
  auto lock = m_db.lock();
  m_db.exec(kSchema);
  for (const char *field : kOrderedFields) {
    // Replaced by the index of the documents having the field, in turn replaced by the one that
    // leaves out pages with rows of their own.
    for (const char *older : {"documents_by_", "documents_having_"})
      m_db.exec(std::string("DROP INDEX IF EXISTS ") + older + field);
    m_db.exec(QuerySql::orderIndex(field));
  }
  // Continues from the larger of the saved counter and the highest stored revision: with 40 saved
  // and 37 in the rows the next is 41. An empty database starts from 0.
  SqlStatement stmt(m_db,
                    "SELECT MAX(COALESCE((SELECT value FROM counters WHERE name = 'revision'), 0), "
                    "COALESCE((SELECT MAX(revision) FROM documents), 0))");
  stmt.step();
  m_revision = stmt.integer(0);
}

// The lock covers both reads, so the revision and the data belong together. A tombstone is
// reported as not existing, and the data is copied out of the cache.
DocumentSnapshot DocumentStore::get(const DocumentPath &path) {
  auto lock = m_db.lock();
  SqlStatement stmt(m_db, "SELECT revision FROM documents WHERE path = ?1 AND live = 1");
  const std::string key = path.text();
  stmt.bind(1, key);
  DocumentSnapshot snapshot{key};
  if (stmt.step()) {
    snapshot.exists = true;
    snapshot.revision = stmt.integer(0);
    snapshot.data = *parsed(key, snapshot.revision);
  }
  return snapshot;
}

std::optional<std::vector<int64_t>> DocumentStore::appliedCommit(const std::string &uid,
                                                                 const std::string &commitId) {
  // The age is tested here as well, so an expired id is ignored even before purgeExpired() has
  // deleted it.
  SqlStatement stmt(m_db, "SELECT revisions FROM applied_commits WHERE uid = ? AND commit_id = ? "
                          "AND applied_at >= ?");
  stmt.bind(1, uid).bind(2, commitId);
  stmt.bind(3, DateTime::now().millisecondsSinceEpoch() - kCommitIdLifetimeMs);
  if (!stmt.step())
    return std::nullopt;
  return parseMap(stmt.text(0)).get<std::vector<int64_t>>();
}

void DocumentStore::rememberCommit(const std::string &uid, const std::string &commitId,
                                   const std::vector<int64_t> &revisions) {
  const int64_t now = DateTime::now().millisecondsSinceEpoch();
  // Called within the commit's own job, so the id is remembered together with its writes or not at
  // all.
  SqlStatement stmt(m_db, "INSERT INTO applied_commits (uid, commit_id, revisions, applied_at) "
                          "VALUES (?, ?, ?, ?)");
  stmt.bind(1, uid).bind(2, commitId).bind(3, Map(revisions).dump()).bind(4, now).run();
}

void DocumentStore::purgeExpired() {
  auto lock = m_db.lock();
  SqlStatement purge(m_db, "DELETE FROM applied_commits WHERE applied_at < ?");
  purge.bind(1, DateTime::now().millisecondsSinceEpoch() - kCommitIdLifetimeMs).run();
}

// Applies all writes or none, returning one revision per write, with 0 for a removal. Any
// exception thrown inside leaves the job before its end.
std::vector<int64_t> DocumentStore::commit(const std::vector<DocumentWrite> &writes,
                                           const std::vector<ReadCheck> &reads,
                                           const Caller &caller,
                                           const std::optional<std::string> &commitId) {
  const auto allowed = [&](const DocumentPath &path, DocumentAccess access) {
    if (!caller.privileged)
      checkAccess(path, caller.uid, access);
  };
  return transact([&](DocumentTransaction &txn) {
    // This comes before the read checks: on a resend the first attempt has already changed the
    // revisions, and the checks would abort a commit that in fact succeeded.
    if (commitId) {
      if (auto revisions = appliedCommit(caller.uid.value_or(""), *commitId))
        return *revisions;
    }
    for (const auto &check : reads) {
      allowed(check.path, DocumentAccess::read);
      const auto current = txn.read(check.path);
      // A missing document counts as revision 0, so a check with 0 states that the document must
      // not exist.
      if ((current.exists ? current.revision : 0) != check.revision)
        throw CloudError("aborted", "Transaction read " + check.path.text() +
                                        ", which changed before the commit; retry.");
    }
    std::vector<int64_t> revisions;
    for (const auto &write : writes) {
      // Read afresh for each write, so a second write to the same path sees the result of the
      // first. Whether it exists also decides between the create and the update permission.
      const auto previous = txn.read(write.path);
      if (write.op == DocumentWrite::Op::remove)
        allowed(write.path, DocumentAccess::remove);
      else
        allowed(write.path, previous.exists ? DocumentAccess::update : DocumentAccess::create);
      checkTicketAuthor(write, caller);
      // Left unset, mustExist is true for an update and false otherwise. An unset value does not
      // equal false, so the test for an existing document further down applies only when the
      // client asked for it.
      const bool mustExist = write.mustExist.value_or(write.op == DocumentWrite::Op::update);
      if (mustExist && !previous.exists)
        throw CloudError("not-found", "No document to update: " + write.path.text());
      if (write.mustExist == false && previous.exists)
        throw CloudError("already-exists", "Document already exists: " + write.path.text());
      if (write.op == DocumentWrite::Op::remove) {
        txn.remove(write.path);
        revisions.push_back(0);
        continue;
      }
      // Calculators and the like may not be written under a deleted project or page. Removals have
      // already left the loop and stay possible.
      if (isBelowPage(write.path))
        requireLiveOwners(txn, write.path);
      const WriteMode mode = write.op == DocumentWrite::Op::update
                                 ? WriteMode::update
                                 : (write.merge ? WriteMode::merge : WriteMode::replace);
      // A null pointer tells applyWrite() there is no earlier data, which differs from an empty
      // document.
      Map data = applyWrite(previous.exists ? &previous.data() : nullptr, write.data, mode,
                            txn.serverTime());
      revisions.push_back(txn.put(write.path, std::move(data)).revision);
    }
    if (commitId)
      rememberCommit(caller.uid.value_or(""), *commitId, revisions);
    return revisions;
  });
}

std::string DocumentStore::query(const DocumentQuery &query) {
  for (const auto &cursor : {query.startAt, query.startAfter, query.endAt, query.endBefore})
    checkCursor(cursor, query.orderBy.size());
  if (query.limit && (*query.limit < 1 || *query.limit > 1000))
    throw CloudError("invalid-argument", "limit must lie between 1 and 1000");
  // Read over a read connection, which waits for no write; stored text is spliced as it is,
  // appended in place.
  std::string out = R"({"documents":[)";
  int64_t count = 0;
  auto read = m_db.read();
  // The stages and the reads of measurement rows are separate statements. They need one view of
  // the tables, or a document changed in between could turn up twice, or without its rows.
  read.keepSnapshot();
  for (const QuerySql::Stage stage : QuerySql::stagesOf(query)) {
    // With a limit of 10 and 7 documents from the first stage, the second is asked for 3; at 0 it
    // is not run.
    const auto left = query.limit ? std::optional(*query.limit - count) : std::nullopt;
    if (left && *left == 0)
      break;
    QuerySql sql(query, stage, left);
    SqlStatement stmt(read.connection(), sql.text());
    sql.bind(stmt);
    // The count runs on across the stages, so the comma before a document is also right at the
    // start of the second.
    for (; stmt.step(); ++count) {
      const std::string path = stmt.text(0);
      // As DocumentSnapshot::toMap() gives it.
      out += count ? R"(,{"path":)" : R"({"path":)";
      out += Map(path).dump();
      out += R"(,"id":)";
      out += Map(path.substr(path.rfind('/') + 1)).dump();
      out += R"(,"exists":true,"revision":)";
      out += std::to_string(stmt.integer(1));
      out += R"(,"data":)";
      // The stored text of a split page has null for its list and cannot be passed on unchanged.
      if (stmt.integer(3))
        out += assembledText(read.connection(), path, stmt.text(2));
      else
        out += stmt.view(2);
      out += '}';
    }
  }
  out += "]}";
  return out;
}

// Explains each stage separately, with the query's full limit in both, to show which indexes serve
// it. Column 3 of the plan is its readable text.
std::string DocumentStore::queryPlan(const DocumentQuery &query) {
  auto lock = m_db.lock();
  std::string plan;
  for (const QuerySql::Stage stage : QuerySql::stagesOf(query)) {
    QuerySql sql(query, stage);
    SqlStatement stmt(m_db, "EXPLAIN QUERY PLAN " + sql.text());
    sql.bind(stmt);
    while (stmt.step())
      plan += stmt.text(3) + "\n";
  }
  return plan;
}

std::string DocumentStore::deltaFeed(const DocumentPath &collection, int64_t sinceVersion,
                                     int64_t limit) {
  // Stored text is spliced as it is: the feed never re-encodes documents.
  std::string items;
  // Stays at sinceVersion when nothing is newer, so a client can pass the answer back unchanged as
  // its next starting point.
  int64_t lastVersion = sinceVersion;
  {
    auto read = m_db.read();
    // There is no test of `live`, so tombstones are included and clients learn of deletions.
    // Documents without a version never match, as null > ?2 is not true.
    SqlStatement stmt(read.connection(),
                      "SELECT id, version, data, split, path FROM documents "
                      "WHERE parent = ?1 AND version > ?2 ORDER BY version LIMIT ?3");
    stmt.bind(1, collection.text()).bind(2, sinceVersion).bind(3, limit);
    while (stmt.step()) {
      if (!items.empty())
        items += ',';
      // Rows come in rising version order, so the last one read holds the highest.
      lastVersion = stmt.integer(1);
      items += R"({"id":)" + Map(stmt.text(0)).dump() + R"(,"version":)" +
               std::to_string(lastVersion) + R"(,"data":)" +
               (stmt.integer(3) ? assembledText(read.connection(), stmt.text(4), stmt.text(2))
                                : stmt.text(2)) +
               "}";
    }
  }
  return R"({"items":[)" + items + R"(],"lastVersion":)" + std::to_string(lastVersion) + "}";
}

// `revision` must be the row's current one, read under the same lock or transaction: it decides
// whether the cached copy holds, and the fresh one is filed under it.
std::shared_ptr<const Map> DocumentStore::parsed(const std::string &path, int64_t revision) {
  if (const auto it = m_cache.find(path); it != m_cache.end() && it->second.revision == revision)
    return it->second.data;
  SqlStatement stmt(m_db, "SELECT data, split FROM documents WHERE path = ?1");
  stmt.bind(1, path);
  Map document;
  if (stmt.step()) {
    document = parseStored(stmt.text(0));
    // Assigning to the key already there puts the list where the null stood, so the field order is
    // that of the original document.
    if (stmt.integer(1))
      document[kMeasurements] = measurementRows(path);
  }
  auto data = std::make_shared<const Map>(std::move(document));
  remember(path, revision, data);
  return data;
}

Map DocumentStore::measurementRows(const std::string &page) {
  SqlStatement stmt(m_db,
                    "SELECT data FROM page_measurements WHERE page_path = ?1 ORDER BY position");
  stmt.bind(1, page);
  Map rows = Map::array();
  while (stmt.step())
    rows.push_back(parseStored(stmt.text(0)));
  return rows;
}

// The page's JSON text with its list spliced in from the rows' stored text.
std::string DocumentStore::assembledText(SqlConnection &connection, const std::string &page,
                                         const std::string &headText) {
  // The head is parsed and written out field by field to find the place of the list; the rows'
  // text goes in without parsing, which is where the bulk of a large page lies.
  const Map head = parseStored(headText);
  std::string out = "{";
  for (auto it = head.begin(); it != head.end(); ++it) {
    if (out.size() > 1)
      out += ',';
    out += Map(it.key()).dump() + ':';
    if (it.key() != kMeasurements) {
      out += it.value().dump();
      continue;
    }
    out += '[';
    SqlStatement stmt(connection,
                      "SELECT data FROM page_measurements WHERE page_path = ?1 ORDER BY position");
    stmt.bind(1, page);
    for (bool first = true; stmt.step(); first = false)
      out += (first ? "" : ",") + stmt.text(0);
    out += ']';
  }
  return out + "}";
}

namespace {

constexpr size_t kCachedDocuments = 64;

// Keeps `value` for `key` in a cache of at most kCachedDocuments entries.
template <typename T>
void keepBounded(std::unordered_map<std::string, T> &cache, const std::string &key, T value) {
  // A full cache is emptied completely before a new key goes in, which needs no record of use.
  // Replacing an entry does not trigger this. Documents still in use survive through their shared
  // pointers.
  if (cache.size() >= kCachedDocuments && !cache.contains(key))
    cache.clear();
  cache[key] = std::move(value);
}

} // namespace

void DocumentStore::remember(const std::string &path, int64_t revision,
                             std::shared_ptr<const Map> data) {
  keepBounded(m_cache, path, Cached{revision, std::move(data)});
}

void DocumentStore::rememberHead(const std::string &page, CachedHead head) {
  // Replaces any older head of the page; readPageHead() compares the revision before using it.
  keepBounded(m_heads, page, std::move(head));
}

} // namespace tavrin
