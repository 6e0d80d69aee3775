// Screenshots of widgets for tests: a PNG under the build folder, and how many colours it has.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QWidget>

namespace tavrin::test {

struct Grab {
  QImage image;
  QString path; // where the PNG was written; empty when writing failed
  int colours = 0;
};

// Distinct colours of `image`, counted up to `limit`.
inline int colourCount(const QImage &image, int limit = 1000) {
  QSet<QRgb> seen;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height() && seen.size() < limit; ++y)
    for (int x = 0; x < argb.width() && seen.size() < limit; ++x)
      seen.insert(argb.pixel(x, y));
  return int(seen.size());
}

// Grabs `widget` into <test binary folder>/screenshots/<name>.png.
inline Grab grabToPng(QWidget &widget, const QString &name) {
  Grab grab;
  grab.image = widget.grab().toImage();
  const QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
  folder.mkpath(".");
  const QString path = folder.filePath(name + ".png");
  if (grab.image.save(path))
    grab.path = path;
  grab.colours = colourCount(grab.image);
  return grab;
}

} // namespace tavrin::test
