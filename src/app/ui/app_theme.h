// The look every screen shares: the palette and named colours, the light and dark themes (a
// palette plus one style sheet), the text styles and the crosshair choices of the canvas.
#pragma once

#include "app/model/app_environment.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>
#include <QString>

#include <array>
#include <chrono>
#include <functional>

class QObject;
class QWidget;

namespace tavrin {

// How long the pointer rests on a control before its tooltip shows.
inline constexpr std::chrono::milliseconds kTooltipWait{400};

namespace AppColors {
// Shades of each scale by number (blue 50…900, grey 5…500, amber and red 50…900); an unknown
// shade throws std::out_of_range.
QColor blue(int shade);
QColor grey(int shade);
QColor amber(int shade);
QColor red(int shade);
inline constexpr QRgb black = 0xFF000000;
inline constexpr QRgb white = 0xFFFFFFFF;

inline constexpr QRgb linearLine = 0xFF000000;
inline constexpr QRgb areaFill = 0x33000000; // black at opacity 0.2
inline constexpr QRgb setScaleLine = 0xFF0F83FF;
inline constexpr QRgb scaleDot = 0xFF448AFF;
inline constexpr QRgb selectedStartingPoint = 0xFFFFBB00;
inline constexpr QRgb warning = 0xFFE66A63;
inline constexpr QRgb black33 = 0xFF333333;
inline constexpr QRgb unSelectedIcon = 0xFF5F6368;
inline constexpr QRgb cardLightColor = 0xFFFFFFFF;
inline constexpr QRgb cardDarkColor = 0xFF1A1F28;
} // namespace AppColors

inline constexpr std::array<QRgb, 4> kCrosshairColors = {0xFF000000, 0xFF0F83FF, 0xFFFAB400,
                                                         0xFFFF3B30};
inline constexpr std::array<const char *, 5> kCrosshairAssetPaths = {
    "assets/svgs/profile/crosshair_1.svg", "assets/svgs/profile/crosshair_2.svg",
    "assets/svgs/profile/crosshair_3.svg", "assets/svgs/profile/crosshair_4.svg",
    "assets/svgs/profile/crosshair_5.svg"};

// The UI typeface (Inter stands in for the design's Plus Jakarta Sans).
inline constexpr const char *kAppFontFamily = "Inter";
// Values in columns want tabular figures. Qt 6.4 has no API to switch on a font's tabular-digit
// feature ("tnum"), and Inter's default digits differ in width, so such values take DejaVu Sans
// (installed with the UI fonts), whose ten digits all have one width.
inline constexpr const char *kFiguresFontFamily = "DejaVu Sans";

struct TextStyle {
  int pixelSize;
  int weight; // 100…900
  QRgb color;
  QFont font() const;
};

namespace AppTextStyles {
inline constexpr TextStyle h5{20, 700, 0xFF333333};
inline constexpr TextStyle h6{18, 700, 0xFF333333};
inline constexpr TextStyle bodyMedium{16, 500, 0xFF333333};
inline constexpr TextStyle bodyMediumSemiBold{16, 600, 0xFFFFFFFF};
inline constexpr TextStyle bodySmall{14, 400, 0xFF767676};
inline constexpr TextStyle bodyXSmallRegular{12, 400, 0xFFA3A3A3};
inline constexpr TextStyle labelStyle{13, 600, 0xFFFFFFFF};
} // namespace AppTextStyles

// A font of the typeface at `pixelSize` and `weight` (100…900).
QFont appFont(int pixelSize, int weight = 400);

struct AppTheme {
  bool isDark = false;
  QPalette palette;
  QString styleSheet;
  QColor surface, onSurface, card, border, fieldFill, hint, popup, disabledIcon;
  // Quieter text (captions, notes) that still reads at 4.5 : 1 on the surface, cards and fields.
  QColor secondaryText;
  // Links and selected tabs: the brand blue, shaded to read at 4.5 : 1.
  QColor accentText;
  // Errors and destructive actions as text.
  QColor errorText;

  static AppTheme light();
  static AppTheme dark();
  static AppTheme forMode(ThemeMode mode);

  // The theme last applied; light until one is.
  static const AppTheme &current();
  // Sets the application's style (once), palette, font and style sheet, makes this the current
  // theme and runs what follows the theme.
  void apply() const;

  // The colour a text style of the light design takes in this theme: its dark inks become the
  // theme's text colours, other colours stay.
  QColor ink(const TextStyle &style) const;
};

// WCAG's contrast ratio of two opaque colours, 1…21.
double contrastRatio(const QColor &a, const QColor &b);
// The opaque colour `top` (with its alpha) shows over the opaque `below`.
QColor composite(const QColor &top, const QColor &below);
// `ink`, moved towards black on light backgrounds and towards white on dark ones until it
// contrasts `ratio` : 1 with `behind` (opaque).
QColor readableOn(const QColor &ink, const QColor &behind, double ratio = 4.5);

// The outline of a colour swatch drawn on `behind`: the theme's border, or, for a colour that
// barely shows there (below 3 : 1, as black on the dark theme), a ring that does.
QColor swatchOutline(const QColor &swatch, const QColor &behind);

// Runs `restyle` now and again after every theme applied later, while `owner` lives: for the
// colours a widget bakes in (tinted icons, style sheets).
void followTheme(QObject *owner, std::function<void()> restyle);
// Colours `widget`'s text with the current theme's `role` (&AppTheme::secondaryText, ...), and
// again after every theme change.
void followTextColor(QWidget *widget, QColor AppTheme::*role);

// The curve of the application's sheet, page and card animations: ease in and out, the cubic
// (0.42, 0) (0.58, 1).
QEasingCurve easeInOutCurve();
// The cubic Bézier easing from (0, 0) to (1, 1) through the control points `c1` and `c2`.
QEasingCurve cubicCurve(QPointF c1, QPointF c2);

} // namespace tavrin
