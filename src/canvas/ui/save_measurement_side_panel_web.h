// The desktop side panel of the save-measurement editor: title by type, an "Editing" badge for a
// saved measurement, the name, the outline and fill (or count) steppers, the part names and Save.
#pragma once

#include "canvas/ui/measurement_editor_host.h"

class QLabel;

namespace tavrin {

class MeasurementPanelCard;

class SaveMeasurementSidePanelWeb : public MeasurementEditorHost {
  Q_OBJECT
public:
  // The header's least height: taller for a saved measurement, whose header carries its badge.
  static constexpr int kHeaderHeight = 104;
  static constexpr int kEditingHeaderHeight = 142;

  // `measurement`: the new draft, the composite draft or the saved measurement to edit.
  SaveMeasurementSidePanelWeb(SaveMeasurementEditorLogic::Services services,
                              CanvasMeasurmentType type,
                              std::optional<CanvasMeasurement> measurement,
                              QWidget *parent = nullptr);
  ~SaveMeasurementSidePanelWeb() override;

  // "Linear", "Count", "Area" or "Measurement".
  static QString titleFor(CanvasMeasurmentType type);

signals:
  // The delete-icon button: the host drops the draft or closes the editor.
  void closeRequested();

private:
  void refreshHeader();

  MeasurementPanelCard *m_card;
  QLabel *m_badge;
};

} // namespace tavrin
