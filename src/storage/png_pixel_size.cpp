/*
 * Reads a PNG's width and height from its first 24 bytes without decoding, so damage further on
 * goes unnoticed.
 */
#include "storage/png_pixel_size.h"

#include <cstdint>
#include <limits>

namespace tavrin {

namespace {

// The cast to uint8_t stops bytes from 0x80 up being sign-extended. Bytes 00 00 04 C8 give 1224.
uint32_t bigEndian32(const QByteArray &bytes, int at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

} // namespace

std::optional<QSize> pngPixelSize(const QByteArray &bytes) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  // The signature takes 8 bytes, the chunk length 4 and the type 4, which puts the width at 16 and
  // the height at 20.
  if (bytes.size() < 24 || !bytes.startsWith(signature) || bytes.mid(12, 4) != "IHDR")
    return std::nullopt;
  const uint32_t width = bigEndian32(bytes, 16);
  const uint32_t height = bigEndian32(bytes, 20);
  // QSize holds ints; PNG allows at most 2^31 - 1 anyway.
  constexpr uint32_t maxInt = std::numeric_limits<int>::max();
  if (width == 0 || height == 0 || width > maxInt || height > maxInt)
    return std::nullopt;
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

} // namespace tavrin
