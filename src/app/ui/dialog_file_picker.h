// The file picker platform over Qt's file dialog; images are picked from the same dialog,
// limited to the image formats Qt reads.
#pragma once

#include "app/model/file_picker_service.h"

#include <QPointer>
#include <QWidget>

namespace tavrin {

class DialogFilePicker : public FilePickerPlatform {
public:
  // Dialogs open over `window` once set.
  void setWindow(QWidget *window) { m_window = window; }

  QCoro::Task<std::optional<PlatformPickedFile>> pickImage() override;
  QCoro::Task<std::optional<PlatformPickedFile>> pickFile(QStringList extensions) override;

private:
  QCoro::Task<std::optional<PlatformPickedFile>> pick(QString filter);

  QPointer<QWidget> m_window;
};

} // namespace tavrin
