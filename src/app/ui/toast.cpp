/*
 * Puts a styled label directly on the window as its child, found again by its object name and
 * deleted by a timer.
 */
#include "app/ui/toast.h"

#include "app/ui/app_theme.h"

#include <QLabel>
#include <QTimer>

namespace tavrin::Toast {

void show(QWidget *context, const QString &message) {
  QWidget *window = context->window();
  // The name ties this search to the label made below; both must change together.
  for (QLabel *old : window->findChildren<QLabel *>("toast", Qt::FindDirectChildrenOnly))
    old->deleteLater();
  auto *label = new QLabel(message, window);
  label->setObjectName("toast");
  label->setFont(appFont(14, 500));
  label->setStyleSheet(
      "color: white; background: #E6333333; border-radius: 18px; padding: 9px 18px;");
  label->adjustSize();
  // Centred, 72 above the bottom: a 200 × 36 label in an 800 × 600 window lands at 300, 492.
  label->move((window->width() - label->width()) / 2, window->height() - label->height() - 72);
  label->show();
  label->raise();
  // With the label as context, the timer does nothing if a newer toast has deleted it first.
  QTimer::singleShot(kDurationMs, label, &QObject::deleteLater);
}

} // namespace tavrin::Toast
