// tavrin: the desktop application.
#include "host/tavrin_app.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tavrin");
  QApplication::setApplicationName("Tavrin");
  QApplication::setApplicationVersion(TAVRIN_VERSION);
  // Closing the window quits.
  QApplication::setQuitOnLastWindowClosed(true);
  return tavrin::runTavrin(QApplication::arguments());
}
