/*
 * Builds the content of a floating panel for a given kind: a themed frame with an optional drag
 * handle, a title, and that kind's fields and buttons. The widgets are not the source of truth:
 * edits go through the handlers into drafts that the session's providers hold, and Save works from
 * those drafts. Writes run as coroutines under runLogged. The buttons keep references to the
 * session, its providers and the handlers, so these must outlive the panel and the writes it
 * starts.
 */
#include "canvas/ui/floating_panel_stand_ins.h"

#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/local_undo_redo_notifier.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

// Runs a handler's write; a failure keeps the panel open and is logged.
QCoro::Task<void> runLogged(QCoro::Task<void> work, QString what) {
  // The click handlers drop the returned task, so an exception leaving here would reach nobody.
  // Both parameters are taken by value because they are used after the first suspension, when the
  // caller's temporaries are gone.
  try {
    co_await std::move(work);
  } catch (const std::exception &error) {
    qWarning().noquote() << "[Canvas] " + what + " failed: " + QString::fromUtf8(error.what());
  }
}

// Stores the drafted shape: a new one is added, an edited one updated; the sheet then views.
QCoro::Task<void> saveDraft(CanvasSession &session, CanvasMeasurement draft) {
  // An empty uid marks a new measurement, and the stored result then replaces the draft; for an
  // update the draft itself stands as the saved value.
  CanvasMeasurement saved = draft;
  if (draft.uid.isEmpty())
    saved = co_await session.pageMeasurements().addMeasurement(draft);
  else
    co_await session.pageMeasurements().updateMeasurement(draft);
  // Reached only when the write succeeded. If it throws, the draft, the sheet mode and the undo
  // history stay as they were, so the user can try again.
  session.canvas().replaceDraftWith(saved);
  session.providers().editingMeasurement.set(std::nullopt);
  session.pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::viewing);
  session.localUndoRedo().clear();
}

// The editors' drag handle: a strip across the top.
class DragHandle : public QLabel {
public:
  // Copies the three callbacks, so the handle does not need the context after construction.
  DragHandle(FloatingPanelContext &context)
      : QLabel("⋮⋮"), m_start(context.dragStart), m_update(context.dragUpdate),
        m_end(context.dragEnd) {
    setObjectName("panelDragHandle");
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::OpenHandCursor);
    followTextColor(this, &AppTheme::secondaryText);
  }

protected:
  // Global positions stay comparable while the panel, and this strip with it, moves under the
  // pointer. Without mouse tracking, moves arrive only while a button is held, so an update
  // follows a start.
  void mousePressEvent(QMouseEvent *event) override { m_start(event->globalPosition()); }
  void mouseMoveEvent(QMouseEvent *event) override { m_update(event->globalPosition()); }
  void mouseReleaseEvent(QMouseEvent *) override { m_end(); }

private:
  std::function<void(QPointF)> m_start, m_update;
  std::function<void()> m_end;
};

QPushButton *action(QWidget *panel, const QString &text, std::function<void()> act) {
  auto *button = new QPushButton(text);
  // Strips the spaces from a copy, leaving `text` whole for the accessible name: "Add point"
  // becomes "panelAddpointButton".
  button->setObjectName("panel" + QString(text).remove(' ') + "Button");
  button->setAccessibleName(text);
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QPushButton::clicked, panel, std::move(act));
  return button;
}

QString titleOf(FloatingPanelKind kind) {
  switch (kind) {
  case FloatingPanelKind::labelEditor:
    return "Edit label";
  case FloatingPanelKind::noteEditor:
    return "Note";
  case FloatingPanelKind::saveMeasurement:
    return "Save measurement";
  // Kinds without a case of their own count as the measuring panel, here and in the switch that
  // builds the content.
  default:
    return "Measure";
  }
}

} // namespace

QWidget *standInFloatingPanel(FloatingPanelKind kind, FloatingPanelContext &context) {
  // Created without a parent, so the caller takes ownership; the widgets added to its layout
  // become the panel's children.
  auto *panel = new QFrame;
  panel->setObjectName("floatingPanel");
  panel->setAccessibleName(titleOf(kind));
  followTheme(panel, [panel] {
    const AppTheme &theme = AppTheme::current();
    panel->setStyleSheet(QString("#floatingPanel { background: %1; border: 1px solid %2; "
                                 "border-radius: 16px; }")
                             .arg(theme.card.name(), theme.border.name()));
  });
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(10);
  if (panelHasOwnDragHandle(kind))
    column->addWidget(new DragHandle(context));
  auto *title = new QLabel(titleOf(kind));
  title->setFont(appFont(16, 700));
  column->addWidget(title);
  // The lambdas capture these references, never the context itself, which need last no longer than
  // this call.
  CanvasSession &session = context.session;
  CanvasEditorHandlers &handlers = context.handlers;
  CanvasProviders &providers = session.providers();
  switch (kind) {
  case FloatingPanelKind::labelEditor: {
    // Needs an open label editor, whose draft fills the field. The edit handler checks again, as
    // the editor may have closed by then.
    auto *name = new QLineEdit(providers.measurementLabelEditor.value()->draft.label);
    name->setObjectName("labelNameField");
    name->setAccessibleName("Label");
    // textEdited reports the user's typing but not setText, so filling the field from code would
    // not write back to the draft.
    QObject::connect(name, &QLineEdit::textEdited, panel, [&providers, &handlers](const QString &t) {
      if (const auto &open = providers.measurementLabelEditor.value()) {
        CanvasMeasurement draft = open->draft;
        draft.label = t;
        handlers.updateLabelEditorDraft(draft);
      }
    });
    column->addWidget(name);
    // A QCoro task starts at once and runs on after its handle is dropped, so the click returns
    // without waiting for the write.
    column->addWidget(action(panel, "Save", [&handlers] {
      runLogged(handlers.saveLabelEditor(), "saving the label");
    }));
    column->addWidget(action(panel, "Cancel", [&handlers] { handlers.cancelLabelEditor(); }));
    break;
  }
  case FloatingPanelKind::noteEditor: {
    // Works as the label case does: an open note editor is required, and the note's text lives in
    // the draft's label.
    auto *text = new QLineEdit(providers.measurementNoteEditor.value()->draft.label);
    text->setObjectName("noteTextField");
    text->setAccessibleName("Note");
    QObject::connect(text, &QLineEdit::textEdited, panel, [&providers, &handlers](const QString &t) {
      if (const auto &open = providers.measurementNoteEditor.value()) {
        CanvasMeasurement draft = open->draft;
        draft.label = t;
        handlers.updateNoteEditorDraft(draft);
      }
    });
    column->addWidget(text);
    column->addWidget(action(panel, "Save", [&handlers] {
      runLogged(handlers.saveNoteEditor(), "saving the note");
    }));
    column->addWidget(action(panel, "Cancel", [&handlers] { handlers.cancelNoteEditor(); }));
    column->addWidget(action(panel, "Delete", [&handlers] {
      runLogged(handlers.deleteNoteEditor(), "deleting the note");
    }));
    break;
  }
  case FloatingPanelKind::saveMeasurement: {
    const auto &editing = providers.editingMeasurement.value();
    // Read once while building, so a later change of the label does not show here; without a
    // measurement being edited the name is "Linear".
    auto *name = new QLabel(editing ? editing->label : QString("Linear"));
    name->setObjectName("savePanelName");
    column->addWidget(name);
    column->addWidget(action(panel, "Save", [&session] {
      // Looked up at the click, so the latest draft is the one stored; with none, the click does
      // nothing.
      if (const auto draft = session.providers().editingMeasurement.value())
        runLogged(saveDraft(session, *draft), "saving the measurement");
    }));
    column->addWidget(action(panel, "Discard", [&handlers] { handlers.discard(); }));
    break;
  }
  default: {
    auto *hint = new QLabel("Click on the plan to add points.");
    hint->setWordWrap(true);
    followTextColor(hint, &AppTheme::secondaryText);
    column->addWidget(hint);
    column->addWidget(action(panel, "Add point", [&session] { session.canvas().onFabPressed(); }));
    break;
  }
  }
  // Takes up the spare height, which keeps the content at the top.
  column->addStretch(1);
  return panel;
}

} // namespace tavrin
