// The save-measurement editor of the phone sheet and the tablet card: a close button and the
// title by type, the value chip, the name, the outline and fill (or count) steppers, the part
// names, "Save" and, for counts, "Add Marker" to place more dots.
#pragma once

#include "canvas/ui/measurement_editor_host.h"

#include <functional>
#include <optional>

class QPushButton;

namespace tavrin {

class TavrinCircleIconButton;

class SaveMeasurementView : public MeasurementEditorHost {
  Q_OBJECT
public:
  // `type`: what is saved (the host passes the edited measurement's, linear when none);
  // `measurement`: the new draft, the composite draft or the saved measurement to edit;
  // `onDiscard`: the close button's action (the host drops the draft and closes the editor).
  SaveMeasurementView(SaveMeasurementEditorLogic::Services services, CanvasMeasurmentType type,
                      std::optional<CanvasMeasurement> measurement, std::function<void()> onDiscard,
                      QWidget *parent = nullptr);
  ~SaveMeasurementView() override;

  // "Linear", "Counter" for counts, "Area" for the rest.
  static QString titleFor(CanvasMeasurmentType type);

  TavrinCircleIconButton *closeButton() const { return m_close; }
  // Null unless a count is saved.
  QPushButton *addMarkerButton() const { return m_addMarker; }

private:
  void addMarker();

  SaveMeasurementEditorLogic::Services m_services;
  std::function<void()> m_onDiscard;
  TavrinCircleIconButton *m_close;
  QPushButton *m_addMarker = nullptr;
};

} // namespace tavrin
