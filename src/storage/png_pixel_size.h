// The pixel size of a PNG file, read from its header alone.
#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace tavrin {

// Width and height from the IHDR chunk; none when the bytes are not a PNG header or a
// dimension is 0.
std::optional<QSize> pngPixelSize(const QByteArray &bytes);

} // namespace tavrin
