// The large preview of one page in the export panel: the rendered page as the PDF will show it
// (in grey when chosen), the measurement card over it, a way back to the grid, and with several
// pages a rail of thumbnails and a pager.
#pragma once

#include "export/model/plan_pdf_export_types.h"
#include "export/ui/plan_pdf_export_parts.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

struct PlanPageExportPreviewInputs {
  ProjectPage page;
  std::vector<ProjectPage> pages;
  std::optional<PlanRenderedPdfPage> render; // may still belong to the page shown before
  bool isUpdating = false;
  std::optional<QString> error;
  PlanExportColorMode colorMode = PlanExportColorMode::color;
  bool includeMeasurementCard = true;
  std::optional<PlanMeasurementCardPlacement> placement;
};

class PlanPageExportPreview : public QWidget {
  Q_OBJECT
public:
  PlanPageExportPreview(const PlanPdfExportParts &parts, std::function<void()> onClose,
                        std::function<void(const ProjectPage &)> onSelectPage,
                        QWidget *parent = nullptr);

  void setInputs(PlanPageExportPreviewInputs inputs);
  // Where the page is drawn within `available`: its size in points fitted inside the margins,
  // less the rail when there are several pages.
  static QRectF pageRectFor(QSizeF available, QSizeF pageSize, bool withRail);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuildRail();
  void placeChildren();
  int currentIndex() const;

  PlanPdfExportParts m_parts;
  std::function<void(const ProjectPage &)> m_onSelectPage;
  PlanPageExportPreviewInputs m_inputs;
  QImage m_shown; // the render as displayed (grey when asked)
  QPushButton *m_back;
  QScrollArea *m_rail;
  QWidget *m_pager;
  QToolButton *m_previous;
  QToolButton *m_next;
  QLabel *m_pageText;
  QLabel *m_updating;
  QLabel *m_error;
  QWidget *m_card = nullptr;
  QString m_railKey;  // the pages the rail shows
  QString m_cardPage; // the page the card was made for
};

} // namespace tavrin
