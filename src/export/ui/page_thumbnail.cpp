/*
 * Loads page images as small pictures and paints them with the page's measurements on top. A
 * widget waits until it has a size, then asks the shared loader, which looks in memory, then in
 * the page-file service's cache, and fetches and decodes the whole image only when both miss. The
 * full page size travels with each decoded picture, even through the cache, because the overlay is
 * scaled from it and not from the small picture. Each request has a number, and a result is
 * dropped when a newer request has been made since. Status drives what is painted: shimmer,
 * picture or fallback.
 */
#include "export/ui/page_thumbnail.h"

#include "export/model/plan_pdf_export_log.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "cloud/cloud_storage.h"
#include "cloud/page_file_service.h"
#include "export/model/thumbnail_takeoff_painter.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <algorithm>
#include <stdexcept>

namespace tavrin {
namespace {

constexpr int kFallbackIcon = 34;
// The PNG text entry a kept thumbnail carries its page image's full size in, as "<w>x<h>".
const QString kOriginalSizeText = QStringLiteral("PageImageSize");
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
  // The smaller of the request and the side limit, per side: a target of 1500x800 gives 1024x800,
  // and a 4000x3000 page then decodes to 1024x768. An image already within the bound is left at
  // its own size, not enlarged.
  const QSize bound = target.boundedTo(
      {PageThumbnailLoader::kMaxDecodedSide, PageThumbnailLoader::kMaxDecodedSide});
  if (original.isValid() &&
      (original.width() > bound.width() || original.height() > bound.height()))
    reader.setScaledSize(original.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1}));
  QImage image = reader.read();
  if (image.isNull())
    return {};
  // Catches images whose size was not known before decoding, for which no scaled size was set
  // above.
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
  // Failures end here: the widget gets an empty result and shows its fallback instead of an error
  // passing through its task.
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

PageThumbnailLoader::PageThumbnailLoader(PageFileService &files, QObject *parent)
    : QObject(parent), m_files(files), m_decoded(kDecodedCacheBytes) {}

std::optional<QUrl> PageThumbnailLoader::linkOf(const ProjectPage &page) const {
  return m_files.linkOf(page.serverPath);
}

QCoro::Task<ThumbnailImage> PageThumbnailLoader::load(QUrl url, QSize target) {
  // The name holds the size as well as the file, so the same page asked for at two sizes is kept
  // as two entries.
  const QString name = thumbnailName(url, target);
  if (const ThumbnailImage *decoded = m_decoded.object(name))
    co_return *decoded;
  // The loader may go while a load waits; nothing of it is touched after that.
  std::optional<ThumbnailImage> image = co_await m_tasks.guard(storedThumbnail(name));
  if (!image) {
    // Reached only when neither memory nor the cache has this size. The fetched bytes are the
    // whole page image; what gets stored is the small picture.
    QByteArray bytes = co_await m_tasks.guard(m_files.fetch(url));
    image = co_await m_tasks.guard(decodeOffThread(std::move(bytes), target));
    // Awaited, so a first load also waits for the PNG encoding before the caller gets its image.
    co_await m_tasks.guard(storeThumbnail(name, *image));
  }
  // The cache owns the new object and may delete it at once if it costs more than the limit, so
  // the result is returned from `image` and not read back. At 4 bytes a pixel a 1024x1024
  // thumbnail costs 4 MiB, and 16 of them fill the cache.
  m_decoded.insert(name, new ThumbnailImage(*image),
                   std::max<qsizetype>(1, image->image.sizeInBytes()));
  co_return *image;
}

// By the file's reference where it has one: a thumbnail outlives the embedded cloud's port.
QString PageThumbnailLoader::thumbnailName(const QUrl &url, QSize target) {
  // A 300x200 target gives "thumbnail:300x200:" followed by the reference.
  return QStringLiteral("thumbnail:%1x%2:").arg(target.width()).arg(target.height()) +
         storageReference(url.toString(QUrl::FullyEncoded));
}

QCoro::Task<std::optional<ThumbnailImage>> PageThumbnailLoader::storedThumbnail(QString name) {
  std::optional<QByteArray> stored = m_files.kept(name);
  if (!stored)
    co_return std::nullopt;
  QImage image = co_await QtConcurrent::run(
      [bytes = std::move(*stored)] { return QImage::fromData(bytes, "PNG"); });
  // "4000x3000" splits into two sides. A picture without the entry does not, which leaves an
  // invalid size.
  const QList<QString> sides = image.text(kOriginalSizeText).split('x');
  const QSize original = sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
  // A kept picture that does not decode or lacks its page size counts as absent, so load() fetches
  // the page again and stores a fresh one.
  if (image.isNull() || !original.isValid())
    co_return std::nullopt;
  co_return ThumbnailImage{std::move(image), original};
}

QCoro::Task<void> PageThumbnailLoader::storeThumbnail(QString name, ThumbnailImage image) {
  // The text goes on a separate QImage, which detaches when written, so the image that load()
  // returns does not carry it.
  QImage picture = image.image;
  picture.setText(
      kOriginalSizeText,
      QStringLiteral("%1x%2").arg(image.originalSize.width()).arg(image.originalSize.height()));
  const QByteArray bytes = co_await m_tasks.guard(pngOffThread(std::move(picture)));
  m_files.keep(name, bytes);
}

PageThumbnail::PageThumbnail(PageThumbnailLoader &loader, ProjectPage page, bool showTakeoffs,
                             QWidget *parent)
    : QWidget(parent), m_loader(loader), m_page(std::move(page)), m_showTakeoffs(showTakeoffs),
      m_shimmer(new QVariantAnimation(this)) {
  m_shimmer->setStartValue(0.0);
  m_shimmer->setEndValue(1.0);
  m_shimmer->setDuration(kShimmerMs);
  // Loops without end; setStatus() starts and stops it, so it repaints the widget only while
  // loading.
  m_shimmer->setLoopCount(-1);
  connect(m_shimmer, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // Holds because paintEvent() fills the whole widget with white before anything else; Qt then
  // need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Only the look is set here. The request itself waits for the first resize that leaves room
  // inside the padding.
  setStatus(m_loader.linkOf(m_page) ? Status::loading : Status::fallback);
}

void PageThumbnail::setPage(const ProjectPage &page) {
  // With the same image, new measurements need just a repaint, as the overlay is built from m_page
  // each time it is painted.
  const bool sameImage = page.uid == m_page.uid && page.serverPath == m_page.serverPath;
  m_page = page;
  if (!sameImage) {
    m_image = {};
    // Without this resolve() would take the earlier page's request for this one and return early.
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
  // Either side is enough: decoded for 200 pixels, the thumbnail is asked for again above 250. The
  // margin keeps small resizes from each starting a decode, and shrinking never does.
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
  // m_requested is still false here, so a later resize looks for the link again.
  if (!url)
    return;
  m_requested = true;
  const int generation = ++m_generation;
  // In device pixels, so the picture is sharp on a high density display: 150 by 100 at ratio 2
  // asks for 300x200.
  const QSize target = contentRect().size() * devicePixelRatioF();
  m_requestedFor = target;
  runDetached(load(*url, target, generation), "Loading a page thumbnail");
}

// A result never lands in a deleted thumbnail, nor in one pointed at a newer request.
QCoro::Task<void> PageThumbnail::load(QUrl url, QSize target, int generation) {
  // The arguments are held by value because this coroutine goes on after resolve() has returned
  // and its locals are gone.
  std::optional<ThumbnailImage> image = co_await m_tasks.guard(loadLogged(m_loader, url, target));
  finish(generation, std::move(image));
}

void PageThumbnail::finish(int generation, std::optional<ThumbnailImage> image) {
  // A newer request has been numbered since this one began, for instance after the widget grew,
  // and its result is the one to show.
  if (generation != m_generation)
    return;
  if (!image && m_status == Status::loaded)
    return; // a larger decode failed: the smaller one stays
  if (image) {
    m_image = std::move(*image);
    m_image.image.setDevicePixelRatio(1);
  }
  // Moving the picture out leaves the optional itself filled, so it still tells success from
  // failure here.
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
  // Repaints even when the status is unchanged, since a larger picture may have replaced a smaller
  // one. The signal comes last, when status, animation and accessible name already agree.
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
  // Fitted whole and centred: a 1024x768 picture in a 196x196 box becomes 196x147, with 24.5 left
  // above and below.
  QRectF target(QPointF(), QSizeF(m_image.image.size()).scaled(box.size(), Qt::KeepAspectRatio));
  target.moveCenter(QRectF(box).center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, m_image.image);
  if (!showsOverlay())
    return;
  // The overlay painter places the page within a size that starts at 0,0, so the origin moves to
  // the box first; otherwise the marks would sit off the picture by the padding.
  painter.translate(box.topLeft());
  ThumbnailTakeoffPainter(m_page, orderedThumbnailTakeoffs(m_page.measurements),
                          m_image.originalSize)
      .paint(painter, box.size());
}

void PageThumbnail::paintFallback(QPainter &painter, const QRect &box) const {
  const QFont font = appFont(12, 500);
  const int textHeight = QFontMetrics(font).height();
  // Icon, a gap of 4 and the text are centred as one block: with text 16 high it is 54 tall and
  // starts 27 above the centre.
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
  // The gradient starts one block width left of the block and ends one to the right. For a block
  // at 18, 164 wide, x runs from -146 to 182, and at t = 0.5 the glow is in the middle. At both
  // ends the block shows only the base colour, so the loop restarts without a jump.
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
