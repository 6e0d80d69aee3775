// A save dialog that answers every request with the same path, cancels when it has none, fails
// as a broken dialog would, or (`holds`) stays open until closed by cancelOpen. Remembers what it
// was asked.
#pragma once

#include "export/model/file_savers.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <memory>

#include <optional>
#include <vector>

namespace tavrin::test {

class FakeSaveDialog : public SaveFileDialog {
public:
  explicit FakeSaveDialog(std::optional<QString> answer = std::nullopt)
      : answer(std::move(answer)) {}

  QCoro::Task<std::optional<QString>> chooseSavePath(SaveFileRequest request) override {
    requests.push_back(std::move(request));
    if (fails)
      throw FileSaveError("disk full");
    if (holds) {
      auto open = std::make_shared<QPromise<void>>();
      open->start();
      m_open = open;
      co_await open->future();
      co_return std::nullopt;
    }
    co_return std::optional<QString>(answer); // a copy: the task would move from a member
  }

  void cancelOpen() override {
    ++cancels;
    if (const auto open = std::exchange(m_open, nullptr))
      open->finish();
  }
  bool isOpen() const { return m_open != nullptr; }

  std::optional<QString> answer;
  bool fails = false;
  bool holds = false;
  int cancels = 0;
  std::vector<SaveFileRequest> requests;

private:
  std::shared_ptr<QPromise<void>> m_open;
};

} // namespace tavrin::test
