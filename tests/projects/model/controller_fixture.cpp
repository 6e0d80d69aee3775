#include "controller_fixture.h"

#include "storage/record_mappers.h"

namespace tavrin::test {

ControllerFixture::ControllerFixture() {
  makeController();
  // The page lists' first pulls end before a test writes: a pull fetched earlier and applied
  // after a write would race it.
  waitUntil([&] { return !engine->isWorking(); });
}

ControllerFixture::~ControllerFixture() { controller.reset(); }

void ControllerFixture::makeController() {
  controller = std::make_unique<ProjectLocalController>(ProjectLocalServices{
      *db, *repo, *pageLists, projectActive, openPage, canvas, geometry, snackbar, picker, clock});
}

void ControllerFixture::open(const QString &pageId) {
  const ProjectPage page = stored(pageId);
  openPage.open(page);
  canvas.measurements = page.measurements;
}

int ControllerFixture::printedAt(const QString &prefix) const {
  for (size_t i = 0; i < printed.lines.size(); ++i)
    if (printed.lines[i].startsWith(prefix))
      return static_cast<int>(i);
  return -1;
}

ProjectPage ControllerFixture::stored(const QString &pageId) {
  return PageEntityMapper::toRemote(db->pageEntitys().getByKey(pageId).value());
}

} // namespace tavrin::test
