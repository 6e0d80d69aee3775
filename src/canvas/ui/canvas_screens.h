// The canvas route's screen and its place in the screen registry.
#pragma once

#include "app/ui/canvas_project_gate.h"
#include "app/ui/layout_spec_scope.h"

#include <functional>

namespace tavrin {

class CanvasScreenDesktop;
class ScreenRegistry;

// Builders of the canvas's form-factor screens; an empty one shows nothing in its form.
struct CanvasScreenVariants {
  std::function<CanvasScreenDesktop *()> desktop;
  std::function<QWidget *()> tablet;
  std::function<QWidget *()> phone;
};

// The canvas of a project: the desktop, tablet or phone screen by the enclosing layout's form
// factor, only the one shown being built. Takes another page of its project in place.
class CanvasScreen : public ResponsiveLayout, public FollowsGateSelection {
  Q_OBJECT
public:
  explicit CanvasScreen(CanvasScreenVariants variants, QWidget *parent = nullptr);
  // The desktop screen while it is the one shown; null otherwise.
  CanvasScreenDesktop *desktop() const;
  bool followSelection(const Project &project, const std::optional<ProjectPage> &page) override;
};

// Registers "CanvasScreen": the canvas of the gate's project and page.
void registerCanvasScreens(ScreenRegistry &screens);

} // namespace tavrin
