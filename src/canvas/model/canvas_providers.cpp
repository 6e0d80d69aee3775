/*
 * Turns the sheet mode into its text and keeps the per-editor counts of writes under way, raising
 * a count when a run is constructed and lowering it on destruction.
 */
#include "canvas/model/canvas_providers.h"

namespace tavrin {

QString measurementSheetModeText(MeasurementSheetMode mode) {
  return mode == MeasurementSheetMode::viewing ? QStringLiteral("MeasurementSheetMode.viewing")
                                               : QStringLiteral("MeasurementSheetMode.editing");
}

namespace {

// Changes one counter in a copy and sets the whole value, so the other editors' counts carry over.
void countWrite(StateHolder<EditorWrites> &writes, int EditorWrites::*editor, int step) {
  EditorWrites next = writes.value();
  next.*editor += step;
  writes.set(next);
}

} // namespace

EditorWriteRun::EditorWriteRun(CanvasProviders &providers, int EditorWrites::*editor)
    : m_providers(providers), m_editor(editor), m_holders(providers.lifetime.lifetime()) {
  countWrite(providers.editorWrites, editor, +1);
}

EditorWriteRun::~EditorWriteRun() {
  // After the lifetime has ended the holders may be gone, so the count is left alone.
  if (!m_holders.ended())
    countWrite(m_providers.editorWrites, m_editor, -1);
}

} // namespace tavrin
