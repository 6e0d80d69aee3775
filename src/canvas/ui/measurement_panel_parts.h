// The pieces the measurement side panels share: the card with its draggable header and footer,
// colour swatches, the perimeter switch and the stepper row of the save editor.
#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointF>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class PrimaryButton;

// A square of a colour with a 1-px border; a click asks for another colour.
class ColorSwatchButton : public QFrame {
  Q_OBJECT
public:
  ColorSwatchButton(const QString &accessibleName, QSize size, int radius,
                    QWidget *parent = nullptr);
  void setColor(const QColor &color);
  QColor color() const { return m_color; }

signals:
  void clicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QColor m_color;
  int m_radius;
};

// The header of a panel: pressing and dragging it moves the panel.
class PanelDragHeader : public QFrame {
  Q_OBJECT
public:
  explicit PanelDragHeader(QWidget *parent = nullptr);

signals:
  void dragStarted(QPointF global);
  void dragMoved(QPointF global);
  void dragEnded();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool m_dragging = false;
};

// The card of a side panel: 24 corners, a 1-px border and a soft shadow, a draggable header
// and a scrolling body.
class MeasurementPanelCard : public QFrame {
  Q_OBJECT
public:
  explicit MeasurementPanelCard(QWidget *parent = nullptr);
  PanelDragHeader *header() const { return m_header; }
  QVBoxLayout *body() const { return m_body; }
  // "Cancel" and "Save" under a top border; both belong to the card.
  void addFooter();
  QPushButton *cancelButton() const { return m_cancel; }
  PrimaryButton *saveButton() const { return m_save; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  PanelDragHeader *m_header;
  QVBoxLayout *m_body;
  QPushButton *m_cancel = nullptr;
  PrimaryButton *m_save = nullptr;
};

// Opens the colour picker over `context` at `current`; a pick reaches `apply` while `context`
// still exists.
void pickPanelColor(QWidget *context, QColor current, std::function<void(QColor)> apply);
// Awaits `handler` with `busy` set, unless it is set already or there is no handler; `refresh`
// shows the flag. Both are cleared and refreshed afterwards while `owner` lives.
QCoro::Task<void> whileBusy(QWidget *owner, bool &busy, std::function<void()> refresh,
                            std::function<QCoro::Task<void>()> handler);
// A horizontal slider over `from`…`to` named `name`.
QSlider *panelSlider(const QString &name, int from, int to);
// A title with the value text at its end, above the slider.
QWidget *sliderRow(const QString &title, QSlider *slider, QLabel *value);
// A titled row holding a colour swatch.
QWidget *colorRow(const QString &title, ColorSwatchButton *swatch, QWidget *extra = nullptr);
// A text field of a panel, named `name`.
QLineEdit *panelField(const QString &name);
// A bold section title.
QLabel *panelTitle(const QString &text, int pixelSize = 13, int weight = 600);
// A close button with the tooltip "Close".
QToolButton *panelCloseButton();

// "Show perimeter", the switch of an area's label.
class LabelPerimeterSwitch : public QWidget {
  Q_OBJECT
public:
  explicit LabelPerimeterSwitch(QWidget *parent = nullptr);
  void setChecked(bool checked);
  bool isChecked() const;
  QCheckBox *toggle() const { return m_toggle; }

signals:
  void toggled(bool checked);

private:
  QCheckBox *m_toggle;
};

// One stepper row of the save editor: label, minus, value and unit, plus, and a colour swatch.
class MeasurementOptionRow : public QWidget {
  Q_OBJECT
public:
  MeasurementOptionRow(const QString &label, const QString &unit, QWidget *parent = nullptr);
  void setValue(int value);
  void setColor(const QColor &color);
  QString valueText() const;
  QToolButton *minusButton() const { return m_minus; }
  QToolButton *plusButton() const { return m_plus; }
  ColorSwatchButton *swatch() const { return m_swatch; }

signals:
  void decrement();
  void increment();
  void colorTapped();

private:
  QString m_unit;
  QLabel *m_value;
  QToolButton *m_minus;
  QToolButton *m_plus;
  ColorSwatchButton *m_swatch;
};

} // namespace tavrin
