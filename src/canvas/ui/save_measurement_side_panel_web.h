// The desktop side panel of the save-measurement editor: title by type, an "Editing" badge for a
// saved measurement, the name, the outline and fill (or count) steppers, the part names and Save.
#pragma once

#include "canvas/model/save_measurement_editor_logic.h"

#include <QWidget>

#include <map>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class CustomTextField;
class MeasurementOptionRow;
class MeasurementPanelCard;
class PrimaryButton;

class SaveMeasurementSidePanelWeb : public QWidget {
  Q_OBJECT
public:
  // `measurement`: the new draft, the composite draft or the saved measurement to edit.
  SaveMeasurementSidePanelWeb(SaveMeasurementEditorLogic::Services services,
                              CanvasMeasurmentType type,
                              std::optional<CanvasMeasurement> measurement,
                              QWidget *parent = nullptr);
  ~SaveMeasurementSidePanelWeb() override;

  // The host shows another measurement (or the same one restyled by a preview).
  void setMeasurement(std::optional<CanvasMeasurement> measurement);
  SaveMeasurementEditorLogic &logic() const { return *m_logic; }

  // "Linear", "Count", "Area" or "Measurement".
  static QString titleFor(CanvasMeasurmentType type);

  QLineEdit *nameField() const;
  PrimaryButton *saveButton() const { return m_save; }
  MeasurementOptionRow *borderRow() const { return m_border; }
  MeasurementOptionRow *fillRow() const { return m_fill; }
  MeasurementOptionRow *radiusRow() const { return m_radius; }

signals:
  // The delete-icon button: the host drops the draft or closes the editor.
  void closeRequested();
  // Stored; the canvas is back to viewing.
  void saved(const tavrin::CanvasMeasurement &measurement);

private:
  void refresh();
  void rebuildParts();

  std::unique_ptr<SaveMeasurementEditorLogic> m_logic;
  MeasurementPanelCard *m_card;
  QLabel *m_badge;
  CustomTextField *m_name;
  MeasurementOptionRow *m_border = nullptr;
  MeasurementOptionRow *m_fill = nullptr;
  MeasurementOptionRow *m_radius = nullptr;
  QWidget *m_colorCircle = nullptr;
  QWidget *m_parts;
  QVBoxLayout *m_partsLayout;
  std::map<QString, QLineEdit *> m_partFields;
  PrimaryButton *m_save;
};

} // namespace tavrin
