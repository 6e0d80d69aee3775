/*
 * Checks that an image's width and height are read from the first 24 bytes of a PNG, without
 * decoding it. Hand-built headers cover the limits and the refusals, and an image encoded by Qt
 * confirms that the hand-built layout matches real output.
 */
#include "support/png_pixel_size.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// A PNG header: signature, IHDR length and type, then width and height big-endian.
QByteArray pngHeader(uint32_t width, uint32_t height, const char *chunkType = "IHDR") {
  // The length is explicit because the bytes contain NULs: 8 of signature and 4 of chunk length.
  // The type adds 4 and the sizes 8, which makes 24.
  QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
  bytes.append(chunkType, 4);
  for (const uint32_t value : {width, height}) {
    // The highest byte goes first: 640 is 0x280 and becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.append(static_cast<char>((value >> shift) & 0xff));
  }
  return bytes;
}

} // namespace

TEST(PngPixelSize, ReadsOrRejectsHeaders) {
  QByteArray badSignature = pngHeader(10, 20);
  // Only one signature byte changes, so the refusal cannot come from the rest of the header.
  badSignature[1] = 'X';
  // The first 24 bytes of a JPEG file.
  constexpr char jpegStart[] =
      "\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xdb\0\x43";
  // 23 bytes are one too few, and a zero side is refused. 0x80000000 would turn negative if read
  // as signed. The JPEG start is as long as a full header, so its length cannot be what rejects
  // it; its size leaves out the literal's closing NUL.
  const struct {
    const char *what;
    QByteArray bytes;
    std::optional<PixelSize> expected;
  } cases[] = {
      {"header alone", pngHeader(640, 480), PixelSize{640, 480}},
      {"largest unsigned sizes", pngHeader(0xffffffff, 0x80000000),
       PixelSize{0xffffffff, 0x80000000}},
      {"header and more", pngHeader(3, 7) + QByteArray(100, 'x'), PixelSize{3, 7}},
      {"one byte short", pngHeader(640, 480).left(23), std::nullopt},
      {"20 bytes", pngHeader(640, 480).left(20), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
      {"zero width", pngHeader(0, 480), std::nullopt},
      {"zero height", pngHeader(640, 0), std::nullopt},
      {"other first chunk", pngHeader(640, 480, "IDAT"), std::nullopt},
      {"wrong signature", badSignature, std::nullopt},
      {"JPEG", QByteArray(jpegStart, sizeof jpegStart - 1), std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pngPixelSize(c.bytes), c.expected) << c.what;
}

TEST(PngPixelSize, MatchesAnEncodedImage) {
  // The sides differ, so swapping width and height would show.
  QImage image(37, 11, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  EXPECT_EQ(pngPixelSize(bytes), (PixelSize{37, 11}));
}
