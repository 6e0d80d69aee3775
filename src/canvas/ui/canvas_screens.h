// The canvas route's screen and its place in the screen registry.
#pragma once

#include "app/ui/canvas_project_gate.h"
#include "app/ui/layout_spec_scope.h"

namespace tavrin {

class CanvasScreenDesktop;
class ScreenRegistry;

// The canvas of a project: the desktop screen on desktops (phone and tablet screens are not
// built yet and show nothing). Takes another page of its project in place.
class CanvasScreen : public ResponsiveLayout, public FollowsGateSelection {
  Q_OBJECT
public:
  explicit CanvasScreen(CanvasScreenDesktop *desktop, QWidget *parent = nullptr);
  CanvasScreenDesktop *desktop() const { return m_desktop; }
  bool followSelection(const Project &project, const std::optional<ProjectPage> &page) override;

private:
  CanvasScreenDesktop *m_desktop;
};

// Registers "CanvasScreen": the canvas of the gate's project and page.
void registerCanvasScreens(ScreenRegistry &screens);

} // namespace tavrin
