#include "app/model/web_link.h"

namespace tavrin {

std::optional<QUrl> webLinkUrl(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const bool web =
      url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
  return web ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace tavrin
