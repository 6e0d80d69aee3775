/*
 * Lays out the desktop pricing calculator and keeps the table, the resize handles and the totals
 * on one set of column widths. A change in the source leads to refresh(), which chooses between
 * table and empty state and recomputes the totals. Refreshes, resizes and drags end in
 * placeBody(), which fits the widths to the window and hands them to the three widgets. A drag
 * travels from the overlay's dragged() signal through dragColumnBy() and returns to the overlay as
 * new widths. The mode toggle works apart from this: it writes the shared mode and restyles itself
 * from it.
 */
#include "calculator/ui/calculator_screen_desktop.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "calculator/model/calculator_table_source.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "geometry/calculator_totals.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavrin {

// --- Mode toggle ---

CalculatorModeToggle::CalculatorModeToggle(StateHolder<CalculatorMode> &mode, QWidget *parent)
    : QWidget(parent), m_mode(mode) {
  setObjectName("CalculatorModeToggle");
  setAccessibleName("Calculator mode");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  // The order here must match modes[] in restyle(), and the count must not exceed the two slots of
  // m_fill and m_fade, which are indexed by chip.
  for (const auto &[label, value] : {std::pair{"Calculator", CalculatorMode::pricing},
                                     std::pair{"Volume", CalculatorMode::volume}}) {
    auto *chip = new QPushButton(label);
    chip->setAccessibleName(label);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(appFont(14, 600));
    chip->setCheckable(true);
    // A click on the chip already selected unchecks it, because it is checkable, and sends no mode
    // change; the restyle() call checks it again.
    connect(chip, &QPushButton::clicked, this, [this, value] {
      if (m_mode.value() != value)
        m_mode.set(value);
      restyle();
    });
    row->addWidget(chip, 1);
    const size_t index = m_chips.size();
    m_chips.push_back(chip);
    // Set directly, so the toggle appears in its final state without a fade.
    m_fill[index] = m_mode.value() == value ? 1 : 0;
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(int(kChipAnimation.count()));
    // Ease-out: the cubic through (0, 0) and (0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
    fade->setEasingCurve(easeOut);
    connect(fade, &QVariantAnimation::valueChanged, this, [this, index](const QVariant &fill) {
      m_fill[index] = fill.toDouble();
      update();
    });
    m_fade[index] = fade;
  }
  connect(&mode, &StateHolderSignals::changed, this, &CalculatorModeToggle::restyle);
  followTheme(this, [this] { restyle(); });
}

void CalculatorModeToggle::restyle() {
  const AppTheme &theme = AppTheme::current();
  const CalculatorMode modes[] = {CalculatorMode::pricing, CalculatorMode::volume};
  for (size_t i = 0; i < m_chips.size(); ++i) {
    const bool selected = m_mode.value() == modes[i];
    m_chips[i]->setChecked(selected);
    // The fill is painted under the chip and eases to its new state.
    m_chips[i]->setStyleSheet(QString("QPushButton { border: none; border-radius: 10px; padding: "
                                      "10px 0; background: transparent; color: %1; }")
                                  .arg(selected ? "#FFFFFF" : theme.onSurface.name()));
    const double target = selected ? 1 : 0;
    // A fade starts from the current fill, so a reversal does not jump: with chip 1 at 0.4 on its
    // way to 1, switching back runs it from 0.4 to 0. The second test spares a fade already
    // heading for the target, since one click calls restyle() twice, through the mode's signal and
    // from the click handler.
    if (m_fill[i] != target && m_fade[i]->endValue() != target) {
      m_fade[i]->stop();
      m_fade[i]->setStartValue(m_fill[i]);
      m_fade[i]->setEndValue(target);
      m_fade[i]->start();
    }
  }
  update();
}

void CalculatorModeToggle::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor border = theme.border;
  border.setAlphaF(0.2 + (theme.isDark ? 0.3 : 0.2)); // visible over both surfaces
  painter.setPen(QPen(border, 1));
  painter.setBrush(theme.isDark ? QColor(0xFF1F2430) : QColor(0xFFF1F3F6));
  // Half a pixel inside the edge, so the 1 wide border is drawn fully within the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  QColor fill = readableOn(QColor(0xFF0F83FF), Qt::white);
  painter.setPen(Qt::NoPen);
  for (size_t i = 0; i < m_chips.size(); ++i) {
    if (m_fill[i] <= 0)
      continue;
    fill.setAlphaF(m_fill[i]);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(m_chips[i]->geometry()), 10, 10);
  }
}

// --- Column handles ---

ColumnDragOverlay::ColumnDragOverlay(QWidget *parent) : QWidget(parent) {
  setObjectName("ColumnDragOverlay");
  setAccessibleName("Column resize handles");
  setCursor(Qt::SplitHCursor);
  // The overlay paints nothing itself, and without a background the table's borders show through
  // the handles.
  setAttribute(Qt::WA_NoSystemBackground);
  updateMask();
}

void ColumnDragOverlay::setColumnWidths(const CalculatorColumnWidths &widths) {
  m_widths = widths;
  // A new mask repaints everything under the overlay; while a drag holds the pointer the old
  // one does no harm, so the handles follow on release.
  if (m_column < 0)
    updateMask();
}

QRect ColumnDragOverlay::handleRect(int column) const {
  double x = 0;
  for (int i = 0; i <= column; ++i)
    x += m_widths[size_t(i)];
  return QRect(int(std::lround(x)) - kHandleWidth / 2, 0, kHandleWidth, height());
}

// The last column gets no handle, as no column follows it. At height 0 the handles are empty, and
// an empty mask would mean no mask at all, with the whole overlay taking presses; a single pixel
// stands in.
void ColumnDragOverlay::updateMask() {
  QRegion handles;
  for (int i = 0; i + 1 < int(m_widths.size()); ++i)
    handles += handleRect(i);
  // Presses elsewhere reach the table below.
  setMask(handles.isEmpty() ? QRegion(0, 0, 1, 1) : handles);
}

void ColumnDragOverlay::resizeEvent(QResizeEvent *event) {
  updateMask();
  QWidget::resizeEvent(event);
}

void ColumnDragOverlay::mousePressEvent(QMouseEvent *event) {
  m_column = -1;
  // Handles overlap where a column is narrower than 10, and the later one wins. With borders at
  // 100 and 106, a press at 102 lies in both handles and takes column 1.
  for (int i = 0; i + 1 < int(m_widths.size()); ++i)
    if (handleRect(i).contains(event->position().toPoint()))
      m_column = i;
  m_lastX = event->position().x();
  event->accept();
}

void ColumnDragOverlay::mouseMoveEvent(QMouseEvent *event) {
  if (m_column < 0)
    return;
  // Measured from the previous move, not from the press: a press at 100 followed by moves to 104
  // and 103 reports 4, then -1.
  const double delta = event->position().x() - m_lastX;
  m_lastX = event->position().x();
  if (delta != 0)
    emit dragged(m_column, delta);
}

void ColumnDragOverlay::mouseReleaseEvent(QMouseEvent *) {
  m_column = -1;
  updateMask();
}

// --- Background taps ---

DismissKeyboardOnBackgroundTap::DismissKeyboardOnBackgroundTap(QWidget *child, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

void DismissKeyboardOnBackgroundTap::dismissIfBackgroundTap() {
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (!focused)
    return;
  // Waits until the current event is done. If the press has moved the focus by then, the new field
  // keeps it, and a field deleted meanwhile reads as null.
  QTimer::singleShot(0, this, [focused] {
    if (focused && focused == QApplication::focusWidget())
      focused->clearFocus();
  });
}

void DismissKeyboardOnBackgroundTap::mousePressEvent(QMouseEvent *event) {
  dismissIfBackgroundTap();
  QWidget::mousePressEvent(event);
}

// --- Screen ---

namespace {

// The body below the header: pressing its background reaches the keyboard dismissal.
class CalculatorBody : public QWidget {
public:
  using QWidget::QWidget;
  std::function<void()> onResize;

protected:
  void resizeEvent(QResizeEvent *) override {
    if (onResize)
      onResize();
  }
};

QWidget *emptyState() {
  auto *empty = new QWidget;
  empty->setObjectName("CalculatorEmptyState");
  auto *column = new QVBoxLayout(empty);
  column->addStretch();
  auto *icon = new QLabel;
  auto *text = new QLabel(CalculatorScreenDesktop::kEmptyText);
  text->setFont(appFont(16, 500));
  icon->setAlignment(Qt::AlignCenter);
  text->setAlignment(Qt::AlignCenter);
  followTheme(empty, [icon, text] {
    const QColor ink = AppTheme::current().isDark ? QColor(0xFF6A7181) : QColor(0xFFA3A3A3);
    icon->setPixmap(AppIcons::svg("assets/svgs/canvas/calculator.svg", {48, 48}, ink));
    text->setStyleSheet("color: " + ink.name());
  });
  column->addWidget(icon);
  column->addSpacing(6);
  column->addWidget(text);
  column->addStretch();
  return empty;
}

} // namespace

CalculatorScreenDesktop::CalculatorScreenDesktop(CalculatorTableSource &source,
                                                 StateHolder<CalculatorMode> &mode,
                                                 SnackbarService *snackbar, QWidget *parent,
                                                 std::optional<MeasurementRowServices> partRows)
    : QWidget(parent), m_source(source), m_header(new QWidget), m_body(new CalculatorBody),
      m_table(new CalculatorTable(source, snackbar, nullptr, std::move(partRows))),
      m_empty(emptyState()), m_overlay(new ColumnDragOverlay), m_totals(new TotalsBarDetailed) {
  setObjectName("CalculatorScreenDesktop");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header->setObjectName("CalculatorHeaderBand");
  m_header->setAutoFillBackground(true);
  auto *band = new QHBoxLayout(m_header);
  band->setContentsMargins(26, 13, 26, 13);
  auto *toggle = new CalculatorModeToggle(mode);
  toggle->setFixedWidth(CalculatorModeToggle::kDesktopWidth);
  band->addWidget(toggle);
  band->addStretch();
  column->addWidget(m_header);
  column->addWidget(new DismissKeyboardOnBackgroundTap(m_body), 1);
  // Placed by hand in placeBody() instead of by a layout, because the overlay has to lie on top of
  // the table.
  for (QWidget *child : {static_cast<QWidget *>(m_table), m_empty,
                         static_cast<QWidget *>(m_overlay), static_cast<QWidget *>(m_totals)})
    child->setParent(m_body);
  // The header knows the body as a plain QWidget; the cast holds because the initializer list
  // creates a CalculatorBody.
  static_cast<CalculatorBody *>(m_body)->onResize = [this] { placeBody(); };
  connect(m_overlay, &ColumnDragOverlay::dragged, this, &CalculatorScreenDesktop::dragColumnBy);
  connect(&source, &NotifierSignals::stateChanged, this, &CalculatorScreenDesktop::refresh);
  followTheme(this, [this] {
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    m_header->setPalette(palette);
    update();
  });
  setWidths(kCalculatorStartWidths);
  refresh();
}

// The table saves the heights its fields still hold as it goes, and the source announces that
// while this screen is already half gone.
CalculatorScreenDesktop::~CalculatorScreenDesktop() { m_source.disconnect(this); }

bool CalculatorScreenDesktop::showsEmptyState() const { return !m_empty->isHidden(); }

void CalculatorScreenDesktop::refresh() {
  // The table read the source first (it was connected first).
  const CalculatorTableInputs &inputs = m_table->tableModel().inputs();
  // A page that counts measurements but holds none yet is still loading. With a count of 12, an
  // empty list and no items, the blank table shows rather than "No items yet", while handles and
  // totals stay hidden.
  bool waiting = false;
  for (const ProjectPage &page : inputs.pages)
    waiting = waiting || (page.measurementsCount > 0 && page.measurements.empty());
  const bool rows = !inputs.items.empty();
  m_table->setVisible(rows || waiting);
  m_empty->setVisible(!rows && !waiting);
  m_overlay->setVisible(rows);
  m_totals->setVisible(rows);
  m_totals->setTotals(calculateCalculatorTotals(inputs.items, inputs.doc ? &*inputs.doc : nullptr,
                                                m_source.pricingIncomplete()));
  // Comes after the visibility changes, since the table's height depends on whether the totals are
  // hidden.
  placeBody();
}

// Room for the scroll bar is kept even while it is not showing, so its arrival does not shift the
// columns. A body of 1200 with a frame of 1 and a scroll bar of 14 leaves 1184.
double CalculatorScreenDesktop::columnsAvailable() const {
  return m_body->width() - 2 * m_table->frameWidth() -
         m_table->verticalScrollBar()->sizeHint().width();
}

// Height counts too: a window of 1400 by 580 is not wide, and its columns scroll.
bool CalculatorScreenDesktop::wide() const {
  const QSize window = this->window()->size();
  return std::min(window.width(), window.height()) >= 600;
}

void CalculatorScreenDesktop::placeBody() {
  const QRect area = m_body->rect();
  // A wide window's columns fill what the table is offered; a narrow one's scroll.
  if (wide() && columnsAvailable() > 0)
    m_widths = wholePixelWidths(normalizeWidthsForAvailable(m_widths, columnsAvailable()));
  m_table->setColumnWidths(m_widths);
  m_overlay->setColumnWidths(m_widths);
  m_totals->setColumnWidths(m_widths);
  const int totalsHeight = m_totals->isHidden() ? 0 : m_totals->sizeHint().height();
  m_empty->setGeometry(area);
  // The table is as wide as its columns (and its scroll bar) while the area allows.
  double columns = 0;
  for (double width : m_widths)
    columns += width;
  // Rounded up so a fraction is not cut off. Columns adding up to 900.2, with a frame of 1 and a
  // scroll bar of 14, need 901 + 2 + 14 = 917; an area of 800 limits the table to 800.
  const int tableWidth =
      std::min(area.width(), int(std::ceil(columns)) + 2 * m_table->frameWidth() +
                                 m_table->verticalScrollBar()->sizeHint().width());
  m_table->setGeometry(0, 0, tableWidth, area.height() - totalsHeight);
  m_overlay->setGeometry(area.adjusted(0, 0, 0, -totalsHeight));
  m_totals->setGeometry(0, area.height() - totalsHeight, area.width(), totalsHeight);
  // The overlay must be above the table to receive presses on the handles, and the totals go on
  // top of both.
  m_overlay->raise();
  m_totals->raise();
}

void CalculatorScreenDesktop::setWidths(const CalculatorColumnWidths &widths) {
  m_widths = widths;
  placeBody();
}

void CalculatorScreenDesktop::dragColumnBy(int column, double delta) {
  setWidths(dragColumn(m_widths, column, delta, wide(), columnsAvailable()));
}

void CalculatorScreenDesktop::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeBody();
}

// This colour shows where the table is narrower than the body and behind the empty state, as the
// body fills no background of its own.
void CalculatorScreenDesktop::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter(this).fillRect(rect(), theme.isDark ? QColor(0xFF161A22)
                                               : theme.palette.color(QPalette::Window));
}

} // namespace tavrin
