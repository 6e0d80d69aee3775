// A page's row on the phone and tablet project screens: a card that slides left over its actions
// (edit, clear when it has measurements, delete) and expands to its measurements.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project.h"
#include "domain/project_page.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace tavrin {

class OpenPageCanvas;
class ProjectLocalController;
class SwipeGesture;

// One measurement: its type's picture and name, its value in `system` and its colour dot.
class MeasurementTile : public QWidget {
  Q_OBJECT
public:
  MeasurementTile(const CanvasMeasurement &measurement, MeasurementSystem system,
                  std::function<void()> onTap, QWidget *parent = nullptr);
  QString valueText() const;

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QLabel *m_value;
  std::function<void()> m_onTap;
};

// What a page row uses; all must outlive it.
struct PageTileServices {
  ProjectLocalController &controller;
  OpenPageCanvas &canvas; // clears a page's measurements
  std::function<void(const ProjectPage &)> openPage;
};

class PageListTile : public QWidget {
  Q_OBJECT
public:
  static constexpr double kPaneRatio = 0.5;
  static constexpr double kRadius = 16;
  static constexpr QRgb kEditColor = 0xFFA3A3A3;
  static constexpr QRgb kClearColor = 0xFFFAB400;
  static constexpr QRgb kDeleteColor = 0xFFFF3B30;
  // The expand arrow turns half a turn, evenly, over this time.
  static constexpr int kArrowTurnMs = 200;
  // Each action is a coloured tile this far inside its transparent, square slot.
  static constexpr int kActionInset = 4;

  PageListTile(PageTileServices services, Project project, ProjectPage page,
               QWidget *parent = nullptr);

  const ProjectPage &page() const { return m_page; }
  // Brings the row up to date in place: it keeps its card, its slide and whether it is expanded.
  void setPage(Project project, ProjectPage page);
  // Neither a usable local file nor a server path.
  bool isMissingSource() const { return m_missing; }
  bool hasMeasurements() const;
  double slideRatio() const;
  void setSlideRatio(double ratio);
  // The right-hand corners' radius: 16 shut, 0 fully open.
  double endRadius() const;
  bool isExpanded() const { return m_expanded; }
  // At once, or as a tap on the count does: the arrow turning.
  void setExpanded(bool expanded, bool animated = false);
  // How far the expand arrow has turned, in turns: 0 shut, 0.5 expanded; none without measurements.
  std::optional<double> arrowTurn() const;
  // The pane's actions in order: "Edit", "Clear" (with measurements), "Delete".
  QList<QAbstractButton *> actions() const { return m_actions; }
  QList<MeasurementTile *> measurementTiles() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  static bool isMissing(const ProjectPage &page);
  // The card's content, the actions under it and the measurements below it, for the page as it is.
  void buildFace();
  void finishFace();
  void buildPane();
  void buildMeasurements();
  void place();
  void tapped();

  PageTileServices m_services;
  Project m_project;
  ProjectPage m_page;
  bool m_missing;
  bool m_expanded = false;
  QWidget *m_clip;
  QWidget *m_card;
  QWidget *m_face = nullptr;
  QLabel *m_name = nullptr;
  QWidget *m_toggle = nullptr;
  QLabel *m_count = nullptr;
  QWidget *m_pane = nullptr;
  QWidget *m_measurements = nullptr;
  QWidget *m_arrow = nullptr;
  QVariantAnimation *m_turn = nullptr;
  QList<QAbstractButton *> m_actions;
  SwipeGesture *m_swipe;
};

} // namespace tavrin
