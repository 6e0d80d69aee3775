/*
 * Holds a fixed table that pairs each capability's name with its provider, and answers questions
 * from it. An empty provider is the only mark of a missing capability, and both the lookup and the
 * start-up log read it that way.
 */
#include "host/platform_services.h"

#include "app/model/app_log.h"

#include <QDebug>

namespace tavrin {

PlatformServices PlatformServices::linuxServices() {
  PlatformServices services;
  services.m_capabilities = {
      {"cloud", "tavrin cloud client"},
      {"network", "Qt Network"},
      {"dialogs", "Qt Widgets (QFileDialog)"},
      {"urls", "Qt (QDesktopServices)"},
      {"clipboard", "Qt (QClipboard)"},
      {"screens", "Qt (QScreen)"},
      {"settings", "Qt (QSettings)"},
      {"pdf", "Poppler"},
      {"push messages", ""},
      {"notifications", ""},
      {"analytics", ""},
      {"crash reports", ""},
      {"web views", ""},
      {"third-party sign-in", ""},
      {"share sheet", ""},
      {"updater", ""},
  };
  return services;
}

// Compares names exactly, including case. "pdf" gives true, "updater" gives false for its empty
// provider, and a name not in the table also gives false, so a misspelt name looks like a missing
// capability.
bool PlatformServices::isAvailable(const QString &name) const {
  for (const PlatformCapability &capability : m_capabilities) {
    if (capability.name == name)
      return !capability.provider.isEmpty();
  }
  return false;
}

void PlatformServices::registerAll() const {
  for (const PlatformCapability &capability : m_capabilities) {
    if (capability.provider.isEmpty())
      qCInfo(lcApp).noquote() << "[Platform] " + capability.name +
                                     ": not available on this platform";
  }
}

} // namespace tavrin
