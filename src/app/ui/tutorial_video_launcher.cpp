/*
 * Checks a link string and hands the resulting URL to a replaceable opener, reporting a refused
 * link and a failed opening with the same error.
 */
#include "app/ui/tutorial_video_launcher.h"

#include "app/model/web_link.h"

#include <QDesktopServices>

#include <stdexcept>

namespace tavrin {

// An empty function is replaced here, so open can call m_openUrl unchecked.
TutorialVideoLauncher::TutorialVideoLauncher(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl)
                        : [](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

void TutorialVideoLauncher::open(const QString &url) const {
  const std::optional<QUrl> link = webLinkUrl(url);
  if (!link || !m_openUrl(*link))
    throw std::runtime_error(("Unable to launch " + url).toStdString());
}

} // namespace tavrin
