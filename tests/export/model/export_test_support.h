// Builders shared by the export tests.
#pragma once

#include "domain/canvas_measurement.h"
#include "fake_save_dialog.h"
#include "test_support.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tavrin::test {

inline CanvasMeasurement exportMeasurement(const QString &uid, CanvasMeasurmentType type,
                                           const QString &label = {}) {
  CanvasMeasurement m;
  m.uid = uid;
  m.label = label;
  m.measurementType = type;
  // Three corners of a right angle with sides of 10; pointCount below has to agree with them.
  // Tests rely on these coordinates, for example on (10, 0) as the second point.
  m.points = {{0, 0}, {10, 0}, {10, 10}};
  m.pointCount = 3;
  return m;
}

inline std::vector<CanvasMeasurement> linearMeasurements(int count) {
  std::vector<CanvasMeasurement> list;
  for (int i = 0; i < count; ++i)
    list.push_back(
        exportMeasurement(QStringLiteral("m%1").arg(i), CanvasMeasurmentType::linearMeasurement));
  return list;
}

// Runs the event loop until `done` holds, for at most 20 s (scaled); whether it holds.
template <typename Predicate> bool pumpUntil(Predicate done) {
  return waitUntil(done, std::chrono::seconds(20));
}

// Tools written elsewhere that read the PDFs back.
struct ToolResult {
  // Stays -1 when the program could not be started or ran out of time, so comparing with 0 also
  // catches a missing tool.
  int exitCode = -1;
  QString output;
};

inline ToolResult runTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  // Waits up to five minutes. On a timeout the QProcess destructor kills the program as the
  // function returns.
  if (!process.waitForFinished(300'000))
    return {};
  // Error output follows all of the standard output; the two are not interleaved.
  return {process.exitCode(),
          QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

inline QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  // The file is closed as the function returns, so the bytes are on disk before the caller hands
  // the path to another program.
  return path;
}

// Every page as pdftoppm draws it at `dpi`.
inline std::vector<QImage> renderPages(const QTemporaryDir &dir, const QString &pdf, int dpi) {
  // The resolution is part of the name, so one folder can hold the same PDF drawn at several. Use
  // a new folder for another PDF at the same dpi, or pages left from a longer one would be listed
  // too.
  const QString prefix = dir.filePath(QStringLiteral("page-%1").arg(dpi));
  const ToolResult result = runTool("pdftoppm", {"-r", QString::number(dpi), "-png", pdf, prefix});
  EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
  std::vector<QImage> pages;
  // pdftoppm pads page numbers with zeros to equal width, so sorting by name gives page order.
  const QStringList files =
      QDir(dir.path())
          .entryList({QStringLiteral("page-%1-*.png").arg(dpi)}, QDir::Files, QDir::Name);
  for (const QString &file : files)
    pages.push_back(QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32));
  return pages;
}

} // namespace tavrin::test
