// Saving export files where the user chooses: a CSV text or raw bytes, through a save dialog the
// caller provides. Both return the path written, or none when the user cancels.
#pragma once

#include "app/model/save_file_dialog.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrin {

// A file that could not be written; an earlier file of that name is left as it was.
class FileSaveError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Writes `csvText` as UTF-8 to the chosen path, ".csv" added unless it ends so in any case.
// Throws FileSaveError.
QCoro::Task<std::optional<QString>> exportCsv(SaveFileDialog &dialog, QString csvText,
                                              QString dialogTitle, QString suggestedFileName);

// Writes `bytes` to the chosen path, the first allowed extension added unless the path ends in
// it (ignoring case). Throws FileSaveError.
QCoro::Task<std::optional<QString>> saveBytes(SaveFileDialog &dialog, QStringList allowedExtensions,
                                              QByteArray bytes, QString dialogTitle,
                                              QString suggestedFileName);

// Asks for a path as saveBytes does and has `write` write the file there itself (a document too
// large to hold in memory); `write` leaves no file behind when it fails. Throws what `write`
// throws, or FileSaveError when the folder cannot be made.
QCoro::Task<std::optional<QString>>
saveWrittenFile(SaveFileDialog &dialog, QStringList allowedExtensions, QString dialogTitle,
                QString suggestedFileName, std::function<QCoro::Task<void>(QString path)> write);

} // namespace tavrin
