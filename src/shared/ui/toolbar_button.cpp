/*
 * Draws toolbar buttons as an icon box over a label. A ToolbarButton paints the box, its states
 * and the text, and takes over a ToolbarIcon child that paints itself on top. setSelected sets
 * both the checked state, which picks the box's fill, and the icon's tint, where none means the
 * theme's text colour. Icons register the shared resources as they are made, before their first
 * paint asks for an asset.
 */
#include "shared/ui/toolbar_button.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QToolButton>

// Resources of a static library are not registered by themselves.
static void registerSharedUiResources() { Q_INIT_RESOURCE(shared_ui); }

namespace tavrin {

namespace {

constexpr QRgb kDarkLabel = 0xFF98A2B3;
constexpr int kLabelGap = 6;

} // namespace

// The static's initialiser runs once, however many icons are made. The helper sits outside the
// namespace because Q_INIT_RESOURCE does not work inside one.
void ensureSharedUiAssets() {
  static const bool registered = (registerSharedUiResources(), true);
  Q_UNUSED(registered);
}

ToolbarIcon::ToolbarIcon(QSize size, QWidget *parent) : QWidget(parent) {
  ensureSharedUiAssets();
  setFixedSize(size);
  // Presses fall through to the button the icon lies on.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  followTheme(this, [this] { update(); });
}

void ToolbarIcon::setTint(std::optional<QColor> tint) {
  if (m_tint == tint)
    return;
  m_tint = tint;
  update();
}

QColor ToolbarIcon::tintColour() const { return m_tint.value_or(AppTheme::current().onSurface); }

AssetToolbarIcon::AssetToolbarIcon(const QString &asset, QSize size, QWidget *parent)
    : ToolbarIcon(size, parent), m_asset(asset) {}

void AssetToolbarIcon::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, AppIcons::svg(m_asset, size(), tintColour()));
}

// The widget is half a badge larger than the ruler: ruler 24 and badge 10 give 29 a side. The size
// is the same without the badge, so switching it shifts nothing.
RulerWithCheckBadge::RulerWithCheckBadge(bool badge, int rulerSize, int badgeSize, QWidget *parent)
    : ToolbarIcon(QSize(rulerSize + badgeSize / 2, rulerSize + badgeSize / 2), parent),
      m_badge(badge), m_rulerSize(rulerSize), m_badgeSize(badgeSize) {}

void RulerWithCheckBadge::setBadge(bool badge) {
  if (m_badge == badge)
    return;
  m_badge = badge;
  update();
}

void RulerWithCheckBadge::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF ruler(QPointF(0, 0), QSizeF(m_rulerSize, m_rulerSize));
  const QPointF centre = QRectF(rect()).center();
  painter.save();
  painter.translate(centre);
  painter.rotate(180);
  // With the origin at the centre, the ruler's corner lies at minus half its size, so it turns
  // about its own middle.
  painter.drawPixmap(
      ruler.translated(-ruler.center()).topLeft(),
      AppIcons::svg("assets/svgs/canvas/ruler.svg", ruler.size().toSize(), tintColour()));
  painter.restore();
  // Drawn after the restore, so it stays upright and is placed from the widget's top right corner.
  if (m_badge)
    painter.drawPixmap(
        width() - m_badgeSize, 0,
        AppIcons::svg("assets/svgs/shared/check_rounded.svg", QSize(m_badgeSize, m_badgeSize)));
}

ToolbarButton::ToolbarButton(ToolbarIcon *icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label) {
  // Read as a button whose checked state is the selected tool: its press is a click (a check
  // box's toggle would only flip the look). Set first: naming the button makes its interface.
  makeAccessiblePress(
      this, label, [this] { click(); }, QAccessible::Button, [this] { return isChecked(); });
  setAccessibleName(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  m_icon->setParent(this);
  m_icon->setTint(std::nullopt);
  followTheme(this, [this] { update(); });
}

void ToolbarButton::setSelected(bool selected) {
  if (isChecked() == selected)
    return;
  // White sets the icon off against the filled box that paintEvent draws for a checked button.
  setChecked(selected);
  m_icon->setTint(selected ? std::optional<QColor>(Qt::white) : std::nullopt);
}

QSize ToolbarButton::sizeHint() const {
  const QFontMetrics metrics(appFont(12, 500));
  return {std::max(kIconBox, metrics.horizontalAdvance(m_label)),
          kIconBox + kLabelGap + metrics.height()};
}

QRect ToolbarButton::iconBox() const { return {(width() - kIconBox) / 2, 0, kIconBox, kIconBox}; }

void ToolbarButton::resizeEvent(QResizeEvent *event) {
  QAbstractButton::resizeEvent(event);
  // QRect::center() rounds down for an even size, so 1 is added back: in a box 40 wide at 0 the
  // centre is 19, and an icon 24 wide lands at 19 - 12 + 1 = 8, with 8 on each side.
  m_icon->move(iconBox().center() - QPoint(m_icon->width() / 2, m_icon->height() / 2) +
               QPoint(1, 1));
}

void ToolbarButton::focusInEvent(QFocusEvent *event) {
  // Only focus that came by Tab earns the ring; a click leaves it off.
  m_keyboardFocus =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void ToolbarButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  // The label's text itself picks the look: once checked, "Stop" takes the warning colour for box
  // and label, so rewording it changes the colours.
  const bool stop = m_label == "Stop";
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(stop ? AppColors::warning : kCanvasAccent));
    painter.drawRoundedRect(iconBox(), 8, 8);
  } else if (isDown() || underMouse()) {
    QColor ink = theme.onSurface;
    ink.setAlphaF(isDown() ? 0.12f : 0.04f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(iconBox(), 8, 8);
  }
  if (hasFocus() && m_keyboardFocus) {
    painter.setPen(QPen(QColor::fromRgba(kCanvasAccent), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The 1.5 pen straddles its path, so an inset of half that, 0.75, keeps the ring inside the
    // box.
    painter.drawRoundedRect(QRectF(iconBox()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
  }
  QFont font = appFont(12, 500);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.18);
  painter.setFont(font);
  painter.setPen(isChecked() && stop ? QColor::fromRgba(AppColors::warning)
                 : theme.isDark      ? QColor::fromRgba(kDarkLabel)
                                     : QColor::fromRgba(AppColors::unSelectedIcon));
  painter.drawText(QRect(0, kIconBox + kLabelGap, width(), height() - kIconBox - kLabelGap),
                   Qt::AlignHCenter | Qt::AlignTop, m_label);
}

// The icon and the parent are left to the caller.
QToolButton *appBarIconButton(const QString &objectName, const QString &accessibleName) {
  auto *button = new QToolButton;
  button->setObjectName(objectName);
  button->setAccessibleName(accessibleName);
  button->setToolTip(accessibleName);
  button->setAutoRaise(true);
  button->setFixedSize(44, 44);
  button->setIconSize(QSize(22, 22));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

} // namespace tavrin
