/*
 * Draws the toolbar buttons, dividers and strip, and fills one strip per canvas section. Each
 * section's constructor turns a set of commands into buttons from left to right. An empty command
 * still gets its button, but disabled and faded, so the layout stays the same whatever is
 * available. Icons are passed as functions rather than pictures, so they can be drawn again when
 * the theme changes. The toolbars hold no state to update: a change in the commands calls for a
 * new toolbar.
 */
#include "app/ui/desktop_toolbars.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tavrin {
namespace {
constexpr int kLabelPixels = 10;
constexpr int kIconLabelGap = 4;
constexpr double kInactiveOpacity = 0.4;
constexpr int kTooltipMs = 4000;

QPixmap asset(const QString &name) {
  const QSize size(DesktopToolbarButton::kIconSize, DesktopToolbarButton::kIconSize);
  // A full path is a coloured icon of its own; the canvas icons take the theme's text colour.
  if (name.startsWith("assets/"))
    return AppIcons::svg(name, size);
  // A bare name such as zoom_in.svg becomes assets/svgs/desktop_app/canvas/zoom_in.svg. The theme
  // colour is read on each call, so a new theme needs a new call.
  return AppIcons::svg("assets/svgs/desktop_app/canvas/" + name, size,
                       AppTheme::current().onSurface);
}
} // namespace

DesktopToolbarButton::DesktopToolbarButton(const QString &label, std::function<QPixmap()> icon,
                                           std::function<void()> action, const QString &tooltip,
                                           QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action)) {
  // Renders the icon again in the new theme's colours and asks for a repaint; the finished pixmap
  // is kept, so painting does not load it each time.
  followTheme(this, [this, icon = std::move(icon)] {
    m_icon = icon();
    update();
  });
  setText(label);
  // The line break only shapes the drawn label: "Fit\nPage" is announced as "Fit Page".
  setAccessibleName(QString(label).replace('\n', ' '));
  setFont(appFont(kLabelPixels, 600));
  setMinimumSize(kMinimumSize);
  if (!tooltip.isEmpty()) {
    setToolTip(tooltip);
    setToolTipDuration(kTooltipMs);
  }
  // The click is connected only when there is an action, because calling an empty std::function
  // throws.
  setEnabled(hasAction());
  if (hasAction()) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { m_action(); });
  }
}

QSize DesktopToolbarButton::sizeHint() const {
  // "Fit\nPage" holds one line break and so counts as 2 lines. The 16 is 8 above the icon plus 8
  // below the label. With a font height of 12 the sum is 16 + kIconSize + 4 + 24, used when it
  // exceeds the minimum height.
  const int lines = int(text().count('\n')) + 1;
  return {kMinimumSize.width(),
          std::max(kMinimumSize.height(),
                   16 + kIconSize + kIconLabelGap + lines * fontMetrics().height())};
}

void DesktopToolbarButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before anything is drawn, so icon and label fade together. The hover background is for
  // buttons with an action only.
  if (!hasAction())
    painter.setOpacity(kInactiveOpacity);
  else if (underMouse())
    painter.fillRect(rect(), AppTheme::current().border);
  painter.drawPixmap((width() - kIconSize) / 2, 8, m_icon);
  painter.setPen(AppTheme::current().onSurface);
  painter.setFont(font());
  // Leaves 2 pixels free on each side: a button 60 wide has 56 for text. The top offset repeats
  // the icon's position plus the gap, so it must change along with drawPixmap above.
  const QRect labelArea(2, 8 + kIconSize + kIconLabelGap, width() - 4,
                        height() - 8 - kIconSize - kIconLabelGap);
  // Each line is shortened on its own, so a long first line gets its ellipsis without losing the
  // second.
  QStringList lines = text().split('\n');
  for (QString &line : lines)
    line = fontMetrics().elidedText(line, Qt::ElideRight, labelArea.width());
  painter.drawText(labelArea, Qt::AlignHCenter | Qt::AlignTop, lines.join('\n'));
}

DesktopToolbarDivider::DesktopToolbarDivider(QWidget *parent) : QWidget(parent) {
  setFixedSize(13, 50);
}

void DesktopToolbarDivider::paintEvent(QPaintEvent *) {
  // In the width of 13 the line at x 6 leaves 6 pixels on either side.
  QPainter(this).fillRect(QRect(6, 0, 1, height()), AppTheme::current().border);
}

DesktopToolbarContainer::DesktopToolbarContainer(QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)) {
  m_row->setContentsMargins(16, 8, 16, 8);
  m_row->setSpacing(0);
  m_row->addStretch(1);
}

void DesktopToolbarContainer::add(QWidget *item) {
  // The stretch from the constructor must stay last to keep the items at the left. With only the
  // stretch present the count is 1 and the first item goes to index 0, the next to index 1.
  m_row->insertWidget(m_row->count() - 1, item, 0, Qt::AlignVCenter);
}

DesktopToolbarButton *DesktopToolbarContainer::addButton(const QString &label, const QString &icon,
                                                         std::function<void()> action,
                                                         const QString &tooltip) {
  auto *button = new DesktopToolbarButton(
      label, [icon] { return asset(icon); }, std::move(action), tooltip);
  add(button);
  return button;
}

void DesktopToolbarContainer::addDivider() { add(new DesktopToolbarDivider); }

void DesktopToolbarContainer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), AppTheme::current().surface);
  // Painted after the surface, as a line along the bottom edge.
  painter.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::current().border);
}

HomeToolbarDesktop::HomeToolbarDesktop(const DesktopToolbarCommands &commands, QWidget *parent)
    : DesktopToolbarContainer(parent) {
  addButton("New\nPage", "add_document.svg", commands.newPage);
  addDivider();
  addButton("Fit\nPage", "canvas_search.svg", commands.fitPage);
  addButton("Zoom\nIn", "zoom_in.svg", commands.zoomIn);
  addButton("Zoom\nOut", "zoom_out.svg", commands.zoomOut);
  addDivider();
  addButton("Note", "note_sticker.svg", commands.selectNoteTool);
}

PageToolbarDesktop::PageToolbarDesktop(const DesktopToolbarCommands &commands, QWidget *parent)
    : DesktopToolbarContainer(parent) {
  addButton("New\nPage", "add_document.svg", commands.newPage);
  addDivider();
  addButton("Rotate\nLeft", "rotate_left.svg", commands.rotateLeft);
  addButton("Rotate\nRight", "rotate_right.svg", commands.rotateRight);
  addButton("Flip\nVertically", "flip_vertical.svg", commands.flipVertical);
  addButton("Flip\nHorizontally", "flip_horitonizal.svg", commands.flipHorizontal);
  addDivider();
  addButton("Crop as\nNew Page", "crop.svg", {});
  addButton("Copy Page\nas Image", "copy_picture.svg", {});
  addDivider();
  // Without a canvas the state is unknown and the button reads as if values were shown.
  const bool shown = commands.showsValues.value_or(true);
  const auto eye = [shown] {
    return AppIcons::material(shown ? "visibility_off" : "visibility",
                              DesktopToolbarButton::kIconSize, AppTheme::current().onSurface);
  };
  // Label, icon and tooltip name what a click will do, so they are the opposite of the current
  // state. The command is passed on only when the state is known; otherwise the button is
  // inactive.
  add(new DesktopToolbarButton(shown ? "Hide\nValues" : "Show\nValues", eye,
                               commands.showsValues ? commands.toggleValues : nullptr,
                               shown ? "Hide measurement values from the canvas"
                                     : "Show measurement values on the canvas"));
}

CalculatorToolbarDesktop::CalculatorToolbarDesktop(const DesktopToolbarCommands &commands,
                                                   QWidget *parent)
    : DesktopToolbarContainer(parent) {
  // The full path makes asset() keep the icon's own colours.
  addButton("Export\nto Excel", "assets/svgs/calculator/excel.svg", commands.exportToSpreadsheet);
}

} // namespace tavrin
