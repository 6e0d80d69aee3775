// Screenshot names of the measurement rows and panels: under screenshots/measurements.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace tavrin::test {

inline QString measurementShot(const QString &name) {
  QDir(QCoreApplication::applicationDirPath()).mkpath("screenshots/measurements");
  return "measurements/" + name;
}

} // namespace tavrin::test
