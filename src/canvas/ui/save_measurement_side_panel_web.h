// The desktop side panel of the save-measurement editor: title by type, an "Editing" badge for a
// saved measurement, the name, the outline and fill (or count) steppers, the part names and Save.
#pragma once

#include "canvas/model/save_measurement_editor_logic.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace tavrin {

class MeasurementOptionRow;
class MeasurementPanelCard;
class MeasurementValueChip;
class PrimaryButton;
class SaveMeasurementForm;

class SaveMeasurementSidePanelWeb : public QWidget {
  Q_OBJECT
public:
  // The header's least height: taller for a saved measurement, whose header carries its badge.
  static constexpr int kHeaderHeight = 104;
  static constexpr int kEditingHeaderHeight = 142;

  // `measurement`: the new draft, the composite draft or the saved measurement to edit.
  SaveMeasurementSidePanelWeb(SaveMeasurementEditorLogic::Services services,
                              CanvasMeasurmentType type,
                              std::optional<CanvasMeasurement> measurement,
                              QWidget *parent = nullptr);
  ~SaveMeasurementSidePanelWeb() override;

  // The host shows another measurement (or the same one restyled by a preview).
  void setMeasurement(std::optional<CanvasMeasurement> measurement);
  SaveMeasurementEditorLogic &logic() const;

  // "Linear", "Count", "Area" or "Measurement".
  static QString titleFor(CanvasMeasurmentType type);

  QLineEdit *nameField() const;
  PrimaryButton *saveButton() const;
  MeasurementOptionRow *borderRow() const;
  MeasurementOptionRow *fillRow() const;
  MeasurementOptionRow *radiusRow() const;
  MeasurementValueChip *valueChip() const { return m_chip; }

signals:
  // The delete-icon button: the host drops the draft or closes the editor.
  void closeRequested();
  // Stored; the canvas is back to viewing.
  void saved(const tavrin::CanvasMeasurement &measurement);

private:
  void refreshHeader();

  MeasurementPanelCard *m_card;
  QLabel *m_badge;
  SaveMeasurementForm *m_form;
  MeasurementValueChip *m_chip = nullptr;
};

} // namespace tavrin
