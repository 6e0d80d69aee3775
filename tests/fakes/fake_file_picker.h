// File pickers that answer from a queue: a file, a cancel (none) or a failure; an empty queue
// answers as a cancel. Remembers what it was asked.
#pragma once

#include "app/model/file_picker_service.h"
#include "domain/custom_exception.h"

#include <deque>
#include <variant>

namespace tavrin::test {

class FakeFilePicker : public FilePickerPlatform {
public:
  struct Failure {
    QString message;
  };
  using Answer = std::variant<std::optional<PlatformPickedFile>, Failure>;

  QCoro::Task<std::optional<PlatformPickedFile>> pickImage() override {
    askedImage = true;
    co_return next();
  }
  QCoro::Task<std::optional<PlatformPickedFile>> pickFile(QStringList extensions) override {
    askedExtensions = extensions;
    co_return next();
  }

  std::deque<Answer> answers;
  std::optional<QStringList> askedExtensions;
  bool askedImage = false;

private:
  std::optional<PlatformPickedFile> next() {
    if (answers.empty())
      return std::nullopt;
    Answer answer = answers.front();
    answers.pop_front();
    if (const auto *failure = std::get_if<Failure>(&answer))
      throw CustomException(failure->message);
    return std::get<std::optional<PlatformPickedFile>>(answer);
  }
};

} // namespace tavrin::test
