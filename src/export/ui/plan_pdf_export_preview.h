// The large preview of one page in the export panel: the rendered page as the PDF will show it
// (in grey when chosen), the measurement card over it, a way back to the grid, and with several
// pages a rail of thumbnails and a pager.
#pragma once

#include "export/model/plan_card_geometry.h"
#include "export/model/plan_pdf_export_types.h"
#include "export/ui/plan_pdf_export_widget_services.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace tavrin {

class DraggableResizableCard;
class PlanMeasurementCardPainter;
class PlanPdfCardFace;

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
  // `onPlacementChanged` gets the card's place on the page whenever the user moves or scales it.
  PlanPageExportPreview(
      PlanPdfExportWidgetServices services, std::function<void()> onClose,
      std::function<void(const ProjectPage &)> onSelectPage,
      std::function<void(const QString &pageUid, const PlanMeasurementCardPlacement &)>
          onPlacementChanged,
      QWidget *parent = nullptr);

  void setInputs(PlanPageExportPreviewInputs inputs);
  // Null while no card shows.
  DraggableResizableCard *card() const { return m_card; }
  // The page rail, and its glide to the current page's item.
  QScrollArea *rail() const { return m_rail; }
  QVariantAnimation *railAnimation() const { return m_railAnimation; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The rail's items for the pages, made again only when the pages change; the current page's
  // item marked and put in the middle of the rail.
  void rebuildRail();
  void buildRail();
  void markCurrentRailItem();
  void scrollRailToCurrent(bool animated);
  void rebuildCard();
  void placeChildren();
  // The card where the PDF puts it for `placement` (none: where it goes by default).
  void showCard(const std::optional<PlanMeasurementCardPlacement> &placement);
  void emitPlacement();
  int currentIndex() const;
  QRectF pageRect() const;

  PlanPdfExportWidgetServices m_services;
  std::function<void(const ProjectPage &)> m_onSelectPage;
  std::function<void(const QString &, const PlanMeasurementCardPlacement &)> m_onPlacementChanged;
  PlanPageExportPreviewInputs m_inputs;
  QImage m_shown; // the render as displayed (grey when asked)
  QPushButton *m_back;
  QScrollArea *m_rail;
  QVariantAnimation *m_railAnimation;
  struct RailItem {
    QString pageUid;
    QWidget *item;
    QPushButton *thumb;
    QLabel *label;
  };
  std::vector<RailItem> m_railItems;
  QString m_railPage; // the page the rail marks as current
  QWidget *m_pager;
  QToolButton *m_previous;
  QToolButton *m_next;
  QLabel *m_pageText;
  QLabel *m_updating;
  QLabel *m_error;
  DraggableResizableCard *m_card = nullptr;
  PlanPdfCardFace *m_face = nullptr; // the card's content
  std::shared_ptr<const PlanMeasurementCardPainter> m_cardPainter;
  PlanCardPlacementState m_placement;
  QString m_railKey;  // the pages the rail shows
  QString m_cardPage; // the page the card was made for
};

} // namespace tavrin
