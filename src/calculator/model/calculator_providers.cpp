/*
 * Keeps the calculator's pages, overlays, pricing listens and rows in step with the active project
 * and page. A change of project or page runs followProject, which points m_pages at the right
 * project, and then rebuildOverlays, which replaces both overlay controllers and the listens.
 * Changes in the pricing overlay, a listened page's pricing or the drafts run only rebuildRows,
 * which combines them into a new row notifier and emits stateChanged. The order matters, since
 * each step reads what the one before it left behind. The remaining functions answer questions
 * from the current state or attach a build item through the pricing actions.
 */
#include "calculator/model/calculator_providers.h"

#include "app/model/snackbar_service.h"
#include "projects/model/project_pages_controller.h"

#include <QSignalBlocker>

namespace tavrin {

// The lambdas read this object when they are called, so the pricing actions see whichever overlay
// is current although none exists yet at this point.
CalculatorProviders::CalculatorProviders(std::optional<QString> uid, bool grouped,
                                         CalculatorServices services)
    : m_uid(std::move(uid)), m_grouped(grouped), m_services(services),
      m_perimeter(
          {services.perimeterStore, services.perimeterRepository, services.timers, m_notices},
          [this] { return m_uid; }),
      m_actions([this] { return pricingContext(); }, m_perimeter) {
  m_buildItems =
      std::make_unique<BuildItemsController>(m_uid, services.buildItemsRepository, services.clock);
  // The project is followed first because rebuildOverlays reads its pages from m_pages.
  auto onInputs = [this] {
    followProject();
    rebuildOverlays();
  };
  connect(&services.projectActive, &StateHolderSignals::changed, this, onInputs);
  // The grouped overlays are given no active page, so switching pages does not have to rebuild
  // them.
  if (!m_grouped)
    connect(&services.activePage, &StateHolderSignals::changed, this, onInputs);
  connect(&services.projectPages, &ProjectPagesControllers::replaced, this,
          [this](const QString &projectId) {
            if (projectId != m_followedProject)
              return;
            // The project id is unchanged, so without this reset followProject would return early
            // and stay connected to the replaced controller.
            m_followedProject.reset();
            followProject();
            rebuildOverlays();
          });
  connect(&m_pages, &StateHolderSignals::changed, this, &CalculatorProviders::rebuildOverlays);
  connect(&m_drafts, &StateHolderSignals::changed, this, &CalculatorProviders::rebuildRows);
  // The signals report only later changes, so the present state is taken up here.
  followProject();
  rebuildOverlays();
}

CalculatorProviders::~CalculatorProviders() {
  // The rows hold plain pointers to the overlay and the actions, so they go while both still
  // exist; the listens likewise go before the registry that issued them.
  m_rows.reset();
  m_pricingListens.clear();
}

std::optional<QString> CalculatorProviders::projectId() const {
  // In single-page mode the open page decides the project, even when another one is active; the
  // active project is used only while no page is open.
  if (!m_grouped) {
    if (const auto &page = m_services.activePage.value())
      return page->projectUID;
  }
  if (const auto &project = m_services.projectActive.value())
    return project->uid;
  return std::nullopt;
}

void CalculatorProviders::followProject() {
  const std::optional<QString> id = projectId();
  if (id == m_followedProject)
    return;
  disconnect(m_pagesConnection);
  m_followedProject = id;
  // Keeps the updates below from triggering rebuildOverlays through m_pages. The callers rebuild
  // once themselves after this returns; later page changes do signal.
  const QSignalBlocker quiet(&m_pages);
  if (!id) {
    m_pages.update({});
    return;
  }
  ProjectPagesController &controller = m_services.projectPages.of(*id);
  // Looks the controller up again on each signal instead of capturing the reference, since a
  // project's controller can be replaced.
  m_pagesConnection = connect(&controller, &ProjectPagesController::stateChanged, this, [this] {
    if (m_followedProject)
      m_pages.update(m_services.projectPages.of(*m_followedProject).state().pages);
  });
  m_pages.update(controller.state().pages);
}

void CalculatorProviders::rebuildOverlays() {
  const std::optional<QString> project = projectId();
  CalculatorInputs inputs{.uid = m_uid,
                          .projectId = project,
                          .activePage = m_grouped ? std::nullopt : m_services.activePage.value(),
                          .pages = project ? m_pages.pages() : std::vector<ProjectPage>{},
                          .grouped = m_grouped};
  m_pricingPages = tavrin::pricingPages(m_grouped, inputs.pages, m_services.activePage.value());
  // The old rows point at the overlay replaced on the next line, so they must be gone first.
  m_rows.reset();
  m_overlay = std::make_unique<CalculatorOverlayController>(
      inputs, m_services.pricingRepository, m_services.pricingStore, m_services.clock);
  m_volume = std::make_unique<VolumeCalculatorOverlayController>(
      std::move(inputs), m_services.volumeRepository, m_services.volumeStore, m_services.clock);
  connect(m_overlay.get(), &NotifierSignals::stateChanged, this, &CalculatorProviders::rebuildRows);
  listenToPricingPages();
  rebuildRows();
}

void CalculatorProviders::listenToPricingPages() {
  std::vector<PerimeterPricingRegistry::Listen> listens;
  if (m_uid) {
    for (const ProjectPage &page : pricingPages()) {
      if (!pageHasDerivedRows(page))
        continue;
      listens.push_back(m_perimeter.listen({page.uid, page.projectUID, *m_uid}));
      // A page that stays listened to is already connected. Without the unique connection each
      // rebuild would add another, and one change would rebuild the rows several times.
      connect(&listens.back().get(), &NotifierSignals::stateChanged, this,
              &CalculatorProviders::rebuildRows, Qt::UniqueConnection);
    }
  }
  // The new listens are taken before the old ones go, so kept pages do not pause.
  m_pricingListens = std::move(listens);
}

// Null without a user or when the registry has no controller for the page. The pointer refers to
// the controller's own state, so it is for immediate use and not for keeping.
const PerimeterPricingState *CalculatorProviders::pricingStateOf(const ProjectPage &page) const {
  if (!m_uid)
    return nullptr;
  const PerimeterPricingController *controller =
      m_perimeter.find({page.uid, page.projectUID, *m_uid});
  return controller ? &controller->state() : nullptr;
}

std::vector<DerivedMeasurement> CalculatorProviders::derivedMeasurements() const {
  if (!m_uid)
    return {};
  return tavrin::derivedMeasurements(
      pricingPages(), [this](const ProjectPage &page) { return pricingStateOf(page); });
}

AsyncValue<CalculatorDoc> CalculatorProviders::pricingOverlay() const {
  return tavrin::pricingOverlay(m_overlay->state(), derivedMeasurements());
}

bool CalculatorProviders::perimeterPricingIncomplete() const {
  return tavrin::perimeterPricingIncomplete(
      m_uid.has_value(), pricingPages(),
      [this](const ProjectPage &page) { return pricingStateOf(page); });
}

bool CalculatorProviders::pricingIncomplete() const {
  PricingCompleteness inputs{.overlay = &m_overlay->state(),
                             .hasLoadedPricing = m_overlay->hasLoadedPricing(),
                             .perimeterIncomplete = perimeterPricingIncomplete()};
  if (m_grouped && m_services.projectActive.value()) {
    // Read from the project's controller and not from m_pages, because only its state tells
    // whether pages are still loading or more remain.
    const ProjectPagesState &pages =
        m_services.projectPages.of(m_services.projectActive.value()->uid).state();
    inputs.grouped = true;
    inputs.pagesLoading = pages.isLoading;
    inputs.pagesHaveMore = pages.hasMore;
    inputs.pages = pages.pages;
  }
  return tavrin::pricingIncomplete(inputs);
}

bool CalculatorProviders::projectPagesHaveMore() const {
  const std::optional<QString> project = projectId();
  return m_grouped && project && m_services.projectPages.of(*project).state().hasMore;
}

// Part and derived row ids carry their page id, which leads to that page's perimeter pricing. For
// any other id no controller is looked up and the check gets null.
bool CalculatorProviders::pricingTargetReady(const QString &rowId) const {
  const std::optional<QString> project = projectId();
  std::optional<QString> pageId;
  if (const auto part = PartTarget::parse(rowId))
    pageId = part->pageId;
  else if (const auto derived = DerivedTarget::parse(rowId))
    pageId = derived->pageId;
  const PerimeterPricingController *controller =
      m_uid && project && pageId ? m_perimeter.find({*pageId, *project, *m_uid}) : nullptr;
  return tavrin::pricingTargetReady(rowId, m_uid && project,
                                    controller ? &controller->state() : nullptr);
}

std::vector<VolumeCalculatorItem> CalculatorProviders::volumeCalculatorItems() const {
  return tavrin::volumeCalculatorItems(pricingPages(), m_volume->state().value(), m_grouped);
}

QCoro::Task<bool> CalculatorProviders::attachBuildItem(CalculatorItem row, BuildItem item) {
  constexpr std::chrono::seconds kShown{4};
  // Held as a local so that the messages after the await do not need this object.
  SnackbarService *snackbar = m_services.snackbar;
  auto tell = [snackbar, kShown](const QString &text) {
    if (snackbar)
      snackbar->show(text, std::nullopt, kShown);
  };
  if (!pricingTargetReady(row.id)) {
    const std::optional<DerivedKind> kind =
        row.derived ? std::optional(row.derived->kind) : std::nullopt;
    // A row without a derived kind matches neither test and gets the perimeter text, as perimeter
    // rows do.
    tell(kind == DerivedKind::wall        ? "Wait for wall pricing to finish loading."
         : kind == DerivedKind::component ? "Wait for part pricing to finish loading."
                                          : "Wait for perimeter pricing to finish loading.");
    co_return false;
  }
  try {
    co_await m_actions.addAttachedItem(row.id, item.name, item.id, item.cost, item.markup);
  } catch (const std::exception &) {
    // The failure ends here as a message and false, so the caller has only the result to check.
    tell("Unable to save material. Please try again.");
    co_return false;
  }
  tell("Build item added to " + row.name + ".");
  co_return true;
}

// The overlay pointer is good only until the next rebuildOverlays, so a context should be fetched
// anew for each action.
PricingContext CalculatorProviders::pricingContext() const {
  const auto &project = m_services.projectActive.value();
  return {.uid = m_uid,
          .projectId = project ? std::optional(project->uid) : std::nullopt,
          .activePage = m_services.activePage.value(),
          .pricingPages = pricingPages(),
          .overlay = m_overlay.get()};
}

void CalculatorProviders::rebuildRows() {
  // Computed once and used for the overlay, the walls and the part-priced set, so all three
  // describe the same moment.
  const std::vector<DerivedMeasurement> derived = derivedMeasurements();
  const AsyncValue<CalculatorDoc> overlay = tavrin::pricingOverlay(m_overlay->state(), derived);
  CalculatorRowInputs inputs{
      .grouped = m_grouped,
      .activePage = m_grouped ? std::nullopt : m_services.activePage.value(),
      .overlay = overlay.value() ? std::optional(*overlay.value()) : std::nullopt,
      .pages = projectId() ? m_pages.pages() : std::vector<ProjectPage>{},
      .walls = derivedWalls(derived),
      .drafts = m_drafts.value(),
      .partPriced = partPricedMeasurements(derived, m_overlay->state().value())};
  // The rows are replaced whole, so values the old notifier showed ahead of a save give way to
  // what the overlay and pricing states now hold.
  m_rows = std::make_unique<CalculatorLocalNotifier>(
      std::move(inputs),
      CalculatorLocalNotifier::Services{m_overlay.get(), &m_actions, m_services.snackbar});
  // Emitted last, so that listeners reading the rows find the new notifier.
  emit stateChanged();
}

} // namespace tavrin
