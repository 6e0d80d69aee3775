// The edits the label and note editors make to a measurement: label keys, sizes and the note's
// box settings.
#pragma once

#include "domain/canvas_measurement.h"

#include <Qt>

#include <QColor>
#include <QString>

#include <optional>

namespace tavrin {

namespace LabelEditRules {
inline constexpr double kScaleStep = 0.05;
inline constexpr double kMinFontSize = 8.0;
inline constexpr double kMaxFontSize = 72.0;
// A label's background colour and opacity while unset.
inline constexpr QRgb kDefaultBackground = 0xFFE8F879;
inline constexpr double kDefaultOpacity = 0.85;

// Every label edit keeps the label visible.
CanvasMeasurement edited(const CanvasMeasurement &measurement,
                         CanvasMeasurement::Changes changes);
// Arrows move the label by 1 (10 with Shift) canvas units from its place (or the default one);
// "=", "+" and "-" (keypad too) change its scale by 0.05 within the scale limits. None for other
// keys.
std::optional<CanvasMeasurement> afterKey(const CanvasMeasurement &measurement, int key,
                                          Qt::KeyboardModifiers modifiers);
// The typed font size clamped to 8–72; none when the text is not a number.
std::optional<double> fontSizeFromText(const QString &text);
// The label's font size, 16 when unset.
double fontSizeFor(const CanvasMeasurement &measurement);
// Only areas offer the perimeter switch.
bool showsPerimeterSwitch(const CanvasMeasurement &measurement);
} // namespace LabelEditRules

namespace NoteEditRules {
// The note with `config`, its colours following the note's background.
CanvasMeasurement withConfig(const CanvasMeasurement &note, const CanvasMeasurementNoteConfig &config);
// Font size stepped by `delta` within 8–72; the preset stays.
CanvasMeasurementNoteConfig steppedFontSize(const CanvasMeasurementNoteConfig &config, int delta);
// "small" 12, "large" 18, anything else 14, with the preset.
CanvasMeasurementNoteConfig withPreset(const CanvasMeasurementNoteConfig &config,
                                       const QString &preset);
} // namespace NoteEditRules

} // namespace tavrin
