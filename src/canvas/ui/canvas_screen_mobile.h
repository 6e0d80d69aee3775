// The phone canvas screen: the canvas on a dotted background under the header bar, a draggable
// bottom sheet holding the measurement list, the save editor or the tool panel with the scale
// and tool row, the calculator pill above the sheet, the note editor over everything, and a busy
// overlay while a page file loads.
#pragma once

#include "canvas/model/phone_sheet_rules.h"
#include "canvas/ui/canvas_touch_screen_core.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace tavrin {

class CalculatorPill;
class CanvasHeaderTopBar;
class CanvasWidgetMobile;
class LoadingOverlay;
class MobileNoteEditorOverlay;
class PhoneBottomSheet;
class ScaleToolbarRow;

class CanvasToolTour;

class CanvasScreenMobile : public QWidget {
  Q_OBJECT
public:
  static constexpr double kPillRight = 20;
  static constexpr double kPillBottom = 122;
  static constexpr double kToolRowHeight = 92;
  static constexpr double kBottomSpacer = 22;
  static constexpr int kToolPanelGap = 12;
  static constexpr int kPillGap = 8; // between the pill and what the sheet shows beside it

  CanvasScreenMobile(CanvasTouchServices services, Project project, std::optional<ProjectPage> page,
                     PageEntry entry = PageEntry::open, QWidget *parent = nullptr);
  ~CanvasScreenMobile() override;

  CanvasTouchScreenCore &core() { return *m_core; }
  CanvasHeaderTopBar *header() const { return m_header; }
  CanvasWidgetMobile *canvasWidget() const { return m_canvas; }
  PhoneBottomSheet *sheet() const { return m_sheet; }
  PhoneSheetContent sheetContent() const { return m_content; }
  // What the sheet shows above the tool row; null once the canvas closed.
  QWidget *sheetContentWidget() const { return m_contentWidget; }
  ScaleToolbarRow *toolRow() const { return m_toolRow; }
  CalculatorPill *calculatorPill() const { return m_pill; }
  MobileNoteEditorOverlay *noteOverlay() const; // null while no note session is open
  LoadingOverlay *loadingOverlay() const { return m_loading; }
  // The tour's canvas steps; null while nobody is signed in.
  CanvasToolTour *tour() const { return m_tour; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool addPointVisible() const;
  // The sheet is held while the tool shows its add-point panel, freed after.
  void followToolPanel();
  // Returns the sheet to its resting size (the tool panel's Done and the list's close).
  void animateSheetBack();
  // Opens the sheet tall enough to show the whole save editor, Save included, or as tall as it
  // goes; the editor's closing brings it back to where it rested before.
  void fitSheetToEditor();
  // Holds the sheet tall enough for the whole tool panel, its description wrapped.
  void fitSheetToToolPanel();
  void restoreSheetAfterEditor();
  // The sheet's content, the tool row and the pill, after a change of size or state.
  void syncSheet();
  void showContent(PhoneSheetContent content);
  // `now` false: once the event that changed it is done.
  void dropContent(bool now);
  QWidget *buildContent(PhoneSheetContent content);
  void syncNoteOverlay();
  void openNoteEditor(const CanvasMeasurement &note);
  void canvasClosing();
  void placeChildren();
  void coverHeader();

  CanvasTouchScreenCore *m_core = nullptr;
  CanvasToolTour *m_tour = nullptr;
  QWidget *m_area;
  LoadingOverlay *m_loading;
  QWidget *m_dots = nullptr;
  CanvasWidgetMobile *m_canvas = nullptr;
  PhoneBottomSheet *m_sheet = nullptr;
  QScrollArea *m_scroll = nullptr; // the list and the save editor scroll in the sheet
  QPointer<QWidget> m_contentWidget;
  // Contents replaced and not yet deleted (a panel may have asked for its own replacement): they
  // still follow the open page until they go.
  std::vector<QPointer<QWidget>> m_droppedContent;
  PhoneSheetContent m_content = PhoneSheetContent::collapsedHeader;
  bool m_contentShown = false;
  std::optional<double> m_returnAfterEditor; // set while the sheet is grown for the save editor
  ScaleToolbarRow *m_toolRow = nullptr;
  QWidget *m_bottomSpacer = nullptr;
  CalculatorPill *m_pill = nullptr;
  CanvasHeaderTopBar *m_header = nullptr;
  QPointer<MobileNoteEditorOverlay> m_noteOverlay;
};

} // namespace tavrin
