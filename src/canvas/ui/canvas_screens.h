// The canvas route's screen and its place in the screen registry.
#pragma once

#include "app/ui/canvas_project_gate.h"
#include "app/ui/layout_spec_scope.h"
#include "canvas/ui/canvas_touch_screen_core.h"

#include <functional>
#include <memory>

namespace tavrin {

class CanvasScreenDesktop;
class ScreenRegistry;

// Builders of the canvas's form-factor screens; an empty one shows nothing in its form. A touch
// screen built in place of another form's takes over the page that one showed.
struct CanvasScreenVariants {
  std::function<CanvasScreenDesktop *()> desktop;
  std::function<QWidget *(PageEntry)> tablet;
  std::function<QWidget *(PageEntry)> phone;
};

// The canvas of a project: the desktop, tablet or phone screen by the enclosing layout's form
// factor, only the one shown being built. Takes another page of its project in place. After a
// change of form the new screen goes on with the page shown, not the one the route named.
class CanvasScreen : public ResponsiveLayout, public FollowsGateSelection {
  Q_OBJECT
public:
  explicit CanvasScreen(CanvasScreenVariants variants, QWidget *parent = nullptr);
  // The desktop screen while it is the one shown; null otherwise.
  CanvasScreenDesktop *desktop() const;
  bool followSelection(const Project &project, const std::optional<ProjectPage> &page) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  // `shown` is true once the screen has been shown: a variant built before that (for the size
  // the screen had unplaced) opens the page, one built after takes it over.
  CanvasScreen(CanvasScreenVariants variants, std::shared_ptr<bool> shown, QWidget *parent);

  std::shared_ptr<bool> m_shown;
};

// Registers "CanvasScreen": the canvas of the gate's project and page.
void registerCanvasScreens(ScreenRegistry &screens);

} // namespace tavrin
