// The phone and tablet share preview (route "/sharePreview"): the captured image at the screen's
// width over a dotted background, the open page's measurements on a card the user drags, pinches
// or resizes by its corner (0.5 to 3 times) and throws away on the delete zone, and "Share", which
// sends the composition (or the image alone once the card is gone) as one JPEG.
#pragma once

#include "export/model/plan_card_geometry.h"
#include "export/model/svg_to_picture.h"
#include "shared/ui/measurement_list_item.h"
#include "support/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tavrin {

class DottedBackground;
class DraggableResizableCard;
class PrimaryButton;
class ShareSheet;
class SharePreviewImageView;

class SharePreviewScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr QPointF kCardStart{20, 100};
  static constexpr double kCardWidth = 360;
  static constexpr double kDeleteZoneHeight = 56;

  // `onClose` pops the route.
  SharePreviewScreen(MeasurementRowServices services, const QByteArray &pngBytes,
                     std::shared_ptr<ShareSheet> sheet, std::function<void()> onClose,
                     QWidget *parent = nullptr);

  // Null once thrown away or while the page has no measurements.
  DraggableResizableCard *card() const { return m_cardVisible ? m_card : nullptr; }
  const CardPose &cardPose() const { return m_pose; }
  bool isCardVisible() const { return m_cardVisible; }
  // In the composition's coordinates: the card's bottom at or below it is near the delete zone.
  double deleteThreshold() const;
  bool isNearDeleteZone() const;
  double imageOffsetY() const { return m_imageOffsetY; }
  QWidget *composition() const { return m_composition; }
  SharePreviewImageView *imageView() const { return m_image; }
  QWidget *deleteZone() const { return m_deleteZone; }
  PrimaryButton *shareButton() const { return m_share; }
  bool isSharing() const { return m_sharing; }
  // Shares the composition, or the image alone without a card; ignored while a share runs.
  QCoro::Task<void> handleSharePressed();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  CardFrame frame() const;
  double cardHeight() const;
  void rebuildCard();
  void setPose(const CardPose &pose);
  void layoutBody();
  void refreshDeleteZone();
  void dropCardIfNearDeleteZone();

  MeasurementRowServices m_services;
  std::shared_ptr<ShareSheet> m_sheet;
  std::optional<LogoPicture> m_logo;
  PrimaryButton *m_share;
  QWidget *m_composition;
  DottedBackground *m_dots = nullptr;
  SharePreviewImageView *m_image;
  DraggableResizableCard *m_card = nullptr;
  QWidget *m_deleteZone;
  QVariantAnimation *m_deleteFade;
  double m_deleteOpacity = 0;
  CardPose m_pose{kCardStart, 1};
  double m_imageOffsetY = 0;
  std::optional<double> m_slideFrom; // pointer y while the image slides
  bool m_cardVisible = true;
  bool m_sharing = false;
  TaskScope m_tasks; // last: it ends first
};

} // namespace tavrin
