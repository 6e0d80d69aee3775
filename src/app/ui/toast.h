// A short message floating above the bottom of the window, gone after two seconds.
#pragma once

#include <QString>

class QWidget;

namespace tavrin::Toast {

inline constexpr int kDurationMs = 2000;

// Shows `message` over `context`'s window; a newer toast replaces an older one.
void show(QWidget *context, const QString &message);

} // namespace tavrin::Toast
