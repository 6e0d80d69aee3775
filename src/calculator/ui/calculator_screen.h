// The calculator section's screen: the pricing calculator or the volume calculator, as the
// calculator mode says, and its place in the screen registry.
#pragma once

#include "domain/calculator_doc.h"
#include "support/state_holder.h"

#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tavrin {

class ScreenRegistry;

class CalculatorScreen : public QWidget {
  Q_OBJECT
public:
  // Each factory builds a new child for its mode.
  using ChildFactory = std::function<QWidget *()>;

  CalculatorScreen(StateHolder<CalculatorMode> &mode, ChildFactory pricing, ChildFactory volume,
                   QWidget *parent = nullptr);
  QWidget *child() const { return m_child; }

private:
  void showMode();

  StateHolder<CalculatorMode> &m_mode;
  ChildFactory m_pricing;
  ChildFactory m_volume;
  QStackedLayout *m_stack;
  QWidget *m_child = nullptr;
  std::optional<CalculatorMode> m_shown;
};

// Registers "CalculatorScreen": the calculator of the gate's project in the user's scope.
void registerCalculatorScreens(ScreenRegistry &screens);

} // namespace tavrin
