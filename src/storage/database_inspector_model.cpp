/*
 * Gathers project, preference, statistics and outbox rows into one Snapshot, and turns single rows
 * or values into display text, counts and colours. loadSnapshot runs every query through attempt,
 * so a query that throws costs only its own section. The remaining functions do not touch the
 * database: they work on rows already read, such as those of a Snapshot. pageHint and
 * pageSourceCounts both rely on hasLocalData, so they agree on what counts as local data.
 * payloadText parses small payloads and only lays out the start of large ones.
 */
#include "storage/database_inspector_model.h"

#include "storage/local_queries.h"
#include "support/number_format.h"

#include <QFileInfo>

namespace tavrin::inspector {

namespace {

// Turns a throw into an empty optional; the result type is deduced from the query. Only exceptions
// derived from std::exception are caught, others pass through.
template <typename F> auto attempt(F &&query) -> std::optional<decltype(query())> {
  try {
    return query();
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QString fixed(double value, int digits) {
  return QString::fromStdString(toStringAsFixed(value, digits));
}

} // namespace

Snapshot loadSnapshot(LocalDatabase &db) {
  Snapshot s;
  s.projects = attempt([&] {
    std::vector<ProjectSection> sections;
    for (ProjectEntity &p :
         db.projectEntitys().query().sortBy("created", Sort::descending).findAll()) {
      // The row is moved into the section here, so the page query below must read the uid from
      // section.project, not from p.
      ProjectSection section{std::move(p), std::nullopt};
      // A nested attempt, so a failing page query leaves only this project without pages. Without
      // it the throw would reach the outer attempt and drop the whole project list.
      section.pages = attempt([&] {
        return pagesOfProject(db, section.project.uid)
            .filter(boolEqualTo("isDeleted", false))
            .findAll();
      });
      sections.push_back(std::move(section));
    }
    return sections;
  });
  s.preferences = attempt([&] {
    return db.preferencesEntitys().query().sortBy("updatedAt", Sort::descending).findAll();
  });
  s.stats = attempt([&] {
    return db.userStatsEntitys().query().sortBy("updatedAt", Sort::descending).findAll();
  });
  s.outbox = attempt([&] {
    return db.outboxTaskEntitys().query().sortBy("createdAt", Sort::descending).findAll();
  });
  return s;
}

QString fmtBytes(double bytes) {
  // Two steps of division: 5242880 bytes give 5.00 MB, and 1610612736 bytes give 1536 MB, which
  // becomes 1.50 GB.
  if (bytes < 1024)
    return fixed(bytes, 0) + " B";
  const double mb = bytes / 1048576.0;
  if (mb < 1024)
    return fixed(mb, 2) + " MB";
  return fixed(mb / 1024, 2) + " GB";
}

QString shortHash(const QString &hash) {
  // Exactly 12 characters stay as they are; 13 become 12 plus the ellipsis.
  return hash.size() <= 12 ? hash : hash.left(12) + QStringLiteral("…");
}

QColor statusColor(const QString &status) {
  // Lower-casing first makes the match ignore case. A status that matches nothing, an empty one
  // included, ends up blue.
  const QString s = status.toLower();
  if (s == QLatin1String("completed") || s == QLatin1String("done"))
    return kGreen;
  if (s == QLatin1String("archived"))
    return kBlueGrey;
  return kBlue;
}

QColor syncStateColor(SyncState state) {
  switch (state) {
  case SyncState::synced:
    return kGreen;
  case SyncState::pending:
    return kOrange;
  case SyncState::error:
    return kRed;
  case SyncState::missingSource:
    return kGrey;
  }
  // Reached only by a value that matches none of the cases above.
  return kBlueGrey;
}

bool hasLocalData(const PageEntity &page) {
  // One non-empty path is enough; an absent localSourcePath counts as empty.
  return !page.localPath.isEmpty() || !page.localSourcePath.value_or(QString()).isEmpty();
}

PageSourceCounts pageSourceCounts(const std::vector<PageEntity> &pages) {
  PageSourceCounts counts;
  for (const PageEntity &page : pages) {
    // The server path is tested first, so an uploaded page that also has local data counts as
    // synced, not pending.
    if (!page.serverPath.isEmpty())
      ++counts.synced;
    else if (hasLocalData(page))
      ++counts.pending;
  }
  // The rest is missing, so the three counts always add up to the number of pages: 5 pages with 2
  // synced and 1 pending leave 2.
  counts.missing = static_cast<int>(pages.size()) - counts.synced - counts.pending;
  return counts;
}

QString pageHint(const PageEntity &page) {
  return hasLocalData(page)
             ? QStringLiteral("Has local data → if serverPath empty this page is PENDING upload")
             : QStringLiteral("No local data & no serverPath → MISSING SOURCE");
}

QString originalLocalText(const ProjectEntity &project) {
  // An absent path and an empty one both read as no. Otherwise the disk is asked at each call, so
  // the answer can change between calls.
  const QString path = project.originalLocalPath.value_or(QString());
  if (path.isEmpty())
    return QStringLiteral("no");
  return QFileInfo::exists(path) ? QStringLiteral("yes (exists)") : QStringLiteral("yes (missing)");
}

std::optional<std::pair<QString, QString>> measurementValue(const MeasurementEmb &m) {
  // The area is used only when linearDistance is absent, not when it is 0. A linearDistance of 2.5
  // gives length and 2.500.
  const double value = m.linearDistance.value_or(m.area.value_or(0));
  if (value == 0)
    return std::nullopt;
  // A value of 0 is left out, so the value is a length or an area.
  return std::pair{m.linearDistance ? QStringLiteral("length") : QStringLiteral("area"),
                   fixed(value, 3)};
}

namespace {

// Indents compact JSON text as it reads, without parsing it; stops once `limit` characters are
// written and returns how many input bytes it laid out.
size_t indentJson(std::string_view json, size_t limit, std::string &out) {
  int depth = 0;
  bool inText = false;
  const auto newline = [&] { out += '\n' + std::string(2 * static_cast<size_t>(depth), ' '); };
  size_t i = 0;
  // The limit counts output, while i counts input. It is tested between steps, so the last step
  // may run a little past it.
  for (; i < json.size() && out.size() < limit; ++i) {
    const char c = json[i];
    if (inText) {
      out += c;
      // An escape is copied as a pair, so an escaped quote does not end the string. Brackets,
      // commas and colons inside strings are copied without layout.
      if (c == '\\' && i + 1 < json.size())
        out += json[++i];
      else if (c == '"')
        inText = false;
      continue;
    }
    // Looks at the very next byte only, which is enough for compact JSON; it keeps {} and [] on
    // one line.
    const bool empty = i + 1 < json.size() && (json[i + 1] == ']' || json[i + 1] == '}');
    switch (c) {
    case '"':
      inText = true;
      out += c;
      break;
    case '{':
    case '[':
      out += c;
      if (empty) {
        // Consumes the closing bracket too, so the depth stays unchanged.
        out += json[++i];
        break;
      }
      ++depth;
      newline();
      break;
    case '}':
    case ']':
      // The depth drops before the line break, so the closing bracket lines up with the line that
      // opened it.
      --depth;
      newline();
      out += c;
      break;
    case ',':
      out += c;
      newline();
      break;
    case ':':
      out += ": ";
      break;
    default:
      out += c;
    }
  }
  return i;
}

} // namespace

std::optional<QString> payloadText(const OutboxTaskEntity &task) {
  // The size is taken in UTF-8 bytes, and an absent payload becomes an empty text.
  const std::string json = task.payloadJson.value_or(QString()).toStdString();
  if (json.size() <= kPayloadShownBytes) {
    try {
      const Map payload = task.payloadMap();
      if (payload.empty())
        return std::nullopt;
      return QString::fromStdString(payload.dump(2));
    } catch (const std::exception &) {
      return std::nullopt;
    }
  }
  // Too large to lay out whole in an instant: the start, then how much more there is.
  std::string shown;
  // The indentation uses up part of the limit, so fewer input bytes than output bytes are usually
  // laid out. The remainder is therefore taken from the input count returned here, not from the
  // length of the shown text.
  const size_t laidOut = indentJson(json, kPayloadShownBytes, shown);
  return QString::fromStdString(shown) +
         QStringLiteral("\n… %1 more bytes not shown").arg(json.size() - laidOut);
}

} // namespace tavrin::inspector
