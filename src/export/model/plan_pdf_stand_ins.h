// Puts page images into a plan PDF whose pages were drawn with one-pixel stand-ins for them
// (PlanPdfDocumentWriter::addPageWithStandIn). Only the stand-in image objects change; every
// other object is kept byte for byte.
#pragma once

#include <QByteArray>
#include <QSize>

#include <vector>

class QIODevice;

namespace tavrin {

// A page image's stream data (PdfImageDeflate), stored at `offset` in a device.
struct PlanPdfImage {
  QSize size;
  bool grey = false; // one sample a pixel
  qint64 offset = 0;
  qint64 length = 0;
};

// Writes `document` onto `out` with `images` in place of its stand-ins, as it goes: an image is
// copied from `imageData` a slice at a time. `document` comes from PlanPdfDocumentWriter (one
// cross-reference table, no object streams); `images` go to its pages in order. Throws
// PlanPdfExportError when the document is not one this understands, its pages do not each draw
// one stand-in, or an image cannot be read, all checked before a byte is written; throws
// std::runtime_error when `out` takes no more.
void putPlanPdfImages(const QByteArray &document, const std::vector<PlanPdfImage> &images,
                      QIODevice &imageData, QIODevice &out);

} // namespace tavrin
