/*
 * Shows a captured PNG over a dotted background, where the user can zoom and pan it, with a
 * movable card of the open page's measurements on top. The image view keeps its own zoom and pan,
 * while the canvas stacks dots, image, card and close button as sibling widgets. The canvas owns
 * the card's pose, which outlives the card widget: a change of the active page replaces the
 * widget, and gestures report new poses through setPose. The outer screen puts the canvas under a
 * header, tabs and a toolbar that are disabled and half transparent.
 */
#include "export/ui/share_preview_screen_desktop.h"

#include "app/ui/app_theme.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/desktop_toolbars.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/sheet_decorations.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/share_measurements_card.h"
#include "export/ui/share_preview_close_button.h"

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tavrin {
namespace {

constexpr double kRowHeight = 56;
constexpr double kCardChrome = 32;
constexpr int kCloseInset = 16;
constexpr double kDotSpacing = 20, kDotRadius = 1;
constexpr double kChromeOpacity = 0.5;

// Shown dimmed and inert: the chrome only frames the preview.
QWidget *dimmed(QWidget *chrome) {
  auto *effect = new QGraphicsOpacityEffect(chrome);
  effect->setOpacity(kChromeOpacity);
  chrome->setGraphicsEffect(effect);
  chrome->setEnabled(false);
  return chrome;
}

QColor dotColor(const AppTheme &theme) { return theme.border; }

} // namespace

QImage decodePreviewImage(const QByteArray &png) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  // The reader detects the format from the content. Bytes it can't decode give a null image, which
  // paintEvent skips.
  return QImageReader(&buffer).read();
}

SharePreviewImageView::SharePreviewImageView(QImage image, QWidget *parent)
    : SharePreviewImageView(std::move(image), Fit{}, parent) {}

SharePreviewImageView::SharePreviewImageView(QImage image, Fit fit, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_fit(fit) {
  setAccessibleName(QStringLiteral("Shared image"));
}

void SharePreviewImageView::paintEvent(QPaintEvent *) {
  if (m_image.isNull())
    return;
  // A 2000 x 1000 image in a 1000 x 800 view at share 0.88 has a box of 880 x 704 and fits it at
  // 880 x 440; zoom 2 paints it at 1760 x 880. The pan is an offset from the view's centre, so it
  // survives a resize.
  const QSizeF box = QSizeF(size()) * m_fit.share;
  QRectF target(QPointF(), QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatio) * m_zoom);
  target.moveCenter(QRectF(rect()).center() + m_pan);
  QPainter painter(this);
  // At the ratio of what it is painted on: the screen, or a picture made for sharing, which is
  // finer than the screen. Scaled once per size and zoom: a card dragged over the image repaints
  // it on every move.
  const double ratio = painter.paintEngine()->paintDevice()->devicePixelRatio();
  const QSize pixels = (target.size() * ratio).toSize();
  if (m_scaled.size() != pixels) {
    m_scaled =
        QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_scaled.setDevicePixelRatio(ratio);
  }
  painter.drawPixmap(target.topLeft(), m_scaled);
}

void SharePreviewImageView::wheelEvent(QWheelEvent *event) {
  // A wheel notch is 120 units and multiplies the zoom by 1.1; finer devices send fractions of a
  // notch.
  const double steps = event->angleDelta().y() / 120.0;
  const double zoom = std::clamp(m_zoom * std::pow(1.1, steps), m_fit.minZoom, m_fit.maxZoom);
  // The point under the pointer stays put.
  const QPointF centre = QRectF(rect()).center() + m_pan;
  const QPointF pointer = event->position();
  // A point 100 right of the image's centre moves to 110 when the zoom goes from 1 to 1.1, so the
  // centre shifts by 100 x (1 - 1.1) = -10 to compensate. This needs the old m_zoom, hence the
  // order; at a zoom limit the factor is 0 and nothing moves.
  m_pan += (pointer - centre) * (1 - zoom / m_zoom);
  m_zoom = zoom;
  update();
  event->accept();
}

void SharePreviewImageView::mousePressEvent(QMouseEvent *event) {
  if (m_fit.passDragsAtRest && m_zoom <= m_fit.minZoom) {
    event->ignore();
    return;
  }
  m_lastPointer = event->position();
  event->accept();
}

void SharePreviewImageView::mouseMoveEvent(QMouseEvent *event) {
  m_pan += event->position() - m_lastPointer;
  m_lastPointer = event->position();
  update();
  event->accept();
}

SharePreviewCanvasDesktop::SharePreviewCanvasDesktop(MeasurementRowServices services,
                                                     const QByteArray &pngBytes,
                                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_services(services),
      m_dots(new DottedBackground(AppTheme::current().surface, kDotSpacing, kDotRadius,
                                  dotColor(AppTheme::current()), this)),
      m_image(new SharePreviewImageView(decodePreviewImage(pngBytes), this)),
      m_close(new SharePreviewCloseButton(this)) {
  connect(m_close, &QAbstractButton::clicked, this, [onClose] {
    if (onClose)
      onClose();
  });
  connect(&m_services.activePage, &StateHolderSignals::changed, this,
          &SharePreviewCanvasDesktop::rebuildCard);
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    auto *dots =
        new DottedBackground(theme.surface, kDotSpacing, kDotRadius, dotColor(theme), this);
    dots->setGeometry(rect());
    // A new child lands on top of its siblings and stays hidden if the parent is already on
    // screen, so it has to be put below the image and shown.
    dots->stackUnder(m_image);
    dots->show();
    delete m_dots;
    m_dots = dots;
  });
  rebuildCard();
}

double SharePreviewCanvasDesktop::cardHeightFor(std::size_t measurements) {
  return double(measurements) * kRowHeight + kCardChrome;
}

double SharePreviewCanvasDesktop::cardHeight() const {
  return cardHeightFor(openPageMeasurements(m_services).size());
}

CardFrame SharePreviewCanvasDesktop::frame() const {
  return {QSizeF(kCardWidth, cardHeight()), CardFrame::kMaxScale, std::nullopt};
}

void SharePreviewCanvasDesktop::rebuildCard() {
  const std::vector<CanvasMeasurement> measurements = openPageMeasurements(m_services);
  delete m_card;
  // Cleared before the early return, so card() and setPose see null, not the deleted widget, on a
  // page without measurements.
  m_card = nullptr;
  if (measurements.empty())
    return;
  auto *content =
      new ShareMeasurementsCard(new ShareMeasurementsListView(m_services, measurements));
  m_card = new DraggableResizableCard(content, kCardWidth, this);
  m_card->setCardScale(m_pose.scale);
  // The callbacks read the frame and pose when asked, so gestures work with the current values
  // rather than those at creation.
  followCardGestures(
      m_card, [this] { return frame(); }, [this] { return m_pose; },
      [this](const CardPose &pose) { setPose(pose); });
  m_card->move(m_pose.offset.toPoint());
  m_card->stackUnder(m_close);
  m_card->show();
}

void SharePreviewCanvasDesktop::setPose(const CardPose &pose) {
  m_pose = pose;
  // The pose is kept even without a card, and the next rebuildCard places its card there.
  if (!m_card)
    return;
  m_card->setCardScale(pose.scale);
  m_card->move(pose.offset.toPoint());
}

void SharePreviewCanvasDesktop::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  m_dots->setGeometry(rect());
  m_image->setGeometry(rect());
  m_close->resize(m_close->sizeHint());
  m_close->move(kCloseInset, kCloseInset);
  ensureInitialOffset();
}

void SharePreviewCanvasDesktop::ensureInitialOffset() {
  // A size of zero must not use up the single placement.
  if (m_hasInitialOffset || width() <= 0 || height() <= 0)
    return;
  // Once, from the first size: horizontally centred, 80 above the bottom.
  const double dx = (width() - kCardWidth) / 2;
  // With three measurements the card is 3 x 56 + 32 = 200 high, so a 1280 x 800 canvas puts it at
  // (380, 520). A card too tall for the canvas would get a negative y and is held at 0 by the
  // clamp.
  const double dy = height() - cardHeight() - kCardBottomGap;
  m_hasInitialOffset = true;
  setPose({{dx, std::clamp(dy, 0.0, double(height()))}, m_pose.scale});
}

SharePreviewScreenDesktop::SharePreviewScreenDesktop(MeasurementRowServices services,
                                                     const QByteArray &pngBytes,
                                                     std::function<void()> onClose, QWidget *search,
                                                     QWidget *parent)
    : QWidget(parent),
      m_canvas(new SharePreviewCanvasDesktop(services, pngBytes, std::move(onClose))) {
  setObjectName("SharePreviewScreenDesktop");
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const auto nothing = [] {};
  auto *header = new CanvasHeaderBar([](CanvasLogoMenuItem) {}, nullptr, nothing, nothing);
  if (search)
    header->placeSearchField(search);
  layout->addWidget(dimmed(header));
  layout->addWidget(dimmed(new NavTabsBar(DesktopSection::calculator, {.project = nothing})));
  layout->addWidget(dimmed(new CalculatorToolbarDesktop({})));
  layout->addWidget(m_canvas, 1);
}

} // namespace tavrin
