// Enums of projects and their pages: status, source file type and the project menu's actions.
#pragma once

#include <QString>

namespace tavrin {

enum class ProjectStatus { ongoing, completed };

enum class ProjectFileType { image, pdf, tiff };

// `delete` is a C++ keyword, hence the trailing underscore.
enum class ProjectMenuAction { rename, toggleStatus, delete_ };

// Value names: "ongoing", "completed".
QString projectStatusName(ProjectStatus status);
// "Ongoing", "Completed": the texts maps and stored rows carry.
QString projectStatusDisplayText(ProjectStatus status);
// The status whose value name equals `text` ignoring case; `ongoing` for any other text.
ProjectStatus projectStatusFromString(const QString &text);

// Value names: "image", "pdf", "tiff".
QString projectFileTypeName(ProjectFileType type);
// "Image", "PDF", "TIFF": the texts maps and stored rows carry.
QString projectFileTypeDisplayText(ProjectFileType type);
// The type whose value name equals `text` ignoring case; `image` for any other text.
ProjectFileType projectFileTypeFromString(const QString &text);

} // namespace tavrin
