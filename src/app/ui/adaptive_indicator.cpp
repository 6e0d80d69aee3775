/*
 * Paints a busy spinner and lays it, together with an optional notice, over another widget.
 * Without a progress a timer advances the step while the indicator is visible and each tick
 * repaints; with one the timer stays off and painting shows a share of the spokes. The overlay
 * puts only the child in its layout, so the barrier and the notice are placed by hand on each
 * resize and raised above the child.
 */
#include "app/ui/adaptive_indicator.h"

#include "app/ui/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;

class Barrier : public QWidget {
public:
  explicit Barrier(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    auto *spinner = new AdaptiveIndicator(32);
    spinner->setColor(Qt::white);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
  }

protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128)); }
};
} // namespace

AdaptiveIndicator::AdaptiveIndicator(int diameter, QWidget *parent)
    : QWidget(parent), m_color(AppColors::grey(300)) {
  setMinimumSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AdaptiveIndicator::setColor(const QColor &color) {
  m_color = color;
  update();
}

void AdaptiveIndicator::setProgress(std::optional<double> progress) {
  m_progress = progress ? std::optional(std::clamp(*progress, 0.0, 1.0)) : std::nullopt;
  // A hidden indicator is left without a timer here, because showEvent starts it once the widget
  // appears.
  if (m_progress)
    m_timer.stop();
  else if (isVisible())
    m_timer.start(kStepMs, this);
  update();
}

void AdaptiveIndicator::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = std::min(width(), height()) / 2.0;
  painter.translate(width() / 2.0, height() / 2.0);
  QPen pen(m_color, std::max(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap);
  // Rounding up shows a spoke as soon as there is progress: 0 gives none, 0.01 gives one, 0.5
  // gives six and 1 gives all twelve.
  const int revealed = m_progress ? static_cast<int>(std::ceil(*m_progress * kSpokes)) : kSpokes;
  for (int i = 0; i < revealed; ++i) {
    // Spinning, the spoke at the current step is darkest and the ones behind it fade.
    const int age = m_progress ? 0 : (m_step - i + kSpokes) % kSpokes;
    QColor color = m_color;
    // At step 3, spoke 3 has age 0 and full alpha, spoke 2 has age 1, and spoke 4 has age 11 and
    // alpha 0.25.
    color.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
    pen.setColor(color);
    painter.setPen(pen);
    const double angle = 2 * M_PI * i / kSpokes;
    // Y grows downwards, so the minus puts spoke 0 at the top; spoke 3 points right and the steps
    // run clockwise.
    const QPointF direction(std::sin(angle), -std::cos(angle));
    painter.drawLine(direction * radius * 0.5, direction * radius * 0.9);
  }
}

void AdaptiveIndicator::timerEvent(QTimerEvent *event) {
  if (event->timerId() != m_timer.timerId())
    return QWidget::timerEvent(event);
  m_step = (m_step + 1) % kSpokes;
  update();
}

void AdaptiveIndicator::showEvent(QShowEvent *) {
  if (!m_progress)
    m_timer.start(kStepMs, this);
}
void AdaptiveIndicator::hideEvent(QHideEvent *) { m_timer.stop(); }

LoadingOverlay::LoadingOverlay(QWidget *child, QWidget *parent)
    : QWidget(parent), m_barrier(new Barrier(this)), m_notice(new QLabel(this)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  m_barrier->hide();
  m_notice->setObjectName("loadingOverlayNotice");
  m_notice->setAccessibleName("Notice");
  m_notice->setWordWrap(true);
  m_notice->setAlignment(Qt::AlignCenter);
  m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_notice->setStyleSheet(QString("background: %1; color: white; padding: 8px 12px; "
                                  "border-radius: 8px;")
                              .arg(QColor(0, 0, 0, 180).name(QColor::HexArgb)));
  m_notice->hide();
}

void LoadingOverlay::setLoading(bool loading) {
  m_barrier->setGeometry(rect());
  m_barrier->setVisible(loading);
  // The child joins the overlay after the barrier and would otherwise stack above it.
  if (loading)
    m_barrier->raise();
}

// Reads the barrier's own hidden flag, since isVisible would answer false while the overlay itself
// is not on screen.
bool LoadingOverlay::isLoading() const { return !m_barrier->isHidden(); }

void LoadingOverlay::setNotice(const QString &text) {
  m_notice->setText(text);
  m_notice->setAccessibleDescription(text);
  m_notice->setVisible(!text.isEmpty());
  placeNotice();
}

QString LoadingOverlay::notice() const {
  return m_notice->isHidden() ? QString() : m_notice->text();
}

void LoadingOverlay::placeNotice() {
  constexpr int kMargin = 16;
  // An overlay 1000 wide gives 480 at x 260, one 300 wide gives 268 at x 16, and one narrower than
  // the two margins gives 0.
  const int width = std::min(480, std::max(0, this->width() - 2 * kMargin));
  m_notice->setFixedWidth(width);
  // The width has to be fixed first, because the height of wrapped text follows from it.
  m_notice->adjustSize();
  m_notice->move((this->width() - width) / 2, kMargin);
  m_notice->raise();
}

void LoadingOverlay::resizeEvent(QResizeEvent *) {
  m_barrier->setGeometry(rect());
  placeNotice();
}

} // namespace tavrin
