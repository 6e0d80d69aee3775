/*
 * Asks for a save path without blocking: chooseSavePath waits as a coroutine on a file dialog,
 * remembered in m_open, which cancelOpen can reject from outside.
 */
#include "shared/ui/qt_save_file_dialog.h"

#include "app/ui/modals.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace tavrin {

QCoro::Task<std::optional<QString>> QtSaveFileDialog::chooseSavePath(SaveFileRequest request) {
  QWidget *window = m_window ? m_window->window() : QApplication::activeWindow();
  QPointer<QFileDialog> dialog = new QFileDialog(window);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setWindowTitle(request.title);
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  dialog->selectFile(request.suggestedName);
  if (!request.allowedExtensions.isEmpty()) {
    QStringList patterns;
    for (const QString &extension : request.allowedExtensions)
      patterns << "*." + extension;
    // Extensions pdf and png give the one filter "*.pdf *.png".
    dialog->setNameFilter(patterns.join(' '));
  }
  if (!request.defaultSuffix.isEmpty())
    dialog->setDefaultSuffix(request.defaultSuffix);
  if (window)
    fitFileDialogToWindow(*dialog, *window);
  std::erase_if(m_open, [](const QPointer<QFileDialog> &open) { return !open; });
  m_open.push_back(dialog);
  const int result = co_await openFileDialog(dialog.data());
  // A parent window destroyed during the wait takes the dialog with it; that counts as no choice.
  if (!dialog)
    co_return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  dialog->deleteLater();
  if (result != QDialog::Accepted || files.isEmpty())
    co_return std::nullopt;
  co_return files.first();
}

void QtSaveFileDialog::cancelOpen() {
  // m_open is emptied first, as a reject can resume code that changes the list while this loop
  // runs.
  for (const QPointer<QFileDialog> &dialog : std::exchange(m_open, {}))
    if (dialog)
      dialog->reject();
}

} // namespace tavrin
