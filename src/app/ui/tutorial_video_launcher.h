// Opens a tutorial video's link in the system's browser. Links come from cloud documents, so
// only http and https links are opened.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace tavrin {

class TutorialVideoLauncher {
public:
  // The settings key under which a deployment gives the default tutorial-video link.
  static constexpr const char *kDefaultLinkSetting = "tutorialVideoUrl";

  // `openUrl` answers whether the platform opened the link; by default QDesktopServices.
  explicit TutorialVideoLauncher(std::function<bool(const QUrl &)> openUrl = {});
  // Throws std::runtime_error "Unable to launch <url>" for another scheme or when the platform
  // cannot open it.
  void open(const QString &url) const;

private:
  std::function<bool(const QUrl &)> m_openUrl;
};

} // namespace tavrin
