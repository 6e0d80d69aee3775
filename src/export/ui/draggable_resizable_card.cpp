/*
 * Shows a hidden content widget as a cached picture inside a movable, scalable card and turns
 * mouse and pinch input into signals. The card never moves or scales itself in response:
 * followCardGestures remembers the pose at the start of a gesture, computes a new one on each
 * update and hands it to a callback. Layout is worked out at scale 1 and multiplied by the scale
 * when sizing, hit testing and painting. Changes of width, scale, theme or content drop the
 * picture, and the next paint renders it again.
 */
#include "export/ui/draggable_resizable_card.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>

namespace tavrin {
namespace {

constexpr int kGripIcon = 24;
constexpr double kGripLeft = 14, kGripTop = 20;
constexpr double kHandleRight = 14, kHandleTop = 20;
// In scale 1 units, on all four sides: the 24 unit icon answers over a 40 by 40 square.
constexpr double kHandleReach = 8; // around the handle's icon
constexpr double kBorder = 2;

// Content that wraps reports its height for a given width; for the rest the size hint has to do.
int contentHeight(QWidget *content, int width) {
  return content->hasHeightForWidth() ? content->heightForWidth(width)
                                      : content->sizeHint().height();
}

} // namespace

DraggableResizableCard::DraggableResizableCard(QWidget *content, double width, QWidget *parent,
                                               Style style)
    : QWidget(parent), m_content(content), m_style(style), m_width(width) {
  setAccessibleName(QStringLiteral("Measurements card"));
  setCursor(Qt::OpenHandCursor);
  grabGesture(Qt::PinchGesture);
  // Drawn into the card's picture; it never shows as a widget of its own.
  m_content->setParent(this);
  m_content->hide();
  m_content->setAttribute(Qt::WA_DontShowOnScreen);
  // The icons are tinted with a theme colour, so they are made again here, and the content picture
  // is dropped because its colours may depend on the theme too.
  followTheme(this, [this] {
    const QColor ink = AppTheme::current().secondaryText;
    m_grip = AppIcons::material("drag_indicator", kGripIcon, ink);
    m_handle = AppIcons::material("open_in_full", kGripIcon, ink);
    refreshContent();
  });
  relayout();
}

void DraggableResizableCard::setCardWidth(double width) {
  if (width == m_width)
    return;
  m_width = width;
  refreshContent();
}

void DraggableResizableCard::setCardScale(double scale) {
  if (scale == m_scale)
    return;
  m_scale = scale;
  // The picture is rendered for one scale, so keeping it would show it stretched and blurred at
  // the new one.
  m_pixmap = {};
  relayout();
}

// Only the frame's border colour depends on this, so a repaint is enough and the content picture
// is kept. A bare card has no border and looks the same either way.
void DraggableResizableCard::setNearDeleteZone(bool near) {
  if (near == m_nearDeleteZone)
    return;
  m_nearDeleteZone = near;
  update();
}

void DraggableResizableCard::setOpacity(double opacity) {
  if (opacity == m_opacity)
    return;
  m_opacity = opacity;
  update();
}

void DraggableResizableCard::setEditingMarksShown(bool shown) {
  if (shown == m_marksShown)
    return;
  m_marksShown = shown;
  update();
}

// Width left for the content at scale 1: a framed card of 300 leaves 300 - 2 * 16 = 268. Never
// below 1, so a very narrow card still gives the content a usable size.
int DraggableResizableCard::contentWidth() const {
  return m_style == Style::bare ? std::max(1, int(std::lround(m_width)))
                                : std::max(1, int(m_width - 2 * kPaddingX));
}

QSizeF DraggableResizableCard::unscaledSize() const {
  const int inner = contentWidth();
  if (m_style == Style::bare)
    return {m_width, double(contentHeight(m_content, inner))};
  return {m_width, kPaddingTop + contentHeight(m_content, inner) + kPaddingBottom};
}

void DraggableResizableCard::refreshContent() {
  m_pixmap = {};
  relayout();
}

QRectF DraggableResizableCard::resizeHandleRect() const {
  const QSizeF size = unscaledSize();
  const QRectF icon =
      m_style == Style::bare
          ? QRectF(size.width() - kGripIcon, size.height() - kGripIcon, kGripIcon, kGripIcon)
          : QRectF(m_width - kHandleRight - kGripIcon, kHandleTop, kGripIcon, kGripIcon);
  // Reckoned at scale 1 and scaled last. For a framed card 300 wide the icon starts at x = 300 -
  // 14 - 24 = 262, the reach runs from 254 to 294, and at scale 0.5 that becomes 127 to 147.
  const QRectF reach = icon.adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
  return {reach.topLeft() * m_scale, reach.size() * m_scale};
}

void DraggableResizableCard::relayout() {
  const QSizeF size = unscaledSize() * m_scale;
  // Rounded up, as a widget has whole pixel sides and rounding down would cut the card's right and
  // bottom edge.
  resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
  update();
}

const QPixmap &DraggableResizableCard::contentPixmap() {
  if (!m_pixmap.isNull())
    return m_pixmap;
  const int inner = contentWidth();
  m_content->resize(inner, contentHeight(m_content, inner));
  // Rendered at the pixels it will cover: at scale 0.5 on a display of ratio 2 the ratio is 1, and
  // 268 units of content take 268 pixels. Because the ratio is set on the pixmap, it still
  // measures 268 units when drawn under the painter's scale.
  const double ratio = m_scale * devicePixelRatioF();
  m_pixmap = QPixmap((QSizeF(m_content->size()) * ratio).toSize().expandedTo({1, 1}));
  m_pixmap.setDevicePixelRatio(ratio);
  m_pixmap.fill(Qt::transparent);
  // DrawChildren alone leaves out the content's window background, so the transparent fill shows
  // through and the card's own colour stays visible.
  m_content->render(&m_pixmap, {}, {}, QWidget::DrawChildren);
  return m_pixmap;
}

void DraggableResizableCard::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(m_opacity);
  // From here on everything is drawn in scale 1 units, the same ones unscaledSize() uses.
  painter.scale(m_scale, m_scale);
  if (m_style == Style::bare) {
    painter.drawPixmap(QPointF(0, 0), contentPixmap());
    return;
  }
  const QSizeF size = unscaledSize();
  QPainterPath frame;
  // Pulled in by half the border, since a stroke is centred on its path; the 2 unit border then
  // lies wholly inside the card.
  frame.addRoundedRect(
      QRectF(QPointF(), size).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2),
      kRadius, kRadius);
  painter.fillPath(frame, theme.card);
  // Keeps the content within the rounded corners. The clip is lifted before the border is stroked,
  // or the outer half of the stroke would be cut off.
  painter.setClipPath(frame);
  painter.drawPixmap(QPointF(kPaddingX, kPaddingTop), contentPixmap());
  painter.setClipping(false);
  painter.strokePath(
      frame, QPen(m_nearDeleteZone ? QColor::fromRgba(AppColors::warning) : theme.border, kBorder));
  if (!m_marksShown)
    return;
  painter.drawPixmap(QPointF(kGripLeft, kGripTop), m_grip);
  painter.drawPixmap(QPointF(m_width - kHandleRight - kGripIcon, kHandleTop), m_handle);
}

void DraggableResizableCard::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  const QPointF global = event->globalPosition();
  // The place of the press decides between resize and drag for the whole gesture; later moves go
  // by m_gesture, even when the pointer leaves the handle.
  if (resizeHandleRect().contains(event->position())) {
    m_gesture = Gesture::resize;
    emit resizeStarted(global);
  } else {
    m_gesture = Gesture::drag;
    setCursor(Qt::ClosedHandCursor);
    emit dragStarted(global);
  }
  event->accept();
}

void DraggableResizableCard::mouseMoveEvent(QMouseEvent *event) {
  if (m_gesture == Gesture::resize)
    emit resizeUpdated(event->globalPosition());
  else if (m_gesture == Gesture::drag)
    emit dragUpdated(event->globalPosition());
  else
    setCursor(resizeHandleRect().contains(event->position()) ? Qt::SizeHorCursor
                                                             : Qt::OpenHandCursor);
  event->accept();
}

void DraggableResizableCard::mouseReleaseEvent(QMouseEvent *event) {
  // Only a drag announces its end; a resize simply stops sending updates.
  if (m_gesture == Gesture::drag)
    emit dragEnded();
  m_gesture = Gesture::none;
  setCursor(Qt::OpenHandCursor);
  event->accept();
}

bool DraggableResizableCard::event(QEvent *event) {
  if (event->type() == QEvent::Gesture)
    return touchPinch(static_cast<QGestureEvent *>(event));
  if (event->type() != QEvent::NativeGesture)
    return QWidget::event(event);
  // A trackpad pinch: zoom steps multiply into one factor since the gesture began.
  auto *gesture = static_cast<QNativeGestureEvent *>(event);
  switch (gesture->gestureType()) {
  case Qt::BeginNativeGesture:
    m_pinch = 1;
    pinchStep(Qt::GestureStarted, gesture->globalPosition(), m_pinch);
    break;
  case Qt::ZoomNativeGesture:
    // Each event carries only its own change, so two steps of 0.1 give 1.1 * 1.1 = 1.21. The
    // product matches the total factor a touch pinch reports, and pinchStep can treat both alike.
    m_pinch *= 1 + gesture->value();
    pinchStep(Qt::GestureUpdated, gesture->globalPosition(), m_pinch);
    break;
  case Qt::EndNativeGesture:
    pinchStep(Qt::GestureFinished, gesture->globalPosition(), m_pinch);
    break;
  default:
    break;
  }
  return true;
}

bool DraggableResizableCard::touchPinch(QGestureEvent *event) {
  // Two fingers on a touch screen: the factor is the pinch's total since it began.
  auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
  if (!pinch)
    return QWidget::event(event);
  pinchStep(pinch->state(), pinch->centerPoint(), pinch->totalScaleFactor());
  event->accept(pinch);
  return true;
}

void DraggableResizableCard::pinchStep(Qt::GestureState state, QPointF global, double factor) {
  switch (state) {
  case Qt::GestureStarted:
    m_gesture = Gesture::pinch;
    // A pinch borrows the drag's start and end signals, so a listener records its starting pose in
    // the same way for both.
    emit dragStarted(global);
    break;
  case Qt::GestureUpdated:
    // Updates count only while the pinch is the current gesture; a mouse press in between replaces
    // it, and the rest of the pinch is ignored.
    if (m_gesture == Gesture::pinch)
      emit pinchUpdated(global, factor);
    break;
  case Qt::GestureFinished:
  // A cancelled pinch ends like a finished one: the pose reached so far is not rolled back.
  case Qt::GestureCanceled:
    if (m_gesture == Gesture::pinch)
      emit dragEnded();
    m_gesture = Gesture::none;
    break;
  default:
    break;
  }
}

void followCardGestures(DraggableResizableCard *card, std::function<CardFrame()> frame,
                        std::function<CardPose()> pose,
                        std::function<void(const CardPose &)> apply) {
  // One start record shared by all the handlers below: the begin handler overwrites it and the
  // update handlers read it. It lives as long as the connections that hold it, which end with the
  // card.
  auto start = std::make_shared<CardGestureStart>();
  const auto begin = [start, pose](QPointF pointer) { *start = {pointer, pose()}; };
  QObject::connect(card, &DraggableResizableCard::dragStarted, card, begin);
  QObject::connect(card, &DraggableResizableCard::resizeStarted, card, begin);
  QObject::connect(card, &DraggableResizableCard::dragUpdated, card,
                   [=](QPointF pointer) { apply(dragCard(frame(), *start, pointer)); });
  // The pointer is left unused: a pinch changes the pose by its factor alone, measured from the
  // start, with the current pose passed along.
  QObject::connect(card, &DraggableResizableCard::pinchUpdated, card, [=](QPointF, double factor) {
    apply(pinchCard(frame(), *start, pose(), factor));
  });
  QObject::connect(card, &DraggableResizableCard::resizeUpdated, card,
                   [=](QPointF pointer) { apply(resizeCard(frame(), *start, pose(), pointer)); });
}

} // namespace tavrin
