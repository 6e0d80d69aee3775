/*
 * Switches the canvas to another page through one coroutine, `open`, whose steps are small methods
 * run in an order the caller picks. `begin` closes the editors, counts the opening and returns a
 * Ticket. The only wait is for the page file, and afterwards `stillCurrent` compares the Ticket
 * with the counter, the active page and the caller before anything more is written to the canvas.
 * Steps after that check run without waiting, so no other opening on the same thread can slip in
 * between them.
 */
#include "canvas/model/canvas_page_opener.h"

#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {
namespace {

// Repairs run in the background; a failure is logged.
QCoro::Task<void> repairLogged(std::function<QCoro::Task<void>(ProjectPage)> check,
                               ProjectPage page) {
  // `check` and `page` live in this coroutine's own frame, so the repair can outlast the opening
  // that started it.
  try {
    co_await check(std::move(page));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] checkPageOnOpen failed: " +
                                         QString::fromUtf8(error.what());
  }
}

} // namespace

struct CanvasPageOpener::Ticket {
  int opening = 0;
  QString pageId;
  std::function<bool()> callerAlive;
};

CanvasPageOpener::CanvasPageOpener(CanvasProviders &providers, CanvasNotifierMobile &canvas,
                                   FileLoader loadFile)
    : m_providers(providers), m_canvas(canvas), m_loadFile(std::move(loadFile)) {}

CanvasPageOpener::~CanvasPageOpener() = default;

QCoro::Task<bool> CanvasPageOpener::open(PageOpenOrder order, Project project, ProjectPage page,
                                         PageOpenHooks hooks) {
  const Ticket ticket = begin(project, page, hooks);
  clearStep();
  if (order == PageOpenOrder::screen)
    applyStep(page, project.measurementSystem);
  // If the opener is destroyed during the wait, OwnerGone arrives here and the coroutine ends
  // without touching a member.
  try {
    co_await m_tasks.guard(loadStep(page));
  } catch (const OwnerGone &) {
    co_return false;
  }
  if (!stillCurrent(ticket))
    co_return false;
  if (order == PageOpenOrder::pageChooser)
    clearStep(); // drops what the page being left drew while the file loaded
  if (order != PageOpenOrder::screen)
    applyStep(page, page.measurementSystem);
  repairStep(page, hooks);
  indexStep(page, hooks);
  if (order == PageOpenOrder::row)
    qCInfo(lcCanvas).noquote() << "[PageTileDesktop] Open page uid=" + page.uid + " in project " +
                                      page.projectUID;
  co_return true;
}

CanvasPageOpener::Ticket CanvasPageOpener::begin(const Project &project, const ProjectPage &page,
                                                 const PageOpenHooks &hooks) {
  closeEditorsWithoutWriting();
  // Two openings of the same page share a page id, so only this number tells them apart: when the
  // second makes it 5, the ticket holding 4 fails.
  ++m_openings;
  if (hooks.setActiveProject)
    hooks.setActiveProject(project);
  m_providers.openPage.open(page);
  return Ticket{m_openings, page.uid, hooks.callerAlive};
}

bool CanvasPageOpener::stillCurrent(const Ticket &ticket) const {
  if (ticket.opening != m_openings)
    return false;
  const auto &open = m_providers.activePage.value();
  if (!open || open->uid != ticket.pageId)
    return false;
  // An empty `callerAlive` counts as a caller that is still there.
  return !ticket.callerAlive || ticket.callerAlive();
}

// A draft, an editor or the editing sheet belongs to the page being left: saving it afterwards
// would write it into the new page.
void CanvasPageOpener::closeEditorsWithoutWriting() {
  if (const auto &note = m_providers.measurementNoteEditor.value()) {
    // Copied, so the session stays whole whatever the canvas changes in the provider while
    // restoring it.
    const MeasurementNoteEditorSession session = *note;
    m_canvas.restoreNoteEditorSession(session);
    m_providers.measurementNoteEditor.set(std::nullopt);
  }
  m_providers.measurementLabelEditor.set(std::nullopt);
  m_providers.editingMeasurement.set(std::nullopt);
  m_providers.draggableSheetMode.set(MeasurementSheetMode::viewing);
  m_canvas.clearDraggingPointData();
}

void CanvasPageOpener::clearStep() { m_canvas.clearCanvas(); }

void CanvasPageOpener::applyStep(const ProjectPage &page, MeasurementSystem system) {
  m_canvas.applyProjectMeasurements(page.measurements, page.scale, system);
}

QCoro::Task<void> CanvasPageOpener::loadStep(ProjectPage page) {
  if (m_loadFile)
    co_await m_loadFile(std::move(page));
}

void CanvasPageOpener::repairStep(const ProjectPage &page, const PageOpenHooks &hooks) {
  // The returned task is dropped on purpose: the repair carries on alone and `open` completes
  // without it.
  if (hooks.checkPageOnOpen)
    repairLogged(hooks.checkPageOnOpen, page);
}

void CanvasPageOpener::indexStep(const ProjectPage &page, const PageOpenHooks &hooks) {
  if (!hooks.pageIndex)
    return;
  // Index 0 is a valid first page; a negative one leaves the current index as it was.
  if (const int index = hooks.pageIndex(page); index >= 0)
    m_providers.currentPageIndex.set(index);
}

} // namespace tavrin
