// The shared layout of measurement rows: the metrics, styles, the title/value content, the tree
// connector of child rows, the derived (child) row and the type icon. The measurement list, the
// desktop page sidebar, the calculator table and the share cards draw rows with these.
#pragma once

#include "app/model/layout_spec.h"
#include "geometry/measurement_rows.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <optional>

class QLabel;

namespace tavrin {

// The six sizes of a row as the list lays it out. `handle`: desktop with a drag handle;
// `actions`: a delete or an edit callback is given.
struct MeasurementRowMetrics {
  double contentIndent = 0;
  double iconColumn = 0;
  double iconGap = 0;
  double trailingReserve = 0;
  double fontSize = 0;
  double trailingControlCenter = 0; // of the last trailing control, from the right edge

  // Off the desktop the swatch and the menu are touch targets (touchTarget) that hold the gaps
  // around their drawn parts, which the trailing reserve and the last control's centre follow.
  static MeasurementRowMetrics compute(bool desktop, bool handle, bool actions,
                                       const ScreenScale &scale);
  // The colour swatch's side as drawn.
  static double swatchSize(bool desktop, const ScreenScale &scale);
  static constexpr double kMenuSize = 24; // the options button as drawn, before scaling
  // The side of the square a finger taps to reach a control drawn `drawn` wide.
  static double touchTarget(double drawn) { return std::max(kMinTouchTarget, drawn); }

  bool operator==(const MeasurementRowMetrics &) const = default;
};

namespace MeasurementRowStyles {
QFont name(double size);  // weight 600
QFont value(double size); // weight 400, digits of one width (kFiguresFontFamily)
QFont childName(double size);
QColor secondary();   // dark 0xFFA3A3A3, light 0xFF767676
QColor childMarker(); // dark 0xFF767676, light 0xFFBABABA
QColor connector();   // dark 0xFF484848, light 0xFFD1D1D1
} // namespace MeasurementRowStyles

// The connector of a child row, in dashes 4 long with gaps of 3: a vertical line at `x` (the
// centre when none) from the top, or from `startY`, to mid-height (last child) or the bottom, and
// a line from it to the right edge at mid-height.
struct TreeConnectorPainter {
  QColor color;
  double strokeWidth = 1.0;
  bool lastChild = false;
  std::optional<double> x;
  double startY = 0;

  void paint(QPainter &painter, const QRectF &box) const;
};
// One dashed segment; nothing for zero length.
void paintDashedLine(QPainter &painter, QPointF from, QPointF to);

// AppIcons::svg, or, for an empty path, AppIcons::material of `symbol`; kept because long lists
// draw the same few icons over and over.
QPixmap cachedRowIcon(const QString &svgPath, int size, const QColor &tint,
                      const QString &symbol = {});

// The icon of a measurement's type tinted with its colour: `size` square, 22 for notes and 20
// otherwise when none is given.
QPixmap measurementTypeIcon(const CanvasMeasurement &measurement, std::optional<int> size = {});

// A widget that places its few children itself, cheaper than a layout in long lists. It passes
// their size requests on and places them again on resize, on their requests and when shown
// (a request made while hidden reaches no one).
class PlacedChildrenWidget : public QWidget {
public:
  using QWidget::QWidget;

protected:
  virtual void place() = 0;
  // The size a layout would give `widget` by its hints and limits.
  static QSize hintOf(const QWidget *widget);
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
};

// A title and its value (with an optional line under the value), on one line or two.
class MeasurementRowContent : public QWidget {
  Q_OBJECT
public:
  MeasurementRowContent(QString title, QString value, QFont titleFont, QFont valueFont,
                        std::optional<MeasurementRowSecondary> secondary = {},
                        QWidget *parent = nullptr);
  void setTwoLines(bool twoLines);
  bool twoLines() const { return m_twoLines; }
  // Makes the title a tap target.
  void setTitleTappable(bool tappable);
  QString title() const { return m_title; }
  QString value() const { return m_value; }
  const std::optional<MeasurementRowSecondary> &secondary() const { return m_secondary; }
  // The title and value as one sentence for assistive technology.
  QString spokenText() const;
  // The title as drawn (elided when it does not fit).
  QString shownTitle() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void titleTapped();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QRectF titleRect() const;
  QSize measuredSize() const;
  void refreshTooltip();

  QString m_title;
  QString m_value;
  QFont m_titleFont;
  QFont m_valueFont;
  std::optional<MeasurementRowSecondary> m_secondary;
  bool m_twoLines = false;
  bool m_tappable = false;
  mutable std::optional<QSize> m_sizeHint; // layouts ask often; the texts are fixed
};

// A child row under a measurement: the connector in a left gutter, the content, an optional
// trailing control. A tap emits `tapped`.
class DerivedMeasurementRow : public PlacedChildrenWidget {
  Q_OBJECT
public:
  DerivedMeasurementRow(MeasurementRowContent *content, double gutter, bool lastChild,
                        double connectorStart, QWidget *trailing = nullptr,
                        QWidget *parent = nullptr);
  MeasurementRowContent *content() const { return m_content; }
  void setLastChild(bool last);
  void setHighlighted(bool highlighted);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void tapped();

protected:
  void place() override;
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QSize trailingHint() const;
  int trailingReserve() const;

  MeasurementRowContent *m_content;
  QWidget *m_trailing;
  double m_gutter;
  bool m_lastChild;
  double m_connectorStart;
  bool m_highlighted = false;
};

// A wall raised on a measurement: its label and area (wallRowValue) as a child row, under the
// tooltip "Doors and windows are not deducted.".
class WallMeasurementRow : public DerivedMeasurementRow {
  Q_OBJECT
public:
  WallMeasurementRow(const SidebarWall &wall, MeasurementSystem system, const QFont &nameFont,
                     const QFont &valueFont, double gutter, bool lastChild, double connectorStart,
                     QWidget *parent = nullptr);
};

} // namespace tavrin
