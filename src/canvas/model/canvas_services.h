// The application services the canvas model uses, narrowed to what it asks of them; the app
// shell's snackbar and connectivity services implement them.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tavrin {

class CanvasSnackbar {
public:
  virtual ~CanvasSnackbar() = default;
  virtual void show(const QString &message) = 0;
};

class CanvasConnectivity {
public:
  virtual ~CanvasConnectivity() = default;
  virtual QCoro::Task<bool> isOnline() = 0;
};

} // namespace tavrin
