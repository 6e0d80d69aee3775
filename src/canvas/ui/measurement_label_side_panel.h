// The side panel that edits a measurement's label on the canvas live: text, perimeter line,
// sizes, colours and transparency, with arrow keys moving the label and +/- scaling it. The host
// keeps the edited copy (its label editor session) and decides what Save and Cancel do.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/scale.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace tavrin {

class ColorSwatchButton;
class LabelPerimeterSwitch;
class MeasurementPanelCard;

class MeasurementLabelSidePanel : public QWidget {
  Q_OBJECT
public:
  using SaveHandler = std::function<QCoro::Task<void>()>;

  // `system` and `scale` are the page's, for the preview's texts.
  MeasurementLabelSidePanel(CanvasMeasurement measurement, MeasurementSystem system,
                            std::optional<Scale> scale, QWidget *parent = nullptr);

  // The host's draft changed (after a change it applied, or a drag on the canvas).
  void setMeasurement(const CanvasMeasurement &measurement);
  const CanvasMeasurement &measurement() const { return m_measurement; }
  // Awaited by Save; Save does nothing more without one.
  void setSaveHandler(SaveHandler handler) { m_onSave = std::move(handler); }
  bool isSaving() const { return m_saving; }

  QLineEdit *labelField() const { return m_label; }
  QLineEdit *fontSizeField() const { return m_fontSize; }
  QWidget *card() const;

signals:
  // The edited copy, always with its label shown.
  void changed(const tavrin::CanvasMeasurement &measurement);
  void cancelled();
  void dragStarted(QPointF global);
  void dragMoved(QPointF global);
  void dragEnded();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void update(CanvasMeasurement::Changes changes);
  void refresh();
  QCoro::Task<void> handleSave();

  CanvasMeasurement m_measurement;
  MeasurementSystem m_system;
  std::optional<Scale> m_scale;
  SaveHandler m_onSave;
  bool m_saving = false;
  MeasurementPanelCard *m_card;
  QToolButton *m_close;
  QWidget *m_preview;
  QLineEdit *m_label;
  LabelPerimeterSwitch *m_perimeter = nullptr;
  QLineEdit *m_fontSize;
  QSlider *m_labelScale;
  QLabel *m_labelScaleText;
  ColorSwatchButton *m_textColor;
  ColorSwatchButton *m_background;
  ColorSwatchButton *m_border;
  QSlider *m_transparency;
  QLabel *m_transparencyText;
};

} // namespace tavrin
