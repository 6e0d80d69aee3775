// The desktop panel that exports the open project's plan pages as one PDF: the header, the page
// grid or one page's preview, and the progress overlay while an export runs. The logic is the
// controller's; the panel shows its state and forwards the user's choices.
#pragma once

#include "export/model/plan_pdf_export_controller.h"
#include "export/ui/plan_pdf_export_widget_services.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace tavrin {

class PlanPdfExportHeader;
class PlanPdfExportProgressOverlay;
class PlanPageExportPreview;

class PlanPdfExportPanel : public QWidget {
  Q_OBJECT
public:
  // Takes the controller: released when the panel goes, which cancels its export (an open save
  // dialog closes, nothing is written). `onRefresh` reloads the page list.
  PlanPdfExportPanel(PlanPdfExportController *controller, PlanPdfExportWidgetServices services,
                     std::function<void()> onRefresh, std::function<void()> onClose,
                     QWidget *parent = nullptr);
  ~PlanPdfExportPanel() override;

  PlanPdfExportController *controller() const { return m_controller; }
  PlanPdfExportHeader *header() const { return m_header; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refresh();
  // The overlay, the refreshing pill and the grid follow the body's size.
  void placeLayers();
  void rebuildGrid();
  void layoutGrid();

  QPointer<PlanPdfExportController> m_controller;
  PageThumbnailLoader &m_thumbnails;
  PlanPdfExportHeader *m_header;
  QWidget *m_body;
  QStackedLayout *m_content;
  QLabel *m_loading;
  QWidget *m_empty;
  QScrollArea *m_gridScroll;
  QWidget *m_grid;
  PlanPageExportPreview *m_preview;
  QLabel *m_refreshing;
  PlanPdfExportProgressOverlay *m_overlay;
  QString m_gridKey; // what the grid's cards show
};

} // namespace tavrin
