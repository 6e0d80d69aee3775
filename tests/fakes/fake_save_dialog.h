// A save dialog that answers every request with the same path, cancels when it has none, or fails
// as a broken dialog would. Remembers what it was asked.
#pragma once

#include "export/model/file_savers.h"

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
    co_return std::optional<QString>(answer); // a copy: the task would move from a member
  }

  std::optional<QString> answer;
  bool fails = false;
  std::vector<SaveFileRequest> requests;
};

} // namespace tavrin::test
