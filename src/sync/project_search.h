// Finding projects: the scored text match of the local search and the cloud search by name
// prefix.
#pragma once

#include "domain/project.h"

#include <QString>

#include "support/coro.h"

#include <optional>
#include <vector>

namespace tavrin {

class CloudApp;

enum class SortOption { name, newest, oldest };

// "name", "newest", "oldest".
QString sortOptionName(SortOption option);

// Lower case; every character but a–z, 0–9 and white space a blank; white space runs collapsed
// to one blank; trimmed.
QString normalizeSearchText(const QString &text);

// How well a project matches `norm` (normalised, not empty), from its normalised name and
// description: 100 name prefix, 90 prefix of a word of the name, 80 inside the name, 60 inside
// the description, 50 the query's characters in order in the name, else 0.
int projectSearchScore(const QString &normName, const QString &normDescription,
                       const QString &norm);

// Whether `a` comes before `b` under `option`: name by lower-cased name, newest and oldest by
// creation time.
bool sortsBefore(const Project &a, const Project &b, SortOption option);

// The cloud search of the signed-in user's projects.
class ProjectRepository {
public:
  explicit ProjectRepository(CloudApp &app) : m_app(app) {}

  // With a query, the projects whose stored name starts with it exactly (case-sensitive),
  // sorted by `sort`; without, all by creation time. Not deleted, demo projects first. Fails
  // with std::logic_error "No authenticated user found" when nobody is signed in.
  QCoro::Task<std::vector<Project>>
  searchProjects(QString query, std::optional<ProjectStatus> status, SortOption sort);

private:
  CloudApp &m_app;
};

} // namespace tavrin
