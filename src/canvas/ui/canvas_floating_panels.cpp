/*
 * Builds the floating panel for a requested kind and wires it in both directions: the panel's
 * signals and save or delete calls go to the editor handlers, and a changed session draft comes
 * back into the panel. The connections use the panel as their context, so they end with it.
 * Handlers are captured by pointer and must outlive the panel. No parent is passed to a new panel,
 * so the caller has to take it over.
 */
#include "canvas/ui/canvas_floating_panels.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"
#include "canvas/ui/measurement_label_side_panel.h"
#include "canvas/ui/note_side_panel.h"
#include "canvas/ui/save_measurement_side_panel_web.h"

namespace tavrin {
namespace {

// The editors' own drag handles move the floating panel.
template <typename Panel> void connectDrag(Panel *panel, FloatingPanelContext &context) {
  QObject::connect(panel, &Panel::dragStarted, panel, context.dragStart);
  QObject::connect(panel, &Panel::dragMoved, panel, context.dragUpdate);
  QObject::connect(panel, &Panel::dragEnded, panel, context.dragEnd);
}

// The host follows the session's draft while the panel lives.
template <typename Panel, typename Holder>
void followDraft(Panel *panel, Holder &holder) {
  // The comparison skips a draft the panel already holds, so an edit that comes back from the
  // panel itself does not reset its fields or go round in a loop. An empty holder, with no session
  // open, leaves the panel as it is.
  QObject::connect(&holder, &StateHolderSignals::changed, panel, [panel, &holder] {
    if (const auto &open = holder.value(); open && !(open->draft == panel->measurement()))
      panel->setMeasurement(open->draft);
  });
}

} // namespace

// Needs an open note session, because the draft is read from the holder without a test. Dragging
// is left to the caller; makeCanvasFloatingPanel adds it.
NoteSidePanel *makeNoteEditorPanel(CanvasProviders &providers, CanvasEditorHandlers &handlers) {
  auto *panel = new NoteSidePanel(providers.measurementNoteEditor.value()->draft);
  CanvasEditorHandlers *wired = &handlers;
  QObject::connect(panel, &NoteSidePanel::changed, panel, [wired](const CanvasMeasurement &draft) {
    wired->updateNoteEditorDraft(draft);
  });
  QObject::connect(panel, &NoteSidePanel::cancelled, panel, [wired] { wired->cancelNoteEditor(); });
  panel->setSaveHandler([wired] { return wired->saveNoteEditor(); });
  panel->setDeleteHandler([wired] { return wired->deleteNoteEditor(); });
  followDraft(panel, providers.measurementNoteEditor);
  return panel;
}

QWidget *makeCanvasFloatingPanel(FloatingPanelKind kind, FloatingPanelContext &context,
                                 SnackbarService &snackbar) {
  CanvasSession &session = context.session;
  CanvasEditorHandlers *handlers = &context.handlers;
  CanvasProviders &providers = session.providers();
  switch (kind) {
  // Needs an open label session. The measurement system and the scale are read once here;
  // followDraft passes on later drafts but not later changes of these two.
  case FloatingPanelKind::labelEditor: {
    const auto &open = providers.measurementLabelEditor.value();
    auto *panel = new MeasurementLabelSidePanel(
        open->draft, session.canvas().state().measurementSystem, session.canvas().state().scale);
    QObject::connect(panel, &MeasurementLabelSidePanel::changed, panel,
                     [handlers](const CanvasMeasurement &draft) {
                       handlers->updateLabelEditorDraft(draft);
                     });
    QObject::connect(panel, &MeasurementLabelSidePanel::cancelled, panel,
                     [handlers] { handlers->cancelLabelEditor(); });
    panel->setSaveHandler([handlers] { return handlers->saveLabelEditor(); });
    followDraft(panel, providers.measurementLabelEditor);
    connectDrag(panel, context);
    return panel;
  }
  case FloatingPanelKind::noteEditor: {
    auto *panel = makeNoteEditorPanel(providers, *handlers);
    connectDrag(panel, context);
    return panel;
  }
  // Unlike the two editors, this panel gets no drag wiring and does not follow a draft here. With
  // nothing being edited it starts as a linear measurement, otherwise with the type of the edited
  // one.
  case FloatingPanelKind::saveMeasurement: {
    const auto &editing = providers.editingMeasurement.value();
    auto *panel = new SaveMeasurementSidePanelWeb(
        {providers, session.canvas(), session.pageMeasurements(), snackbar},
        editing ? editing->measurementType : CanvasMeasurmentType::linearMeasurement, editing);
    QObject::connect(panel, &SaveMeasurementSidePanelWeb::closeRequested, panel,
                     [handlers] { handlers->discard(); });
    return panel;
  }
  case FloatingPanelKind::toolPanel:
    return new CanvasMeasureToolPanelDesktop(session);
  case FloatingPanelKind::none:
    break;
  }
  // Reached for the kind none, so callers must expect null.
  return nullptr;
}

} // namespace tavrin
