/*
 * Builds a signed-in user's calculator in two steps and passes its page pricing on. The container
 * step places an empty scope object at once, under its own type and as the PagePricingSource, so
 * it can be looked up before there is anything to price. The projects scope's ready callback then
 * calls start, which makes the repositories and stores and, over references to them, the
 * providers. From there the providers' stateChanged goes out as changed; before it, pagePricingDoc
 * gives nullopt.
 */
#include "calculator/model/calculator_scope.h"

#include "app/model/app_container.h"
#include "app/model/layout_spec.h"
#include "app/model/snackbar_service.h"
#include "app/model/sync_startup.h"
#include "canvas/model/canvas_providers.h"
#include "cloud/cloud_app.h"
#include "projects/model/projects_session.h"
#include "sync/build_items_repository.h"
#include "sync/perimeter_pricing_repository.h"
#include "sync/perimeter_pricing_store.h"

namespace tavrin {

struct CalculatorScope::Stores {
  Stores(CloudApp &app, AppSyncStartup &startup)
      : pricingRemote(app), volumeRemote(app), pricing(*startup.database(), *startup.engine()),
        volume(*startup.database(), *startup.engine()), perimeterRemote(app),
        perimeter(*startup.database(), *startup.engine()), buildItems(app) {}

  CalculatorOverlayRepository pricingRemote;
  VolumeCalculatorOverlayRepository volumeRemote;
  CalculatorOverlayStore pricing;
  VolumeCalculatorOverlayStore volume;
  PerimeterPricingRepository perimeterRemote;
  PerimeterPricingStore perimeter;
  BuildItemsRepository buildItems;
};

// Defaulted here because Stores is complete only in this source, and the header's unique_ptr needs
// that to delete it. Members go in reverse order, so the providers are destroyed before the stores
// they refer to.
CalculatorScope::~CalculatorScope() = default;

void CalculatorScope::start(const QString &uid, AppContainer &scope, ProjectsSession &projects) {
  if (m_providers)
    return;
  // Stores come first: the services below hold references into this object, which must stay in
  // place as long as the providers live.
  m_stores = std::make_unique<Stores>(scope.get<CloudApp>(), scope.get<AppSyncStartup>());
  m_providers = std::make_unique<CalculatorProviders>(
      uid, targetPlatformOf(scope) == TargetPlatform::desktop,
      CalculatorServices{.pricingRepository = m_stores->pricingRemote,
                         .pricingStore = m_stores->pricing,
                         .volumeRepository = m_stores->volumeRemote,
                         .volumeStore = m_stores->volume,
                         .perimeterStore = m_stores->perimeter,
                         .perimeterRepository = m_stores->perimeterRemote,
                         .buildItemsRepository = m_stores->buildItems,
                         .projectPages = projects.pageLists(),
                         .projectActive = scope.get<ProjectActiveHolder>(),
                         .activePage = scope.get<CanvasProviders>().activePage,
                         .snackbar = scope.find<SnackbarService>(),
                         .timers = TimerFactory::system(),
                         .clock = Clock::system()});
  connect(m_providers.get(), &NotifierSignals::stateChanged, this, &PagePricingSource::changed);
}

std::optional<PerimeterPricingDoc> CalculatorScope::pagePricingDoc(const ProjectPage &page) const {
  return m_providers ? m_providers->pagePricingDoc(page) : std::nullopt;
}

void addCalculatorServices(AppContainer &container) {
  container.addUserScopeBuilder([](AppContainer &scope, const QString &uid) {
    auto &calculator = scope.emplace<CalculatorScope>();
    scope.expose<PagePricingSource>(calculator);
    auto &projects = scope.get<ProjectsScope>();
    // The session is fetched inside the callback, not before it, as it is dereferenced there and
    // must exist by then.
    projects.whenReady(&calculator, [&calculator, &scope, &projects, uid] {
      calculator.start(uid, scope, *projects.session());
    });
  });
}

} // namespace tavrin
