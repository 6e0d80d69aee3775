// The save-measurement editor of the phone sheet and the tablet card: a close button and the
// title by type, the value chip, the name, the outline and fill (or count) steppers, the part
// names, "Save" and, for counts, "Add Marker" to place more dots.
#pragma once

#include "canvas/model/save_measurement_editor_logic.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin {

class MeasurementOptionRow;
class MeasurementValueChip;
class PrimaryButton;
class SaveMeasurementForm;
class TavrinCircleIconButton;

class SaveMeasurementView : public QWidget {
  Q_OBJECT
public:
  // `type`: what is saved (the host passes the edited measurement's, linear when none);
  // `measurement`: the new draft, the composite draft or the saved measurement to edit;
  // `onDiscard`: the close button's action (the host drops the draft and closes the editor).
  SaveMeasurementView(SaveMeasurementEditorLogic::Services services, CanvasMeasurmentType type,
                      std::optional<CanvasMeasurement> measurement, std::function<void()> onDiscard,
                      QWidget *parent = nullptr);
  ~SaveMeasurementView() override;

  // The host shows another measurement (or the same one restyled by a preview).
  void setMeasurement(std::optional<CanvasMeasurement> measurement);
  SaveMeasurementEditorLogic &logic() const;

  // "Linear", "Counter" for counts, "Area" for the rest.
  static QString titleFor(CanvasMeasurmentType type);

  TavrinCircleIconButton *closeButton() const { return m_close; }
  MeasurementValueChip *valueChip() const { return m_chip; }
  QLineEdit *nameField() const;
  PrimaryButton *saveButton() const;
  // Null unless a count is saved.
  QPushButton *addMarkerButton() const { return m_addMarker; }
  MeasurementOptionRow *borderRow() const;
  MeasurementOptionRow *fillRow() const;
  MeasurementOptionRow *radiusRow() const;

signals:
  // Stored; the canvas is back to viewing.
  void saved(const tavrin::CanvasMeasurement &measurement);

private:
  void addMarker();

  SaveMeasurementEditorLogic::Services m_services;
  std::function<void()> m_onDiscard;
  SaveMeasurementForm *m_form;
  TavrinCircleIconButton *m_close;
  MeasurementValueChip *m_chip;
  QPushButton *m_addMarker = nullptr;
};

} // namespace tavrin
