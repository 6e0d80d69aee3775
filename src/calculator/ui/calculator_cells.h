// The cells of the calculator tables: painted cells (header, centred text, indicators, the room
// subtotal, the component and wall-area names) and the field cells (a numeric edit cell that
// selects a zero whole on focus, the wall-height name cell and the pricing-mode switch).
#pragma once

#include "calculator/model/calculator_table_rules.h"
#include "domain/canvas_measurement.h"
#include "geometry/measurement_breakdown.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <functional>

class QPainter;
class QSpacerItem;

namespace tavrin {

struct AppTheme;

// The calculator tables' shared colours, from the current theme.
struct CalculatorColors {
  QColor outline;
  QColor header;
  QColor text;
  QColor secondary;
  QColor primary;
  QColor control; // hover controls: 0xFF767676 light, 0xFFA3A3A3 dark
  QColor childMarker;
  static CalculatorColors current();
};

// A Material icon glyph, rendered once per name, size and colour (tables paint many).
QPixmap calculatorIcon(const QString &name, int size, const QColor &color);

// The UI typeface at a size and weight, made once (tables paint many cells).
const QFont &calculatorFont(int pixelSize, int weight);

// The smallest size a figure gives up to before it is elided.
inline constexpr int kSmallestFigureSize = 10;
// A text within `width` pixels: a figure (`shrinks`) gives up font size, from `size` down to
// kSmallestFigureSize, before it is elided; other text is elided at `size`. One size for a group
// of figures is the smallest any of them needs.
struct FittedText {
  const QFont *font;
  QString text;
};
int fittedFigureSize(const QString &text, int width, int size, int weight);
FittedText fitText(const QString &text, int width, int size, int weight, bool shrinks);

// A column heading: up to two lines with an ellipsis, 12 padding; a narrow (phone) column gives
// up padding (down to 4) and then font size (down to 11 px) before a word is cut.
namespace HeaderCell {
// The least width that shows every word of the label whole.
int need(const QString &label);
void paint(QPainter &painter, const QRect &rect, const QString &label, Qt::Alignment alignment);
} // namespace HeaderCell
// Text centred in the cell, padded 8 × 10; a narrow cell gives up side padding (down to 2), and
// a number font size (down to 10 px), before the text is elided.
namespace CenterCell {
// The text as the cell shows it in `rect`: whole, or elided where even that does not fit.
QString shown(const QRect &rect, const QString &text);
// The least width that shows the text whole (a number at its smallest size).
int need(const QString &text);
void paint(QPainter &painter, const QRect &rect, const QString &text, const QColor &color);
} // namespace CenterCell
// An 8 × 8 circle in the measurement's fill colour (areas) or line colour.
namespace ColorIndicator {
QColor colorOf(const CanvasMeasurement &measurement);
void paint(QPainter &painter, QPointF centre, const CanvasMeasurement &measurement);
} // namespace ColorIndicator
// The sub-directory arrow of an original part, "−" of a deduction, "+" otherwise, 14 wide.
namespace ComponentIndicator {
void paint(QPainter &painter, const QRect &box, MeasurementComponentKind kind);
}
// A room subtotal: the value in weight 600 over its caption, in a light primary box.
namespace RoomSubtotalCell {
// The value as the cell shows it in `rect`: whole, or elided where even that does not fit.
QString shown(const QRect &rect, const QString &value);
// The least width that shows the value whole.
int need(const QString &value);
void paint(QPainter &painter, const QRect &rect, const QString &value, const QString &caption);
} // namespace RoomSubtotalCell
// A wall row's label over "Doors and windows are not deducted.".
namespace WallAreaNameCell {
inline constexpr const char *kNote = "Doors and windows are not deducted.";
void paint(QPainter &painter, const QRect &rect, const QString &label);
} // namespace WallAreaNameCell
// A part row's label, in the secondary colour.
namespace ComponentNameCell {
void paint(QPainter &painter, const QRect &rect, const QString &label);
}

// One line of text shown whole while it fits and elided with "…" where it does not; a figure
// gives up font size (down to kSmallestFigureSize) first. Its text, which a screen reader reads,
// stays whole, and a pointer resting on it shows it whole while it is cut.
class FittedLabel : public QLabel {
  Q_OBJECT
public:
  FittedLabel(const QString &text, int size, int weight, bool figure = false,
              QWidget *parent = nullptr);
  // The text as painted.
  QString shownText() const;
  bool isCut() const { return shownText() != text(); }
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  FittedText fitted() const;

  int m_size;
  int m_weight;
  bool m_figure;
};

// A number field not being typed in shows its start, never a middle cut by scrolling to the
// cursor.
void showStart(QLineEdit &field);

// Selects a zero value whole when its field gains focus (after the focus change settles).
class ZeroValueSelectAll : public QObject {
  Q_OBJECT
public:
  explicit ZeroValueSelectAll(QLineEdit *field);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<QLineEdit> m_field;
  // Focused on a zero that no key has replaced yet.
  bool m_pending = false;
};

// The style of a field opened in a table cell: no form padding, a thin border in the accent (or
// error) colour, the text at `fontSize`.
QString cellEditorStyle(int fontSize, bool invalid = false);

// A borderless numeric field 30 high with centred text; "done" passes the parsed value (0 when
// the text is not a number).
class CalculatorEditCell : public QLineEdit {
  Q_OBJECT
public:
  static constexpr const char *kInvalid = "Enter a valid number";

  explicit CalculatorEditCell(QWidget *parent = nullptr);

  // Text that does not read as a number: the field shows it in the error colour and neither Enter
  // nor leaving commits it.
  bool isInvalid() const { return !hasAcceptableInput(); }
  // The field's place in its cell (parent coordinates); it grows past the cell, centred on it
  // within its parent, while what is typed would not show whole there.
  void setCellGeometry(const QRect &cell);

protected:
  void focusOutEvent(QFocusEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The border and the cursor: width that is not text.
  static constexpr int kChrome = 4;

  void fit();
  void restyle();

  QRect m_cell;
  bool m_styledInvalid = false;
  int m_styledSize = 0;
};

// "As a whole" / "By part" as a compact drop-down chip.
class PricingModeSwitch : public QToolButton {
  Q_OBJECT
public:
  PricingModeSwitch(PricingMode mode, std::function<void(PricingMode)> onChanged,
                    QWidget *parent = nullptr);
  PricingMode mode() const { return m_mode; }
  // The chip's width: its label, the arrow, padding and border.
  static int widthFor(PricingMode mode);

private:
  PricingMode m_mode;
};

// A row label with "Wall height (optional)" and its field: a unit suffix while the text is a
// bare number, the error under it. The owner keeps the field's state and shows it here.
class PerimeterNameCell : public QWidget {
  Q_OBJECT
public:
  // What of the field's width is no text: border, padding and the line edit's own margin, a side
  // each, and room for the cursor.
  static constexpr int kFieldChrome = 2 * (1 + 8 + 2) + 2;

  PerimeterNameCell(const QString &label, const WallHeightField &field, QWidget *parent = nullptr);
  // The field's width: 84, and never so narrow that its hint is cut.
  static int fieldWidth(const QString &hint);

  QLineEdit *input() const { return m_input; }
  FittedLabel *label() const { return m_label; }
  void setLabel(const QString &label);
  // Room beside the name line for the row's indicator and controls, and the line's height.
  void setLabelInsets(int left, int right, int lineHeight);
  QString suffix() const;
  QString error() const;
  // Shows the field's text (unless `keepText`), suffix and error.
  void refresh(const WallHeightField &field, bool keepText = false);

signals:
  void edited(const QString &text);
  void committed();
  void escaped();
  // Tab (forward) or Shift+Tab pressed in the field: the owner moves the focus on, which commits.
  void tabbed(bool forward);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void restyle();

  QSpacerItem *m_labelLead;
  FittedLabel *m_label;
  QSpacerItem *m_labelTrail;
  QLineEdit *m_input;
  QLabel *m_suffix;
  QLabel *m_error;
  QString m_styledBorder;
};

} // namespace tavrin
