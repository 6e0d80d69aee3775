// The full-screen update page: an illustration, "New Update Available", the message and an
// "Update Now" button that opens the store link in the browser.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin {

class PrimaryButton;

class ForceUpdateScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kDefaultMessage =
      "We made critical fixes and improvements. Update now to continue using Tavrin.";

  // Without a link the button is disabled; it opens only http and https links (webLinkUrl),
  // through `openUrl` (by default QDesktopServices).
  ForceUpdateScreen(std::optional<QString> storeLink = {}, std::optional<QString> message = {},
                    std::function<bool(const QUrl &)> openUrl = {}, QWidget *parent = nullptr);
  PrimaryButton *updateButton() const { return m_button; }

private:
  PrimaryButton *m_button;
};

} // namespace tavrin
