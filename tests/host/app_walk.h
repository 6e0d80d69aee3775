// Steps a user takes through the running application, for the host tests that walk it end to
// end: signing up on the welcome screens, following the guided tour, finding the canvas that
// shows, tapping a page row, dragging, and answering a file dialog.
#pragma once

#include "real_app.h"

#include <QPoint>
#include <QPointF>
#include <QString>

namespace tavrin {

class CanvasSession;
class CanvasTouchScreenCore;
class InteractiveCanvas;

namespace test {

// From the welcome screen through the sign-up form, typed as a user types; waits until the
// signed-in user's projects screen shows and answers the user's uid. Throws when it does not.
QString signUpOnScreens(RealApp &app, const QString &name, const QString &email,
                        const QString &password);

// Follows the guided tour bubble after bubble, whichever screen shows it, until it is completed,
// with one tap a bubble: its Next or Done where it has one, else a tap beside the bubble where
// that moves on, else a tap on what it points at. False when a bubble stays after its tap or the
// tour ends unfinished.
bool followTour(RealApp &app);

// The phone's or the tablet's canvas screen showing; null when none shows.
CanvasTouchScreenCore *shownTouchCanvas(RealApp &app);
// The signed-in user's canvas session.
CanvasSession &canvasSessionOf(RealApp &app);

// The widget point over canvas point `p` in `canvas`.
QPoint widgetPointOf(const InteractiveCanvas &canvas, QPointF p);

// Taps the row of `pageId` in the project detail once it shows, where it was found, as a finger
// does; false when it does not show. Throws when the row went away before the tap.
bool tapPageRow(RealApp &app, const QString &pageId);

// A left-button drag from `from` to `to` in `widget`, given to its window as the pointer gives it.
void drag(QWidget *widget, QPoint from, QPoint to);

// Answers the file dialog showing with `path`, typed into its name field, and accepts it; false
// when no dialog shows.
bool answerFileDialog(RealApp &app, const QString &path);

} // namespace test
} // namespace tavrin
