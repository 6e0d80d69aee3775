/*
 * Presents the tutorials held by a notifier, as text rows or as thumbnail cards. TutorialsView
 * rebuilds its whole column whenever the notifier's state changes, choosing between a spinner,
 * error content, one fallback row and the tutorials themselves. Rows and cards receive a tap
 * callback with their own copy of the link, and these taps end in openLogged(), which turns an
 * exception from the opener into a log line. Cards fetch their thumbnails themselves and repaint
 * when the reply finishes, using the free functions for geometry and progress.
 */
#include "accounts/ui/tutorials_view.h"

#include "accounts/model/accounts_log.h"
#include "accounts/ui/account_context.h"
#include "accounts/ui/account_widgets.h"
#include "app/model/unhandled_errors.h"
#include "app/model/web_link.h"
#include "app/ui/accessible_press.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

constexpr QRgb kTutorialBlue = 0xFF0F83FF;

QColor blueAt(double opacity) {
  QColor color = QColor::fromRgba(kTutorialBlue);
  color.setAlphaF(opacity);
  return color;
}

// Qt keeps sending mouse events to the widget that was pressed, so the release position tells a
// tap from a press dragged off the widget, which is thereby cancelled.
bool tapped(const QWidget *widget, const QMouseEvent *event) {
  return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

// Runs inside Qt event handlers, which exceptions must not pass through, so a failure to open is
// logged here. An empty callback does nothing.
void openLogged(const std::function<void(const QString &)> &openVideo, const QString &url) {
  try {
    if (openVideo)
      openVideo(url);
  } catch (const std::exception &error) {
    qCWarning(lcAccounts).noquote()
        << "Failed to open tutorial video: " + QString::fromUtf8(error.what());
  }
}

} // namespace

// A 300 pixel wide card becomes 200 high when it is alone (300 / 1.5) and 400 high in two columns
// (300 / 0.75).
TutorialGridShape tutorialGridShape(size_t count) {
  return count == 1 ? TutorialGridShape{1, 1.5} : TutorialGridShape{2, 0.75};
}

// The larger of the two scales covers the card: a 1280x720 image in a 300x400 card takes 400 /
// 720, giving about 711x400, centred with the sides hanging over. With `fitHeight` a 300x200 card
// gives about 356x200. Empty sizes return an empty rectangle, which also keeps the divisions from
// meeting zero.
QRectF tutorialThumbnailRect(const QSizeF &image, const QRectF &card, bool fitHeight) {
  if (image.isEmpty() || card.isEmpty())
    return {};
  const double scale = fitHeight
                           ? card.height() / image.height()
                           : std::max(card.width() / image.width(), card.height() / image.height());
  QRectF target(QPointF(0, 0), image * scale);
  target.moveCenter(card.center());
  return target;
}

// Qt reports a total of -1 when the size is unknown, and zero is treated alike to avoid dividing
// by it. 1 MiB of 4 MiB gives 0.25; more bytes than announced still give 1.
std::optional<double> downloadFraction(qint64 received, qint64 total) {
  if (total <= 0)
    return std::nullopt;
  return std::clamp(double(received) / double(total), 0.0, 1.0);
}

TutorialLinkSubtitle::TutorialLinkSubtitle(QWidget *parent) : QWidget(parent) {
  setObjectName("tutorialLinkSubtitle");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto *text = new QLabel("Watch video");
  text->setFont(appFont(13, 500));
  followTextColor(text, &AppTheme::accentText);
  text->setMinimumWidth(1); // cut rather than widen the row
  auto *icon = new QLabel;
  icon->setPixmap(AppIcons::material("play_circle", 16, AppColors::blue(500)));
  row->addWidget(text);
  row->addWidget(icon);
  row->addStretch(1);
}

TutorialTile::TutorialTile(const QString &title, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
  setObjectName("tutorialTile");
  setCursor(Qt::PointingHandCursor);
  // Assistive technology presses the row through this callback, while the mouse arrives through
  // mouseReleaseEvent(); both call the same m_onTap.
  makeAccessiblePress(this, title, [this] {
    if (m_onTap)
      m_onTap();
  });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(2);
  auto *label = new QLabel(title);
  label->setObjectName("tutorialTitle");
  label->setFont(appFont(15, 600));
  column->addWidget(label);
  column->addWidget(new TutorialLinkSubtitle);
}

void TutorialTile::mouseReleaseEvent(QMouseEvent *event) {
  if (tapped(this, event) && m_onTap)
    m_onTap();
}

TutorialCard::TutorialCard(const Tutorial &tutorial, double aspectRatio, bool fitHeight,
                           QNetworkAccessManager *network, std::function<void()> onTap,
                           QWidget *parent)
    : QWidget(parent), m_aspectRatio(aspectRatio), m_fitHeight(fitHeight),
      m_onTap(std::move(onTap)) {
  setObjectName("tutorialCard");
  setCursor(Qt::PointingHandCursor);
  // An untitled tutorial still gets a spoken name.
  makeAccessiblePress(this, tutorial.title.isEmpty() ? QString("Tutorial") : tutorial.title,
                      [this] {
                        if (m_onTap)
                          m_onTap();
                      });
  // The grid decides the width and then asks heightForWidth() for the height that keeps the aspect
  // ratio.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const std::optional<QUrl> url = webLinkUrl(tutorial.thumbnail.value_or(QString()));
  // Without a usable link or a network manager the placeholder stands from the start and load() is
  // not called, so the reply and the spinner stay null.
  m_placeholder = !url || !network;
  if (!m_placeholder)
    load(network, *url);
}

int TutorialCard::heightForWidth(int width) const {
  return static_cast<int>(std::lround(width / m_aspectRatio));
}

QSize TutorialCard::sizeHint() const {
  constexpr int kWidth = 300;
  return {kWidth, heightForWidth(kWidth)};
}

void TutorialCard::load(QNetworkAccessManager *network, const QUrl &url) {
  QNetworkRequest request(url);
  // A transfer that stalls for this long is aborted by Qt and ends in the finished handler below
  // like any other failure.
  request.setTransferTimeout(kTimeoutMs);
  m_reply = network->get(request);
  m_spinner = new AdaptiveIndicator(28, this);
  m_spinner->setGeometry(rect());
  m_spinner->show();
  QNetworkReply *reply = m_reply;
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, reply](qint64 received, qint64 total) {
            // The announced total stops an oversized file early, while the received count covers
            // sizes that are unknown or wrong. abort() makes the reply finish, which deletes the
            // spinner, so this branch must not use the spinner afterwards.
            if (received > kMaxThumbnailBytes || total > kMaxThumbnailBytes)
              reply->abort();
            else if (m_spinner)
              m_spinner->setProgress(downloadFraction(received, total));
          });
  // Reached after success, error, timeout and abort alike. The reply is emitting this signal, so
  // it is released with deleteLater() instead of being deleted on the spot.
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    delete m_spinner;
    // Progress updates and paintEvent() test this pointer, so it must not keep pointing to the
    // deleted spinner.
    m_spinner = nullptr;
    if (reply->error() == QNetworkReply::NoError)
      m_thumbnail.loadFromData(reply->readAll());
    // Bytes that do not decode as an image leave the thumbnail null, so they lead to the
    // placeholder just like a network error.
    m_placeholder = m_thumbnail.isNull();
    update();
  });
}

void TutorialCard::paintEvent(QPaintEvent *) {
  // The spinner is in no layout, so its size is brought in line with the card on each paint.
  if (m_spinner)
    m_spinner->setGeometry(rect());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(blueAt(0.4));
  painter.drawRoundedRect(card, 16, 16);
  QPainterPath clip;
  clip.addRoundedRect(card, 12, 12);
  // Set after the background is drawn; it cuts off the parts of a covering thumbnail that reach
  // beyond the card.
  painter.setClipPath(clip);
  if (m_placeholder) {
    painter.fillRect(card, blueAt(0.1));
    const QPixmap icon = AppIcons::material("smart_display", 48, QColor::fromRgba(kTutorialBlue));
    // Half of the 48 pixel icon is subtracted on both axes to centre it.
    painter.drawPixmap(QPointF(card.center().x() - 24, card.center().y() - 24), icon);
    return;
  }
  // Still loading: only the tinted background is painted, beneath the spinner.
  if (m_thumbnail.isNull())
    return;
  painter.drawImage(tutorialThumbnailRect(m_thumbnail.size(), card, m_fitHeight), m_thumbnail);
}

void TutorialCard::mouseReleaseEvent(QMouseEvent *event) {
  if (tapped(this, event) && m_onTap)
    m_onTap();
}

TutorialsView::TutorialsView(TutorialNotifier &notifier, TutorialsViewLayout layout,
                             std::function<QWidget *()> errorView,
                             std::function<void(const QString &)> openVideo,
                             QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent), m_notifier(&notifier), m_layout(layout), m_errorView(std::move(errorView)),
      m_openVideo(std::move(openVideo)), m_network(network), m_column(new QVBoxLayout(this)) {
  setObjectName("tutorialsView");
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  // Connected before the load begins, so a state change made while loadTutorials() starts is seen
  // too. The rebuild() in between shows whatever state the notifier already holds.
  connect(&notifier, &TutorialNotifier::stateChanged, this, &TutorialsView::rebuild);
  rebuild();
  runDetached(notifier.loadTutorials(), "Loading tutorials");
}

// The callback is captured by value, so the row needs no TutorialsView to work.
QWidget *TutorialsView::fallbackRow(std::function<void(const QString &)> openVideo) {
  return new TutorialTile(kIntroTutorialTitle,
                          [openVideo] { openLogged(openVideo, kIntroTutorialUrl); });
}

void TutorialsView::open(const QString &url) const { openLogged(m_openVideo, url); }

// The stretch is added here because rebuildContent() returns from several branches; this way it
// follows the content in each of them and keeps it at the top.
void TutorialsView::rebuild() {
  clearLayout(m_column);
  rebuildContent();
  m_column->addStretch(1);
}

void TutorialsView::rebuildContent() {
  // The guarded pointer turns null when the notifier is destroyed, and the column then gets no
  // content.
  if (!m_notifier)
    return;
  const TutorialNotifier::State &state = m_notifier->state();
  if (state.kind == TutorialNotifier::State::Kind::loading) {
    auto *spinner = new AdaptiveIndicator(24);
    spinner->setFixedHeight(48);
    m_column->addWidget(spinner);
    return;
  }
  if (state.kind == TutorialNotifier::State::Kind::error) {
    m_column->addWidget(m_errorView ? m_errorView() : fallbackRow(m_openVideo));
    return;
  }
  if (state.tutorials.empty()) {
    m_column->addWidget(fallbackRow(m_openVideo));
    return;
  }
  if (m_layout == TutorialsViewLayout::list) {
    bool first = true;
    for (const Tutorial &tutorial : state.tutorials) {
      if (!first)
        m_column->addWidget(dividerLine());
      first = false;
      // Copied because `state` refers to the notifier's own data, which can change while the row
      // still exists.
      const QString url = tutorial.url;
      m_column->addWidget(new TutorialTile(tutorial.title, [this, url] { open(url); }));
    }
    return;
  }
  auto *cards = new QWidget;
  auto *grid = new QGridLayout(cards);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(16);
  const TutorialGridShape shape = tutorialGridShape(state.tutorials.size());
  const bool single = state.tutorials.size() == 1;
  // Cells fill row by row: with two columns, index 3 lands in row 1, column 1. A lone tutorial is
  // also the case that scales its thumbnail to the card's height.
  for (size_t i = 0; i < state.tutorials.size(); ++i) {
    const QString url = state.tutorials[i].url;
    grid->addWidget(new TutorialCard(state.tutorials[i], shape.aspectRatio, single, m_network,
                                     [this, url] { open(url); }),
                    int(i) / shape.columns, int(i) % shape.columns);
  }
  m_column->addWidget(cards);
}

} // namespace tavrin
