// The tablet canvas screen: the canvas on a dotted background, the tool rail at the left edge,
// one floating card at the bottom (the tool's add-point panel, the save editor or the list), the
// draggable label or note editor card, and the header bar over the top edge.
#pragma once

#include "canvas/model/floating_panel.h"
#include "canvas/model/tablet_canvas_layout.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_touch_screen_core.h"
#include "domain/measurement_enums.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPropertyAnimation;
class QScrollArea;

namespace tavrin {

class CanvasHeaderTopBar;
class CanvasToolTour;
class LoadingOverlay;
class CanvasToolButtons;
class HomeNotifier;
class SnackbarService;
class ToolbarButton;

// The vertical rail of tools: Scale, Linear, Area, Count, Note and Calculator. The buttons'
// selection follows the canvas tool.
class TabletToolRail : public QWidget {
  Q_OBJECT
public:
  TabletToolRail(CanvasSession &session, HomeNotifier &home, SnackbarService &snackbar,
                 std::function<void(CanvasMeasurmentType)> onSelectTool,
                 std::function<void()> onCalculatorTap, QWidget *parent = nullptr);
  // The button of a tool (Scale, Linear, Area, Count, Note); null for another.
  ToolbarButton *button(CanvasMeasurmentType tool) const;
  ToolbarButton *calculatorButton() const { return m_calculator; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CanvasToolButtons *m_tools;
  ToolbarButton *m_note;
  ToolbarButton *m_calculator;
};

// A rounded card floating above the bottom edge, sized by its box.
class TabletFloatingPanel : public QWidget {
  Q_OBJECT
public:
  // Takes `child` over as the content of a `card`; `padding` none: 20 left, top and right.
  TabletFloatingPanel(QWidget *child, TabletBottomCard card,
                      std::optional<QMargins> padding = std::nullopt, QWidget *parent = nullptr);
  QWidget *child() const { return m_child; }
  // The place of the card and its shadow on a screen of `screen`: the card bottom-centred, 6
  // above the bottom edge, sized by its box on that screen.
  QRect placeIn(QSize screen) const;
  // Takes `place`: at once while hidden or not yet placed, else its size changes over
  // kResizeDuration.
  void moveTo(QRect place);
  static constexpr int kResizeDuration = 200; // ms

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QWidget *m_child;
  QScrollArea *m_scroll = nullptr; // capped cards scroll
  TabletBottomCard m_card;
  QMargins m_padding;
  QRect m_place; // where the card goes, or is
  QPropertyAnimation *m_resize = nullptr;
};

class CanvasScreenTablet : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRailInset = 16;

  CanvasScreenTablet(CanvasTouchServices services, Project project, std::optional<ProjectPage> page,
                     PageEntry entry = PageEntry::open, QWidget *parent = nullptr);
  ~CanvasScreenTablet() override;

  CanvasTouchScreenCore &core() { return *m_core; }
  CanvasHeaderTopBar *header() const { return m_header; }
  TabletToolRail *rail() const { return m_rail; }
  QWidget *canvasWidget() const { return m_canvas; }
  LoadingOverlay *loadingOverlay() const { return m_overlay; }
  // The tour's canvas steps; null while nobody is signed in.
  CanvasToolTour *tour() const { return m_tour; }
  TabletFloatingPanel *bottomCard() const { return m_card; }
  TabletBottomCard bottomCardKind() const { return m_cardKind; }
  QWidget *editorCard() const { return m_editor; }
  FloatingPanelKind editorKind() const { return m_editorKind; }
  const FloatingPanelPlacement &editorPlacement() const { return m_mover.placement(); }

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void canvasClosing();
  void sync();
  void syncBottomCard();
  void syncEditorCard();
  QWidget *buildBottomCardContent(TabletBottomCard card);
  void place();
  void logBuild() const;

  CanvasTouchScreenCore *m_core;
  FloatingPanelMover m_mover;
  bool m_syncing = false;
  bool m_syncAgain = false;
  QWidget *m_dots = nullptr;
  QWidget *m_area = nullptr; // the canvas and everything floating over it
  QPointer<QWidget> m_canvas;
  TabletToolRail *m_rail = nullptr;
  CanvasHeaderTopBar *m_header = nullptr;
  LoadingOverlay *m_overlay = nullptr;
  CanvasToolTour *m_tour = nullptr;
  QPointer<TabletFloatingPanel> m_card;
  TabletBottomCard m_cardKind = TabletBottomCard::none;
  QPointer<QWidget> m_editor;
  FloatingPanelKind m_editorKind = FloatingPanelKind::none;
};

} // namespace tavrin
