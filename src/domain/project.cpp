/*
 * Reads a project from its cloud map, writes it back, makes changed copies and orders lists of
 * projects. Reading fills gaps as it goes, and some later fields rely on earlier ones, so the
 * order of the reads matters. Page previews are converted by the page type itself and then given
 * the project's measurement system.
 */
#include "domain/project.h"

#include "domain/diagnostic_text.h"
#include "support/map_list.h"
#include "support/map_read.h"

#include <algorithm>

namespace tavrin {

// Starting from a full copy keeps what Changes cannot name, such as uid, version and
// pendingBaseVersion. An empty text that is given does replace the old one, since only an absent
// field means "keep".
Project Project::copyWith(const Changes &changes) const {
  Project copy = *this;
  copy.name = changes.name.value_or(name);
  copy.description = changes.description.value_or(description);
  copy.measurementSystem = changes.measurementSystem.value_or(measurementSystem);
  copy.status = changes.status.value_or(status);
  copy.totalPages = changes.totalPages.value_or(totalPages);
  copy.lastEdited = changes.lastEdited.value_or(lastEdited);
  return copy;
}

Project Project::fromMap(const Map &map) {
  Project project;
  project.uid = readText(map, "uid");
  project.name = readText(map, "name");
  project.description = readText(map, "description");
  // Must be read before the previews, whose reader below copies this value into each page. Without
  // the key the project keeps its imperial default.
  if (const auto system = readOptionalText(map, "measurementSystem"))
    project.measurementSystem = measurementSystemFromString(*system);
  project.pagesPreview = readMapList(map, "pagesPreview", [&project](const Map &page) {
    return ProjectPage::fromMap(page).copyWith({.measurementSystem = project.measurementSystem});
  });
  project.totalPages = readTruncatedInt(map, "totalPages");
  // The status has to be there as text, but an unknown word is accepted and becomes ongoing.
  project.status = projectStatusFromString(readRequiredText(map, "status"));
  project.totalStorageSizeInBytes = readDouble(map, "totalStorageSizeInBytes");
  project.originalSourceUrl = readOptionalText(map, "originalSourceUrl");
  if (!project.originalSourceUrl)
    project.originalSourceUrl = readOptionalText(map, "originalPdfPath"); // older documents
  // A map without "created" takes the current time, so two reads of it can differ. This must be
  // settled before the next line, which uses it when "lastEdited" is missing.
  project.created = readTimestamp(map, "created").value_or(DateTime::now());
  project.lastEdited = readTimestamp(map, "lastEdited").value_or(project.created);
  project.version = readTruncatedInt(map, "version");
  project.lastServerEditedAt = readTimestamp(map, "lastServerEditedAt");
  project.isDemo = readBool(map, "isDemo");
  return project;
}

// The status goes out as display text, for example "Completed", which fromMap matches to the name
// "completed" because case is ignored there. Absent optional values are written as null rather
// than left out. pendingBaseVersion is local state and is not written.
Map Project::toMap() const {
  Map map = Map::object();
  map["uid"] = toStd(uid);
  map["name"] = toStd(name);
  map["description"] = toStd(description);
  map["measurementSystem"] = toStd(measurementSystemName(measurementSystem));
  map["pagesPreview"] = toMapList(pagesPreview);
  map["totalPages"] = totalPages;
  map["status"] = toStd(projectStatusDisplayText(status));
  map["totalStorageSizeInBytes"] = totalStorageSizeInBytes;
  map["originalSourceUrl"] = originalSourceUrl ? Map(toStd(*originalSourceUrl)) : Map();
  map["created"] = timestampValue(created);
  map["lastEdited"] = timestampValue(lastEdited);
  map["version"] = version;
  map["lastServerEditedAt"] = lastServerEditedAt ? timestampValue(*lastServerEditedAt) : Map();
  map["isDemo"] = isDemo;
  return map;
}

QString Project::toString() const {
  QStringList previews;
  for (const ProjectPage &page : pagesPreview)
    previews << page.toString();
  return DiagnosticText("Project")
      .field("uid", uid)
      .field("name", name)
      .field("description", description)
      .field("measurementSystem", measurementSystemName(measurementSystem))
      .field("isDemo", isDemo)
      .field("pagesPreview",
             QLatin1Char('[') + previews.join(QStringLiteral(", ")) + QLatin1Char(']'))
      .field("totalPages", totalPages)
      .field("status", projectStatusName(status))
      .field("totalStorageSizeInBytes", totalStorageSizeInBytes)
      .field("originalSourceUrl", originalSourceUrl)
      .field("created", created)
      .field("lastEdited", lastEdited)
      .field("lastServerEditedAt", lastServerEditedAt)
      .field("version", version)
      .field("pendingBaseVersion", pendingBaseVersion)
      .text();
}

std::vector<Project> pinDemoProjectsFirst(std::vector<Project> projects) {
  // The stable form keeps the order inside both groups: A, demo B, C, demo D becomes B, D, A, C. A
  // plain partition could shuffle them.
  std::stable_partition(projects.begin(), projects.end(),
                        [](const Project &project) { return project.isDemo; });
  return projects;
}

} // namespace tavrin
