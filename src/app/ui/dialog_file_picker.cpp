/*
 * Turns a request for an image or for certain extensions into a name filter and waits on one Qt
 * file dialog for it. Both public entries end in pick, which answers with the chosen file or with
 * nothing.
 */
#include "app/ui/dialog_file_picker.h"

#include "app/ui/modals.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace tavrin {

QCoro::Task<std::optional<PlatformPickedFile>> DialogFilePicker::pickImage() {
  QStringList patterns;
  for (const QByteArray &format : QImageReader::supportedImageFormats())
    patterns << "*." + QString::fromLatin1(format);
  return pick("Images (" + patterns.join(' ') + ")");
}

QCoro::Task<std::optional<PlatformPickedFile>> DialogFilePicker::pickFile(QStringList extensions) {
  if (extensions.isEmpty())
    return pick({});
  QStringList patterns;
  // Both cases are listed: "pdf" gives "*.pdf *.PDF".
  for (const QString &extension : extensions)
    patterns << "*." + extension << "*." + extension.toUpper();
  return pick("Files (" + patterns.join(' ') + ")");
}

QCoro::Task<std::optional<PlatformPickedFile>> DialogFilePicker::pick(QString filter) {
  QPointer<QFileDialog> dialog = new QFileDialog(m_window);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (!filter.isEmpty())
    dialog->setNameFilter(filter);
  if (m_window)
    fitFileDialogToWindow(*dialog, *m_window);
  const int result = co_await openFileDialog(dialog.data());
  if (!dialog) // gone with its window
    co_return std::nullopt;
  // The deletion waits for the event loop, so the selection can still be read below, and both ways
  // out have it scheduled.
  dialog->deleteLater();
  const QStringList files = dialog->selectedFiles();
  // Accepted with no file counts as a cancel, which also keeps first() off an empty list.
  if (result != QDialog::Accepted || files.isEmpty())
    co_return std::nullopt;
  co_return PlatformPickedFile{std::nullopt, QFileInfo(files.first()).fileName(), files.first()};
}

} // namespace tavrin
