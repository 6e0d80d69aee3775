/*
 * Registers builders that turn a route into a screen, and lays out the placeholder page. A canvas
 * or calculator route first builds a gate, whose arguments are gathered from the route's extra
 * object, its path parameters and its query. When the gate calls back with a project and perhaps a
 * page, the real screen is built by name from the registry with that selection as its extra. The
 * names given to the gates must therefore match those the screens are registered under.
 */
#include "app/ui/app_screens.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/route_location.h"
#include "app/ui/app_theme.h"
#include "app/ui/canvas_project_gate.h"
#include "app/ui/database_inspector_page.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/logo_splash_view.h"
#include "app/ui/screen_registry.h"
#include "domain/canvas_screen_args.h"
#include "storage/local_database_provider.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kLogoSize = 96;

std::optional<QString> param(const RouteContext &context, const char *name) {
  const auto it = context.params.find(name);
  return it == context.params.end() ? std::nullopt : std::optional<QString>(it->second);
}

// A location that does not parse counts as one without a page.
std::optional<QString> queryPageId(const QString &location) {
  const auto parsed = RouteLocation::parse(location);
  return parsed ? parsed->queryValue("pageId") : std::nullopt;
}

// Canvas routes take CanvasScreenArgs or a Project; calculator routes a Project.
CanvasGateArgs gateArgs(const RouteContext &context, bool calculator) {
  CanvasGateArgs args;
  args.pageOptional = calculator;
  // The pointer form of any_cast gives null on another type, so the chain can try each in turn. An
  // empty extra passes through with nothing set; a filled one of an unexpected type throws, and so
  // does CanvasScreenArgs on a calculator route.
  if (const auto *project = std::any_cast<Project>(&context.extra)) {
    args.initialProject = *project;
    // Opened from within the application (a card, a search result, a section tab), the canvas
    // shows the project before any page is chosen.
    args.pageOptional = true;
  } else if (const auto *screen = std::any_cast<CanvasScreenArgs>(&context.extra);
             screen && !calculator)
    args.initialPage = screen->page;
  else if (context.extra.has_value())
    throw std::bad_any_cast();
  // The route's own parameter wins, then the uid of the project handed over, then the project the
  // page belongs to. If none is there, projectId stays empty.
  args.projectId = param(context, "projectId");
  if (!args.projectId && args.initialProject)
    args.projectId = args.initialProject->uid;
  if (!args.projectId && args.initialPage)
    args.projectId = args.initialPage->projectUID;
  // Only calculator routes read the page from the path. Both kinds then try the pageId of the
  // query, and last the page handed over, so an explicit address beats the extra object.
  args.pageId = calculator ? param(context, "pageId") : std::nullopt;
  if (!args.pageId)
    args.pageId = queryPageId(context.location);
  if (!args.pageId && args.initialPage)
    args.pageId = args.initialPage->uid;
  return args;
}

void addGate(ScreenRegistry &screens, const QString &name, const QString &screen, bool calculator) {
  // The builder keeps a reference to the registry, which must outlive it. The inner screen is
  // looked up when the gate calls back, not now, so it may be registered after the gate.
  screens.add(name, [&screens, screen, calculator](const RouteContext &context) -> QWidget * {
    const AppContainer &scope = context.scope();
    AppRouter *router = context.router;
    const auto back = [router] { router->go("/project"); };
    return new CanvasProjectGate(
        scope.get<ProjectLookup>(), scope.get<PageLookup>(), scope.get<ActiveSelection>(),
        gateArgs(context, calculator),
        [&screens, screen, context, back](const Project &project,
                                          const std::optional<ProjectPage> &page) {
          // The copy keeps the route's parameters and location and replaces only the extra, so the
          // screen finds a GateSelection whatever the route carried.
          RouteContext inner = context;
          inner.extra = GateSelection{project, page};
          return screens.build(screen, inner, back);
        },
        back);
  });
}

// Stands in for a feature's screen until the feature registers its own (a later add replaces
// it): the gated project's name over what opens here.
void addStandIn(ScreenRegistry &screens, const QString &name, const QString &text) {
  screens.add(name, [name, text](const RouteContext &context) -> QWidget * {
    // Without a GateSelection as the extra the cast gives null and the fixed title is used.
    const auto *selection = std::any_cast<GateSelection>(&context.extra);
    auto *screen = new PlaceholderScreen(selection ? selection->project.name : "Tavrin", text);
    screen->setObjectName(name + "StandIn");
    return screen;
  });
}

} // namespace

void registerAppScreens(ScreenRegistry &screens) {
  screens.add("LogoSplashView", [](const RouteContext &) { return new LogoSplashView; });
  screens.add("DatabaseInspectorPage", [](const RouteContext &context) {
    return new DatabaseInspectorPage(context.scope().get<LocalDatabaseProvider>());
  });
  addGate(screens, "CanvasProjectGate", "CanvasScreen", false);
  addGate(screens, "CalculatorProjectGate", "CalculatorScreen", true);
  addStandIn(screens, "CanvasScreen", "The plans of this project open here.");
  addStandIn(screens, "CalculatorScreen", "The calculator of this project opens here.");
  registerDesktopShell(screens);
}

PlaceholderScreen::PlaceholderScreen(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *logo = new QLabel;
  QPixmap picture(kLogoSize, kLogoSize);
  // A new pixmap's content is undefined, and the drawing leaves parts of it uncovered.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  QSvgRenderer(LogoSplashView::logoPath()).render(&painter);
  // The painter must let go of the pixmap before the label takes it.
  painter.end();
  logo->setPixmap(picture);
  auto *heading = new QLabel(title);
  heading->setFont(appFont(28, 700)); // twice the body size
  auto *body = new QLabel(text);
  for (QLabel *label : {logo, heading, body})
    label->setAlignment(Qt::AlignCenter);
  layout->addStretch();
  layout->addWidget(logo, 0, Qt::AlignCenter);
  layout->addSpacing(24);
  layout->addWidget(heading, 0, Qt::AlignCenter);
  layout->addSpacing(12);
  layout->addWidget(body, 0, Qt::AlignCenter);
  layout->addStretch();
}

} // namespace tavrin
