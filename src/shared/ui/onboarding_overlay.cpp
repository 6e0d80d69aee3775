/*
 * Runs a step-by-step tour over a window: a dimmed layer with a hole at the step's target and a
 * bubble of text and buttons beside it. Showing a step moves the overlay into the window, builds
 * the bubble and starts a timer, whose ticks keep hole and bubble on the target until the tour is
 * dismissed. An empty m_index means that no tour is running, and the handlers check it first.
 * Mouse taps and the accessible item meet in tapped(), which runs the step's callbacks and moves
 * on or closes. The controller adds a delayed start, and the functions at the end build ready
 * steps.
 */
#include "shared/ui/onboarding_overlay.h"

#include "app/model/app_log.h"
#include "app/model/layout_spec.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavrin {
namespace {

constexpr int kFollowMs = 100; // how often a shown step looks where its target went
constexpr int kBubblePadding = 16;
constexpr int kImageHeight = 120;
constexpr int kLogoSize = 32;
// The constructor stores the overlay on its screen under this name, and hideAny looks it up there.
const char *const kOverlayProperty = "tavrinOnboardingOverlay";

// The text opens with the bare value of requireHoleTap, because tapped() writes that label itself.
// A result reads "true interceptHoleTap=true advanceOnOverlayTap=false area=hole".
QString flagsText(const TourTapFlags &flags, TourTapArea area) {
  const auto yes = [](bool value) { return value ? "true" : "false"; };
  return QString("%1 interceptHoleTap=%2 advanceOnOverlayTap=%3 area=%4")
      .arg(yes(flags.requireHoleTap), yes(flags.interceptHoleTap), yes(flags.advanceOnOverlayTap),
           area == TourTapArea::hole ? "hole" : "overlay");
}

// A picture with rounded corners, as wide as the bubble.
class RoundedPicture : public QWidget {
public:
  explicit RoundedPicture(QString asset) : m_asset(std::move(asset)) {
    setObjectName("onboardingPicture");
    setFixedHeight(kImageHeight);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip is set before either kind of picture is drawn, so both get the rounded corners.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    painter.setClipPath(clip);
    if (m_asset.endsWith(".svg")) {
      painter.drawPixmap(rect(), AppIcons::svg(m_asset, size()));
      return;
    }
    AppIcons::drawCovering(painter, QRectF(rect()), QPixmap(AppIcons::resourcePath(m_asset)));
  }

private:
  QString m_asset;
};

} // namespace

OnboardingOverlay::OnboardingOverlay(QWidget *screen)
    : QWidget(screen), m_screen(screen), m_follow(new QTimer(this)),
      m_reveal(new QVariantAnimation(this)) {
  setObjectName("onboardingOverlay");
  setAccessibleName("Tour");
  // An explicit hide keeps the overlay from appearing with its parent, as child widgets otherwise
  // do.
  QWidget::hide();
  m_reveal->setStartValue(0.0);
  m_reveal->setEndValue(1.0);
  m_reveal->setDuration(kTransitionMs);
  m_reveal->setEasingCurve(QEasingCurve::OutCubic);
  // One value, from 0 to 1, drives the whole fade: paintEvent multiplies the dimming and the drawn
  // bubble by it, and the effect applies it to the bubble's widgets. Driving them apart would let
  // text and background drift.
  connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    m_revealed = value.toDouble();
    if (m_bubble)
      if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_bubble->graphicsEffect()))
        fade->setOpacity(m_revealed);
    update();
  });
  if (screen) {
    screen->setProperty(kOverlayProperty, QVariant::fromValue<QObject *>(this));
    // Shown, the overlay lives in the window; it still goes with its screen.
    connect(screen, &QObject::destroyed, this, &QObject::deleteLater);
  }
  // The bubble bakes in the theme's colours.
  followTheme(this, [this] {
    // Without a running tour there is nothing to rebuild; the next showFromIndex builds its bubble
    // in the new colours anyway.
    if (m_index) {
      buildBubble(m_steps[size_t(*m_index)]);
      relayout();
    }
  });
  m_follow->setInterval(kFollowMs);
  connect(m_follow, &QTimer::timeout, this, &OnboardingOverlay::relayout);
  // The hole is only painted, so assistive technology has no widget to find there. This item
  // stands for it, named after the target or, if that has no name, after the step's title. Its
  // action goes through tapped() like a mouse tap. With no hole the list is empty.
  makeAccessibleItems(this, "Tour", [this] {
    std::vector<AccessibleItem> items;
    if (m_index && !m_hole.isEmpty()) {
      const OnboardingStep &step = m_steps[size_t(*m_index)];
      QString name = step.target ? step.target->accessibleName() : QString();
      items.push_back({name.isEmpty() ? step.title : name, m_hole.toAlignedRect(),
                       [this] { tapped(TourTapArea::hole); }});
    }
    return items;
  });
}

// A running tour keeps its index and is redrawn from the new steps. If the new list is too short
// for it, the tour closes: at index 3, a list of three steps ends it.
void OnboardingOverlay::setSteps(std::vector<OnboardingStep> steps) {
  m_steps = std::move(steps);
  if (!m_index)
    return;
  if (*m_index >= stepCount())
    return dismiss();
  buildBubble(m_steps[size_t(*m_index)]);
  relayout();
}

void OnboardingOverlay::showWithSteps(int index, std::vector<OnboardingStep> steps) {
  setSteps(std::move(steps));
  showFromIndex(index);
}

void OnboardingOverlay::showFromIndex(int index) {
  if (index < 0 || index >= stepCount() || !m_screen)
    return;
  QWidget *window = m_screen->window();
  // In the window the overlay can cover everything, not just its screen. The filter comes off the
  // old parent first, so resizes there no longer reach this overlay. setParent also hides the
  // widget, which is why show() is needed further down.
  if (parentWidget() != window) {
    if (parentWidget())
      parentWidget()->removeEventFilter(this);
    setParent(window);
  }
  // Repeating this for the same window does no harm, as Qt keeps one entry for each filter object.
  window->installEventFilter(this);
  // The step already showing (its steps rebuilt) stays as it is; another one fades in.
  const bool anew = m_index != index || !isVisible();
  m_index = index;
  // Has to come before buildBubble, which starts the bubble's opacity at this value; otherwise the
  // new step would flash up before fading in.
  if (anew)
    m_revealed = 0;
  buildBubble(m_steps[size_t(index)]);
  // relayout dismisses the tour when the screen is hidden, and that empties m_index. The check
  // after it stops an overlay without a step from being shown.
  relayout();
  if (!m_index)
    return; // its screen is not shown
  QWidget::show();
  raise();
  m_follow->start();
  if (anew) {
    m_reveal->stop();
    m_reveal->start();
  }
  emit shown(index);
}

void OnboardingOverlay::next() {
  if (!m_index)
    return;
  // With three steps, index 1 leads to index 2, and from index 2 the tour closes.
  if (*m_index + 1 < stepCount())
    showFromIndex(*m_index + 1);
  else
    dismiss();
}

// The early return makes a second call harmless and lets `dismissed` go out once for each tour.
// The signal comes last, when all state is cleared, so a listener can start another tour from it.
void OnboardingOverlay::dismiss() {
  if (!m_index)
    return;
  m_index.reset();
  m_follow->stop();
  m_reveal->stop();
  m_hole = {};
  m_pressedIn.reset();
  QWidget::hide();
  emit dismissed();
}

double OnboardingOverlay::dimAlpha() const { return tourDimAlpha(AppTheme::current().isDark); }

// Climbs from `context` through its parents and closes the nearest and the outermost tour found.
// If both are the same overlay, the second dismiss finds nothing running. A null context simply
// ends the search.
void OnboardingOverlay::hideAny(QWidget *context) {
  try {
    OnboardingOverlay *nearest = nullptr;
    OnboardingOverlay *outermost = nullptr;
    for (QWidget *widget = context; widget; widget = widget->parentWidget()) {
      // A widget without the property yields a null pointer, which the cast passes on as null.
      auto *overlay =
          qobject_cast<OnboardingOverlay *>(widget->property(kOverlayProperty).value<QObject *>());
      if (!overlay)
        continue;
      if (!nearest)
        nearest = overlay;
      outermost = overlay;
    }
    if (nearest)
      nearest->dismiss();
    if (outermost)
      outermost->dismiss();
  } catch (...) {
    // Closing a tour must never break the tap that asked for it.
  }
}

void OnboardingOverlay::buildBubble(const OnboardingStep &step) {
  // The old bubble takes its labels, buttons and fade effect with it, since they are its children.
  delete m_bubble;
  m_bubble = new QWidget(this);
  m_bubble->setObjectName("onboardingBubble");
  m_bubble->setAccessibleName(step.title);
  auto *fade = new QGraphicsOpacityEffect(m_bubble);
  // Starts from the current fade, so a step rebuilt while fully shown stays at 1 and does not
  // flicker.
  fade->setOpacity(m_revealed);
  m_bubble->setGraphicsEffect(fade);
  const AppTheme &theme = AppTheme::current();
  auto *column = new QVBoxLayout(m_bubble);
  column->setContentsMargins(kBubblePadding, kBubblePadding, kBubblePadding, kBubblePadding);
  column->setSpacing(8);
  // A picture not packaged leaves no empty band.
  if (!step.imageAsset.isEmpty() && QFile::exists(AppIcons::resourcePath(step.imageAsset)))
    column->addWidget(new RoundedPicture(step.imageAsset));
  if (step.showLogo) {
    auto *logo = new QLabel;
    logo->setObjectName("onboardingLogo");
    logo->setPixmap(AppIcons::svg(kTourLogoAsset, QSize(kLogoSize, kLogoSize), theme.onSurface));
    column->addWidget(logo, 0, Qt::AlignLeft);
  }
  auto *titleRow = new QHBoxLayout;
  // This 8 is taken off again when the title is cut at the end, along with both paddings and the
  // counter: a bubble 320 wide with a counter of 30 leaves 320 - 32 - 30 - 8 = 250 for the title.
  titleRow->setSpacing(8);
  auto *title = new QLabel;
  title->setObjectName("onboardingTitle");
  title->setFont(appFont(AppTextStyles::h6.pixelSize, 700));
  title->setText(step.title);
  // Together with the ignored size policy, this keeps a long title from widening the bubble.
  title->setMinimumWidth(1);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->setForegroundRole(QPalette::WindowText);
  titleRow->addWidget(title, 1);
  auto *counter = new QLabel(step.counter);
  counter->setObjectName("onboardingCounter");
  counter->setFont(appFont(13, 600));
  QColor counterInk = theme.onSurface;
  counterInk.setAlphaF(tourCounterAlpha(theme.isDark));
  counter->setStyleSheet(QString("color: %1;").arg(counterInk.name(QColor::HexArgb)));
  titleRow->addWidget(counter, 0, Qt::AlignVCenter);
  column->addLayout(titleRow);
  auto *body = new QLabel(step.body);
  body->setObjectName("onboardingBody");
  body->setFont(appFont(AppTextStyles::bodySmall.pixelSize, 500));
  body->setWordWrap(true);
  column->addWidget(body);
  for (QLabel *label : {title, body})
    label->setStyleSheet(QString("color: %1;").arg(theme.onSurface.name()));

  // A step with neither text gets no button row, and it can then be left only by taps or from
  // code.
  if (!step.skipText.isEmpty() || !step.nextText.isEmpty()) {
    column->addSpacing(4);
    auto *buttons = new QHBoxLayout;
    if (!step.skipText.isEmpty()) {
      auto *skip = new QPushButton(step.skipText);
      skip->setObjectName("onboardingSkip");
      skip->setAccessibleName(step.skipText);
      skip->setCursor(Qt::PointingHandCursor);
      skip->setFont(appFont(14, 600));
      skip->setStyleSheet(QString("QPushButton { color: %1; background: transparent;"
                                  " border: 1px solid %2; border-radius: 10px;"
                                  " padding: 8px 14px; }")
                              .arg(theme.onSurface.name(), theme.secondaryText.name()));
      // The callback is copied into the connection, as setSteps may replace the step it came from.
      // The button does nothing beyond it: closing the tour is up to the callback.
      connect(skip, &QPushButton::clicked, this, [onSkip = step.onSkip] {
        if (onSkip)
          onSkip();
      });
      buttons->addWidget(skip);
    }
    buttons->addStretch(1);
    if (!step.nextText.isEmpty()) {
      auto *nextButton = new PrimaryButton(step.nextText);
      nextButton->setObjectName("onboardingNext");
      nextButton->setAccessibleName(step.nextText);
      // Moving on is likewise left to the callback; the button does not call next() itself.
      connect(nextButton, &QPushButton::clicked, this, [onNext = step.onNext] {
        if (onNext)
          onNext();
      });
      buttons->addWidget(nextButton);
    }
    column->addLayout(buttons);
  }
  // The title takes the free width and is cut to one line.
  title->setText(QFontMetrics(title->font())
                     .elidedText(step.title, Qt::ElideRight,
                                 int(bubbleW(QSizeF(m_screen->window()->size()))) -
                                     2 * kBubblePadding - counter->sizeHint().width() - 8));
  // A child added to a parent that is already visible stays hidden until it is shown itself.
  m_bubble->show();
}

// Runs on every timer tick, on window resizes and after each rebuild, so it must be cheap and
// repeatable. It may end the tour, so callers have to check m_index before they go on.
void OnboardingOverlay::relayout() {
  if (!m_index || !parentWidget())
    return;
  // A screen left behind (another route shown over it) takes its tour along.
  if (!m_screen || !m_screen->isVisible())
    return dismiss();
  // Must come first, because rect() and mapFromGlobal below depend on the overlay's new geometry.
  setGeometry(parentWidget()->rect());
  const OnboardingStep &step = m_steps[size_t(*m_index)];
  const QRectF area(rect());
  QRectF hole;
  // Going through global coordinates works whatever parents the target has. A missing or hidden
  // target leaves the hole empty.
  if (step.target && step.target->isVisible())
    hole =
        QRectF(mapFromGlobal(step.target->mapToGlobal(QPoint(0, 0))), QSizeF(step.target->size()));
  const int width = int(std::min(bubbleW(QSizeF(size())), area.width()));
  // The body wraps, so the width has to be fixed before a height can be asked for. If the layout
  // gives no height for a width, the size hint is used instead.
  m_bubble->setFixedWidth(width);
  const QSize bubbleSize(width, m_bubble->heightForWidth(width) > 0
                                    ? m_bubble->heightForWidth(width)
                                    : m_bubble->sizeHint().height());
  // Without a target the bubble stands in the middle.
  const QRectF anchor = hole.isEmpty() ? QRectF(area.center(), QSizeF(0, 0)) : hole;
  m_geometry = placeTourBubble(area, anchor, QSizeF(bubbleSize), step.placement);
  // The real hole is kept, not the anchor. Without a target it stays empty, and paintEvent then
  // cuts no hole and draws no arrow, although the bubble was placed around a point.
  m_hole = hole;
  // The widget holds only the contents; its background, shadow and arrow are painted by the
  // overlay from the same m_geometry.
  m_bubble->setGeometry(m_geometry.bubble.toAlignedRect());
  update();
}

void OnboardingOverlay::paintEvent(QPaintEvent *) {
  if (!m_index)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  QPainterPath dim;
  dim.addRect(QRectF(rect()));
  if (!m_hole.isEmpty()) {
    QPainterPath hole;
    hole.addRoundedRect(m_hole, kTourHoleRadius, kTourHoleRadius);
    dim = dim.subtracted(hole);
  }
  // The fade is multiplied in by hand here, and setOpacity follows only afterwards. In the other
  // order the dimming would be faded twice.
  painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, float(dimAlpha() * m_revealed)));
  painter.setOpacity(m_revealed);

  const QRectF bubble = m_geometry.bubble;
  // A soft shadow 10 below: a few widening layers of faint black.
  for (int layer = 0; layer < 4; ++layer) {
    // Each layer has a quarter of the strength and reaches 2 further than the last: 0, 2, 4 and 6.
    // They overlap to nearly full strength in the middle and thin out to one layer at the rim.
    QColor shadow = Qt::black;
    shadow.setAlphaF(tourShadowAlpha(theme.isDark) / 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    const double spread = 2.0 * layer;
    painter.drawRoundedRect(bubble.translated(0, 10).adjusted(-spread, -spread, spread, spread),
                            kTourBubbleRadius + spread, kTourBubbleRadius + spread);
  }
  painter.setBrush(theme.card);
  // A dark bubble is told from the dimmed screen by its edge.
  if (theme.isDark)
    painter.setPen(QPen(theme.border, 1));
  painter.drawRoundedRect(bubble, kTourBubbleRadius, kTourBubbleRadius);
  painter.setPen(Qt::NoPen);
  // A bubble above its target points down from its bottom edge, one below points up from its top
  // edge. The base lies 1 inside the bubble so that no seam shows, and it is twice as wide as the
  // arrow is high.
  if (!m_hole.isEmpty()) {
    const double edge = m_geometry.above ? bubble.bottom() : bubble.top();
    const double tip = m_geometry.above ? edge + kTourArrowHeight : edge - kTourArrowHeight;
    const double x = m_geometry.arrowX;
    QPainterPath arrow;
    arrow.moveTo(x - kTourArrowHeight, m_geometry.above ? edge - 1 : edge + 1);
    arrow.lineTo(x, tip);
    arrow.lineTo(x + kTourArrowHeight, m_geometry.above ? edge - 1 : edge + 1);
    arrow.closeSubpath();
    painter.drawPath(arrow);
  }
}

// Answers a window resize at once and not at the next tick. The event is passed on, so the window
// still handles it.
bool OnboardingOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    relayout();
  return QWidget::eventFilter(watched, event);
}

// Finds the widget that would get a press at `point` if the overlay were not there. `local` is
// written only when one is found, and a null result also covers a spot where only the window
// itself lies.
QWidget *OnboardingOverlay::widgetBelow(QPoint point, QPoint *local) const {
  QWidget *window = parentWidget();
  if (!window)
    return nullptr;
  const QPoint inWindow = mapTo(window, point);
  auto *self = const_cast<OnboardingOverlay *>(this);
  // childAt skips widgets that are transparent for the mouse. The attribute must be taken off
  // straight after, or the overlay would stop receiving presses.
  self->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget *below = window->childAt(inWindow);
  self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  if (below)
    *local = below->mapFrom(window, inWindow);
  return below;
}

void OnboardingOverlay::forward(QMouseEvent *event) {
  if (!m_forwardTo)
    return;
  // The receiver expects positions in its own coordinates, so the event is rebuilt with them.
  // sendEvent delivers before it returns, which lets the copy live on the stack.
  const QPointF local = m_forwardTo->mapFromGlobal(event->globalPosition());
  QMouseEvent copy(event->type(), local, local, event->globalPosition(), event->button(),
                   event->buttons(), event->modifiers());
  QApplication::sendEvent(m_forwardTo, &copy);
}

void OnboardingOverlay::mousePressEvent(QMouseEvent *event) {
  if (!m_index)
    return;
  const QPointF at = event->position();
  // Returns before m_pressedIn is set, so a press on the bubble's bare surface never becomes a tap
  // on the overlay.
  if (m_geometry.bubble.contains(at))
    return; // the bubble's own buttons take their taps
  const bool inHole = m_hole.contains(at);
  m_pressedIn = inHole ? TourTapArea::hole : TourTapArea::overlay;
  m_forwardTo = nullptr;
  // The step's flags decide whether the target feels the press. Once chosen, the widget also gets
  // the moves and the release, even if the pointer leaves the hole, so it sees a complete click.
  if (inHole && tourHoleTapReachesTarget(m_steps[size_t(*m_index)].tap)) {
    QPoint local;
    m_forwardTo = widgetBelow(at.toPoint(), &local);
    forward(event);
  }
  event->accept();
}

void OnboardingOverlay::mouseMoveEvent(QMouseEvent *event) { forward(event); }

void OnboardingOverlay::mouseReleaseEvent(QMouseEvent *event) {
  // Taken and cleared before the release is forwarded, because the target's own handler may run
  // now and close or change the tour. That is also why m_index is checked only after forwarding.
  const std::optional<TourTapArea> pressed = std::exchange(m_pressedIn, std::nullopt);
  forward(event);
  m_forwardTo = nullptr;
  if (!pressed || !m_index)
    return;
  const QPointF at = event->position();
  // Press and release must fall in the same area: pressing in the hole and letting go over the
  // dimmed part is no tap.
  const TourTapArea area = m_hole.contains(at) ? TourTapArea::hole : TourTapArea::overlay;
  if (area == *pressed)
    tapped(area);
}

void OnboardingOverlay::tapped(TourTapArea area) {
  if (!m_index)
    return;
  // A copy, since a callback below may replace the steps or close the tour while this one is still
  // in use.
  const OnboardingStep step = m_steps[size_t(*m_index)];
  if (!step.tapLogTag.isEmpty())
    qCDebug(lcApp).noquote() << step.tapLogTag +
                                    " onTapCallback -> requireHoleTap=" + flagsText(step.tap, area);
  // The order is fixed: the hole's callback, then moving on or closing, then onNext. If the hole's
  // callback has already closed the tour, next() and dismiss() return without effect.
  const TourTapOutcome outcome = tourTapOutcome(step.tap, area);
  if (outcome.holeTap && step.onHoleTap)
    step.onHoleTap();
  if (outcome.nextStep)
    next();
  else if (outcome.closeTour)
    dismiss();
  if (outcome.nextAction && step.onNext)
    step.onNext();
}

OnboardingOverlayController::OnboardingOverlayController(OnboardingOverlay *overlay,
                                                         QObject *parent)
    : QObject(parent), m_overlay(overlay) {}

// Each call takes a new number, and a timer whose number is no longer the latest does nothing. Of
// two calls within the delay only the second shows its step, and the first does not report a
// failure. The timer is tied to this controller and does not fire once that is gone.
void OnboardingOverlayController::showFromIndex(int index, std::optional<int> delayMs,
                                                std::function<void(const QString &)> failed) {
  const uint64_t call = ++m_calls;
  QTimer::singleShot(
      delayMs.value_or(kDefaultDelayMs), this, [this, call, index, failed = std::move(failed)] {
        if (call != m_calls)
          return;
        const auto fail = [&](const QString &why) {
          if (failed)
            failed(why);
        };
        if (!m_overlay)
          return fail("the tour overlay is gone");
        // Checked when the timer fires and not at the call, because the steps may change during
        // the delay. The index counts from 0, so "no tour step 3 of 3" means one past the last.
        if (index < 0 || index >= m_overlay->stepCount())
          return fail(QString("no tour step %1 of %2").arg(index).arg(m_overlay->stepCount()));
        // Closing first makes the step fade in afresh, even if it is the one already showing, and
        // lets `dismissed` go out for the old run.
        if (m_overlay->isTourVisible())
          m_overlay->dismiss();
        m_overlay->showFromIndex(index);
      });
}

void OnboardingOverlayController::hide() {
  if (m_overlay)
    m_overlay->dismiss();
}

bool OnboardingOverlayController::isVisible() const {
  return m_overlay && m_overlay->isTourVisible();
}

namespace {

// A step that only a tap on its target answers: the tour closes, then `onTap` runs.
OnboardingStep targetTapStep(QWidget *target, const TourStepText &text, TourPlacement placement,
                             std::function<void()> onTap) {
  OnboardingStep step{target, text.title, text.body, text.counter, placement};
  step.tap = {.requireHoleTap = true, .interceptHoleTap = true};
  // The guarded pointer turns null if the target is destroyed before the tap. hideAny then finds
  // no tour, but `onTap` still runs.
  step.onHoleTap = [target = QPointer<QWidget>(target), onTap = std::move(onTap)] {
    OnboardingOverlay::hideAny(target);
    if (onTap)
      onTap();
  };
  return step;
}

} // namespace

OnboardingStep projectsSteps(QWidget *target, int64_t totalSteps, std::function<void()> onTap,
                             std::function<void()> onSkip) {
  OnboardingStep step =
      targetTapStep(target, projectsStepText(totalSteps), TourPlacement::above, std::move(onTap));
  // No next text is set, so the bubble's only button is the skip button.
  step.showLogo = true;
  step.skipText = "Skip tutorial";
  step.onSkip = std::move(onSkip);
  return step;
}

OnboardingStep projectDetailSteps(QWidget *target, int64_t totalSteps,
                                  std::function<void()> onTap) {
  return targetTapStep(target, projectDetailStepText(totalSteps), TourPlacement::automatic,
                       std::move(onTap));
}

// Builds a step from the caller's options. The next button appears only if `showNext` is set,
// since buildBubble leaves it out for an empty text. `onNext` is stored either way, because a tap
// can also trigger it through the flags.
OnboardingStep canvasToolStep(bool advanceOnOverlayTap, const QString &body, const QString &counter,
                              QWidget *target, const QString &title,
                              CanvasToolStepOptions options) {
  OnboardingStep step{target, title, body, counter, TourPlacement::automatic};
  step.imageAsset = options.imageAsset;
  if (options.showNext)
    step.nextText = options.buttonText;
  step.onNext = std::move(options.onNext);
  // Filled by position, so the order must follow the fields of the flags type.
  step.tap = {options.requireHoleTap, options.interceptHoleTap, advanceOnOverlayTap,
              options.triggerOnNextOnOverlayTap};
  step.onHoleTap = std::move(options.onHoleTap);
  // A tag that is not empty makes tapped() write a log line for each tap on this step.
  step.tapLogTag = "[canvasToolStep]";
  return step;
}

} // namespace tavrin
