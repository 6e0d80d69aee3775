// Icons: our SVG assets by the path the screens name ("assets/svgs/..."), optionally tinted,
// and glyphs of the packaged Material Icons font by name.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

namespace tavrin::AppIcons {

inline constexpr const char *kMaterialFamily = "Material Icons";

// The resource path of an asset ("assets/svgs/x.svg" → ":/assets/svgs/x.svg").
QString resourcePath(const QString &assetPath);
// The asset drawn at `size` logical pixels, its colours replaced by `tint` when given.
QPixmap svg(const QString &assetPath, QSize size, std::optional<QColor> tint = {});
// A Material Icons glyph by its name ("chevron_right", "arrow_drop_down", "sync", ...).
QPixmap material(const QString &name, int size, const QColor &color);
// Draws `picture` just large enough to cover `area`, cropping its overflow evenly.
void drawCovering(QPainter &painter, const QRectF &area, const QPixmap &picture);

} // namespace tavrin::AppIcons
