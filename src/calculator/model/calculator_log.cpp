/*
 * Holds the single definition behind the category the header declares.
 */
#include "calculator/model/calculator_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcCalculator, "tavrin.calculator")
} // namespace tavrin
