// The native save dialog that export files are saved through.
#pragma once

#include "export/model/file_savers.h"

#include <QPointer>
#include <QWidget>

namespace tavrin {

class QtSaveFileDialog final : public SaveFileDialog {
public:
  // The dialog opens over `window`'s window; without one, over the active window.
  explicit QtSaveFileDialog(QWidget *window = nullptr) : m_window(window) {}
  void setWindow(QWidget *window) { m_window = window; }
  QCoro::Task<std::optional<QString>> chooseSavePath(SaveFileRequest request) override;

private:
  QPointer<QWidget> m_window;
};

} // namespace tavrin
