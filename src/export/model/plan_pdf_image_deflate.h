// A page image's pixels as a PDF image stream's data: RGB rows, 8 bits a sample, top row first,
// in one zlib stream whose bands are compressed side by side.
#pragma once

#include <QByteArray>
#include <QImage>

class QThreadPool;

namespace tavrin {

// `image` is Format_RGB32. Runs the bands on `pool` and waits for them.
QByteArray deflatePdfImageRows(const QImage &image, QThreadPool &pool);

} // namespace tavrin
