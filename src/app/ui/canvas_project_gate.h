// The gate in front of the canvas and calculator screens: a progress indicator while the
// project or page loads, an error view when they cannot be had, else the screen.
#pragma once

#include "app/model/canvas_project_gate_model.h"

#include <QStackedWidget>

#include <functional>

namespace tavrin {

// A gated screen that takes another page of its project itself instead of being rebuilt.
class FollowsGateSelection {
public:
  virtual ~FollowsGateSelection() = default;
  // True when the screen now shows `page` (or keeps what it shows when there is none).
  virtual bool followSelection(const Project &project, const std::optional<ProjectPage> &page) = 0;
};

class CanvasProjectGate : public QStackedWidget {
  Q_OBJECT
public:
  // Builds the routed screen for the project and, when there is one, the page.
  using Builder = std::function<QWidget *(const Project &, const std::optional<ProjectPage> &)>;

  CanvasProjectGate(ProjectLookup &projects, PageLookup &pages, ActiveSelection &selection,
                    CanvasGateArgs args, Builder builder, std::function<void()> backToProjects,
                    QWidget *parent = nullptr);

  CanvasProjectGateModel &model() { return m_model; }
  CanvasProjectGateModel::Kind shownKind() const { return m_shownKind; }

private:
  void refresh();
  void showPage(QWidget *page);

  CanvasProjectGateModel m_model;
  Builder m_builder;
  std::function<void()> m_back;
  CanvasProjectGateModel::Kind m_shownKind = CanvasProjectGateModel::Kind::loading;
  QString m_shownError;
  QString m_shownPageId;
  QString m_shownProjectId;
  bool m_built = false;
};

} // namespace tavrin
