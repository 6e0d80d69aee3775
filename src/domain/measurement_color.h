// The colour a measurement is drawn and listed in when it has no outline colour of its own.
#pragma once

#include <QRgb>

namespace tavrin {

// A count marker's dots and the swatches of its rows: pink at opacity 0.7.
inline constexpr QRgb kMeasurementFallbackColor = 0xB3E91E63;

} // namespace tavrin
