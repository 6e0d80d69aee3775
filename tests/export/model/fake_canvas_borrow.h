// A canvas to lend that records what each borrow did, in order, and can hold a page's picture
// back until the test lets it load.
#pragma once

#include "export/model/canvas_borrow.h"
#include "support/coro.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <map>
#include <set>

namespace tavrin::test {

// Holds a page's load until opened.
inline void openGate(CanvasBorrowTurn &gate) {
  gate.isReady = true;
  emit gate.ready();
}

class FakeCanvasBorrow : public CanvasBorrow {
public:
  FakeCanvasBorrow() {
    user.activePage = std::nullopt;
    user.viewportSize = QSizeF(400, 300);
  }

  // A plain white page. A page listed in `unloadable` loads as another page's picture.
  static ImageBackground pictureOf(QSize size) {
    ImageBackground background;
    background.image = QImage(size, QImage::Format_RGB32);
    background.image.fill(Qt::white);
    background.width = size.width();
    background.height = size.height();
    background.pixelRatio = 1.0;
    return background;
  }

  void keep() override {
    log << "keep";
    kept = current;
  }

  QCoro::Task<LoadedPicture> loadPage(Project, ProjectPage page) override {
    log << "load " + page.uid;
    current.activePage = page;
    current.state = CanvasState();
    current.picture = {};
    if (const auto gate = gates.find(page.uid); gate != gates.end() && !gate->second->isReady)
      co_await qCoro(gate->second, &CanvasBorrowTurn::ready);
    const ImageBackground picture = pictureFor ? pictureFor(page) : pictureOf({100, 80});
    current.picture = {picture,
                       unloadable.count(page.uid) ? QStringLiteral("someone-else") : page.uid};
    log << "loaded " + page.uid;
    co_return current.picture;
  }

  void apply(const std::vector<CanvasMeasurement> &measurements, const std::optional<Scale> &,
             MeasurementSystem system) override {
    log << QStringLiteral("apply %1 (%2)")
               .arg(current.activePage ? current.activePage->uid : QString())
               .arg(measurements.size());
    current.state.allLinearLines = measurements;
    current.state.measurementSystem = system;
  }

  CanvasState state() const override { return current.state; }

  QCoro::Task<void> restore() override {
    log << "restore";
    current = kept;
    co_return;
  }

  CanvasViewSnapshot snapshot() const override { return current; }

  QCoro::Task<std::vector<CanvasMeasurement>>
  loadPersistedMeasurementsForPage(QString pageId) override {
    log << "stored " + pageId;
    const auto found = stored.find(pageId);
    co_return found == stored.end() ? std::vector<CanvasMeasurement>() : found->second;
  }

  // Sets the user's canvas: what the view shows before any borrow.
  void showUser(const CanvasViewSnapshot &view) {
    user = view;
    current = view;
  }

  CanvasViewSnapshot user;
  CanvasViewSnapshot current;
  CanvasViewSnapshot kept;
  QStringList log;
  std::map<QString, CanvasBorrowTurn *> gates;
  // The picture each page loads; a white 100 x 80 page by default.
  std::function<ImageBackground(const ProjectPage &)> pictureFor;
  std::set<QString> unloadable;
  std::map<QString, std::vector<CanvasMeasurement>> stored;
};

} // namespace tavrin::test
