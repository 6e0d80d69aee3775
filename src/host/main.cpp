// tavrin: the desktop application.
#include "host/tavrin_app.h"
#include "host/tavrin_application.h"

int main(int argc, char **argv) {
  tavrin::TavrinApplication app(argc, argv);
  // The names come before runTavrin(), because a QSettings made without a file name finds its
  // storage through the organization and application names.
  QApplication::setOrganizationName("Tavrin");
  QApplication::setApplicationName("Tavrin");
  QApplication::setApplicationVersion(TAVRIN_VERSION);
  // Closing the window quits.
  QApplication::setQuitOnLastWindowClosed(true);
  return tavrin::runTavrin(QApplication::arguments());
}
