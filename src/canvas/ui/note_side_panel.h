// The side panel that edits a note's box: content, background and text colours and opacities,
// text size and alignment. The host keeps the edited copy and decides what Save, Delete and
// Cancel do.
#pragma once

#include "domain/canvas_measurement.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QToolButton;

namespace tavrin {

class ColorSwatchButton;
class MeasurementPanelCard;

class NoteSidePanel : public QWidget {
  Q_OBJECT
public:
  using Handler = std::function<QCoro::Task<void>()>;

  explicit NoteSidePanel(CanvasMeasurement note, QWidget *parent = nullptr);

  void setMeasurement(const CanvasMeasurement &note);
  const CanvasMeasurement &measurement() const { return m_note; }
  void setSaveHandler(Handler handler) { m_onSave = std::move(handler); }
  void setDeleteHandler(Handler handler) { m_onDelete = std::move(handler); }
  bool isSaving() const { return m_saving; }
  bool isDeleting() const { return m_deleting; }

  QPlainTextEdit *contentField() const { return m_content; }
  QComboBox *presetBox() const { return m_preset; }
  QToolButton *fontSizeDown() const { return m_sizeDown; }
  QToolButton *fontSizeUp() const { return m_sizeUp; }
  QToolButton *deleteButton() const { return m_delete; }

signals:
  // The edited note; its measurement colours follow its background.
  void changed(const tavrin::CanvasMeasurement &note);
  void cancelled();
  void dragStarted(QPointF global);
  void dragMoved(QPointF global);
  void dragEnded();

private:
  void updateConfig(const CanvasMeasurementNoteConfig &config);
  void refresh();

  CanvasMeasurement m_note;
  Handler m_onSave;
  Handler m_onDelete;
  bool m_saving = false;
  bool m_deleting = false;
  MeasurementPanelCard *m_card;
  QWidget *m_preview;
  QToolButton *m_delete;
  QPlainTextEdit *m_content;
  ColorSwatchButton *m_backgroundColor;
  QToolButton *m_backgroundToggle;
  QSlider *m_backgroundOpacity;
  QLabel *m_backgroundOpacityText;
  ColorSwatchButton *m_textColor;
  QToolButton *m_textToggle;
  QSlider *m_textOpacity;
  QLabel *m_textOpacityText;
  QToolButton *m_sizeDown;
  QLabel *m_sizeText;
  QToolButton *m_sizeUp;
  QComboBox *m_preset;
  std::vector<QToolButton *> m_align;
};

} // namespace tavrin
