// Pixel size of a PNG image read from its header alone.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrin {

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const PixelSize &) const = default;
};

// Width and height from the IHDR chunk of PNG bytes; none when the bytes are shorter than the
// header, are not a PNG, or state a zero width or height.
inline std::optional<PixelSize> pngPixelSize(const QByteArray &bytes) {
  constexpr std::array<uint8_t, 8> signature{137, 80, 78, 71, 13, 10, 26, 10};
  if (bytes.size() < 24)
    return std::nullopt;
  const auto byteAt = [&bytes](qsizetype i) { return static_cast<uint8_t>(bytes[i]); };
  for (size_t i = 0; i < signature.size(); ++i) {
    if (byteAt(static_cast<qsizetype>(i)) != signature[i])
      return std::nullopt;
  }
  if (bytes.sliced(12, 4) != "IHDR")
    return std::nullopt;
  const auto bigEndian32 = [&byteAt](qsizetype at) {
    return uint32_t{byteAt(at)} << 24 | uint32_t{byteAt(at + 1)} << 16 |
           uint32_t{byteAt(at + 2)} << 8 | uint32_t{byteAt(at + 3)};
  };
  const PixelSize size{bigEndian32(16), bigEndian32(20)};
  if (size.width == 0 || size.height == 0)
    return std::nullopt;
  return size;
}

} // namespace tavrin
