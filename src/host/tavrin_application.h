// The application object: delivers events like QApplication, but an exception that a slot,
// timer, event handler or resumed coroutine lets out is reported (logged with its origin and
// shown) instead of ending the process.
#pragma once

#include <QApplication>

namespace tavrin {

class TavrinApplication : public QApplication {
  Q_OBJECT
public:
  TavrinApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tavrin
