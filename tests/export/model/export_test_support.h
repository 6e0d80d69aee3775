// Builders shared by the export tests.
#pragma once

#include "domain/canvas_measurement.h"
#include "export/model/file_savers.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin::test {

inline CanvasMeasurement exportMeasurement(const QString &uid, CanvasMeasurmentType type,
                                           const QString &label = {}) {
  CanvasMeasurement m;
  m.uid = uid;
  m.label = label;
  m.measurementType = type;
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

// Answers every save dialog with the same path, or cancels when it has none.
class FakeSaveDialog : public SaveFileDialog {
public:
  explicit FakeSaveDialog(std::optional<QString> answer) : m_answer(std::move(answer)) {}

  QCoro::Task<std::optional<QString>> chooseSavePath(SaveFileRequest request) override {
    requests.push_back(std::move(request));
    co_return std::optional<QString>(m_answer); // a copy: the task would move from a member
  }

  std::vector<SaveFileRequest> requests;

private:
  std::optional<QString> m_answer;
};

} // namespace tavrin::test
