// The phone canvas screen: the canvas on a dotted background under the header bar, a draggable
// bottom sheet holding the measurement list, the save editor or the tool panel with the scale
// and tool row, the calculator pill above the sheet, the note editor over everything, and a busy
// overlay while a page file loads.
#pragma once

#include "canvas/model/phone_sheet_rules.h"
#include "domain/canvas_measurement.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tavrin {

class AppRouter;
class CalculatorPill;
class CanvasEditorHandlers;
class CanvasScope;
class CanvasSession;
class LoadingOverlay;
class MobileNoteEditorOverlay;
class PhoneBottomSheet;
class PreferencesLocalNotifier;
class ProjectsSession;
class SnackbarService;

class CanvasScreenMobile : public QWidget {
  Q_OBJECT
public:
  static constexpr double kPillRight = 20;
  static constexpr double kPillBottom = 122;
  static constexpr double kToolRowHeight = 92;
  static constexpr double kBottomSpacer = 22;

  // `canvas` must be started; `projects`, `projectActive`, `preferences` and `router` may be
  // null (no repairs or page index; no calculator route).
  CanvasScreenMobile(CanvasScope &canvas, ProjectsSession *projects,
                     ProjectActiveHolder *projectActive,
                     const PreferencesLocalNotifier *preferences, SnackbarService &snackbar,
                     AppRouter *router, Project project, std::optional<ProjectPage> page,
                     QWidget *parent = nullptr);
  ~CanvasScreenMobile() override;

  PhoneBottomSheet *sheet() const { return m_sheet; }
  PhoneSheetContent sheetContent() const { return m_content; }
  QWidget *sheetContentWidget() const { return m_contentWidget; }
  QWidget *toolRow() const { return m_toolRow; }
  CalculatorPill *calculatorPill() const { return m_pill; }
  MobileNoteEditorOverlay *noteOverlay() const; // null while no note session is open
  LoadingOverlay *loadingOverlay() const { return m_loading; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool addPointVisible() const;
  // The sheet is held while the tool shows its add-point panel, freed after.
  void followToolPanel();
  // The sheet's content, the tool row and the pill, after a change of size or state.
  void syncSheet();
  void showContent(PhoneSheetContent content);
  void syncNoteOverlay();
  void openNoteEditor(const CanvasMeasurement &note);
  void openCalculator();
  void placeChildren();

  CanvasSession &m_session;
  AppRouter *m_router;
  std::unique_ptr<CanvasEditorHandlers> m_handlers;
  QWidget *m_area;
  QWidget *m_dots = nullptr;
  QWidget *m_canvas = nullptr;
  PhoneBottomSheet *m_sheet;
  QWidget *m_contentWidget = nullptr;
  PhoneSheetContent m_content = PhoneSheetContent::collapsedHeader;
  bool m_contentShown = false;
  QWidget *m_toolRow = nullptr;
  QWidget *m_bottomSpacer = nullptr;
  CalculatorPill *m_pill;
  QPointer<MobileNoteEditorOverlay> m_noteOverlay;
  LoadingOverlay *m_loading;
};

} // namespace tavrin
