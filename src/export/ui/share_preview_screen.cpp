/*
 * Shows a captured picture with a movable card of measurements over it and shares the result as
 * one image. The composition widget holds the dots, the picture, the card and the delete zone, and
 * its events are handled by this screen's event filter. Card gestures go through setPose, which
 * stores the pose, moves the card and decides whether the delete zone shows. The pose outlives the
 * card widget, which is rebuilt when the active page changes. Sharing renders either the
 * composition or the picture alone, with the card's editing marks hidden meanwhile.
 */
#include "export/ui/share_preview_screen.h"

#include "app/model/layout_spec.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/sheet_decorations.h"
#include "export/model/plan_pdf_export_log.h"
#include "export/model/share_sheet.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/share_measurements_card.h"
#include "export/ui/share_preview_screen_desktop.h"
#include "export/ui/share_widget_capture.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>

namespace tavrin {

namespace {

constexpr QRgb kDeleteRed = 0xFFFF3B30;
constexpr double kTouchDotSpacing = 28, kTouchDotRadius = 2;
// The delete zone's bottom above the screen's bottom, and the card's reach above the zone.
constexpr double kDeleteZoneBottom = 6;
constexpr double kDeleteReach = 42 + 56 + 20;
constexpr int kDeleteCircle = 48, kDeleteIcon = 24;
constexpr int kFadeMs = 250;
constexpr int kBarHeight = 56;

// The app bar's back arrow.
QToolButton *backButton() {
  auto *back = new QToolButton;
  back->setObjectName("backButton");
  back->setAccessibleName("Back");
  back->setAutoRaise(true);
  back->setCursor(Qt::PointingHandCursor);
  // The icon is coloured when it is made, so a theme change needs a new one.
  followTheme(back, [back] {
    back->setIcon(AppIcons::material("arrow_back", 24, AppTheme::current().onSurface));
  });
  back->setIconSize(QSize(24, 24));
  return back;
}

// The strip the card is thrown onto: a red circle with the white bin, faded by `opacity`.
class DeleteZone : public QWidget {
public:
  explicit DeleteZone(QWidget *parent) : QWidget(parent) {
    setObjectName("shareDeleteZone");
    setAccessibleName("Delete zone");
    // The zone spans the full width and is stacked above the card, so without this it would catch
    // presses meant for the card or the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Called for each step of the fade. At 0 nothing is painted, though the widget itself stays in
  // place.
  void setOpacity(double opacity) {
    m_opacity = opacity;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    if (m_opacity <= 0)
      return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QRectF circle(0, 0, kDeleteCircle, kDeleteCircle);
    circle.moveCenter(QRectF(rect()).center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kDeleteRed));
    painter.drawEllipse(circle);
    QRectF icon(0, 0, kDeleteIcon, kDeleteIcon);
    icon.moveCenter(circle.center());
    painter.drawPixmap(icon.topLeft(), AppIcons::svg("assets/svgs/delete_fill.svg",
                                                     QSize(kDeleteIcon, kDeleteIcon), Qt::white));
  }

private:
  double m_opacity = 0;
};

} // namespace

// Members are initialised in the order of their declaration, not of this list. m_composition must
// stay declared before m_image and m_deleteZone, which take it as their parent.
SharePreviewScreen::SharePreviewScreen(MeasurementRowServices services, const QByteArray &pngBytes,
                                       std::shared_ptr<ShareSheet> sheet,
                                       std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_services(services), m_sheet(std::move(sheet)),
      m_logo(SvgToPicture::loadPreserveAspect()), m_share(new PrimaryButton("Share")),
      m_composition(new QWidget),
      m_image(new SharePreviewImageView(decodePreviewImage(pngBytes),
                                        {.share = 1.0, .minZoom = 1.0, .passDragsAtRest = true},
                                        m_composition)),
      m_deleteZone(new DeleteZone(m_composition)), m_deleteFade(new QVariantAnimation(this)) {
  setObjectName("SharePreviewScreen");
  setAutoFillBackground(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *bar = new QWidget;
  bar->setObjectName("sharePreviewAppBar");
  bar->setFixedHeight(kBarHeight);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 12, 0);
  row->setSpacing(8);
  QToolButton *back = backButton();
  connect(back, &QToolButton::clicked, this, [onClose] {
    if (onClose)
      onClose();
  });
  auto *title = new QLabel(QStringLiteral("Position Measurements"));
  title->setFont(appFont(18, 600));
  followTextColor(title, &AppTheme::onSurface);
  m_share->setObjectName("sharePreviewShareButton");
  m_share->setAccessibleName("Share");
  m_share->setIcon(AppIcons::svg("assets/svgs/canvas/share/share.svg", QSize(20, 20), Qt::white));
  m_share->setIconSize(QSize(20, 20));
  m_share->setFixedHeight(40);
  m_share->setMinimumWidth(m_share->fullLabelWidth() + 28);
  connect(m_share, &QPushButton::clicked, this, [this] { handleSharePressed(); });
  row->addWidget(back);
  row->addWidget(title, 1);
  row->addWidget(m_share);
  column->addWidget(bar);

  m_composition->setObjectName("shareComposition");
  // The composition is a plain widget, so its resizes and background drags are picked up in
  // eventFilter.
  m_composition->installEventFilter(this);
  column->addWidget(m_composition, 1);
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    // A theme change replaces the dots. A new child starts on top of its siblings, and hidden if
    // the parent is already shown, hence lower() and show().
    auto *dots = new DottedBackground(theme.surface, kTouchDotSpacing, kTouchDotRadius,
                                      theme.border, m_composition);
    dots->setGeometry(m_composition->rect());
    dots->lower();
    dots->show();
    delete m_dots;
    m_dots = dots;
  });

  m_deleteFade->setDuration(kFadeMs);
  // The member is held as a plain widget because DeleteZone is local to this source file, so the
  // cast is needed to reach setOpacity.
  connect(m_deleteFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    static_cast<DeleteZone *>(m_deleteZone)->setOpacity(value.toDouble());
  });
  connect(&m_services.activePage, &StateHolderSignals::changed, this,
          &SharePreviewScreen::rebuildCard);
  rebuildCard();
}

// The unscaled height, derived from the number of measurements by the desktop preview's rule;
// callers multiply it by the pose's scale.
double SharePreviewScreen::cardHeight() const {
  return SharePreviewCanvasDesktop::cardHeightFor(openPageMeasurements(m_services).size());
}

CardFrame SharePreviewScreen::frame() const {
  // The width depends on the layout around the screen, so it is asked for anew instead of being
  // stored.
  const double width = ScreenScale(layoutAround(this)).toLogicalWidth(kCardWidth);
  return {QSizeF(width, cardHeight()), CardFrame::kMaxScale, std::nullopt};
}

// Replaces the card with one for the open page's measurements, at the pose the last one had. No
// card is made once the user has thrown it away or when there are no measurements; the zone is
// still refreshed then, so that it fades out.
void SharePreviewScreen::rebuildCard() {
  delete m_card;
  m_card = nullptr;
  const std::vector<CanvasMeasurement> measurements = openPageMeasurements(m_services);
  if (!m_cardVisible || measurements.empty())
    return refreshDeleteZone();
  m_card = new DraggableResizableCard(new ShareMeasurementsListView(m_services, measurements),
                                      frame().unscaledSize.width(), m_composition);
  m_card->setObjectName("shareMeasurementsCard");
  m_card->setCardScale(m_pose.scale);
  // A page change can rebuild the card in the middle of a share, and the new card must not bring
  // the marks back into the picture.
  m_card->setEditingMarksShown(!m_sharing);
  // The gestures get functions, not values, so they work with the frame and pose of the moment
  // even after a resize.
  followCardGestures(
      m_card, [this] { return frame(); }, [this] { return m_pose; },
      [this](const CardPose &pose) { setPose(pose); });
  connect(m_card, &DraggableResizableCard::dragEnded, this,
          &SharePreviewScreen::dropCardIfNearDeleteZone);
  m_card->move(m_pose.offset.toPoint());
  // A new child would lie on top, so the card is put back under the delete zone.
  m_card->stackUnder(m_deleteZone);
  m_card->show();
  refreshDeleteZone();
}

// The one way a gesture changes the pose. The stored pose is updated first, because
// refreshDeleteZone reads it.
void SharePreviewScreen::setPose(const CardPose &pose) {
  m_pose = pose;
  if (m_card) {
    m_card->setCardScale(pose.scale);
    m_card->move(pose.offset.toPoint());
  }
  refreshDeleteZone();
}

// The height, in the composition's coordinates, that the card's lower edge must reach to count as
// near. In a window 800 high with the composition starting at 56, this is 800 - 118 - 56 = 626.
double SharePreviewScreen::deleteThreshold() const {
  // Measured from the window's bottom, as the zone is; the composition starts below the bar.
  const QWidget *screen = window();
  const double top = m_composition->mapTo(screen, QPoint()).y();
  return screen->height() - kDeleteReach - top;
}

bool SharePreviewScreen::isNearDeleteZone() const {
  // The lower edge includes the scale: a card 200 high at scale 1.5 and offset 326 ends at 626 and
  // is near at that threshold, while at scale 1 it ends at 526 and is not.
  return m_pose.offset.y() + cardHeight() * m_pose.scale >= deleteThreshold();
}

void SharePreviewScreen::refreshDeleteZone() {
  const bool near = m_cardVisible && m_card && isNearDeleteZone();
  if (m_card)
    m_card->setNearDeleteZone(near);
  const double target = near ? 1.0 : 0.0;
  // Runs on every move of the card, but m_deleteOpacity holds the fade's target, so a new fade
  // starts only when near changes to far or back. Otherwise each move would start the fade over.
  if (target == m_deleteOpacity)
    return;
  m_deleteOpacity = target;
  m_deleteFade->stop();
  m_deleteFade->setStartValue(near ? 0.0 : 1.0);
  m_deleteFade->setEndValue(target);
  m_deleteFade->start();
}

// Throws the card away if the drag ended near the zone. As m_cardVisible stays false, a later page
// change does not bring it back.
void SharePreviewScreen::dropCardIfNearDeleteZone() {
  if (!m_card || !isNearDeleteZone())
    return;
  // Gone for the rest of this preview.
  m_cardVisible = false;
  m_card->hide();
  // This runs inside the card's own dragEnded signal, so the card is deleted later and hidden
  // until then. Clearing the pointer lets the refresh below see that there is no card and fade the
  // zone out.
  m_card->deleteLater();
  m_card = nullptr;
  refreshDeleteZone();
}

// Places the dots, the picture and the delete zone; the card is placed from its pose elsewhere.
void SharePreviewScreen::layoutBody() {
  const QRect area = m_composition->rect();
  if (m_dots)
    m_dots->setGeometry(area);
  const QSize image = m_image->imageSize();
  // The picture fills the width and keeps its proportions: 1000 by 1500 in an area 400 wide
  // becomes 600 high. An empty image gets height 0, which also avoids dividing by its width.
  const int height =
      image.isEmpty() ? 0 : qRound(double(area.width()) * image.height() / image.width());
  m_image->setGeometry(0, qRound(m_imageOffsetY), area.width(), height);
  m_deleteZone->setGeometry(0, qRound(area.height() - kDeleteZoneBottom - kDeleteZoneHeight),
                            area.width(), int(kDeleteZoneHeight));
  m_deleteZone->raise();
}

void SharePreviewScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutBody();
  // The card's width follows the layout, and the delete threshold follows the window's height, so
  // both are renewed after a resize.
  if (m_card)
    m_card->setCardWidth(frame().unscaledSize.width());
  refreshDeleteZone();
}

bool SharePreviewScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched != m_composition)
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::Resize:
    layoutBody();
    refreshDeleteZone();
    break;
  case QEvent::MouseButtonPress:
    // A drag on the background slides the image up or down, without bounds.
    m_slideFrom = static_cast<QMouseEvent *>(event)->position().y();
    // Ends the press here; a plain widget would ignore it and let it go on to its parent.
    return true;
  case QEvent::MouseMove:
    if (m_slideFrom) {
      const double y = static_cast<QMouseEvent *>(event)->position().y();
      // Adds the step since the last event, not since the press: from 300 over 310 to 325 adds 10
      // and then 15. The offset therefore carries over to the next drag.
      m_imageOffsetY += y - *m_slideFrom;
      m_slideFrom = y;
      layoutBody();
      return true;
    }
    break;
  case QEvent::MouseButtonRelease:
    m_slideFrom.reset();
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// Shares the picture of `boundary`; a failure is only logged. The pixmaps the capture cached go
// either way, also when the screen closed meanwhile.
QCoro::Task<void> shareLogged(QWidget *boundary, std::shared_ptr<ShareSheet> sheet, QString name,
                              std::optional<LogoPicture> logo) {
  // The shared pointer in this coroutine's frame keeps the sheet alive until the share has ended.
  try {
    co_await ShareService::shareWidget(boundary, *sheet, name, std::move(logo));
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote() << "shareBytes error: " + QString::fromUtf8(error.what());
  }
  QPixmapCache::clear();
}

} // namespace

QCoro::Task<void> SharePreviewScreen::handleSharePressed() {
  // A second press during a share, or a screen without a share sheet, does nothing.
  if (m_sharing || !m_sheet)
    co_return;
  m_sharing = true;
  m_share->setLoading(true);
  // The grip and the corner handle move the card on screen; the picture goes without them.
  if (m_card)
    m_card->setEditingMarksShown(false);
  // Without a visible card the picture widget alone is shared, without the dots. With one, the
  // whole composition is taken as it stands on screen.
  const bool onlyImage = !m_cardVisible || openPageMeasurements(m_services).empty();
  qCInfo(lcPlanPdfExport).noquote() << "onlyImage: " + QString(onlyImage ? "true" : "false");
  QWidget *boundary = onlyImage ? static_cast<QWidget *>(m_image) : m_composition;
  // The milliseconds since the epoch keep the names of successive shares apart.
  const QString name =
      QStringLiteral("composition_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
  // The sheet is shared: it outlives this screen if the route closes while it is open.
  co_await m_tasks.guard(shareLogged(boundary, m_sheet, name, m_logo));
  m_sharing = false;
  m_share->setLoading(false);
  // The card is tested again, since a page change during the wait may have replaced or removed it.
  if (m_card)
    m_card->setEditingMarksShown(true);
}

} // namespace tavrin
