#include "canvas/ui/canvas_screen_desktop.h"

#include "app/model/snackbar_service.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin {
namespace {

struct ToolButton {
  const char *text;
  CanvasMeasurmentType tool;
};

constexpr ToolButton kTools[] = {
    {"Select", CanvasMeasurmentType::idle},
    {"Scale", CanvasMeasurmentType::setScale},
    {"Linear", CanvasMeasurmentType::linearMeasurement},
    {"Area", CanvasMeasurmentType::areaMeasurement},
    {"Count", CanvasMeasurmentType::countMarker},
    {"Note", CanvasMeasurmentType::note},
};

// Runs the opening to its end; a failure is logged, never thrown into the event loop.
QCoro::Task<void> openLogged(CanvasSession &session, Project project, ProjectPage page,
                             std::function<QCoro::Task<void>(ProjectPage)> check,
                             std::function<int(const ProjectPage &)> index) {
  try {
    co_await session.openPage(std::move(project), std::move(page), std::move(check),
                              std::move(index));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] opening the page failed: " +
                                         QString::fromUtf8(error.what());
  }
}

} // namespace

CanvasScreenDesktop::CanvasScreenDesktop(CanvasScope &canvas, ProjectsSession *projects,
                                         const PreferencesLocalNotifier *preferences,
                                         SnackbarService &snackbar, Project project,
                                         ProjectPage page, QWidget *parent)
    : QWidget(parent), m_session(*canvas.session()), m_snackbar(snackbar),
      m_home(m_session.canvas()), m_canvas(new CanvasWidgetDesktop(m_session, preferences)),
      m_tools(new QButtonGroup(this)) {
  setObjectName("canvasScreenDesktop");
  CanvasSession &session = m_session;
  connect(&canvas, &CanvasScope::closing, this, [this] {
    m_closed = true;
    delete m_canvas; // it holds the session
    m_canvas = nullptr;
    for (QAbstractButton *button : m_tools->buttons())
      button->setEnabled(false);
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *row = new QHBoxLayout;
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(6);
  for (const ToolButton &tool : kTools) {
    auto *button = new QToolButton;
    button->setText(tool.text);
    button->setAccessibleName(QString(tool.text) + " tool");
    button->setCheckable(true);
    button->setFont(appFont(13, 600));
    button->setStyleSheet(QString("QToolButton:checked { background: %1; color: white; }")
                              .arg(AppColors::blue(600).name()));
    m_tools->addButton(button, int(tool.tool));
    row->addWidget(button);
  }
  row->addStretch();
  m_tools->setExclusive(true);
  connect(m_tools, &QButtonGroup::idClicked, this,
          [this](int id) { chooseTool(CanvasMeasurmentType(id)); });
  connect(&m_home, &HomeNotifier::scaleNotSet, this, [this] {
    m_snackbar.show("Scale not set. Before you can perform measurements, set the page's scale.");
  });
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasScreenDesktop::showTool);
  column->addLayout(row);
  column->addWidget(m_canvas, 1);
  showTool();

  std::function<QCoro::Task<void>(ProjectPage)> check;
  std::function<int(const ProjectPage &)> index;
  if (projects) {
    QPointer<ProjectLocalController> controller(&projects->controller());
    check = [controller](ProjectPage opened) -> QCoro::Task<void> {
      if (controller)
        co_await controller->checkPageOnOpen(std::move(opened));
    };
    ProjectPagesControllers *lists = &projects->pageLists();
    index = [lists](const ProjectPage &opened) {
      const auto &pages = lists->of(opened.projectUID).state().pages;
      for (int i = 0; i < int(pages.size()); ++i)
        if (pages[std::size_t(i)].uid == opened.uid)
          return i;
      return -1;
    };
  }
  openLogged(session, std::move(project), std::move(page), std::move(check), std::move(index));
  m_opening = session.openings();
}

// Leaving drops a shape still being drawn, as leaving the canvas route does; a screen replaced
// by a newer one (which may show the same page) leaves the newer one's page open.
CanvasScreenDesktop::~CanvasScreenDesktop() {
  if (!m_closed && m_session.openings() == m_opening)
    m_session.closePage();
}

void CanvasScreenDesktop::chooseTool(CanvasMeasurmentType tool) {
  if (m_closed)
    return;
  if (tool == CanvasMeasurmentType::setScale) {
    askForScale();
    return;
  }
  m_home.setCanvasScale(tool, !m_session.canvas().state().scale.has_value());
  showTool();
}

// Until the scale sheet exists: the known length between the two points the user clicks next.
void CanvasScreenDesktop::askForScale() {
  bool ok = false;
  const double feet =
      QInputDialog::getDouble(this, "Set scale", "Length between the two points you click (ft)",
                              10.0, 0.01, 100000.0, 2, &ok);
  if (ok) {
    const double whole = std::floor(feet);
    m_session.canvas().startUniformScaleMode(int(whole), std::nullopt,
                                             int(std::lround((feet - whole) * 12)), std::nullopt);
  }
  showTool();
}

void CanvasScreenDesktop::showTool() {
  if (m_closed)
    return;
  if (QAbstractButton *button = m_tools->button(int(m_session.canvas().state().mode)))
    button->setChecked(true);
}

} // namespace tavrin
