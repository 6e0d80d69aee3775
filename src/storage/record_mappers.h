// Conversions between stored rows and domain records, both ways. Pure: each builds a new record
// and reads or writes nothing else. Unknown enum texts of stored rows read as their defaults.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "domain/scale.h"
#include "domain/user_preferences.h"
#include "storage/measurement_entity.h"
#include "storage/page_entity.h"
#include "storage/preferences_entity.h"
#include "storage/project_entity.h"

#include <vector>

namespace tavrin {

struct ProjectMapper {
  // A new row (new-record id, row-only properties at their initial values).
  static ProjectEntity toEntity(const Project &project);
};

struct ProjectEntityMapper {
  // The project of a row, with `previews` as its preview pages (the stored previews are not
  // read). Throws MissingPropertyError for a row whose uid, name or system was never set.
  static Project toRemote(const ProjectEntity &row, std::vector<ProjectPage> previews);
};

struct PageMapper {
  static PageEntity toEntity(const ProjectPage &page);
};

struct PageEntityMapper {
  // Throws MissingPropertyError for a row whose uid, project or name was never set.
  static ProjectPage toRemote(const PageEntity &row);
};

struct PagePreviewEmbMapper {
  // The page a project row's preview shows, with only the preview's fields set.
  static ProjectPage toRemote(const PagePreviewEmb &preview, const QString &projectUID);
};

struct ScaleMapper {
  static ScaleEmb toEmb(const Scale &scale);
};

struct ScaleEmbMapper {
  static Scale toRemote(const ScaleEmb &scale);
};

struct MeasMapper {
  // An absent version is stored as 0.
  static MeasurementEmb toEmb(const CanvasMeasurement &measurement);
};

struct MeasEmbMapper {
  static CanvasMeasurement toRemote(const MeasurementEmb &measurement);
};

struct PreferencesLocalMapper {
  // A new row of user `uid`, `updatedAt` now and `pending`: callers storing a copy the cloud
  // confirmed set `synced` themselves.
  static PreferencesEntity toEntity(const UserPreferences &preferences, const QString &uid);
};

struct PreferencesEntityLocalMapper {
  static UserPreferences toRemote(const PreferencesEntity &row);
};

} // namespace tavrin
