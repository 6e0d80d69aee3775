// The screens the shell itself provides (splash, database inspector, the canvas and calculator
// gates), and a placeholder for screens whose feature is not built yet.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"

#include <QWidget>

#include <optional>

namespace tavrin {

class ScreenRegistry;

// What the gates hand the canvas and calculator screens as their route's extra object.
struct GateSelection {
  Project project;
  std::optional<ProjectPage> page;
};

// Registers "LogoSplashView", "DatabaseInspectorPage", "CanvasProjectGate",
// "CalculatorProjectGate" and, on desktops, the desktop shell as the application frame. The
// gates find ProjectLookup, PageLookup and ActiveSelection in the signed-in user's scope and
// build "CanvasScreen" or "CalculatorScreen" with a GateSelection; until those features
// register theirs, a PlaceholderScreen stands in for each.
void registerAppScreens(ScreenRegistry &screens);

// A titled page under the logo saying what will be here; `text` breaks lines at "\n".
class PlaceholderScreen : public QWidget {
  Q_OBJECT
public:
  PlaceholderScreen(const QString &title, const QString &text, QWidget *parent = nullptr);
};

} // namespace tavrin
