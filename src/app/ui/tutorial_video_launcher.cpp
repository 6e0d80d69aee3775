#include "app/ui/tutorial_video_launcher.h"

#include <QDesktopServices>

#include <stdexcept>

namespace tavrin {

TutorialVideoLauncher::TutorialVideoLauncher(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl)
                        : [](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

void TutorialVideoLauncher::open(const QString &url) const {
  const QUrl link(url.trimmed(), QUrl::StrictMode);
  const bool web = link.isValid() && (link.scheme() == "http" || link.scheme() == "https") &&
                   !link.host().isEmpty();
  if (!web || !m_openUrl(link))
    throw std::runtime_error(("Unable to launch " + url).toStdString());
}

} // namespace tavrin
