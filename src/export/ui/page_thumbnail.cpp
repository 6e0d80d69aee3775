#include "export/ui/page_thumbnail.h"

#include "export/model/plan_pdf_export_log.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "cloud/cloud_http.h"
#include "cloud/cloud_storage.h"
#include "export/model/thumbnail_takeoff_painter.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QImageReader>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QUrlQuery>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tavrin {
namespace {

constexpr int kFallbackIcon = 34;
constexpr int kShimmerMs = 1200;
const QColor kFallbackText = QColor::fromRgb(0x5F6368); // on the thumbnail's white
const QColor kShimmerBase = QColor::fromRgb(0xE4E7EB);
const QColor kShimmerGlow = QColor::fromRgb(0xF5F6F8);

// Decoded straight to the size asked for where the format allows it (JPEG scales while it
// decodes); the full size is read from the header. A null image when the bytes do not decode.
ThumbnailImage decodeThumbnail(const QByteArray &bytes, QSize target) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize original = reader.size();
  const QSize bound = target.boundedTo(
      {PageThumbnailLoader::kMaxDecodedSide, PageThumbnailLoader::kMaxDecodedSide});
  if (original.isValid() &&
      (original.width() > bound.width() || original.height() > bound.height()))
    reader.setScaledSize(original.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1}));
  QImage image = reader.read();
  if (image.isNull())
    return {};
  if (image.width() > bound.width() || image.height() > bound.height())
    image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return {std::move(image), original.isValid() ? original : image.size()};
}

// On a worker; the failure is thrown here, since a worker's own exception loses its text.
QCoro::Task<ThumbnailImage> decodeOffThread(QByteArray bytes, QSize target) {
  ThumbnailImage image = co_await QtConcurrent::run(decodeThumbnail, std::move(bytes), target);
  if (image.image.isNull())
    throw std::runtime_error("Page image does not decode");
  co_return image;
}

// The PNG bytes of `picture`, encoded on a worker.
QCoro::Task<QByteArray> pngOffThread(QImage picture) {
  co_return co_await QtConcurrent::run([picture = std::move(picture)] {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return encoded;
  });
}

// A page's image, or none when it does not load (logged).
QCoro::Task<std::optional<ThumbnailImage>> loadLogged(PageThumbnailLoader &loader, QUrl url,
                                                      QSize target) {
  try {
    co_return co_await loader.load(url, target);
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote() << "Page thumbnail not loaded:" << error.what();
  } catch (...) {
    qCWarning(lcPlanPdfExport).noquote() << "Page thumbnail not loaded";
  }
  co_return std::nullopt;
}

} // namespace

PageThumbnailLoader::PageThumbnailLoader(const QString &cacheDirectory, QUrl cloudBaseUrl,
                                         QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_cloudBaseUrl(std::move(cloudBaseUrl)),
      m_network(network ? network : new QNetworkAccessManager(this)),
      m_decoded(kDecodedCacheBytes) {
  m_cache = new QNetworkDiskCache(m_network);
  m_cache->setCacheDirectory(QDir(cacheDirectory).filePath("thumbnails"));
  m_cache->setMaximumCacheSize(kDiskCacheBytes);
  m_network->setCache(m_cache);
}

void PageThumbnailLoader::keepInCache(const QUrl &url, const QByteArray &bytes) {
  // The storage server sends no cache headers, so the manager does not keep its answers.
  if (m_cache->metaData(url).isValid())
    return;
  QNetworkCacheMetaData meta;
  meta.setUrl(url);
  meta.setSaveToDisk(true);
  meta.setLastModified(QDateTime::currentDateTimeUtc());
  meta.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(kCacheDays));
  if (QIODevice *device = m_cache->prepare(meta)) {
    device->write(bytes);
    m_cache->insert(device);
  }
}

std::optional<QUrl> PageThumbnailLoader::linkOf(const ProjectPage &page) const {
  return resolveStoredFileAddress(page.serverPath, m_cloudBaseUrl);
}

QCoro::Task<ThumbnailImage> PageThumbnailLoader::load(QUrl url, QSize target) {
  const QUrl key = thumbnailKey(url, target);
  const QString memoryKey = key.toString();
  if (const ThumbnailImage *decoded = m_decoded.object(memoryKey))
    co_return *decoded;
  // The loader may go while a load waits; nothing of it is touched after that.
  std::optional<ThumbnailImage> image = co_await m_tasks.guard(storedThumbnail(key));
  if (!image) {
    image = co_await m_tasks.guard(fetch(url, target));
    co_await m_tasks.guard(storeThumbnail(key, *image));
  }
  m_decoded.insert(memoryKey, new ThumbnailImage(*image),
                   std::max<qsizetype>(1, image->image.sizeInBytes()));
  co_return *image;
}

QUrl PageThumbnailLoader::thumbnailKey(const QUrl &url, QSize target) {
  QUrl key;
  key.setScheme(QStringLiteral("thumbnail"));
  key.setHost(QStringLiteral("local"));
  key.setPath(QStringLiteral("/%1x%2").arg(target.width()).arg(target.height()));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("of"),
                     QString::fromLatin1(url.toEncoded().toPercentEncoding()));
  key.setQuery(query);
  return key;
}

QCoro::Task<std::optional<ThumbnailImage>> PageThumbnailLoader::storedThumbnail(QUrl key) {
  const std::unique_ptr<QIODevice> stored{m_cache->data(key)};
  if (!stored)
    co_return std::nullopt;
  QSize original;
  for (const auto &[name, value] : m_cache->metaData(key).rawHeaders())
    if (name == kOriginalSizeHeader) {
      const QList<QByteArray> sides = value.split('x');
      if (sides.size() == 2)
        original = QSize(sides[0].toInt(), sides[1].toInt());
    }
  QImage image = co_await QtConcurrent::run(
      [bytes = stored->readAll()] { return QImage::fromData(bytes, "PNG"); });
  if (image.isNull() || !original.isValid())
    co_return std::nullopt;
  co_return ThumbnailImage{std::move(image), original};
}

QCoro::Task<void> PageThumbnailLoader::storeThumbnail(QUrl key, ThumbnailImage image) {
  const QByteArray bytes = co_await m_tasks.guard(pngOffThread(image.image));
  QNetworkCacheMetaData meta;
  meta.setUrl(key);
  meta.setSaveToDisk(true);
  meta.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(kCacheDays));
  meta.setRawHeaders({{kOriginalSizeHeader, QByteArray::number(image.originalSize.width()) + 'x' +
                                                QByteArray::number(image.originalSize.height())}});
  if (QIODevice *device = m_cache->prepare(meta)) {
    device->write(bytes);
    m_cache->insert(device);
  }
}

QCoro::Task<ThumbnailImage> PageThumbnailLoader::fetch(QUrl url, QSize target) {
  // A stored page image never changes under its link: a cached copy needs no revalidation.
  if (const std::unique_ptr<QIODevice> cached{m_cache->data(url)};
      cached && cached->size() <= kMaxDownloadBytes)
    co_return co_await decodeOffThread(cached->readAll(), target);
  QNetworkRequest request(url);
  request.setTransferTimeout(kTimeoutMs);
  request.setMaximumRedirectsAllowed(5);
  // The manager deletes its replies when it goes, so the reply is held weakly.
  const QPointer<QNetworkReply> reply = m_network->get(request);
  const auto dropReply = qScopeGuard([reply] {
    if (reply)
      reply->deleteLater();
  });
  // A loader that goes ends its downloads, so their loads finish rather than wait on replies
  // the manager deletes unfinished.
  connect(this, &QObject::destroyed, reply.data(), &QNetworkReply::abort);
  bool tooLarge = false;
  connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
          [r = reply.data(), &tooLarge](qint64 received, qint64 total) {
            if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) {
              tooLarge = true;
              r->abort();
            }
          });
  connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(),
          [r = reply.data(), &tooLarge] {
            if (r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxDownloadBytes) {
              tooLarge = true;
              r->abort();
            }
          });
  co_await m_tasks.guard(replyFinished(reply.data()));
  if (!reply)
    throw std::runtime_error("Page image download cancelled");
  if (tooLarge)
    throw std::runtime_error("Page image larger than " + std::to_string(kMaxDownloadBytes) +
                             " bytes");
  // Not the reply's error text: it names the link, and a storage link carries its access token.
  if (reply->error() != QNetworkReply::NoError) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    throw std::runtime_error("Page image download failed (HTTP " + std::to_string(status) +
                             ", network error " + std::to_string(int(reply->error())) + ")");
  }
  const QByteArray bytes = reply->readAll();
  keepInCache(url, bytes);
  co_return co_await decodeOffThread(bytes, target);
}

PageThumbnail::PageThumbnail(PageThumbnailLoader &loader, ProjectPage page, bool showTakeoffs,
                             QWidget *parent)
    : QWidget(parent), m_loader(loader), m_page(std::move(page)), m_showTakeoffs(showTakeoffs),
      m_shimmer(new QVariantAnimation(this)) {
  m_shimmer->setStartValue(0.0);
  m_shimmer->setEndValue(1.0);
  m_shimmer->setDuration(kShimmerMs);
  m_shimmer->setLoopCount(-1);
  connect(m_shimmer, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setStatus(m_loader.linkOf(m_page) ? Status::loading : Status::fallback);
}

void PageThumbnail::setPage(const ProjectPage &page) {
  const bool sameImage = page.uid == m_page.uid && page.serverPath == m_page.serverPath;
  m_page = page;
  if (!sameImage) {
    m_image = {};
    m_requested = false;
    setStatus(m_loader.linkOf(m_page) ? Status::loading : Status::fallback);
    resolve();
  }
  update();
}

bool PageThumbnail::showsOverlay() const {
  return m_showTakeoffs && m_status == Status::loaded && m_image.originalSize.isValid() &&
         !orderedThumbnailTakeoffs(m_page.measurements).empty();
}

void PageThumbnail::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Grown well past what was decoded: decode again for the new size, showing the old meanwhile.
  const QSize target = contentRect().size() * devicePixelRatioF();
  if (m_status == Status::loaded && (target.width() > m_requestedFor.width() * kRegrowth ||
                                     target.height() > m_requestedFor.height() * kRegrowth))
    m_requested = false;
  resolve();
}

void PageThumbnail::resolve() {
  // Decoded for the size the thumbnail first gets; nothing is fetched before that.
  if (m_requested || contentRect().isEmpty())
    return;
  const auto url = m_loader.linkOf(m_page);
  if (!url)
    return;
  m_requested = true;
  const int generation = ++m_generation;
  const QSize target = contentRect().size() * devicePixelRatioF();
  m_requestedFor = target;
  runDetached(load(*url, target, generation), "Loading a page thumbnail");
}

// A result never lands in a deleted thumbnail, nor in one pointed at a newer request.
QCoro::Task<void> PageThumbnail::load(QUrl url, QSize target, int generation) {
  std::optional<ThumbnailImage> image = co_await m_tasks.guard(loadLogged(m_loader, url, target));
  finish(generation, std::move(image));
}

void PageThumbnail::finish(int generation, std::optional<ThumbnailImage> image) {
  if (generation != m_generation)
    return;
  if (!image && m_status == Status::loaded)
    return; // a larger decode failed: the smaller one stays
  if (image) {
    m_image = std::move(*image);
    m_image.image.setDevicePixelRatio(1);
  }
  setStatus(image ? Status::loaded : Status::fallback);
}

void PageThumbnail::setStatus(Status status) {
  const bool changed = status != m_status;
  m_status = status;
  if (status == Status::loading)
    m_shimmer->start();
  else
    m_shimmer->stop();
  setAccessibleName(status == Status::loading  ? QStringLiteral("Loading page preview")
                    : status == Status::loaded ? QStringLiteral("Page preview")
                                               : QStringLiteral("Plan page"));
  update();
  if (changed)
    emit statusChanged();
}

QRect PageThumbnail::contentRect() const {
  return rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

void PageThumbnail::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QRect box = contentRect();
  if (box.isEmpty())
    return;
  painter.setClipRect(box);
  switch (m_status) {
  case Status::fallback:
    paintFallback(painter, box);
    return;
  case Status::loading:
    paintShimmer(painter, box);
    return;
  case Status::loaded:
    break;
  }
  QRectF target(QPointF(), QSizeF(m_image.image.size()).scaled(box.size(), Qt::KeepAspectRatio));
  target.moveCenter(QRectF(box).center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, m_image.image);
  if (!showsOverlay())
    return;
  painter.translate(box.topLeft());
  ThumbnailTakeoffPainter(m_page, orderedThumbnailTakeoffs(m_page.measurements),
                          m_image.originalSize)
      .paint(painter, box.size());
}

void PageThumbnail::paintFallback(QPainter &painter, const QRect &box) const {
  const QFont font = appFont(12, 500);
  const int textHeight = QFontMetrics(font).height();
  const int top = box.center().y() - (kFallbackIcon + 4 + textHeight) / 2;
  painter.drawPixmap(box.center().x() - kFallbackIcon / 2, top,
                     AppIcons::svg("assets/svgs/project/document.svg",
                                   {kFallbackIcon, kFallbackIcon}, kFallbackText));
  painter.setFont(font);
  painter.setPen(kFallbackText);
  painter.drawText(QRect(box.left(), top + kFallbackIcon + 4, box.width(), textHeight),
                   Qt::AlignCenter, QStringLiteral("Plan page"));
}

void PageThumbnail::paintShimmer(QPainter &painter, const QRect &box) const {
  QRectF block(0, 0, box.width() * 0.82, box.height() * 0.78);
  block.moveCenter(QRectF(box).center());
  const double t = m_shimmer->currentValue().toDouble();
  const double sweep = block.width() * 2;
  const double x = block.left() - block.width() + sweep * t;
  QLinearGradient gradient(x, 0, x + block.width(), 0);
  gradient.setColorAt(0, kShimmerBase);
  gradient.setColorAt(0.5, kShimmerGlow);
  gradient.setColorAt(1, kShimmerBase);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRoundedRect(block, 8, 8);
}

} // namespace tavrin
