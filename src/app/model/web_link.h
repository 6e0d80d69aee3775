// Links from cloud documents that the application opens in the browser: only http and https.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tavrin {

// The trimmed text as a link when it parses strictly as http or https with a host; none for
// anything else (file:, javascript:, mailto:, no scheme, garbage).
std::optional<QUrl> webLinkUrl(const QString &text);

} // namespace tavrin
