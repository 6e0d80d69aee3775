/*
 * Turns a page record into the one background picture the canvas draws, with its size in points
 * and its pixels per point. A load reads bytes from disk or the download service, sends them
 * through the PDF or the image path, and publishes a fresh state through setState. Each load takes
 * a new number and publishes only if that number is still the newest after its waits. Later turns
 * rework the published picture in place and accumulate the matching canvas motion in its
 * orientation. Failures of the PDF and image steps travel as text inside the result, while read
 * and download failures are thrown.
 */
#include "canvas/model/file_processing_notifier.h"

#include "canvas/model/canvas_log.h"
#include "cloud/page_file_service.h"
#include "geometry/page_orientation.h"
#include "storage/local_database.h"
#include "storage/page_entity.h"
#include "storage/pdf_page_renderer.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavrin {

namespace {

std::runtime_error failure(const QString &text) { return std::runtime_error(text.toStdString()); }

// Reads the text as UTF-8, which is what failure() writes through toStdString, so file names with
// accents survive being thrown and logged.
QString whatOf(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Either sign is enough: a page typed as PDF goes to the renderer even if its file ends in "png",
// and a "pdf" file does so whatever the page type says.
bool isPdf(const ProjectPage &page, const QString &extension) {
  return page.type == ProjectFileType::pdf || extension == QLatin1String("pdf");
}

// Accepts one to five lower-case letters or digits, so callers must lower the suffix first. An
// empty suffix fails, which sends download() on to look at the bytes.
bool isSafeExtension(const QString &extension) {
  static const QRegularExpression safe(QStringLiteral("^[a-z0-9]{1,5}$"));
  return safe.match(extension).hasMatch();
}

// Judges by the leading bytes and falls back to the page type. For images a wrong answer does
// little harm, since decodeImage lets Qt detect the format from the content; what matters is
// telling "pdf" from the rest, because isPdf picks the path by it.
QString sniffedExtension(const QByteArray &bytes, const ProjectPage &page) {
  // The WebP test reads bytes 8 and 9, so shorter input skips all the tests and takes the page
  // type's answer.
  if (bytes.size() >= 12) {
    if (bytes.startsWith("%PDF"))
      return QStringLiteral("pdf");
    if (static_cast<uchar>(bytes[0]) == 0xFF && static_cast<uchar>(bytes[1]) == 0xD8)
      return QStringLiteral("jpg");
    if (static_cast<uchar>(bytes[0]) == 0x89 && bytes[1] == 'P')
      return QStringLiteral("png");
    if (bytes.startsWith("RI") && bytes.mid(8, 2) == "WE")
      return QStringLiteral("webp");
  }
  return page.type == ProjectFileType::pdf ? QStringLiteral("pdf") : QStringLiteral("png");
}

QByteArray readLocalFile(const QString &path, int64_t maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw failure(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") +
                  file.errorString());
  // Checked before reading, so an oversized file is never pulled into memory. A file of exactly
  // maxBytes still passes.
  if (file.size() > maxBytes)
    throw failure(QStringLiteral("File too large (over %1 bytes): ").arg(maxBytes) + path);
  return file.readAll();
}

QString extensionOf(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  // "Plan.PDF" gives "pdf" and a name without a suffix gives "bin". Local files are not sniffed,
  // so a "bin" file is decoded as an image unless the page type is PDF.
  return suffix.isEmpty() ? QStringLiteral("bin") : suffix;
}

// Runs on a worker thread.
QImage decodeImage(const QByteArray &bytes) {
  QBuffer buffer;
  // The data has to be set before the buffer is opened, because QBuffer ignores setData while
  // open.
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Bytes that cannot be decoded give a null image rather than an exception; processImage tests
  // for that.
  return reader.read();
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

} // namespace

QString canvasViewTransformLabel(CanvasViewTransform transform) {
  switch (transform) {
  case CanvasViewTransform::rotateLeft:
    return QStringLiteral("Rotate Left");
  case CanvasViewTransform::rotateRight:
    return QStringLiteral("Rotate Right");
  case CanvasViewTransform::flipVertical:
    return QStringLiteral("Flip Vertically");
  case CanvasViewTransform::flipHorizontal:
    return QStringLiteral("Flip Horizontally");
  }
  return {};
}

// Works in image pixels between two changes of units: canvas to pixels, the turn, then back. With
// QTransform the left factor applies first, so the product reads in that order. For a 400×300
// pixel image at ratio 2, rotateLeft takes the page corner (200, 200) to pixel (0, 0), then to
// (300, 0), then to (150, 0) in page units, and ends at (350, 200). The ratio must not be zero.
QTransform pageTurnTransform(CanvasViewTransform transform, const ImageBackground &background) {
  constexpr double kInset = 200; // canvas units from the canvas edge to the page
  const double w = background.image.width();
  const double h = background.image.height();
  const double s = background.pixelRatio;
  // In image pixels (Qt maps x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy).
  QTransform pixels;
  // Each case must describe the same motion as the case of that name in turnPicture, or the
  // measurements would part from the picture.
  switch (transform) {
  case CanvasViewTransform::rotateLeft: // (H − y, x)
    pixels = QTransform(0, 1, -1, 0, h, 0);
    break;
  case CanvasViewTransform::rotateRight: // (y, W − x)
    pixels = QTransform(0, -1, 1, 0, 0, w);
    break;
  case CanvasViewTransform::flipVertical: // (x, H − y)
    pixels = QTransform(1, 0, 0, -1, 0, h);
    break;
  case CanvasViewTransform::flipHorizontal: // (W − x, y)
    pixels = QTransform(-1, 0, 0, 1, w, 0);
    break;
  }
  return QTransform::fromTranslate(-kInset, -kInset) * QTransform::fromScale(s, s) * pixels *
         QTransform::fromScale(1 / s, 1 / s) * QTransform::fromTranslate(kInset, kInset);
}

// The initializers depend on the order in which the members are declared: m_options is filled
// first, m_ownFiles reads it, and m_files then binds to either the given service or the owned one.
FileProcessingNotifier::FileProcessingNotifier(CanvasProviders &providers,
                                               PdfPageRenderer &renderer, LocalDatabase *pageRows,
                                               Options options, QObject *parent)
    : QObject(parent), m_providers(providers), m_renderer(renderer), m_pageRows(pageRows),
      m_options(std::move(options)),
      m_ownFiles(m_options.files
                     ? nullptr
                     : std::make_unique<PageFileService>(
                           m_options.cacheDirectory, m_options.cloudBaseUrl,
                           PageFileService::Limits{.maxFileBytes = m_options.maxFileBytes,
                                                   .timeout = m_options.downloadTimeout})),
      m_files(m_options.files ? *m_options.files : *m_ownFiles) {}

// Defined here because the header only forward-declares PageFileService, and destroying the
// unique_ptr needs the complete type.
FileProcessingNotifier::~FileProcessingNotifier() = default;

// Emits on every call, even when the new state equals the old one, so listeners have to tolerate
// repeats.
void FileProcessingNotifier::setState(FileConversionState state) {
  m_state = std::move(state);
  emit stateChanged();
}

void FileProcessingNotifier::clearState() {
  // Makes any running load outdated, so its result cannot bring a picture back after the clear.
  ++m_latestLoad;
  setState({});
}

void FileProcessingNotifier::restoreKept(FileConversionState state) {
  // As in clearState, a load still running would otherwise overwrite the restored state when it
  // ends.
  ++m_latestLoad;
  setState(std::move(state));
}

void FileProcessingNotifier::markPageGeometryStored(const QString &pageId) {
  // A late confirmation for a page that is no longer shown is ignored, so it cannot mark another
  // page's geometry.
  if (!m_state.pageGeometry || m_state.pageGeometry->pageId != pageId)
    return;
  auto next = m_state;
  next.pageGeometry = m_state.pageGeometry->markStored();
  setState(std::move(next));
}

QCoro::Task<void> FileProcessingNotifier::loadFileFromDocument(ProjectPage page) {
  // Asking again for the page already shown does nothing, which also preserves its turns. After a
  // failure the error is set, so the same call tries again.
  if (m_state.sourcePageId == page.uid && m_state.background && !m_state.error)
    co_return;
  const uint64_t load = ++m_latestLoad;
  // Starts from a copy, so the previous picture stays visible until the new one replaces it or the
  // load fails.
  auto loading = m_state;
  loading.isLoading = true;
  loading.error.reset();
  setState(std::move(loading));

  try {
    // The guard ends the wait with OwnerGone once the notifier has gone; the empty handler below
    // then leaves without touching any member.
    LoadedBytes bytes = co_await m_tasks.guard(readBytes(page));
    Picture picture =
        co_await m_tasks.guard(isPdf(page, bytes.extension) ? processPdf(page, bytes.bytes)
                                                            : processImage(page, bytes.bytes));
    if (load != m_latestLoad)
      co_return; // superseded: the download stays cached, the newer load publishes
    // processPdf and processImage report failure here rather than by throwing. An empty error
    // means they have filled in the background, which publishPicture relies on.
    if (!picture.error.isEmpty()) {
      m_providers.isInitialTransformed.set(false);
      publishFailure(page.uid, picture.error);
      co_return;
    }
    publishPicture(page, picture);
    // Once the new picture is there: the view fits this page, not the one shown before it.
    m_providers.isInitialTransformed.set(false);
    qCInfo(lcCanvas).noquote() << QStringLiteral("[Canvas] Loaded OK (from=") + bytes.source +
                                      QStringLiteral(", ext=") + bytes.extension + ')';
  } catch (const OwnerGone &) {
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << QStringLiteral("[Canvas] loadFileFromDocument ERROR: ") +
                                         whatOf(error);
    // An outdated load still logs its failure above but must not put its error over the newer
    // load's state.
    if (load == m_latestLoad)
      publishFailure(page.uid, whatOf(error));
  }
}

QCoro::Task<ImageBackground> FileProcessingNotifier::loadPagePicture(ProjectPage page) {
  // Another owner (an export) waits for this: the canvas closing is its failure, not its end.
  Picture picture;
  try {
    // Takes no load number, so it neither outdates a load running for the canvas nor is outdated
    // by one.
    LoadedBytes bytes = co_await m_tasks.guard(readBytes(page));
    picture =
        co_await m_tasks.guard(isPdf(page, bytes.extension) ? processPdf(page, bytes.bytes)
                                                            : processImage(page, bytes.bytes));
  } catch (const OwnerGone &) {
    throw failure(QStringLiteral("The canvas closed while the page loaded"));
  }
  if (!picture.error.isEmpty() || !picture.background)
    throw failure(picture.error);
  co_return *picture.background;
}

// A failed load keeps the picture only when it is of the same page: another page's plan never
// stays under this page's shapes.
void FileProcessingNotifier::publishFailure(const QString &pageId, const QString &error) {
  auto next = m_state;
  next.isLoading = false;
  next.error = error;
  // On a first load sourcePageId is empty and so differs from pageId; the resets then clear fields
  // that are already empty.
  if (next.sourcePageId != pageId) {
    next.background.reset();
    next.pageGeometry.reset();
    next.sourcePageId.reset();
    next.orientation = {};
  }
  setState(std::move(next));
}

void FileProcessingNotifier::publishPicture(const ProjectPage &page, const Picture &picture) {
  // Built from defaults rather than copied, which clears the loading flag, the error and the turns
  // of the previous picture in one go.
  FileConversionState next;
  next.background = picture.background;
  next.sourcePageId = page.uid;
  next.pageGeometry = picture.geometry;
  // Directly connected listeners run inside this call, before the size fields of the open page are
  // brought up to date below.
  setState(std::move(next));

  // Keep the open page's size fields in step with what was measured (in memory only).
  const auto &open = m_providers.activePage.value();
  if (!open || open->uid != page.uid)
    return;
  const double ratio = picture.background->pixelRatio;
  // The tolerance keeps rounding noise from replacing the open page: a stored 2.0 against a
  // measured 2.0000004 counts as equal. A missing value or a sideways stored size forces the
  // update whatever the ratio.
  const bool stale = !open->pxPerPdfPoint || std::abs(*open->pxPerPdfPoint - ratio) > 1e-6 ||
                     !open->pdfPageWidthPts || !open->pdfPageHeightPts ||
                     picture.geometry.swapped;
  if (stale)
    m_providers.openPage.replace(
        open->copyWith({.pxPerPdfPoint = ratio,
                        .pdfPageWidthPts = picture.geometry.orientedWidthPts,
                        .pdfPageHeightPts = picture.geometry.orientedHeightPts}));
}

QCoro::Task<FileProcessingNotifier::LoadedBytes>
FileProcessingNotifier::readBytes(ProjectPage page) {
  // Sources are tried in order: the page's own path, the paths in its stored row, then the server.
  // Only a missing file moves on to the next one; a file that exists but is unreadable or too
  // large throws.
  if (!page.localPath.isEmpty() && QFileInfo::exists(page.localPath))
    co_return LoadedBytes{readLocalFile(page.localPath, m_options.maxFileBytes),
                          QStringLiteral("localPath"), extensionOf(page.localPath)};
  // A file an earlier load downloaded for this page.
  if (const auto cached = storedCachedPath(page))
    co_return LoadedBytes{readLocalFile(*cached, m_options.maxFileBytes),
                          QStringLiteral("localPath"), extensionOf(*cached)};
  if (!page.serverPath.isEmpty())
    co_return co_await download(page);
  throw failure(QStringLiteral("No local file and no serverPath for page ") + page.uid);
}

std::optional<QString> FileProcessingNotifier::storedCachedPath(const ProjectPage &page) const {
  if (!m_pageRows)
    return std::nullopt;
  // A database failure is logged and treated as no stored file, so the load can still go on to the
  // server.
  try {
    const auto row = m_pageRows->pageEntitys().getByKey(page.uid);
    if (!row)
      return std::nullopt;
    // The source path is preferred over the local path, and a path whose file has since been
    // deleted is passed over.
    for (const QString &path : {row->localSourcePath.value_or(QString()), row->localPath})
      if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << QStringLiteral("[Canvas] Reading the stored page failed: ") +
                                         whatOf(error);
  }
  return std::nullopt;
}

QString pictureProblemText(const FileConversionState &state) {
  // After a failed reload of the page already shown, publishFailure keeps the background, so this
  // stays empty although the error is set.
  if (state.background || state.isLoading || !state.error)
    return {};
  return QStringLiteral("This page's drawing could not be loaded. Its measurements are shown "
                        "without it.");
}

QCoro::Task<FileProcessingNotifier::LoadedBytes>
FileProcessingNotifier::download(ProjectPage page) {
  const std::optional<QUrl> url = m_files.linkOf(page.serverPath);
  if (!url)
    throw failure(QStringLiteral("Download failed (not an http or https address)"));
  QByteArray bytes = co_await m_files.fetch(*url);
  // Taken from the path part of the address, so a query string does not disturb it: "plan.PDF?v=2"
  // gives "pdf".
  QString extension = QFileInfo(url->path()).suffix().toLower();
  if (!isSafeExtension(extension))
    extension = sniffedExtension(bytes, page);
  co_return LoadedBytes{std::move(bytes), QStringLiteral("download"), extension};
}

namespace {

// The picture's background and geometry with `oriented` as its size in points.
LoadedPageGeometry geometryOf(const ProjectPage &page, const QImage &image,
                              const OrientedPagePts &oriented) {
  // The last field, swapped, is set only when both stored sizes exist and had to be rotated to
  // match the picture. With either one missing there is no stored sheet size to call sideways. It
  // also makes publishPicture rewrite the open page's sizes.
  LoadedPageGeometry geometry{page.uid,
                              image.width(),
                              image.height(),
                              page.pdfPageWidthPts,
                              page.pdfPageHeightPts,
                              oriented.width,
                              oriented.height,
                              page.pdfPageWidthPts && page.pdfPageHeightPts && oriented.rotated};
  if (geometry.swapped)
    qCInfo(lcCanvas).noquote() << QStringLiteral("[Canvas] Stored sheet size is sideways: ") +
                                      geometry.toString();
  return geometry;
}

} // namespace

QCoro::Task<FileProcessingNotifier::Picture> FileProcessingNotifier::processPdf(ProjectPage page,
                                                                                QByteArray bytes) {
  qCInfo(lcCanvas).noquote() << QStringLiteral("[Canvas] _processPdf");
  try {
    const int number = static_cast<int>(page.pdfPageIndex.value_or(1));
    // A positive stored ratio is used as it is. Otherwise the screen's ratio is kept between 1 and
    // 3, so 0.8 renders at 1 and 4 renders at 3.
    const double scale = page.pxPerPdfPoint && *page.pxPerPdfPoint > 0
                             ? *page.pxPerPdfPoint
                             : std::clamp(m_options.devicePixelRatio, 1.0, 3.0);
    PdfPageImage rendered;
    OrientedPagePts own;
    // The inner handler adds its own prefix and the outer one adds another, so a null image ends
    // up as "PDF processing error: Error converting PDF to TIFF: Failed to render PDF page".
    try {
      rendered = co_await m_renderer.render(std::move(bytes), number, scale);
      if (rendered.image.isNull())
        throw failure(QStringLiteral("Failed to render PDF page"));
      // orientPagePts takes height before width in both pairs; swapping one pair would turn the
      // page on its side.
      own = orientPagePts(rendered.image.height(), rendered.image.width(), rendered.heightPts,
                          rendered.widthPts);
    } catch (const std::exception &error) {
      throw failure(QStringLiteral("Error converting PDF to TIFF: ") + whatOf(error));
    }
    const QImage &image = rendered.image;
    // Measured from the rendered picture rather than taken from the requested scale, since pixel
    // counts are whole numbers: 893 pixels for 595 points is about 1.5008 even if 1.5 was asked
    // for. It uses the PDF's own width, not the stored one.
    const double pixelRatio = image.width() / own.width;
    // The size shown comes from the page record, with the PDF's own size filling in for whichever
    // side is missing.
    const OrientedPagePts oriented =
        orientPagePts(image.height(), image.width(), page.pdfPageHeightPts.value_or(own.height),
                      page.pdfPageWidthPts.value_or(own.width));
    qCInfo(lcCanvas).noquote() << QStringLiteral("[Canvas] PDF -> UI Image %1×%2")
                                      .arg(image.width())
                                      .arg(image.height());
    co_return Picture{ImageBackground{oriented.width, oriented.height, image, pixelRatio},
                      geometryOf(page, image, oriented),
                      {}};
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << QStringLiteral("[Canvas] _processPdf ERROR: ") +
                                         whatOf(error);
    co_return Picture{std::nullopt, {}, QStringLiteral("PDF processing error: ") + whatOf(error)};
  }
}

QCoro::Task<FileProcessingNotifier::Picture>
FileProcessingNotifier::processImage(ProjectPage page, QByteArray bytes) {
  try {
    // Decoding runs on the global thread pool, so a large image does not block the calling thread.
    // The coroutine waits without holding it.
    QFuture<QImage> decoding =
        QtConcurrent::run(QThreadPool::globalInstance(), decodeImage, std::move(bytes));
    QImage image = co_await decoding;
    if (image.isNull())
      throw failure(QStringLiteral("Unrecognized/corrupted image"));
    const int w = image.width();
    const int h = image.height();
    // A zero or negative stored ratio counts as absent, which also keeps the divisions below from
    // dividing by zero.
    const std::optional<double> r =
        page.pxPerPdfPoint && *page.pxPerPdfPoint > 0 ? page.pxPerPdfPoint : std::nullopt;
    // A stored size wins, then pixels divided by the ratio, then one point per pixel. An image
    // 3000 pixels wide becomes 1500 points at ratio 2, and 3000 points with no ratio.
    const double width = page.pdfPageWidthPts.value_or(r ? w / *r : w);
    const double height = page.pdfPageHeightPts.value_or(r ? h / *r : h);
    const OrientedPagePts oriented = orientPagePts(h, w, height, width);
    // Without a stored ratio it follows from the size: 3000 pixels over 1000 points gives 3. A
    // width that is not positive falls back to 1 instead of being divided by.
    const double pixelRatio = r ? *r : oriented.width > 0 ? w / oriented.width : 1.0;
    qCInfo(lcCanvas).noquote() << QStringLiteral("[Canvas] Image -> UI Image (%1×%2px, page=")
                                          .arg(w)
                                          .arg(h) +
                                      oneDecimal(oriented.width) + QStringLiteral("×") +
                                      oneDecimal(oriented.height) +
                                      QStringLiteral(" pt, px/pt=") +
                                      QString::number(pixelRatio) + ')';
    co_return Picture{ImageBackground{oriented.width, oriented.height, image, pixelRatio},
                      geometryOf(page, image, oriented),
                      {}};
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << QStringLiteral("[Canvas] _processImage ERROR: ") +
                                         whatOf(error);
    co_return Picture{std::nullopt, {},
                      QStringLiteral("Image processing error: ") + whatOf(error)};
  }
}

QCoro::Task<bool> FileProcessingNotifier::rotateLeft() {
  return turnPicture(CanvasViewTransform::rotateLeft);
}
QCoro::Task<bool> FileProcessingNotifier::rotateRight() {
  return turnPicture(CanvasViewTransform::rotateRight);
}
QCoro::Task<bool> FileProcessingNotifier::flipHorizontal() {
  return turnPicture(CanvasViewTransform::flipHorizontal);
}
QCoro::Task<bool> FileProcessingNotifier::flipVertical() {
  return turnPicture(CanvasViewTransform::flipVertical);
}

// The body never waits, so both state changes happen within the one call. No load number is taken,
// so a load that finishes later replaces the turned picture with an unturned one.
QCoro::Task<bool> FileProcessingNotifier::turnPicture(CanvasViewTransform transform) {
  if (!m_state.background)
    co_return false;
  // Copied because setState replaces m_state, while the sizes from before the turn are needed for
  // both the new background and the motion.
  const ImageBackground old = *m_state.background;
  auto loading = m_state;
  loading.isLoading = true;
  loading.error.reset();
  setState(loading);
  const bool quarterTurn = transform == CanvasViewTransform::rotateLeft ||
                           transform == CanvasViewTransform::rotateRight;
  try {
    QImage turned;
    switch (transform) {
    case CanvasViewTransform::rotateLeft:
      turned = old.image.transformed(QTransform().rotate(90));
      break;
    case CanvasViewTransform::rotateRight:
      turned = old.image.transformed(QTransform().rotate(-90));
      break;
    case CanvasViewTransform::flipVertical:
      turned = old.image.mirrored(false, true);
      // The arguments of mirrored are horizontal, then vertical.
      break;
    case CanvasViewTransform::flipHorizontal:
      turned = old.image.mirrored(true, false);
      break;
    }
    if (turned.isNull())
      throw failure(QStringLiteral("Unable to read background image"));
    auto next = m_state;
    next.isLoading = false;
    next.error.reset();
    // A quarter turn exchanges the sides, so 900×600 points becomes 600×900, while the pixels per
    // point stay the same. The page geometry is left as it was loaded.
    next.background = ImageBackground{quarterTurn ? old.height : old.width,
                                      quarterTurn ? old.width : old.height, std::move(turned),
                                      old.pixelRatio};
    // The new turn goes on the right so that it applies after the earlier ones, and it is built
    // from the picture as it was just before this turn. With the 400×300 image at ratio 2, two
    // left turns take (200, 200) to (350, 200) and then to (400, 350), the opposite corner of the
    // page.
    next.orientation.storedToShown =
        m_state.orientation.storedToShown * pageTurnTransform(transform, old);
    // Works as an exclusive or: a quarter turn toggles the flag and a mirror leaves it alone, so
    // two quarter turns bring it back to false.
    next.orientation.axesSwapped = m_state.orientation.axesSwapped != quarterTurn;
    setState(std::move(next));
    co_return true;
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << QStringLiteral("[Canvas] transform background error: ") +
                                         whatOf(error);
    // The copy still holds the old background and orientation, so a failed turn leaves picture and
    // measurements aligned.
    auto next = m_state;
    next.isLoading = false;
    next.error = QStringLiteral("Page update failed: ") + whatOf(error);
    setState(std::move(next));
    co_return false;
  }
}

} // namespace tavrin
