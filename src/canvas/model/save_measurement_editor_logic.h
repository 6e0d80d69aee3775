// The save-measurement editor without its widgets: the form (name, outline width and colour,
// fill opacity and colour, count colour and radius, part names) loaded from the measurement the
// host shows, previewed live on the canvas, and stored on Save.
#pragma once

#include "canvas/model/canvas_state.h"
#include "canvas/model/measurement_chip.h"
#include "domain/canvas_measurement.h"
#include "geometry/measurement_breakdown.h"
#include "support/task_scope.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tavrin {

class CanvasNotifierMobile;
class FileMeasurementsLocalNotifier;
class SnackbarService;
struct CanvasProviders;

class SaveMeasurementEditorLogic : public QObject {
  Q_OBJECT
public:
  static constexpr QRgb kDefaultOutline = 0xFF000000;
  static constexpr QRgb kDefaultFill = 0xFF2196F3;
  static constexpr double kDefaultRadius = 32.0;
  static const std::vector<int> &widthOptions();   // 1 … 56
  static const std::vector<int> &opacityOptions(); // 25, 50, 75, 100

  struct Services {
    CanvasProviders &providers;
    CanvasNotifierMobile &canvas;
    FileMeasurementsLocalNotifier &pageMeasurements;
    SnackbarService &snackbar;
  };

  // Loads `measurement` (none: a new one of `type`).
  SaveMeasurementEditorLogic(Services services, CanvasMeasurmentType type,
                             std::optional<CanvasMeasurement> measurement,
                             QObject *parent = nullptr);
  ~SaveMeasurementEditorLogic() override;

  CanvasMeasurmentType type() const { return m_type; }
  // The canvas's, in which part values are shown.
  MeasurementSystem measurementSystem() const;
  // The host shows `measurement` now. The form reloads only when another measurement is meant
  // (uid, parent uid or type changed), not when a preview restyled the same one.
  void setHostMeasurement(std::optional<CanvasMeasurement> measurement);
  const std::optional<CanvasMeasurement> &hostMeasurement() const { return m_measurement; }

  // Empty while adding.
  const QString &uid() const { return m_uid; }
  // The value chip of the measurement being saved: the dragged vertex's distance and the total.
  MeasurementChipData valueChip() const;
  // The error of the last load; none when it loaded.
  const std::optional<QString> &loadError() const { return m_loadError; }

  QString name() const { return m_name; }
  void setName(const QString &name);
  QString widthText() const { return m_width; }
  QString fillText() const { return m_fill; }
  QString radiusText() const { return m_radius; }
  // As the steppers show them: whole numbers, the defaults when the text is not a number.
  int shownWidth() const;
  int shownFill() const;
  int shownRadius() const;
  QColor outlineColor() const { return m_outlineColor; }
  QColor fillColor() const { return m_fillColor; }

  // Up takes the next option above the value, down the next below; at either end it stays.
  void stepWidth(int step);
  void stepOpacity(int step);
  // Within 1–99.
  void stepRadius(int step);
  void setOutlineColor(const QColor &color);
  void setFillColor(const QColor &color);
  // A count's dot colour.
  void setCounterColor(const QColor &color);

  // The parts the form names: none when the live copy has no breakdown or its part ids are not
  // stable. Keeps one name per present part.
  std::optional<MeasurementBreakdown> parts();
  std::optional<QString> partName(const QString &partId) const;
  void setPartName(const QString &partId, const QString &name);
  // A part field gained or lost focus: the part is highlighted on the canvas while it has it.
  void setPartFocused(const QString &partId, bool focused);

  bool isSaving() const { return m_saving; }
  bool canSave() const;
  QCoro::Task<void> saveMeasurement();

  // The live copy of `measurement` in the canvas list of its type (a draft: the first entry
  // without uid).
  static std::optional<CanvasMeasurement> liveIn(const CanvasState &state,
                                                 const CanvasMeasurement &measurement);
  std::optional<CanvasMeasurement> currentCounterMeasurement() const;
  // "Area", "Linear", "Count" or "Measurement": what a new one is named after.
  static QString typeTitle(CanvasMeasurmentType type);
  // The proposed name of a new measurement of `type` on a page holding `measurements`.
  static QString defaultName(CanvasMeasurmentType type,
                             const std::vector<CanvasMeasurement> &measurements);

signals:
  // Any field changed, a load finished or saving switched.
  void changed();
  // Stored and the editor is done.
  void saved(const CanvasMeasurement &measurement);

private:
  void load(const std::optional<CanvasMeasurement> &measurement);
  std::optional<CanvasMeasurement> liveTarget() const;
  void preview(const CanvasMeasurement &measurement);
  void updateCounterStyle(std::optional<QColor> color, std::optional<double> radius);
  void syncPartFields(const std::vector<MeasurementComponent> &components);
  void clearPartHighlight();
  QString highlightOwner() const;
  std::optional<CanvasMeasurement> saveSource() const;
  CanvasMeasurement merged(const CanvasMeasurement &source) const;

  Services m_services;
  CanvasMeasurmentType m_type;
  std::optional<CanvasMeasurement> m_measurement;
  QString m_name;
  QString m_width;
  QString m_fill;
  QString m_radius;
  QColor m_outlineColor;
  QColor m_fillColor;
  QString m_uid;
  std::map<QString, QString> m_partNames;
  std::optional<QString> m_loadError;
  bool m_saving = false;
  TaskScope m_tasks; // last: what a save that ends after the editor went asks
};

} // namespace tavrin
