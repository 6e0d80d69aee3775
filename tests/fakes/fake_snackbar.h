// A snackbar that keeps what it was asked to show.
#pragma once

#include "app/model/snackbar_service.h"

#include <ostream>
#include <vector>

namespace tavrin::test {

// Records each show call as one entry in `shown`, in call order, and removes none, so a test can
// check how many messages came and in what order.
class FakeSnackbar : public SnackbarService {
public:
  struct Shown {
    QString message;
    std::optional<SnackbarAction> action;
    std::chrono::milliseconds duration;

    // Lets a test compare an entry directly with a text; action and duration take no part.
    bool operator==(const QString &text) const { return message == text; }
    friend void PrintTo(const Shown &shown, std::ostream *out) {
      *out << '"' << shown.message.toStdString() << '"';
    }
  };

  void show(const QString &message, std::optional<SnackbarAction> action,
            std::chrono::milliseconds duration) override {
    shown.push_back({message, std::move(action), duration});
  }
  std::vector<QString> messages() const {
    std::vector<QString> texts;
    for (const Shown &one : shown)
      texts.push_back(one.message);
    return texts;
  }

  std::vector<Shown> shown;
};

} // namespace tavrin::test
