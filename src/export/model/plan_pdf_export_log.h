// The export feature's log category.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcPlanPdfExport)
} // namespace tavrin
