// The tutorial videos as a list of rows or a grid of thumbnails; a tap opens the video's link.
#pragma once

#include "accounts/model/tutorials.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QVBoxLayout;

namespace tavrin {

class AdaptiveIndicator;

// The introductory walkthrough offered when no tutorial can be listed.
inline constexpr const char *kIntroTutorialTitle = "Tavrin intro walkthrough";
inline constexpr const char *kIntroTutorialUrl = "https://tavrin.app/tutorials/intro";

// "Watch video" (one line, elided) and a play icon.
class TutorialLinkSubtitle : public QWidget {
  Q_OBJECT
public:
  explicit TutorialLinkSubtitle(QWidget *parent = nullptr);
};

// A list row: the title over the subtitle; a tap calls `onTap`.
class TutorialTile : public QWidget {
  Q_OBJECT
public:
  TutorialTile(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  std::function<void()> m_onTap;
};

// The grid of `count` tutorials: one column of wide cells for a single one, else two columns.
struct TutorialGridShape {
  int columns;
  double aspectRatio; // a cell's width over its height
  bool operator==(const TutorialGridShape &) const = default;
};
TutorialGridShape tutorialGridShape(size_t count);

// Where a thumbnail of `image` size is drawn in `card`, centred: scaled to the card's height
// (`fitHeight`), else covering the card.
QRectF tutorialThumbnailRect(const QSizeF &image, const QRectF &card, bool fitHeight);

// The share of a download received so far; none while its size is unknown.
std::optional<double> downloadFraction(qint64 received, qint64 total);

// A grid card, as high as its width over `aspectRatio`: the thumbnail from the network (http
// and https only, at most kMaxThumbnailBytes) over a tinted background, a spinner while it
// loads (showing the share received when the size is known), a placeholder without one.
class TutorialCard : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kMaxThumbnailBytes = 4 * 1024 * 1024;
  static constexpr int kTimeoutMs = 15000;
  TutorialCard(const Tutorial &tutorial, double aspectRatio, bool fitHeight,
               QNetworkAccessManager *network, std::function<void()> onTap,
               QWidget *parent = nullptr);
  bool hasThumbnail() const { return !m_thumbnail.isNull(); }
  bool showsPlaceholder() const { return m_placeholder; }
  // The loading spinner; none when nothing loads.
  AdaptiveIndicator *spinner() const { return m_spinner; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void load(QNetworkAccessManager *network, const QUrl &url);

  double m_aspectRatio;
  bool m_fitHeight;
  bool m_placeholder = false;
  QImage m_thumbnail;
  QPointer<QNetworkReply> m_reply;
  AdaptiveIndicator *m_spinner = nullptr;
  std::function<void()> m_onTap;
};

class TutorialsView : public QWidget {
  Q_OBJECT
public:
  // `openVideo` opens a link and throws when it cannot; `errorView` builds what a failed read
  // shows. Asks `notifier` for a page at once. `network` is needed for grid thumbnails only.
  TutorialsView(TutorialNotifier &notifier, TutorialsViewLayout layout,
                std::function<QWidget *()> errorView,
                std::function<void(const QString &)> openVideo,
                QNetworkAccessManager *network = nullptr, QWidget *parent = nullptr);

  // The fallback row alone, for the empty list and the error content.
  static QWidget *fallbackRow(std::function<void(const QString &)> openVideo);

private:
  void rebuild();
  void rebuildContent();
  void open(const QString &url) const;

  QPointer<TutorialNotifier> m_notifier;
  TutorialsViewLayout m_layout;
  std::function<QWidget *()> m_errorView;
  std::function<void(const QString &)> m_openVideo;
  QNetworkAccessManager *m_network;
  QVBoxLayout *m_column;
};

} // namespace tavrin
