// A project as listed and as stored in the cloud, and the order demo projects take in lists.
#pragma once

#include "domain/measurement_enums.h"
#include "domain/project_enums.h"
#include "domain/project_page.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

struct Project {
  QString uid; // id of the project's cloud document
  QString name;
  QString description;
  MeasurementSystem measurementSystem = MeasurementSystem::imperial; // display of every page
  bool isDemo = false;
  std::vector<ProjectPage> pagesPreview; // pages carried for list previews
  int64_t totalPages = 0;
  ProjectStatus status = ProjectStatus::ongoing;
  double totalStorageSizeInBytes = 0;
  std::optional<QString> originalSourceUrl; // link to the imported original file
  DateTime created;
  DateTime lastEdited;
  std::optional<DateTime> lastServerEditedAt; // last edit as stamped by the server
  int64_t version = 0;                        // sync version
  std::optional<int64_t> pendingBaseVersion;  // base of a queued local change; never in a map

  // An empty field keeps the current value; nothing can be cleared.
  struct Changes {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<MeasurementSystem> measurementSystem;
    std::optional<ProjectStatus> status;
    std::optional<int64_t> totalPages;
    std::optional<DateTime> lastEdited;
  };
  Project copyWith(const Changes &changes = {}) const;

  // Throws TypeError when "status" is not text or another value is of the wrong kind.
  static Project fromMap(const Map &map);
  Map toMap() const;
  // Diagnostic text "Project(uid: ..., ...)".
  QString toString() const;

  bool operator==(const Project &) const = default;
};

// Demo projects first, each group in its original order.
std::vector<Project> pinDemoProjectsFirst(std::vector<Project> projects);

} // namespace tavrin
