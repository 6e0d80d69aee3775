/*
 * Provides a push button that shows as much of its label as fits, a round icon button and a flat
 * close button. PrimaryButton keeps the whole label in m_label and uses the inherited text only
 * for what shows now: the constructor, resizeEvent and setLoading all go through refreshText to
 * set it. sizeHint measures m_label instead, so eliding does not shrink the width the button asks
 * for.
 */
#include "app/ui/primary_button.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin {

PrimaryButton::PrimaryButton(const QString &label, QWidget *parent)
    : QPushButton(parent), m_label(label), m_spinner(new AdaptiveIndicator(20)) {
  setProperty("variant", "primary");
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(kDefaultHeight);
  setAccessibleName(label); // the shown text is elided, and empty while loading
  m_spinner->setColor(Qt::white);
  m_spinner->hide();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The spinner was made without a parent; adding it to the button's layout makes the button its
  // owner.
  layout->addWidget(m_spinner, 0, Qt::AlignCenter);
  // Elides to the initial width; resizeEvent does it again once a layout gives the real one.
  refreshText();
}

// Each call replaces the whole style sheet, so a colour left out returns to the default and a call
// with none clears earlier overrides. HexArgb keeps the alpha: red at alpha 128 is written
// #80ff0000.
void PrimaryButton::setColors(std::optional<QColor> background, std::optional<QColor> foreground,
                              std::optional<QColor> border) {
  QString sheet;
  if (background)
    sheet += "background: " + background->name(QColor::HexArgb) + ";";
  if (foreground)
    sheet += "color: " + foreground->name(QColor::HexArgb) + ";";
  if (border)
    sheet += "border: 1px solid " + border->name(QColor::HexArgb) + ";";
  setStyleSheet(sheet.isEmpty() ? QString() : "QPushButton{" + sheet + "}");
}

void PrimaryButton::setLoading(bool loading) {
  m_loading = loading;
  m_spinner->setVisible(loading);
  refreshText();
}

// QAbstractButton asks this for mouse presses; refusing them here, rather than disabling the
// button, leaves its enabled look while it loads.
bool PrimaryButton::hitButton(const QPoint &pos) const {
  return !m_loading && QPushButton::hitButton(pos);
}

void PrimaryButton::resizeEvent(QResizeEvent *event) {
  QPushButton::resizeEvent(event);
  refreshText();
}

int PrimaryButton::fullLabelWidth() const {
  // The whole advance rounded up: elided to a width of its integer part, the label would lose
  // its last letters.
  return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label))) + kLabelPadding;
}

// The base hint follows the shown text, which may be elided or empty, so the full label sets the
// floor: an advance of 80.4 rounds up to 81 and asks for at least 113.
QSize PrimaryButton::sizeHint() const {
  QSize hint = QPushButton::sizeHint();
  hint.setWidth(std::max(hint.width(), fullLabelWidth()));
  return hint;
}

void PrimaryButton::refreshText() {
  // A button 200 wide leaves 168 for the label; a longer one ends in an ellipsis.
  const QString shown =
      m_loading ? QString()
                : fontMetrics().elidedText(m_label, Qt::ElideRight, width() - kLabelPadding);
  if (text() != shown)
    setText(shown);
}

TavrinCircleIconButton::TavrinCircleIconButton(const QString &assetPath,
                                               std::optional<QColor> background, int size,
                                               QWidget *parent)
    : QAbstractButton(parent), m_assetPath(assetPath), m_background(background), m_size(size) {
  setCursor(Qt::PointingHandCursor);
}

// Read from the layout on each call, so no size is cached. The product is cut to an integer: a
// size of 36 gives 43 from a width of 600 on, and 36 below it.
int TavrinCircleIconButton::diameter() const {
  constexpr double kWideLayout = 600;
  return layoutAround(this).size.width() >= kWideLayout ? int(m_size * 1.2) : m_size;
}

QSize TavrinCircleIconButton::sizeHint() const { return {diameter(), diameter()}; }

void TavrinCircleIconButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The smaller side, so the shape stays round in a stretched widget: 60 x 48 gives a circle of 48
  // starting at x = 6, with an icon of 24.
  const int d = std::min(width(), height());
  const QRect circle((width() - d) / 2, (height() - d) / 2, d, d);
  painter.setPen(Qt::NoPen);
  const AppTheme &theme = AppTheme::current();
  painter.setBrush(m_background.value_or(theme.fieldFill));
  painter.drawEllipse(circle);
  const int icon = d / 2;
  painter.drawPixmap(circle.center() - QPoint(icon / 2, icon / 2),
                     AppIcons::svg(m_assetPath, QSize(icon, icon), theme.onSurface));
}

// The button comes without a parent; the caller must put it in a layout or give it one.
QToolButton *makeCloseButton() {
  auto *close = new QToolButton;
  close->setObjectName("closeButton");
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setAccessibleName("Close");
  // The colour is drawn into the icon's pixels, so a new theme needs a new icon, not just a
  // repaint.
  followTheme(close, [close] {
    close->setIcon(AppIcons::svg("assets/svgs/shared/close.svg", QSize(20, 20),
                                 AppTheme::current().onSurface));
  });
  close->setIconSize(QSize(20, 20));
  return close;
}

} // namespace tavrin
