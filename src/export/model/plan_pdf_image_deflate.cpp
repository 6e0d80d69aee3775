/*
 * Splits an image into bands of rows, compresses each as raw deflate in a pool task, and joins the
 * results into one zlib stream. The constructor lays out the bands and starts the tasks; take()
 * and the destructor wait for them. The tasks share the image for reading and each writes to its
 * own Band, so m_bands must not be resized once they have started.
 */
#include "export/model/plan_pdf_image_deflate.h"

#include "export/model/plan_pdf_document_writer.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace tavrin {

namespace {

constexpr int kBandRows = 128;
constexpr qsizetype kWindow = 32768;

using Band = PdfImageDeflate::Band;

// Leaves `ok` false when zlib fails.
void deflateBand(const QImage &image, int samples, Band &band) {
  // The rows before the band, as far as zlib's window reaches, prime it as the previous band's
  // tail would in one stream.
  const int width = image.width();
  const qsizetype rowBytes = qsizetype(samples) * width;
  // Rounded up to whole rows: 1000 RGB pixels take 3000 bytes a row, so 11 rows cover the window.
  // A narrow image may have too few rows above the band, and then all of them are used.
  const int primingRows = band.firstRow == 0 || rowBytes == 0
                              ? 0
                              : static_cast<int>(std::min<qsizetype>(
                                    band.firstRow, (kWindow + rowBytes - 1) / rowBytes));
  QByteArray rgb(rowBytes * (primingRows + band.rows), Qt::Uninitialized);
  auto *out = reinterpret_cast<uchar *>(rgb.data());
  for (int y = band.firstRow - primingRows; y < band.firstRow + band.rows; ++y) {
    // constScanLine() does not detach the image, so several tasks can read it at once.
    const auto *pixel = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    if (samples == 1) {
      for (int x = 0; x < width; ++x, ++pixel)
        *out++ = static_cast<uchar>(qRed(*pixel));
      continue;
    }
    for (int x = 0; x < width; ++x, ++pixel) {
      *out++ = static_cast<uchar>(qRed(*pixel));
      *out++ = static_cast<uchar>(qGreen(*pixel));
      *out++ = static_cast<uchar>(qBlue(*pixel));
    }
  }
  const qsizetype priming = rowBytes * primingRows;
  const qsizetype window = std::min<qsizetype>(priming, kWindow);
  const auto *bytes = reinterpret_cast<const Bytef *>(rgb.constData());
  // Priming rows are left out here because an earlier band's checksum already counts them.
  band.adler = adler32_z(1, bytes + priming, static_cast<z_size_t>(rgb.size() - priming));

  z_stream stream{};
  // Negative window bits select raw deflate, without a header or checksum of its own, so the bands
  // can be joined end to end.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return;
  if (window > 0 &&
      deflateSetDictionary(&stream, bytes + priming - window, static_cast<uInt>(window)) != Z_OK) {
    deflateEnd(&stream);
    return;
  }
  // Room for the whole band plus a sync marker, so one call takes it.
  band.deflated.resize(static_cast<qsizetype>(deflateBound(&stream, rgb.size() - priming)) + 16);
  stream.next_in = const_cast<Bytef *>(bytes + priming);
  stream.avail_in = static_cast<uInt>(rgb.size() - priming);
  stream.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
  stream.avail_out = static_cast<uInt>(band.deflated.size());
  const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
  // Output space left over shows that the sync flush was completed.
  band.ok = band.last ? result == Z_STREAM_END
                      : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
  band.deflated.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
}

} // namespace

PdfImageDeflate::PdfImageDeflate(QImage image, QThreadPool &pool, bool grey)
    : m_image(std::move(image)), m_samples(grey ? 1 : 3) {
  // An image of 300 rows gives bands of 128, 128 and 44.
  for (int row = 0; row < m_image.height(); row += kBandRows)
    m_bands.push_back({row, std::min(kBandRows, m_image.height() - row), false});
  // An image without rows still needs a final band to end the stream.
  if (m_bands.empty())
    m_bands.push_back({0, 0, true});
  m_bands.back().last = true;
  m_done = QtConcurrent::map(&pool, m_bands,
                             [this](Band &band) { deflateBand(m_image, m_samples, band); });
}

PdfImageDeflate::~PdfImageDeflate() { m_done.waitForFinished(); }

QByteArray PdfImageDeflate::take() {
  m_done.waitForFinished();
  if (!std::all_of(m_bands.begin(), m_bands.end(), [](const Band &band) { return band.ok; }))
    throw PlanPdfExportError("A page image could not be compressed");

  // zlib's header for the default level and window, the bands, then the Adler-32 of all rows.
  QByteArray zlib("\x78\x9c", 2);
  uLong adler = 1;
  for (const Band &band : m_bands) {
    zlib += band.deflated;
    // Combining needs the byte length of the band being appended: 128 rows of 1000 RGB pixels are
    // 384000 bytes.
    adler =
        adler32_combine(adler, band.adler,
                        static_cast<z_off_t>(qsizetype(m_samples) * m_image.width() * band.rows));
  }
  // zlib stores the checksum with its highest byte first.
  for (int shift = 24; shift >= 0; shift -= 8)
    zlib += static_cast<char>((adler >> shift) & 0xFF);
  return zlib;
}

} // namespace tavrin
