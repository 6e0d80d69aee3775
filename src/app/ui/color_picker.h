// The colour picker dialog: "Select color" with Cancel and Select.
#pragma once

#include <QColor>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace tavrin {

// The chosen colour, or none when cancelled or dismissed.
QCoro::Task<std::optional<QColor>> showAdaptiveColorPicker(QWidget *context, QColor initial);

} // namespace tavrin
