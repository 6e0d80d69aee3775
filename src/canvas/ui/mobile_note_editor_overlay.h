// The phone's note editor: a faint barrier over the whole screen with the note side panel
// at the bottom, centred.
#pragma once

#include <QWidget>

namespace tavrin {

class CanvasEditorHandlers;
class NoteSidePanel;
struct CanvasProviders;

class MobileNoteEditorOverlay : public QWidget {
  Q_OBJECT
public:
  static constexpr int kInset = 12;
  static constexpr double kMaxWidth = 520;
  static constexpr double kMaxHeightFraction = 0.74;

  // Needs an open note session; fills `parent` and follows its size.
  MobileNoteEditorOverlay(CanvasProviders &providers, CanvasEditorHandlers &handlers,
                          QWidget *parent);
  NoteSidePanel *panel() const { return m_panel; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  // The barrier takes the taps that miss the panel.
  void mousePressEvent(QMouseEvent *event) override;

private:
  void place();

  NoteSidePanel *m_panel;
};

} // namespace tavrin
