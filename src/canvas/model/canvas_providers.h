// The small shared values of the canvas: the open page, the measurement being drafted or
// edited, the sheet mode, the label and note editor sessions and the view and list flags.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/canvas_measurement.h"
#include "domain/measurement_part.h"
#include "domain/project_page.h"
#include "projects/model/open_page.h"
#include "support/state_holder.h"
#include "support/task_scope.h"

#include <QString>

#include <optional>
#include <set>

namespace tavrin {

enum class MeasurementSheetMode { viewing, editing };

// "MeasurementSheetMode.viewing" or "MeasurementSheetMode.editing".
QString measurementSheetModeText(MeasurementSheetMode mode);

// An open note editor.
struct MeasurementNoteEditorSession {
  std::optional<CanvasMeasurement> original; // none for a note being created
  CanvasMeasurement draft;
  bool isNew = false; // not saved yet (empty uid)

  MeasurementNoteEditorSession copyWith(CanvasMeasurement newDraft) const {
    return {original, std::move(newDraft), isNew};
  }
  bool operator==(const MeasurementNoteEditorSession &) const = default;
};

// An open label editor.
struct MeasurementLabelEditorSession {
  CanvasMeasurement original;
  CanvasMeasurement draft;

  MeasurementLabelEditorSession copyWith(CanvasMeasurement newDraft) const {
    return {original, std::move(newDraft)};
  }
  bool operator==(const MeasurementLabelEditorSession &) const = default;
};

// The writes of each editor under way: its Save (a note's Delete too) pressed and not yet ended.
// What such an editor holds is on its way to the page.
struct EditorWrites {
  int measurement = 0; // the save panel
  int label = 0;
  int note = 0;
  bool operator==(const EditorWrites &) const = default;
};

// The holders live as long as the container; nothing here resets them.
struct CanvasProviders {
  // `open` is the projects feature's and outlives these.
  explicit CanvasProviders(OpenProjectPage &open)
      : openPage(open.page), currentPageIndex(open.pageIndex) {}

  // The open page's owner; every change of the open page goes through it.
  OpenPage &openPage;
  const OpenPage::Holder &activePage = openPage.holder();
  StateHolder<int> &currentPageIndex; // -1: no page chosen
  StateHolder<std::optional<CanvasMeasurement>> editingMeasurement;
  StateHolder<MeasurementSheetMode> draggableSheetMode{MeasurementSheetMode::viewing};
  StateHolder<std::optional<MeasurementLabelEditorSession>> measurementLabelEditor;
  StateHolder<std::optional<MeasurementNoteEditorSession>> measurementNoteEditor;
  StateHolder<bool> isInitialTransformed{false}; // the view has been fitted to the page
  StateHolder<std::optional<MeasurementPartRef>> highlightedMeasurementPart;
  StateHolder<std::set<QString>> collapsedMeasurementBreakdowns;
  StateHolder<CalculatorMode> calculatorMode{CalculatorMode::pricing};
  StateHolder<bool> canvasSidebarCollapsed{false};
  StateHolder<EditorWrites> editorWrites;
  // Ends with the holders: a write that may end after them asks it first.
  TaskScope lifetime; // last
};

// Counts one write of an editor for as long as it lives (or the holders do).
class EditorWriteRun {
public:
  EditorWriteRun(CanvasProviders &providers, int EditorWrites::*editor);
  ~EditorWriteRun();
  EditorWriteRun(const EditorWriteRun &) = delete;
  EditorWriteRun &operator=(const EditorWriteRun &) = delete;

private:
  CanvasProviders &m_providers;
  int EditorWrites::*m_editor;
  TaskScope::Lifetime m_holders;
};

} // namespace tavrin
