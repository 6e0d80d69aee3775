// The calculator feature's log category: the calculators, build items and their exports.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcCalculator) // tavrin.calculator
} // namespace tavrin
