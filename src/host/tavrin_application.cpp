/*
 * Wraps event delivery in a catch-all, so what a handler throws becomes a report naming the
 * receiver and the event type, and the event loop goes on.
 */
#include "host/tavrin_application.h"

#include "app/model/unhandled_errors.h"

#include <QEvent>
#include <QMetaEnum>

namespace tavrin {

namespace {

// "QTimer \"name\" (Timer)": the receiver's class, its name when it has one, the event type.
QString originOf(const QObject *receiver, const QEvent *event) {
  QString origin = receiver ? QString::fromLatin1(receiver->metaObject()->className())
                            : QStringLiteral("no receiver");
  if (receiver && !receiver->objectName().isEmpty())
    origin += " \"" + receiver->objectName() + "\"";
  const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
  // valueToKey answers null for a value without an enumerator, such as a type the program
  // registered itself; the number is printed then.
  const char *type = types.valueToKey(event->type());
  return origin + " (" + (type ? QString::fromLatin1(type) : QString::number(int(event->type()))) +
         ")";
}

} // namespace

TavrinApplication::TavrinApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TavrinApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    reportUnhandledError(originOf(receiver, event), std::current_exception());
    // An event whose handler threw counts as not handled for whoever sent it.
    return false;
  }
}

} // namespace tavrin
