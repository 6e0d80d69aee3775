// One page of the export grid: its thumbnail with the selection mark (or the "Active"/"Page"
// badge in current-view mode) and the measurement badge, its name and a "Preview" button.
#pragma once

#include "domain/project_page.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace tavrin {

class PageThumbnailLoader;

struct PlanPdfExportCardInputs {
  ProjectPage page;
  bool selected = false;
  bool currentViewMode = false;
  bool isCurrentPage = false;
  bool withMeasurements = true;
};

class PlanPdfExportPageCard : public QWidget {
  Q_OBJECT
public:
  PlanPdfExportPageCard(PlanPdfExportCardInputs inputs, PageThumbnailLoader &thumbnails,
                        std::function<void()> onToggle, std::function<void()> onOpen,
                        QWidget *parent = nullptr);

  const PlanPdfExportCardInputs &inputs() const { return m_inputs; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  PlanPdfExportCardInputs m_inputs;
  std::function<void()> m_onOpen;
  QWidget *m_mark;
  QWidget *m_indicator;
  QLabel *m_title;
};

} // namespace tavrin
