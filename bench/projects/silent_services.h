// A snackbar that shows nothing and file pickers that pick nothing, for the projects benchmarks.
#pragma once

#include "app/model/file_picker_service.h"
#include "app/model/snackbar_service.h"

namespace tavrin {

class NoSnackbar : public SnackbarService {
public:
  void show(const QString &, std::optional<SnackbarAction>, std::chrono::milliseconds) override {}
};

class NoPicker : public FilePickerPlatform {
public:
  QCoro::Task<std::optional<PlatformPickedFile>> pickImage() override { co_return std::nullopt; }
  QCoro::Task<std::optional<PlatformPickedFile>> pickFile(QStringList) override {
    co_return std::nullopt;
  }
};

} // namespace tavrin
