#include "database_damage.h"
#include "file_damage.h"
#include "storage/plan_image.h"
#include "test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using test::cutShort;
using test::flipMiddle;

namespace {

QByteArray planFile(const char *name) {
  QFile file(QStringLiteral(TAVRIN_PLANS_DIR) + "/" + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

uint32_t pngCrc(const QByteArray &bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<uchar>(c);
    for (int k = 0; k < 8; ++k)
      crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// A small PNG whose header claims `width` × `height` pixels, its checksum made to match: the
// codec would allocate for the claim before it found the data short.
QByteArray pngClaiming(quint32 width, quint32 height) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.fill(Qt::white);
  EXPECT_TRUE(QImageWriter(&buffer, "png").write(pixel));
  // Signature (8), then IHDR: length (4), type (4), width and height at 16 and 20, CRC at 29.
  qToBigEndian(width, png.data() + 16);
  qToBigEndian(height, png.data() + 20);
  qToBigEndian(pngCrc(png.mid(12, 17)), png.data() + 29);
  return png;
}

struct ReadCase {
  const char *name;
  std::function<QByteArray()> bytes;
  QSize size; // empty: refused with `error`
  const char *error = "";
  int64_t maxBytes = kMaxPlanImageBytes;
};

void PrintTo(const ReadCase &c, std::ostream *out) { *out << c.name; }

const char *const kDamaged = "The image is damaged or is not an image.";

const ReadCase kReadCases[] = {
    {"png", [] { return planFile("plan-page.png"); }, {1800, 1200}},
    {"jpeg", [] { return planFile("plan-page.jpg"); }, {1800, 1200}},
    {"tiff", [] { return planFile("plan-page.tif"); }, {720, 480}},
    {"webp", [] { return planFile("plan-page.webp"); }, {1800, 1200}},
    // Bytes after a JPEG's end marker are not the image's: it is whole.
    {"jpeg with bytes after its end",
     [] { return planFile("plan-page.jpg") + QByteArray(100, 'x'); },
     {1800, 1200}},
    {"png cut short", [] { return cutShort(planFile("plan-page.png")); }, {}, kDamaged},
    {"png bits flipped", [] { return flipMiddle(planFile("plan-page.png")); }, {}, kDamaged},
    // The codec greys out what a cut JPEG lacks and reads it without an error.
    {"jpeg cut short", [] { return cutShort(planFile("plan-page.jpg")); }, {}, kDamaged},
    {"jpeg without its end marker",
     [] { return planFile("plan-page.jpg").chopped(2); },
     {},
     kDamaged},
    {"tiff cut short", [] { return cutShort(planFile("plan-page.tif")); }, {}, kDamaged},
    {"webp cut short", [] { return cutShort(planFile("plan-page.webp")); }, {}, kDamaged},
    {"not an image", [] { return QByteArray("%PDF-1.4 not an image at all"); }, {}, kDamaged},
    {"nothing", [] { return QByteArray(); }, {}, kDamaged},
    {"png past the bound",
     [] { return planFile("plan-page.png"); },
     {},
     "The image is too large to open: 1800 × 1200 pixels.",
     1800 * 1200 * 4 - 1},
    {"png claiming 60000 × 60000 pixels",
     [] { return pngClaiming(60'000, 60'000); },
     {},
     "The image is too large to open: 60000 × 60000 pixels."},
};

class PlanImageRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PlanImageRead, AnImageIsReadWholeOrRefusedWithWhy) {
  const ReadCase &c = GetParam();
  const QByteArray bytes = c.bytes();
  if (!c.size.isEmpty()) {
    EXPECT_EQ(readPlanImage(bytes, c.maxBytes).size(), c.size);
    EXPECT_NO_THROW(test::runTask(checkPlanImage(bytes, c.maxBytes)));
    return;
  }
  try {
    readPlanImage(bytes, c.maxBytes);
    ADD_FAILURE() << "read";
  } catch (const PlanImageError &error) {
    EXPECT_STREQ(error.what(), c.error);
  }
  // The same on a worker thread, thrown on the caller's.
  try {
    test::runTask(checkPlanImage(bytes, c.maxBytes));
    ADD_FAILURE() << "checked";
  } catch (const PlanImageError &error) {
    EXPECT_STREQ(error.what(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanImageRead, ::testing::ValuesIn(kReadCases),
                         test::damage::caseName);

} // namespace
