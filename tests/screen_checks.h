// The checks every screen, sheet and dialog passes: built in the light and the dark theme and
// switched live each way, each screenshot's visible texts contrast with what lies behind them
// (WCAG AA), no icon takes its background's colour, and every control a user can focus or press
// has an accessible name.
#pragma once

#include <QAccessible>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tavrin::test {

// `root` drawn at twice its pixels, so that thin strokes cover whole pixels in their own colour.
QImage renderScreen(QWidget &root);

// Texts of `root`'s visible widgets (labels, buttons, fields, tab bars) whose colour in `shot`
// (a rendering of `root` at any scale) contrasts too little with the colour behind them, and icons
// drawn in their background's colour; one line each, empty when all are readable. Widgets under an
// open modal are not checked, and disabled ones are exempt.
QStringList contrastFaults(QWidget &root, const QImage &shot);

// Items of `root`'s accessible tree that a user can focus or press but that have no name, and
// widgets that show a pointing hand without an item to press; one line each.
QStringList accessibilityFaults(QWidget &root);

// The first item of `root`'s accessible tree, depth first, of `role` named `name`, as a screen
// reader finds it; null when there is none.
QAccessibleInterface *findAccessible(QWidget &root, const QString &name, QAccessible::Role role);

// Where `root`'s layout fails a user, one line each: a label or button whose text is elided ("…")
// or needs more room than it has; two controls (buttons, labels, fields) that overlap, unless one
// is content scrolling beneath the other; a control cut by the window's edge or by a widget that
// holds it (content of a scroll area may scroll out of view); an open popup (a menu) or a dialog
// of its own window belonging to `root` (a file dialog) that reaches past the window. Under an
// open modal only the modal is checked.
QStringList layoutFaults(QWidget &root);

// Where `sheet`, shown in a modal, fails a user in a window too short for it, one line each: it
// does not scroll inside a panel that lies in the window, it has no control, or a control of it (a
// button, a field, anything showing a pointing hand), scrolled to, does not show whole in the
// scroll area or gets less height than it asks for.
QStringList controlsOutOfReach(QWidget *sheet);

// Builds a screen into `window` (shown at the walk's size, with a column layout and a snackbar
// host); modals open over it.
using ScreenBuilder = std::function<void(QWidget &window)>;

// Builds the screen four times: in the light theme, in the dark theme, and in each switched live
// to the other. Writes each screenshot as <name>_<light|dark|light_to_dark|dark_to_light>.png,
// fails the running test on every contrast fault and on every accessibility fault, and leaves
// the light theme applied.
void walkScreen(const QString &name, const ScreenBuilder &build, QSize size = {1280, 820});

// Runs posted events, deferred deletions and short animations until the screen is still.
void settleScreen();

} // namespace tavrin::test
