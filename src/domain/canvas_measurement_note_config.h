// The note box of a measurement: its text, placement, size, colours and text style.
#pragma once

#include "support/json_map.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin {

struct CanvasMeasurementNoteConfig {
  // Smallest box a map can give.
  static constexpr double kMinWidth = 96;
  static constexpr double kMinHeight = 72;

  QString content;
  // Where the user placed the box; none: placed by the layout rules.
  std::optional<QPointF> position;
  QSizeF size{220, 140};
  QColor backgroundColor = QColor::fromRgba(0xFF96E637);
  // In [0, 1].
  double backgroundOpacity = 1.0;
  QColor textColor = QColor::fromRgba(0xFF000000);
  // In [0, 1].
  double textOpacity = 1.0;
  double fontSize = 14.0;
  // "small", "medium" or "large".
  QString textSizePreset = QStringLiteral("medium");
  // "left", "center" or "right".
  QString textAlign = QStringLiteral("left");
  bool showContent = true;
  bool showBackground = true;

  static CanvasMeasurementNoteConfig fromMap(const Map &map);
  // The measurement map's "noteConfig", or the default note when it has none.
  static CanvasMeasurementNoteConfig fromMeasurementMap(const Map &measurement);
  Map toMap() const;

  struct Changes {
    std::optional<QString> content;
    // An inner empty value clears the position.
    std::optional<std::optional<QPointF>> position;
    std::optional<QSizeF> size;
    std::optional<QColor> backgroundColor;
    std::optional<double> backgroundOpacity;
    std::optional<QColor> textColor;
    std::optional<double> textOpacity;
    std::optional<double> fontSize;
    std::optional<QString> textSizePreset;
    std::optional<QString> textAlign;
    std::optional<bool> showContent;
    std::optional<bool> showBackground;
  };
  CanvasMeasurementNoteConfig copyWith(const Changes &changes = {}) const;

  bool operator==(const CanvasMeasurementNoteConfig &) const = default;
};

} // namespace tavrin
