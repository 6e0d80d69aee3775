/*
 * Dims the parent widget and docks the note panel along its bottom edge. The constructor and each
 * resize of the parent run the same layout step, so the barrier and the panel keep fitting the
 * screen.
 */
#include "canvas/ui/mobile_note_editor_overlay.h"

#include "app/ui/modals.h"
#include "canvas/ui/canvas_floating_panels.h"
#include "canvas/ui/note_side_panel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tavrin {

MobileNoteEditorOverlay::MobileNoteEditorOverlay(CanvasProviders &providers,
                                                 CanvasEditorHandlers &handlers, QWidget *parent)
    : QWidget(parent), m_panel(makeNoteEditorPanel(providers, handlers)) {
  setObjectName("canvas_note_overlay");
  m_panel->setParent(this);
  parent->installEventFilter(this);
  place();
}

// For a 400 by 800 parent the room is 376 by 788 and the height limit 592, so a panel asking for
// 650 gets 592 and starts at y = 196.
void MobileNoteEditorOverlay::place() {
  setGeometry(parentWidget()->rect());
  const double maxWidth = ScreenScale(layoutAround(this)).toLogicalWidth(kMaxWidth);
  const QRect room = rect().adjusted(kInset, 0, -kInset, -kInset);
  const int width = std::min(room.width(), int(maxWidth));
  const int maxHeight = std::min(room.height(), int(height() * kMaxHeightFraction));
  const int panelHeight = std::clamp(m_panel->sizeHint().height(), 0, maxHeight);
  m_panel->setGeometry(room.left() + (room.width() - width) / 2, room.bottom() + 1 - panelHeight,
                       width, panelHeight);
}

bool MobileNoteEditorOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    place();
  return QWidget::eventFilter(watched, event);
}

void MobileNoteEditorOverlay::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, 26)); // black at 10 %
}

// Accepting the press keeps it from travelling on to the parent, the canvas side of the barrier.
void MobileNoteEditorOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

} // namespace tavrin
