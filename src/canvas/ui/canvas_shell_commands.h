// The desktop shell's canvas commands (undo and redo, zoom, fit, turn, note tool, values switch)
// over the user's canvas session.
#pragma once

#include "app/model/desktop_shell_ports.h"

namespace tavrin {

class CanvasScope;
class PreferencesLocalNotifier;

class CanvasShellCommands final : public CanvasCommands {
  Q_OBJECT
public:
  // `preferences` may be null (values stay hidden). Both outlive this.
  CanvasShellCommands(CanvasScope &canvas, PreferencesLocalNotifier *preferences,
                      QObject *parent = nullptr);

  bool canUndo() const override;
  bool canRedo() const override;
  void undo() override;
  void redo() override;
  std::optional<QSizeF> canvasViewSize() const override;
  QTransform viewMatrix() const override;
  void setViewMatrix(const QTransform &matrix) override;
  void fitPage() override;
  bool hasPageImage() const override;
  void applyViewTransform(CanvasViewTransform transform) override;
  void selectNoteTool() override;
  bool showsMeasurementValues() const override;
  void setShowMeasurementText(bool show) override;

private:
  void connectSession();
  // While a tool is active undo and redo step through the drawing's own history, even with
  // nothing placed yet; with none, through the page's saved measurements.
  bool toolActive() const;

  CanvasScope &m_canvas;
  PreferencesLocalNotifier *m_preferences;
};

// Puts CanvasShellCommands in every signed-in user's scope; add it after the canvas services.
void addCanvasShellCommands(class AppContainer &container);

} // namespace tavrin
