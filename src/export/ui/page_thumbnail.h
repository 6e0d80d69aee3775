// A plan page's thumbnail: its server copy fetched through the page-file service, decoded down
// to the thumbnail, with the page's measurements drawn over it; a "Plan page" fallback when there
// is no copy to fetch or it does not load.
#pragma once

#include "domain/project_page.h"
#include "support/task_scope.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tavrin {

class PageFileService;

struct ThumbnailImage {
  QImage image;       // decoded to fit the size asked for
  QSize originalSize; // the page image's full size in pixels
};

// Thumbnails of page images. The images come through the page-file service, are decoded off the
// UI thread, and the decoded thumbnails are kept in memory and in the service's cache: a panel
// opened again paints at once, and after a restart without decoding whole pages.
class PageThumbnailLoader : public QObject {
  Q_OBJECT
public:
  static constexpr int kDecodedCacheBytes = 64 * 1024 * 1024; // in memory
  // Largest side a thumbnail is decoded to, in device pixels.
  static constexpr int kMaxDecodedSide = 1024;

  // `files` must outlive the loader.
  explicit PageThumbnailLoader(PageFileService &files, QObject *parent = nullptr);

  // The page's server copy; none when it has no http(s) address.
  std::optional<QUrl> linkOf(const ProjectPage &page) const;
  // The image at `url` decoded to fit `target` (device pixels), from memory, the cache or the
  // network. Throws std::runtime_error when it cannot be fetched or decoded, or is larger than
  // the service's bounds.
  QCoro::Task<ThumbnailImage> load(QUrl url, QSize target);

private:
  // The cache's name of the decoded thumbnail of `url` at `target`.
  static QString thumbnailName(const QUrl &url, QSize target);
  // A thumbnail decoded earlier and kept; none when there is none.
  QCoro::Task<std::optional<ThumbnailImage>> storedThumbnail(QString name);
  QCoro::Task<void> storeThumbnail(QString name, ThumbnailImage image);

  PageFileService &m_files;
  QCache<QString, ThumbnailImage> m_decoded; // cost: bytes
  TaskScope m_tasks;                         // last: it ends first
};

class PageThumbnail : public QWidget {
  Q_OBJECT
public:
  enum class Status { fallback, loading, loaded };
  static constexpr int kPadding = 2;

  PageThumbnail(PageThumbnailLoader &loader, ProjectPage page, bool showTakeoffs,
                QWidget *parent = nullptr);

  // Resolves the image again when the uid or the server copy differ.
  void setPage(const ProjectPage &page);
  Status status() const { return m_status; }
  // The overlay is drawn: takeoffs asked for, the image loaded and something to draw.
  bool showsOverlay() const;
  const ThumbnailImage &image() const { return m_image; }

signals:
  void statusChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void resolve();
  QCoro::Task<void> load(QUrl url, QSize target, int generation);
  void setStatus(Status status);
  void finish(int generation, std::optional<ThumbnailImage> image);
  QRect contentRect() const;
  void paintFallback(QPainter &painter, const QRect &box) const;
  void paintShimmer(QPainter &painter, const QRect &box) const;

  PageThumbnailLoader &m_loader;
  ProjectPage m_page;
  bool m_showTakeoffs;
  Status m_status = Status::fallback;
  ThumbnailImage m_image;
  static constexpr double kRegrowth = 1.25;
  int m_generation = 0;
  bool m_requested = false;
  QSize m_requestedFor; // device pixels of the last decode asked for
  QVariantAnimation *m_shimmer;
  TaskScope m_tasks; // last: it ends first
};

} // namespace tavrin
