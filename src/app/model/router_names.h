// The locations of the canvas and calculator routes, and what a location says about them.
#pragma once

#include <QString>

#include <optional>

namespace tavrin {

QString projectCanvasHomePath(const QString &projectId);
QString projectCanvasPagePath(const QString &projectId);
QString projectCalculatorPath(const QString &projectId, const QString &pageId);
QString calculatorNativePath(const QString &projectId, const QString &pageId);

// The project id of a "/project/<id>/..." location, or none.
std::optional<QString> projectIdFromLocation(const QString &location);
bool isCanvasPageLocation(const QString &location);
bool isCanvasHomeLocation(const QString &location);

} // namespace tavrin
