/*
 * Swaps between the pricing and the volume calculator as a shared mode holder changes, and
 * connects both to the signed-in user's services. The registered builder looks up the user's
 * scope, throws if that or the calculator's providers are absent, and packs what it found into two
 * factories. CalculatorScreen calls a factory when its mode becomes the shown one and drops the
 * previous child after the swap. The pricing factory makes a table source and a screen for the
 * form factor it is given, then ties the source's lifetime to that screen. What is captured by
 * reference must outlive the widgets.
 */
#include "calculator/ui/calculator_screen.h"

#include "accounts/model/onboarding.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/snackbar_service.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/screen_registry.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/model/calculator_table_source.h"
#include "calculator/ui/build_item_panel.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_tour.h"
#include "calculator/ui/volume_calculator_screen.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/model/canvas_scope.h"
#include "shared/ui/qt_save_file_dialog.h"

#include <QStackedLayout>

#include <stdexcept>

namespace tavrin {

CalculatorScreen::CalculatorScreen(StateHolder<CalculatorMode> &mode, ChildFactory pricing,
                                   ChildFactory volume, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_pricing(std::move(pricing)), m_volume(std::move(volume)),
      m_stack(new QStackedLayout(this)) {
  setObjectName("CalculatorScreen");
  // The signal reports later changes, so the first child comes from the direct call below; m_shown
  // is still empty then, and showMode() cannot return early.
  connect(&mode, &StateHolderSignals::changed, this, &CalculatorScreen::showMode);
  showMode();
}

void CalculatorScreen::showMode() {
  // An empty volume factory falls back to pricing. A change from pricing to volume then resolves
  // to pricing again, equals m_shown, and the current child stays.
  const CalculatorMode mode = m_mode.value() == CalculatorMode::volume && m_volume
                                  ? CalculatorMode::volume
                                  : CalculatorMode::pricing;
  if (m_shown == mode)
    return;
  m_shown = mode;
  QWidget *next = mode == CalculatorMode::volume ? m_volume() : m_pricing();
  m_stack->addWidget(next);
  m_stack->setCurrentWidget(next);
  // Null on the first call. The mode change can come from a chip inside the old child, whose click
  // handler still calls restyle() after setting the mode, so the child must live until control is
  // back in the event loop.
  if (m_child) {
    m_stack->removeWidget(m_child);
    m_child->deleteLater();
  }
  m_child = next;
}

void registerCalculatorScreens(ScreenRegistry &screens) {
  screens.add("CalculatorScreen", [](const RouteContext &context) -> QWidget * {
    AppContainer *scope = context.container ? context.container->userScope() : nullptr;
    if (!scope)
      throw std::logic_error("Nobody is signed in");
    auto *calculator = scope->find<CalculatorScope>();
    if (!calculator || !calculator->providers())
      throw std::logic_error("The calculator is not ready");
    CalculatorProviders &providers = *calculator->providers();
    CanvasProviders &canvas = scope->get<CanvasProviders>();
    SnackbarService *snackbar = scope->find<SnackbarService>();
    OnboardingController *onboarding = scope->find<OnboardingController>();
    // Part rows are renamed and removed through the canvas's page measurements, as in its list.
    const auto *canvasScope = scope->find<CanvasScope>();
    const std::optional<MeasurementRowServices> partRows =
        canvasScope && canvasScope->session() && snackbar
            ? std::optional(measurementRowServices(*canvasScope->session(), *snackbar))
            : std::nullopt;
    AppRouter *router = context.router;
    StateHolder<CalculatorMode> &mode = canvas.calculatorMode;
    // Shared because the share sheet is built before a screen exists: the pricing factory sets the
    // window later on this same object.
    auto saveDialog = std::make_shared<QtSaveFileDialog>();
    auto shareSheet = std::make_shared<SaveDialogShareSheet>(saveDialog);
    const auto back = [router] {
      if (router)
        router->pop();
    };
    // Phones and tablets export the open page.
    const auto exportInputs = [&providers, &mode] {
      return calculatorExportInputs(providers, mode.value(), false);
    };
    const auto exportAction = [exportInputs, shareSheet] {
      return new CalculatorExportAction(exportInputs, shareSheet);
    };
    // The factory outlives the builder's locals, so the helpers are copied in; the references
    // point into the user's scope.
    const auto pricing = [=, &providers, &canvas, &mode]() -> QWidget * {
      return new ResponsiveLayout([=, &providers, &canvas, &mode](DeviceFormFactor formFactor) {
        const bool touch = formFactor != DeviceFormFactor::desktop;
        auto *source = new ProvidersTableSource(providers, canvas, touch);
        QWidget *screen = nullptr;
        if (!touch) {
          auto *desktop = new CalculatorScreenDesktop(*source, mode, snackbar, nullptr, partRows);
          if (onboarding)
            new CalculatorTour(*desktop, *desktop->table(), nullptr, formFactor, *onboarding);
          screen = desktop;
        } else {
          // The hooks may run after the source is deleted; this pointer then reads null and they
          // answer with an empty list or false.
          const QPointer<CalculatorTableSource> rows(source);
          // The screen needs its back hook before the tour can exist, as the tour needs the
          // screen. Copies of the hook share this holder and see the tour once it is set; the
          // QPointer inside turns null if the tour is deleted.
          auto tour = std::make_shared<QPointer<CalculatorTour>>();
          CalculatorTouchHooks hooks{
              .back =
                  [back, tour] {
                    if (*tour)
                      (*tour)->popped();
                    back();
                  },
              .buildItemPanel = [&providers, rows](bool embedded) -> QWidget * {
                return new BuildItemTouchPanel(
                    providers.buildItems(), providers.buildItemPanel(), embedded,
                    [rows] {
                      return rows ? rows->tableInputs().items : std::vector<CalculatorItem>{};
                    },
                    [rows](QString rowId, BuildItem item) -> QCoro::Task<bool> {
                      // The caller still gets a task to await, one that ends with false. The
                      // lambda captures nothing, so the coroutine does not depend on the temporary
                      // lambda object.
                      if (!rows)
                        return []() -> QCoro::Task<bool> { co_return false; }();
                      return rows->attachBuildItem(std::move(rowId), std::move(item));
                    });
              },
              .exportInputs = exportInputs,
              .shareSheet = shareSheet,
              .partRows = partRows};
          CalculatorScreenTouch *touchScreen = nullptr;
          if (formFactor == DeviceFormFactor::phone)
            touchScreen = new CalculatorScreenMobile(*source, mode, snackbar, hooks);
          else
            touchScreen = new CalculatorScreenTablet(*source, mode, snackbar, hooks);
          if (onboarding)
            *tour =
                new CalculatorTour(*touchScreen, *touchScreen->table(),
                                   touchScreen->exportAction()->button(), formFactor, *onboarding);
          screen = touchScreen;
        }
        // After the screen's own children, so the table goes before its source.
        source->setParent(screen);
        saveDialog->setWindow(screen); // the share sheet's save dialogs open over it
        return screen;
      });
    };
    const auto volume = [=, &providers, &mode]() -> QWidget * {
      return new VolumeCalculatorScreen(
          [=, &providers, &mode](DeviceFormFactor formFactor) -> QWidget * {
            auto *toggle = new CalculatorModeToggle(mode);
            switch (formFactor) {
            case DeviceFormFactor::phone:
              return new VolumeCalculatorScreenMobile(providers, toggle, exportAction(), back);
            case DeviceFormFactor::tablet:
              return new VolumeCalculatorScreenTablet(providers, toggle, exportAction(), back);
            case DeviceFormFactor::desktop:
              break;
            }
            return new VolumeCalculatorScreenDesktop(providers, toggle);
          });
    };
    return new CalculatorScreen(mode, pricing, volume);
  });
}

} // namespace tavrin
