// The local store's log category: the local database, its repairs and the PDF rasterizer.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcStorage) // tavrin.storage
} // namespace tavrin
