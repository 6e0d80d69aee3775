// The content of the share previews' card: the measurements as the list's rows, without delete or
// edit, on a rounded surface.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"
#include "shared/ui/measurement_list_item.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace tavrin {

// One row a measurement, 8 apart; empty for no measurements. With `page` the rows read that
// page's unit system and scale (the export preview of another page); without, the open page's.
class ShareMeasurementsListView : public QWidget {
  Q_OBJECT
public:
  ShareMeasurementsListView(MeasurementRowServices services,
                            const std::vector<CanvasMeasurement> &measurements,
                            std::optional<ProjectPage> page = std::nullopt,
                            QWidget *parent = nullptr);

  std::vector<MeasurementListItem *> rows() const { return m_rows; }

private:
  std::vector<MeasurementListItem *> m_rows;
};

class ShareMeasurementsCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxWidth = 520;

  // Takes `list`.
  explicit ShareMeasurementsCard(ShareMeasurementsListView *list, QWidget *parent = nullptr);
  ShareMeasurementsListView *list() const { return m_list; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  ShareMeasurementsListView *m_list;
};

} // namespace tavrin
