// The phone's label dialog: label text, the perimeter line of an area, font size, colours and
// transparency, applied by the caller once saved (the canvas shows no live preview).
#pragma once

#include "domain/canvas_measurement.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tavrin {

class ColorSwatchButton;
class LabelPerimeterSwitch;
class PrimaryButton;

// Opens the dialog over `context`, draggable by its title; the edited measurement, none when
// cancelled or dismissed.
QCoro::Task<std::optional<CanvasMeasurement>>
showMeasurementLabelAdjustDialog(QWidget *context, CanvasMeasurement measurement);

class MeasurementLabelAdjustDialog : public QWidget {
  Q_OBJECT
public:
  explicit MeasurementLabelAdjustDialog(CanvasMeasurement measurement, QWidget *parent = nullptr);

  // The measurement with the form's label settings, its label shown: what Save closes with.
  CanvasMeasurement result() const;

  QLineEdit *labelField() const { return m_label; }
  QLineEdit *fontSizeField() const { return m_fontSize; }
  // Null unless the measurement is an area.
  LabelPerimeterSwitch *perimeterSwitch() const { return m_perimeter; }
  ColorSwatchButton *textColorSwatch() const { return m_textColor; }
  ColorSwatchButton *backgroundSwatch() const { return m_background; }
  ColorSwatchButton *borderSwatch() const { return m_border; }
  QSlider *transparencySlider() const { return m_transparency; }
  QPushButton *cancelButton() const { return m_cancel; }
  PrimaryButton *saveButton() const { return m_save; }

signals:
  // Save (with the result) or Cancel (none).
  void finished(const std::optional<tavrin::CanvasMeasurement> &result);

private:
  void refreshTransparency();

  CanvasMeasurement m_measurement;
  QLineEdit *m_label;
  QLineEdit *m_fontSize;
  LabelPerimeterSwitch *m_perimeter = nullptr;
  ColorSwatchButton *m_textColor;
  ColorSwatchButton *m_background;
  ColorSwatchButton *m_border;
  QSlider *m_transparency;
  QLabel *m_transparencyText;
  QPushButton *m_cancel;
  PrimaryButton *m_save;
};

} // namespace tavrin
