// The platform capabilities the application reaches, each with what provides it on Linux: the
// cloud client, Qt, Poppler, or nothing (a logged no-op for what this build leaves out).
#pragma once

#include <QString>

#include <vector>

namespace tavrin {

struct PlatformCapability {
  QString name;
  QString provider; // empty: not available on this platform
};

class PlatformServices {
public:
  // The Linux form of every capability.
  static PlatformServices linuxServices();

  const std::vector<PlatformCapability> &capabilities() const { return m_capabilities; }
  bool isAvailable(const QString &name) const;
  // Logs each capability without a provider as off.
  void registerAll() const;

private:
  std::vector<PlatformCapability> m_capabilities;
};

} // namespace tavrin
