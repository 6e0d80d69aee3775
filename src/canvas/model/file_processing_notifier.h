// The picture drawn behind the open page's measurements: found locally or through the page-file
// service (its cache or the server), rendered (PDF) or decoded (images), measured in points, and
// turned or mirrored with the page.
#pragma once

#include "app/model/desktop_shell_ports.h" // CanvasViewTransform
#include "canvas/model/canvas_providers.h"
#include "domain/image_background.h"
#include "domain/loaded_page_geometry.h"
#include "domain/project_page.h"
#include "support/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTransform>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrin {

class LocalDatabase;
class PageFileService;
class PdfPageRenderer;

// "Rotate Left", "Rotate Right", "Flip Vertically" or "Flip Horizontally".
QString canvasViewTransformLabel(CanvasViewTransform transform);

// How the shown picture lies against the page as stored: the turns and mirrors since the load.
struct PageOrientation {
  QTransform storedToShown; // canvas units
  bool axesSwapped = false; // an odd number of quarter turns

  bool isIdentity() const { return storedToShown.isIdentity(); }
  bool operator==(const PageOrientation &) const = default;
};

struct FileConversionState {
  std::optional<ImageBackground> background;
  bool isLoading = false;
  std::optional<QString> error;
  std::optional<QString> sourcePageId; // the page `background` and `pageGeometry` belong to
  std::optional<LoadedPageGeometry> pageGeometry;
  PageOrientation orientation; // identity after every load

  bool operator==(const FileConversionState &) const = default;
};

// What the canvas says when the page's picture could not be had (no local copy, and the server
// copy unreachable): empty while a picture is shown, a load runs, or nothing failed.
QString pictureProblemText(const FileConversionState &state);

// The motion of canvas points that turns or mirrors `background` as drawn (200 units in from
// the canvas edge).
QTransform pageTurnTransform(CanvasViewTransform transform, const ImageBackground &background);

class FileProcessingNotifier : public QObject {
  Q_OBJECT
public:
  struct Options {
    // Downloads come through `files`, which must outlive the notifier; without it the notifier
    // keeps its own service over `cacheDirectory`, `cloudBaseUrl` and the two bounds below.
    PageFileService *files = nullptr;
    QString cacheDirectory;
    double devicePixelRatio = 1.0;
    std::chrono::milliseconds downloadTimeout{std::chrono::seconds(60)};
    int64_t maxFileBytes = int64_t{256} << 20; // a page file, local or downloaded
    QUrl cloudBaseUrl; // what a page's stored download address is fetched against
  };

  // `pageRows` names the files a page row keeps; may be null.
  FileProcessingNotifier(CanvasProviders &providers, PdfPageRenderer &renderer,
                         LocalDatabase *pageRows, Options options, QObject *parent = nullptr);
  ~FileProcessingNotifier() override;

  const FileConversionState &state() const { return m_state; }

  // Never throws. Only the latest load (or clearState) publishes; an earlier one still finishing
  // only leaves its download in the cache.
  QCoro::Task<void> loadFileFromDocument(ProjectPage page);
  // The page's picture as a load makes it (read, downloaded and cached, or rendered), unturned,
  // without showing it: the state is left as it is. Throws when there is none, or when the
  // notifier goes while it loads.
  QCoro::Task<ImageBackground> loadPagePicture(ProjectPage page);
  void markPageGeometryStored(const QString &pageId);
  void clearState();
  // Puts back a state kept earlier, turns included, in place of any load still running.
  void restoreKept(FileConversionState state);
  // False, with the state's error set, when the picture could not be turned; false without an
  // error when there is no picture.
  QCoro::Task<bool> rotateLeft();
  QCoro::Task<bool> rotateRight();
  QCoro::Task<bool> flipHorizontal();
  QCoro::Task<bool> flipVertical();
  // The one of the four above that `transform` names.
  QCoro::Task<bool> turnPicture(CanvasViewTransform transform);

signals:
  void stateChanged();

private:
  struct LoadedBytes {
    QByteArray bytes;
    QString source; // "localPath" or "download"
    QString extension;
  };
  struct Picture {
    std::optional<ImageBackground> background;
    LoadedPageGeometry geometry;
    QString error; // set when the PDF or image step failed
  };

  void setState(FileConversionState state);
  QCoro::Task<LoadedBytes> readBytes(ProjectPage page);
  QCoro::Task<LoadedBytes> download(ProjectPage page);
  std::optional<QString> storedCachedPath(const ProjectPage &page) const;
  QCoro::Task<Picture> processPdf(ProjectPage page, QByteArray bytes);
  QCoro::Task<Picture> processImage(ProjectPage page, QByteArray bytes);
  void publishPicture(const ProjectPage &page, const Picture &picture);
  void publishFailure(const QString &pageId, const QString &error);

  CanvasProviders &m_providers;
  PdfPageRenderer &m_renderer;
  LocalDatabase *m_pageRows;
  Options m_options;
  std::unique_ptr<PageFileService> m_ownFiles; // when none is given
  PageFileService &m_files;
  FileConversionState m_state;
  uint64_t m_latestLoad = 0; // bumped by every load and clearState
  TaskScope m_tasks;         // last: a load that ends after the notifier went publishes nothing
};

} // namespace tavrin
