// The stored pages, page pictures and canvas view an export reads, each read logged in order; a
// page's picture can be held back until the test lets it load.
#pragma once

#include "export/model/plan_pdf_export_controller.h"
#include "support/coro.h"
#include "support/task_scope.h"

#include <QCoro/QCoroFuture>
#include <QImage>
#include <QPromise>
#include <QStringList>

#include <functional>
#include <map>
#include <set>

namespace tavrin::test {

// Holds a page's picture until opened.
struct PictureGate {
  PictureGate() { opened.start(); }
  QPromise<void> opened;
};

inline void openGate(PictureGate &gate) { gate.opened.finish(); }

class FakePlanPages {
public:
  // A plain white page.
  static ImageBackground pictureOf(QSize size) {
    ImageBackground background;
    background.image = QImage(size, QImage::Format_RGB32);
    background.image.fill(Qt::white);
    background.width = size.width();
    background.height = size.height();
    background.pixelRatio = 1.0;
    return background;
  }

  // The controller's services over this fake; it outlives them.
  PlanPdfExportServices services(SaveFileDialog &dialog,
                                 std::function<void(const QString &)> showMessage) {
    return {.saveDialog = dialog,
            .showMessage = std::move(showMessage),
            .fetchPageById = [this](const QString &id) -> std::optional<ProjectPage> {
              log << "read " + id;
              const auto found = stored.find(id);
              return found == stored.end() ? std::nullopt : std::optional(found->second);
            },
            .upsertPageInState = [this](const ProjectPage &page) { log << "upsert " + page.uid; },
            .loadPagePicture = [this](ProjectPage page) { return loadPicture(std::move(page)); },
            .openView = [this] { return view; }};
  }

  QCoro::Task<ImageBackground> loadPicture(ProjectPage page) {
    log << "picture " + page.uid;
    // A gate dropped with the fake wakes the load after the fake is gone: it then reads nothing.
    if (const auto gate = gates.find(page.uid); gate != gates.end())
      co_await m_tasks.guard([](QFuture<void> opened) -> QCoro::Task<void> {
        co_await opened;
      }(gate->second->opened.future()));
    if (unloadable.count(page.uid))
      throw std::runtime_error("No local file and no serverPath for page " +
                               page.uid.toStdString());
    log << "loaded " + page.uid;
    co_return pictureFor ? pictureFor(page) : pictureOf({100, 80});
  }

  std::map<QString, ProjectPage> stored; // the local store's page rows
  std::map<QString, PictureGate *> gates;
  // The picture each page loads; a white 100 x 80 page by default.
  std::function<ImageBackground(const ProjectPage &)> pictureFor;
  std::set<QString> unloadable;
  OpenCanvasView view; // what the canvas shows
  QStringList log;

private:
  TaskScope m_tasks; // last: a held load stops touching the fake once it goes
};

} // namespace tavrin::test
