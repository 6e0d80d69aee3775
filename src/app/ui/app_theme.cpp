/*
 * Holds the colour scales, builds the light and dark themes from them, and puts a theme into
 * effect across the application. A theme is a set of colour roles plus a palette and a style sheet
 * derived from those roles. Applying one stores it as the current theme, hands its palette and
 * sheet to the application, and then runs the registered followers, which restyle what neither of
 * the two can reach. The remaining functions measure contrast and shift colours until they can be
 * read on their background.
 */
#include "app/ui/app_theme.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace tavrin {
namespace {

using Scale = std::map<int, QRgb>;

const Scale kBlue = {{50, 0xFFE6F3FF},  {100, 0xFFB8DBFF}, {200, 0xFF8AC3FF}, {300, 0xFF5CABFF},
                     {400, 0xFF2E93FF}, {500, 0xFF0F83FF}, {600, 0xFF0C6ECC}, {700, 0xFF095A99},
                     {800, 0xFF064666}, {900, 0xFF042B40}};
const Scale kGrey = {{5, 0xFFF9F9F9},   {10, 0xFFF8F8F8},  {15, 0xFFF7F7F7},  {25, 0xFFF5F5F5},
                     {50, 0xFFE8E8E8},  {100, 0xFFD1D1D1}, {150, 0xFFBABABA}, {200, 0xFFA3A3A3},
                     {300, 0xFF767676}, {400, 0xFF484848}, {450, 0xFF333333}, {500, 0xFF1A1A1A}};
const Scale kAmber = {{50, 0xFFFFF8E6},  {100, 0xFFFFEDB8}, {200, 0xFFFFE08A}, {300, 0xFFFFD35C},
                      {400, 0xFFFFC72E}, {500, 0xFFFAB400}, {600, 0xFFFF8800}, {700, 0xFFB67700},
                      {800, 0xFF915900}, {900, 0xFF6F3B00}};
const Scale kRed = {{50, 0xFFFFEAEA},  {100, 0xFFFFC8C8}, {200, 0xFFFFA5A5}, {300, 0xFFFF8282},
                    {400, 0xFFFF5F5F}, {500, 0xFFFF3B30}, {600, 0xFFE63228}, {700, 0xFFCC291F},
                    {800, 0xFFB41F16}, {900, 0xFF99160F}};

// The number must be a key of the scale: at() throws std::out_of_range for one that is missing,
// such as 350 in the greys.
QColor shade(const Scale &scale, int number) { return QColor::fromRgba(scale.at(number)); }

// The application's look over the platform style: tooltips show after the wait the design gives.
class TavrinStyle : public QProxyStyle {
public:
  // Only the wake-up delay of tooltips is answered here; all other hints go on to the platform
  // style.
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay)
      return int(kTooltipWait.count());
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Undoes the sRGB transfer curve, because luminance has to be summed from linear light. Channel 51
// is 0.2 as stored but only about 0.033 in linear light.
double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored; a translucent
// colour has to go through composite first.
double luminance(const QColor &color) {
  return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) +
         0.0722 * linear(color.blue());
}

// Writes the alpha in front, as #AARRGGBB, which style sheets read back, so translucent colours
// keep their alpha.
QString name(const QColor &color) { return color.name(QColor::HexArgb); }

// One sheet for both themes; the colours differ, the shapes do not. Fields take their text
// colour from the palette: a style sheet colour would make Qt 6.4 draw placeholders at half its
// alpha, below 4.5 : 1.
QString styleSheetFor(const AppTheme &theme, const QColor &outlinedBorder) {
  // Filled buttons take the brand blue's deeper shade: white reads on it at 5 : 1.
  const QString primary = name(AppColors::blue(600));
  // A single arg call takes at most nine strings here, so the first fills %1 to %9 and the second
  // fills %10 to %12. The second call numbers by what is left, lowest first; a new colour needs
  // the next free number and a place at the end of the last call.
  return QString(R"(
QWidget { font-family: "%1"; }
QToolTip { color: white; background: #E6333333; border: none; padding: 4px 8px; }
QPushButton[variant="primary"] { background: %2; color: white; border: none; border-radius: 12px;
  padding: 0 16px; font-weight: 600; font-size: 16px; }
QPushButton[variant="primary"]:disabled { background: %3; }
QPushButton[variant="outlined"] { background: transparent; color: %4; border: 1px solid %5;
  border-radius: 24px; min-height: 48px; font-weight: 600; font-size: 16px; padding: 0 16px; }
QPushButton[variant="danger"] { background: #FFCC291F; color: white; border: none;
  border-radius: 24px; min-height: 48px; font-weight: 600; font-size: 16px; padding: 0 16px; }
QPushButton[variant="flat"] { background: transparent; border: none; color: %4; }
QLineEdit, QTextEdit, QPlainTextEdit { background: %6; border: 1px solid %7;
  border-radius: 18px; padding: 8px 16px; min-height: 20px; font-size: 14px;
  selection-background-color: %2; }
QLineEdit:focus { border: 1px solid %2; }
QMenu { background: %8; color: %4; border: 1px solid %7; border-radius: 16px; padding: 8px 0; }
QMenu::item { padding: 12px 20px; min-height: 24px; }
QMenu::item:selected { background: %9; }
QMenu::separator { height: 1px; background: %7; margin: 4px 0; }
QFrame[role="divider"] { background: %7; border: none; }
QPushButton[variant="text"] { background: transparent; border: none; color: %10;
  font-weight: 600; font-size: 14px; padding: 6px 8px; }
QPushButton[variant="text"]:hover { text-decoration: underline; }
QTabBar::tab { background: transparent; color: %11; border: none;
  border-bottom: 2px solid transparent; padding: 10px 16px; font-size: 15px; font-weight: 600; }
QTabBar::tab:selected { color: %10; border-bottom: 2px solid %10; }
QTabBar::tab:hover:!selected { color: %4; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: %12; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover { background: %11; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)")
      .arg(kAppFontFamily, primary, name(AppColors::blue(200)), name(theme.onSurface),
           name(outlinedBorder), name(theme.fieldFill), name(theme.border), name(theme.popup),
           name(theme.isDark ? QColor(0xFF2C3444) : AppColors::grey(25)))
      .arg(name(theme.accentText), name(theme.secondaryText), name(theme.disabledIcon));
}

QPalette paletteFor(const AppTheme &theme) {
  QPalette palette;
  palette.setColor(QPalette::Window, theme.surface);
  palette.setColor(QPalette::WindowText, theme.onSurface);
  palette.setColor(QPalette::Base, theme.card);
  palette.setColor(QPalette::AlternateBase, theme.fieldFill);
  palette.setColor(QPalette::Text, theme.onSurface);
  palette.setColor(QPalette::Button, theme.card);
  palette.setColor(QPalette::ButtonText, theme.onSurface);
  palette.setColor(QPalette::Highlight, AppColors::blue(500));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Mid, theme.border);
  palette.setColor(QPalette::PlaceholderText, theme.hint);
  palette.setColor(QPalette::ToolTipBase, QColor(0xE6333333));
  palette.setColor(QPalette::ToolTipText, Qt::white);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, theme.disabledIcon);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, theme.disabledIcon);
  palette.setColor(QPalette::Disabled, QPalette::Text, theme.disabledIcon);
  return palette;
}

// Starts as the light theme, so current() has an answer before apply has run. The reference from
// current() stays valid, but its contents change with each apply.
AppTheme &currentTheme() {
  static AppTheme theme = AppTheme::light();
  return theme;
}

// The pointer clears itself when the owner is destroyed, which is how apply knows not to run a
// restyle whose captures may be gone.
struct Follower {
  QPointer<QObject> owner;
  std::function<void()> restyle;
};

std::vector<Follower> &followers() {
  static std::vector<Follower> list;
  return list;
}

} // namespace

namespace AppColors {
QColor blue(int number) { return shade(kBlue, number); }
QColor grey(int number) { return shade(kGrey, number); }
QColor amber(int number) { return shade(kAmber, number); }
QColor red(int number) { return shade(kRed, number); }
} // namespace AppColors

// The size is in pixels, so it does not depend on the screen's font resolution. The weight is on
// the 1 to 1000 scale of QFont, where 400 is normal and 700 bold.
QFont appFont(int pixelSize, int weight) {
  QFont font(kAppFontFamily);
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(weight));
  return font;
}

QFont TextStyle::font() const { return appFont(pixelSize, weight); }

AppTheme AppTheme::light() {
  AppTheme theme;
  theme.isDark = false;
  theme.surface = Qt::white;
  theme.onSurface = AppColors::grey(450);
  theme.card = QColor::fromRgba(AppColors::cardLightColor);
  theme.border = AppColors::grey(50);
  theme.fieldFill = Qt::white;
  theme.hint = AppColors::grey(300); // placeholders read at 4.5 : 1 too
  theme.popup = Qt::white;
  theme.disabledIcon = AppColors::grey(150);
  theme.secondaryText = AppColors::grey(300);
  theme.accentText = AppColors::blue(600);
  theme.errorText = AppColors::red(700);
  // The palette and the sheet are built from the roles, so they must come after every role is set;
  // a role changed later would not show in them.
  theme.palette = paletteFor(theme);
  theme.styleSheet = styleSheetFor(theme, AppColors::grey(50));
  return theme;
}

AppTheme AppTheme::dark() {
  AppTheme theme;
  theme.isDark = true;
  theme.surface = QColor(0xFF12151B);
  theme.onSurface = Qt::white;
  theme.card = QColor::fromRgba(AppColors::cardDarkColor);
  theme.border = QColor(0xFF202632);
  theme.fieldFill = QColor(0xFF202632);
  theme.hint = QColor(0xFF969CA8);
  theme.popup = QColor(0xFF202632);
  theme.disabledIcon = QColor(0xFF4A5160);
  theme.secondaryText = QColor(0xFFA0A6B0);
  theme.accentText = AppColors::blue(400);
  theme.errorText = AppColors::red(400);
  theme.palette = paletteFor(theme);
  theme.styleSheet = styleSheetFor(theme, QColor(0xFF202632));
  return theme;
}

AppTheme AppTheme::forMode(ThemeMode mode) { return mode == ThemeMode::dark ? dark() : light(); }

const AppTheme &AppTheme::current() { return currentTheme(); }

void AppTheme::apply() const {
  // Comes first, since followers read their colours through current() and would otherwise restyle
  // in the old ones.
  currentTheme() = *this;
  static QPointer<QStyle> style;
  // The application owns the style and deletes it with itself. The pointer then clears, and an
  // apply under a new application makes a fresh style instead of using a dead one.
  if (!style) {
    style = new TavrinStyle;
    QApplication::setStyle(style);
  }
  QApplication::setFont(appFont(14));
  QApplication::setPalette(palette);
  qApp->setStyleSheet(styleSheet);
  // A restyle may add followers; those already ran once.
  std::vector<Follower> &list = followers();
  std::erase_if(list, [](const Follower &follower) { return follower.owner.isNull(); });
  const size_t count = list.size();
  // Walks by index because a restyle may append to the list and move its storage, which would
  // break iterators. The owner is tested again since an earlier restyle may have destroyed it.
  for (size_t i = 0; i < count; ++i)
    if (list[i].owner) {
      // Runs a copy: if the list grows during the call, the stored function would be moved while
      // it is running.
      const std::function<void()> restyle = list[i].restyle;
      restyle();
    }
}

// Turns a colour designed for the light theme into one readable in this theme. White stays white
// in both. In the dark theme a dark ink such as grey 450, lightness 51, becomes onSurface, while
// grey 300, lightness 118, becomes secondaryText. In the light theme grey 200, lightness 163, is
// paler than secondaryText and is replaced by it; darker inks stay as designed.
QColor AppTheme::ink(const TextStyle &style) const {
  const QColor designed = QColor::fromRgba(style.color);
  if (designed == Qt::white)
    return designed;
  if (isDark)
    return designed.lightness() < 80 ? onSurface : secondaryText;
  // Greys paler than the secondary text read below 4.5 : 1 on white.
  return designed.lightness() > secondaryText.lightness() ? secondaryText : designed;
}

// The order of the colours does not matter, as the lighter always goes on top. Equal colours give
// 1, and black against white gives 1.05 / 0.05 = 21.
double contrastRatio(const QColor &a, const QColor &b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each channel moves from the lower colour towards the upper by the upper's alpha: white at alpha
// 0.5 over black gives a middle grey. The result is opaque, and the alpha of the lower colour is
// not used.
QColor composite(const QColor &top, const QColor &below) {
  const double a = top.alphaF();
  return QColor::fromRgbF(below.redF() + (top.redF() - below.redF()) * a,
                          below.greenF() + (top.greenF() - below.greenF()) * a,
                          below.blueF() + (top.blueF() - below.blueF()) * a);
}

QColor readableOn(const QColor &ink, const QColor &behind, double ratio) {
  // Black and white contrast about equally with a luminance of 0.18: black gives 0.23 / 0.05 = 4.6
  // and white 1.05 / 0.23, nearly 4.57. Above it black is the better target, below it white.
  const QColor target = luminance(behind) > 0.18 ? Qt::black : Qt::white;
  QColor color = ink;
  // Each pass blends from the original ink and not from the last result, so the steps are even. An
  // ink that already reaches the ratio comes back unchanged, and the first blend that does ends
  // the loop, which keeps as much of its hue as possible.
  for (double step = 0.05; contrastRatio(color, behind) < ratio && step <= 1.0; step += 0.05)
    color = QColor::fromRgbF(ink.redF() + (target.redF() - ink.redF()) * step,
                             ink.greenF() + (target.greenF() - ink.greenF()) * step,
                             ink.blueF() + (target.blueF() - ink.blueF()) * step);
  return color;
}

QColor swatchOutline(const QColor &swatch, const QColor &behind) {
  // 3 : 1, what a graphic needs to be told from what is around it.
  constexpr double kShows = 3.0;
  const QColor border = AppTheme::current().border;
  // The swatch may be translucent, so it is judged as it looks over its background. One that
  // stands out by itself keeps the ordinary border; otherwise the border is shifted until it marks
  // the edge.
  if (contrastRatio(composite(swatch, behind), behind) >= kShows)
    return border;
  return readableOn(border, behind, kShows);
}

// Runs the restyle at once, so the caller needs no separate first styling, and then again at each
// apply while the owner lives. Whatever the function captures must live as long as the owner.
// Nothing removes an earlier entry, so a second call for the same owner adds to the first.
void followTheme(QObject *owner, std::function<void()> restyle) {
  restyle();
  followers().push_back({owner, std::move(restyle)});
}

// Replaces the widget's whole style sheet at each run, so other rules set on the widget itself
// would be lost. The role is a pointer to a member, which lets the colour be read from the theme
// current at that time.
void followTextColor(QWidget *widget, QColor AppTheme::*role) {
  followTheme(widget, [widget, role] {
    widget->setStyleSheet(QString("color: %1;").arg((AppTheme::current().*role).name()));
  });
}

QEasingCurve easeInOutCurve() { return cubicCurve(QPointF(0.42, 0), QPointF(0.58, 1)); }

// The curve starts at (0, 0) and the segment ends at (1, 1), so the callers give only the two
// control points, as in a CSS cubic-bezier.
QEasingCurve cubicCurve(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

} // namespace tavrin
