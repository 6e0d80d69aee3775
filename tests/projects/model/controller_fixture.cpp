#include "controller_fixture.h"

#include "storage/record_mappers.h"

namespace tavrin::test {

namespace {

std::vector<QString> *g_printed = nullptr;

void capture(QtMsgType, const QMessageLogContext &, const QString &line) {
  if (g_printed)
    g_printed->push_back(line);
}

} // namespace

ControllerFixture::ControllerFixture() {
  controller = std::make_unique<ProjectLocalController>(
      ProjectLocalServices{*db, *repo, *engine, *pageLists, projectActive, activePage, canvas,
                           geometry, snackbar, picker, clock});
  g_printed = &printed;
  qInstallMessageHandler(capture);
  // The page lists' first pulls end before a test writes: a pull fetched earlier and applied
  // after a write would race it.
  waitUntil([&] { return !engine->isWorking(); });
}

ControllerFixture::~ControllerFixture() {
  qInstallMessageHandler(nullptr);
  g_printed = nullptr;
  controller.reset();
}

void ControllerFixture::open(const QString &pageId) {
  const ProjectPage page = stored(pageId);
  activePage.set(page);
  canvas.measurements = page.measurements;
}

int ControllerFixture::printedAt(const QString &prefix) const {
  for (size_t i = 0; i < printed.size(); ++i)
    if (printed[i].startsWith(prefix))
      return static_cast<int>(i);
  return -1;
}

ProjectPage ControllerFixture::stored(const QString &pageId) {
  return PageEntityMapper::toRemote(db->pageEntitys().getByKey(pageId).value());
}

} // namespace tavrin::test
