// The native save dialog for export files.
#pragma once

#include "export/model/file_savers.h"

#include <QPointer>
#include <QWidget>

namespace tavrin {

class PlanPdfExportSaveDialog final : public SaveFileDialog {
public:
  // The dialog opens over `window`'s window; none opens it alone.
  explicit PlanPdfExportSaveDialog(QWidget *window) : m_window(window) {}
  QCoro::Task<std::optional<QString>> chooseSavePath(SaveFileRequest request) override;

private:
  QPointer<QWidget> m_window;
};

} // namespace tavrin
