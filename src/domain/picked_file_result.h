// A file the user picked for a new project or new pages, as the file picker returns it.
#pragma once

#include "domain/project_enums.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

struct PickedFileResult {
  QByteArray bytes;
  QString name;                                  // the picked name, else the path, else "file"
  std::optional<QString> path;                   // where the file lies, when known
  ProjectFileType type = ProjectFileType::image; // pdf for "pdf", tiff for "tif"/"tiff"
  QString extension; // lower case, without the dot; "dat" when the name has none

  bool operator==(const PickedFileResult &) const = default;
};

} // namespace tavrin
