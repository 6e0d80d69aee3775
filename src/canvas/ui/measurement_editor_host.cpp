/*
 * Wraps one SaveMeasurementForm in a widget that subclasses lay out. The form is made first, the
 * value chip comes from it, and the form's logic receives the measurement, so setMeasurement() and
 * the field accessors pass straight through to the form. The logic's saved signal is sent on as
 * the host's own.
 */
#include "canvas/ui/measurement_editor_host.h"

#include "canvas/ui/save_measurement_form.h"

namespace tavrin {

// The initializers run in the order the members are declared, so m_form has to stay declared
// before m_chip: the chip is made by calling the form.
MeasurementEditorHost::MeasurementEditorHost(SaveMeasurementEditorLogic::Services services,
                                             CanvasMeasurmentType type,
                                             std::optional<CanvasMeasurement> measurement,
                                             const MeasurementValueChip::Settings &chip,
                                             QWidget *parent)
    : QWidget(parent), m_form(new SaveMeasurementForm(services, type, std::move(measurement))),
      m_chip(m_form->makeValueChip(chip)) {
  m_form->setParent(this); // until the host's layout takes it
  connect(&logic(), &SaveMeasurementEditorLogic::saved, this, &MeasurementEditorHost::saved);
}

MeasurementEditorHost::~MeasurementEditorHost() = default;

void MeasurementEditorHost::setMeasurement(std::optional<CanvasMeasurement> measurement) {
  logic().setHostMeasurement(std::move(measurement));
}

SaveMeasurementEditorLogic &MeasurementEditorHost::logic() const { return m_form->logic(); }
QLineEdit *MeasurementEditorHost::nameField() const { return m_form->nameField(); }
PrimaryButton *MeasurementEditorHost::saveButton() const { return m_form->saveButton(); }
MeasurementOptionRow *MeasurementEditorHost::borderRow() const { return m_form->borderRow(); }
MeasurementOptionRow *MeasurementEditorHost::fillRow() const { return m_form->fillRow(); }
MeasurementOptionRow *MeasurementEditorHost::radiusRow() const { return m_form->radiusRow(); }

} // namespace tavrin
