// The native save dialog that files are saved through.
#pragma once

#include "app/model/save_file_dialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace tavrin {

class QtSaveFileDialog final : public SaveFileDialog {
public:
  // The dialog opens over `window`'s window; without one, over the active window.
  explicit QtSaveFileDialog(QWidget *window = nullptr) : m_window(window) {}
  void setWindow(QWidget *window) { m_window = window; }
  QCoro::Task<std::optional<QString>> chooseSavePath(SaveFileRequest request) override;
  void cancelOpen() override;

private:
  QPointer<QWidget> m_window;
  std::vector<QPointer<QFileDialog>> m_open;
};

} // namespace tavrin
