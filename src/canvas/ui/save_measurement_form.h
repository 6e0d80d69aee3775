// The body both save-measurement editors share: the name, the outline and fill (or count colour
// and radius) steppers, the part names and the "Save" button, over the editor's logic.
#pragma once

#include "canvas/model/save_measurement_editor_logic.h"
#include "canvas/ui/measurement_value_chip.h"

#include <QWidget>

#include <map>
#include <memory>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tavrin {

class ColorSwatchButton;
class CustomTextField;
class MeasurementOptionRow;
class PrimaryButton;

class SaveMeasurementForm : public QWidget {
  Q_OBJECT
public:
  SaveMeasurementForm(SaveMeasurementEditorLogic::Services services, CanvasMeasurmentType type,
                      std::optional<CanvasMeasurement> measurement, QWidget *parent = nullptr);
  ~SaveMeasurementForm() override;

  SaveMeasurementEditorLogic &logic() const { return *m_logic; }
  QLineEdit *nameField() const;
  PrimaryButton *saveButton() const { return m_save; }
  // The row holding "Save"; a host adds its own buttons to it.
  QHBoxLayout *buttons() const { return m_buttons; }
  MeasurementOptionRow *borderRow() const { return m_border; }
  MeasurementOptionRow *fillRow() const { return m_fill; }
  MeasurementOptionRow *radiusRow() const { return m_radius; }
  // A value chip of the measurement being saved, kept up to date for as long as the form lives;
  // hidden while there is nothing to show. The caller places it.
  MeasurementValueChip *makeValueChip(const MeasurementValueChip::Settings &settings);

private:
  void refresh();
  void rebuildParts();
  bool refreshPartLines(const MeasurementBreakdown &parts);

  SaveMeasurementEditorLogic::Services m_services;
  std::unique_ptr<SaveMeasurementEditorLogic> m_logic;
  CustomTextField *m_name;
  MeasurementOptionRow *m_border = nullptr;
  MeasurementOptionRow *m_fill = nullptr;
  MeasurementOptionRow *m_radius = nullptr;
  ColorSwatchButton *m_colorCircle = nullptr;
  QWidget *m_parts;
  QVBoxLayout *m_partsLayout;
  // A part's name field and the lines of its value and perimeter (none when it has none).
  struct PartRow {
    QLineEdit *name;
    QLabel *value;
    QLabel *perimeter;
  };
  std::map<QString, PartRow> m_partRows;
  QHBoxLayout *m_buttons;
  PrimaryButton *m_save;
};

} // namespace tavrin
