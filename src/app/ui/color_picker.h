// The colour picker dialog: "Select color" with Cancel and Select. Desktops pick from Qt's
// spectrum and swatches; phones and tablets tap one of a set of swatches, each a touch target, and
// touch-sized buttons.
#pragma once

#include <QColor>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace tavrin {

// The chosen colour, or none when cancelled or dismissed.
QCoro::Task<std::optional<QColor>> showAdaptiveColorPicker(QWidget *context, QColor initial);

} // namespace tavrin
