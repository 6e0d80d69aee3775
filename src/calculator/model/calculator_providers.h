// The calculator in the signed-in user's scope: the controllers and derived values it shows,
// each rebuilt when what it is made from changes. The pricing and volume overlays are made anew
// on a change of open project, of open page (phones and tablets) or of the project pages'
// fingerprint; the rows on any change of the overlay, the perimeter pricing of a priced page, the
// wall-height drafts or the pages.
#pragma once

#include "calculator/model/build_items_controller.h"
#include "calculator/model/calculator_local_notifier.h"
#include "calculator/model/calculator_overlay_controller.h"
#include "calculator/model/grouped_calculator_pages.h"
#include "calculator/model/pricing_actions.h"
#include "calculator/model/volume_calculator_overlay_controller.h"
#include "projects/model/project_state.h"

#include <QMetaObject>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class ProjectPagesControllers;
class SnackbarService;

// What the calculator is built from; all must outlive it.
struct CalculatorServices {
  CalculatorOverlayRepository &pricingRepository;
  CalculatorOverlayStore &pricingStore;
  VolumeCalculatorOverlayRepository &volumeRepository;
  VolumeCalculatorOverlayStore &volumeStore;
  PerimeterPricingStore &perimeterStore;
  PerimeterPricingRepository &perimeterRepository;
  BuildItemsRepository &buildItemsRepository;
  ProjectPagesControllers &projectPages;
  const ProjectActiveHolder &projectActive;
  const StateHolder<std::optional<ProjectPage>> &activePage;
  SnackbarService *snackbar = nullptr;
  TimerFactory &timers;
  Clock &clock;
};

class CalculatorProviders : public NotifierSignals {
public:
  // `uid`: the scope's user (none signed out); `grouped`: desktop, all pages of the project.
  CalculatorProviders(std::optional<QString> uid, bool grouped, CalculatorServices services);
  ~CalculatorProviders() override;

  bool grouped() const { return m_grouped; }
  // The project whose pages are priced: the open page's, else the open project's.
  std::optional<QString> projectId() const;
  const std::vector<ProjectPage> &groupedPages() const { return m_pages.pages(); }
  // Desktop: the project's pages; elsewhere the open page. Fixed until the overlays rebuild.
  const std::vector<ProjectPage> &pricingPages() const { return m_pricingPages; }

  CalculatorOverlayController &calculatorOverlay() { return *m_overlay; }
  VolumeCalculatorOverlayController &volumeCalculatorOverlay() { return *m_volume; }
  CalculatorLocalNotifier &calculatorLocal() { return *m_rows; }
  BuildItemsController &buildItems() { return *m_buildItems; }
  PricingActions &pricingActions() { return m_actions; }
  PerimeterPricingRegistry &perimeterPricing() { return m_perimeter; }
  PricingNoticesNotifier &perimeterOperationNotices() { return m_notices; }
  StateHolder<std::map<QString, WallHeightDraft>> &wallHeightDrafts() { return m_drafts; }
  BuildItemPanelState &buildItemPanel() { return m_panel; }

  // Points into the pricing pages and the page controllers' states.
  std::vector<DerivedMeasurement> derivedMeasurements() const;
  AsyncValue<CalculatorDoc> pricingOverlay() const;
  bool perimeterPricingIncomplete() const;
  bool pricingIncomplete() const;
  // Grouped: whether the project's page list holds pages not loaded yet.
  bool projectPagesHaveMore() const;
  bool pricingTargetReady(const QString &rowId) const;
  std::vector<VolumeCalculatorItem> volumeCalculatorItems() const;

  // Attaches a copy of a build item to a calculator row, telling the user how it went; true when
  // attached (the picker then closes). A row whose pricing is still loading takes nothing.
  QCoro::Task<bool> attachBuildItem(CalculatorItem row, BuildItem item);

private:
  PricingContext pricingContext() const;
  const PerimeterPricingState *pricingStateOf(const ProjectPage &page) const;
  void followProject();
  void rebuildOverlays();
  void listenToPricingPages();
  void rebuildRows();

  std::optional<QString> m_uid;
  bool m_grouped;
  CalculatorServices m_services;
  GroupedCalculatorPages m_pages;
  std::optional<QString> m_followedProject;
  std::vector<ProjectPage> m_pricingPages;
  QMetaObject::Connection m_pagesConnection;
  PricingNoticesNotifier m_notices;
  PerimeterPricingRegistry m_perimeter;
  std::vector<PerimeterPricingRegistry::Listen> m_pricingListens;
  StateHolder<std::map<QString, WallHeightDraft>> m_drafts;
  BuildItemPanelState m_panel;
  std::unique_ptr<CalculatorOverlayController> m_overlay;
  std::unique_ptr<VolumeCalculatorOverlayController> m_volume;
  std::unique_ptr<BuildItemsController> m_buildItems;
  PricingActions m_actions;
  std::unique_ptr<CalculatorLocalNotifier> m_rows;
};

} // namespace tavrin
