#include "canvas/model/canvas_providers.h"

namespace tavrin {

QString measurementSheetModeText(MeasurementSheetMode mode) {
  return mode == MeasurementSheetMode::viewing ? QStringLiteral("MeasurementSheetMode.viewing")
                                               : QStringLiteral("MeasurementSheetMode.editing");
}

} // namespace tavrin
