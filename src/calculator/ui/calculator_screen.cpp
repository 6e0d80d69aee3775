#include "calculator/ui/calculator_screen.h"

#include "app/model/app_container.h"
#include "app/model/snackbar_service.h"
#include "app/ui/screen_registry.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/model/calculator_table_source.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/volume_calculator_screen.h"
#include "canvas/model/canvas_providers.h"

#include <QStackedLayout>

#include <stdexcept>

namespace tavrin {

CalculatorScreen::CalculatorScreen(StateHolder<CalculatorMode> &mode, ChildFactory pricing,
                                   ChildFactory volume, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_pricing(std::move(pricing)), m_volume(std::move(volume)),
      m_stack(new QStackedLayout(this)) {
  setObjectName("CalculatorScreen");
  connect(&mode, &StateHolderSignals::changed, this, &CalculatorScreen::showMode);
  showMode();
}

void CalculatorScreen::showMode() {
  const CalculatorMode mode = m_mode.value() == CalculatorMode::volume && m_volume
                                  ? CalculatorMode::volume
                                  : CalculatorMode::pricing;
  if (m_shown == mode)
    return;
  m_shown = mode;
  QWidget *next = mode == CalculatorMode::volume ? m_volume() : m_pricing();
  m_stack->addWidget(next);
  m_stack->setCurrentWidget(next);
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
    const auto pricing = [&providers, &canvas, snackbar]() -> QWidget * {
      auto *source = new ProvidersTableSource(providers, canvas);
      auto *screen = new CalculatorScreenDesktop(*source, canvas.calculatorMode, snackbar);
      // After the screen's own children, so the table goes before its source.
      source->setParent(screen);
      return screen;
    };
    const auto volume = [&providers, &canvas]() -> QWidget * {
      return new VolumeCalculatorScreenDesktop(providers,
                                               new CalculatorModeToggle(canvas.calculatorMode));
    };
    return new CalculatorScreen(canvas.calculatorMode, pricing, volume);
  });
}

} // namespace tavrin
