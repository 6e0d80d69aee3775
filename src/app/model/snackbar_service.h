// Short messages for code that has no widget at hand; the application window shows them.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tavrin {

struct SnackbarAction {
  QString label;
  std::function<void()> onPressed;
};

class SnackbarService {
public:
  static constexpr std::chrono::milliseconds kDefaultDuration{3000};

  virtual ~SnackbarService() = default;
  // Replaces the message showing, if any, with a floating one. Does nothing while there is no
  // window to show it in.
  virtual void show(const QString &message, std::optional<SnackbarAction> action = {},
                    std::chrono::milliseconds duration = kDefaultDuration) = 0;
};

} // namespace tavrin
