/*
 * Ranks a project against a typed query on the device, and searches the signed-in user's projects
 * by name prefix in the cloud. The scoring expects texts that have already gone through
 * normalizeSearchText. The cloud search sends the trimmed query as typed instead, because stored
 * names are matched exactly. That query has to be ordered by name, so its results are sorted again
 * here with sortsBefore, and the demo projects are moved to the front last.
 */
#include "sync/project_search.h"

#include "cloud/cloud_app.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

#include <algorithm>

namespace tavrin {
namespace {

bool isSubsequence(const QString &needle, const QString &haystack) {
  // `at` advances only on a match, so "ktn" is found in "kitchen" through k, t and n. An empty
  // needle matches.
  qsizetype at = 0;
  for (const QChar c : haystack)
    if (at < needle.size() && needle[at] == c)
      ++at;
  return at == needle.size();
}

bool aWordStartsWith(const QString &text, const QString &prefix) {
  for (const QString &word : text.split(' ', Qt::SkipEmptyParts))
    if (word.startsWith(prefix))
      return true;
  return false;
}

} // namespace

QString sortOptionName(SortOption option) {
  switch (option) {
  case SortOption::name:
    return "name";
  case SortOption::newest:
    return "newest";
  case SortOption::oldest:
    break;
  }
  return "oldest";
}

QString normalizeSearchText(const QString &text) {
  QString out;
  out.reserve(text.size());
  bool blank = true; // drops leading blanks and collapses runs
  for (const QChar c : text.toLower()) {
    // Letters outside a–z count as blanks too: "Küche 2" becomes "k che 2".
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (kept) {
      out += c;
      blank = false;
    } else if (!blank) {
      out += ' ';
      blank = true;
    }
  }
  if (out.endsWith(' '))
    out.chop(1);
  return out;
}

int projectSearchScore(const QString &normName, const QString &normDescription,
                       const QString &norm) {
  // The checks run from strongest to weakest and the first hit decides. An empty `norm` would
  // score 100 for any name.
  if (normName.startsWith(norm))
    return 100;
  if (aWordStartsWith(normName, norm))
    return 90;
  if (normName.contains(norm))
    return 80;
  if (normDescription.contains(norm))
    return 60;
  if (isSubsequence(norm, normName))
    return 50;
  return 0;
}

bool sortsBefore(const Project &a, const Project &b, SortOption option) {
  switch (option) {
  case SortOption::name:
    return a.name.toLower() < b.name.toLower();
  case SortOption::newest:
    return b.created < a.created;
  case SortOption::oldest:
    break;
  }
  return a.created < b.created;
}

QCoro::Task<std::vector<Project>>
ProjectRepository::searchProjects(QString query, std::optional<ProjectStatus> status,
                                  SortOption sort) {
  const auto &user = m_app.auth().currentUser();
  if (!user)
    throw std::logic_error("No authenticated user found");
  CloudQuery cloudQuery;
  cloudQuery.collection = FirebasePaths::userProjects(user->uid);
  QString text = query.trimmed();
  if (!text.isEmpty()) {
    cloudQuery.orderBy = {{"name"}};
    cloudQuery.startAt = Map::array({toStd(text)});
    // U+F8FF sorts after ordinary letters, so the range from `text` to `text` plus it covers the
    // names that begin with `text`.
    cloudQuery.endAt = Map::array({toStd(text + QChar(0xF8FF))});
  } else {
    // Without a query, sorting by name gives the same order as newest.
    cloudQuery.orderBy = {{"created", sort != SortOption::oldest}};
  }
  if (status)
    cloudQuery.where.push_back({"status", toStd(projectStatusDisplayText(*status))});
  std::vector<Project> projects;
  for (const CloudDocumentSnapshot &doc : co_await m_app.documents().query(cloudQuery)) {
    // Deleted projects are left out here, since the query does not filter them.
    if (readBool(doc.data, "isDeleted"))
      continue;
    Map data = doc.data;
    // Older or partial documents may lack the field, so the document's id stands in.
    if (!data.contains("uid"))
      data["uid"] = toStd(doc.id);
    projects.push_back(Project::fromMap(data));
  }
  if (!text.isEmpty())
    std::stable_sort(projects.begin(), projects.end(),
                     [&](const Project &a, const Project &b) { return sortsBefore(a, b, sort); });
  co_return pinDemoProjectsFirst(std::move(projects));
}

} // namespace tavrin
