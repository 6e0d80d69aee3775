// Where the user saves a file: the request for the platform's save dialog, and the dialog it
// asks (the native one in the shared widgets, a stand-in in tests).
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

struct SaveFileRequest {
  QString title;
  QString suggestedName;
  QStringList allowedExtensions; // without dots; empty allows any file
  // Extension the dialog adds to a typed name that has none, so its overwrite question asks
  // about the file that is written. Empty for none.
  QString defaultSuffix;
};

// The native save dialog, or a stand-in.
class SaveFileDialog {
public:
  virtual ~SaveFileDialog() = default;
  // The chosen path, or none when the user cancels.
  virtual QCoro::Task<std::optional<QString>> chooseSavePath(SaveFileRequest request) = 0;
  // Closes the dialogs open now as the user's cancel would: their requests answer none.
  virtual void cancelOpen() = 0;
};

} // namespace tavrin
