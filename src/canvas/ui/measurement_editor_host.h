// What both hosts of the save-measurement editor share: the phone and tablet sheet
// (SaveMeasurementView) and the desktop side panel (SaveMeasurementSidePanelWeb) each lay out the
// one editor form and its value chip their own way.
#pragma once

#include "canvas/model/save_measurement_editor_logic.h"
#include "canvas/ui/measurement_value_chip.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace tavrin {

class MeasurementOptionRow;
class PrimaryButton;
class SaveMeasurementForm;

class MeasurementEditorHost : public QWidget {
  Q_OBJECT
public:
  ~MeasurementEditorHost() override;

  // The host shows another measurement (or the same one restyled by a preview).
  void setMeasurement(std::optional<CanvasMeasurement> measurement);
  SaveMeasurementEditorLogic &logic() const;

  QLineEdit *nameField() const;
  PrimaryButton *saveButton() const;
  MeasurementOptionRow *borderRow() const;
  MeasurementOptionRow *fillRow() const;
  MeasurementOptionRow *radiusRow() const;
  MeasurementValueChip *valueChip() const { return m_chip; }

signals:
  // Stored; the canvas is back to viewing.
  void saved(const tavrin::CanvasMeasurement &measurement);

protected:
  // `type`: what is saved; `measurement`: the new draft, the composite draft or the saved
  // measurement to edit; `chip`: the value chip's look in this host.
  MeasurementEditorHost(SaveMeasurementEditorLogic::Services services, CanvasMeasurmentType type,
                        std::optional<CanvasMeasurement> measurement,
                        const MeasurementValueChip::Settings &chip, QWidget *parent);
  SaveMeasurementForm *form() const { return m_form; }

private:
  SaveMeasurementForm *m_form;
  MeasurementValueChip *m_chip;
};

} // namespace tavrin
