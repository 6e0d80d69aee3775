// Picks one file for import: the platform's picker chooses, this names and types the result.
#pragma once

#include "domain/project_enums.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrin {

struct PickedFileResult {
  QByteArray bytes;
  QString name;
  std::optional<QString> path;
  ProjectFileType type = ProjectFileType::image;
  QString extension; // lower case, no dot

  bool operator==(const PickedFileResult &) const = default;
};

enum class PickerFileType { any, image, custom };
QString pickerFileTypeName(PickerFileType type);

// What a platform picker handed back: the data when it has it, else a path to read.
struct PlatformPickedFile {
  std::optional<QByteArray> bytes;
  QString name;
  std::optional<QString> path;
};

// The platform's pickers. Each picks one file or none (cancelled).
class FilePickerPlatform {
public:
  virtual ~FilePickerPlatform() = default;
  virtual QCoro::Task<std::optional<PlatformPickedFile>> pickImage() = 0;
  // `extensions` (lower case, no dot) restrict the choice when not empty.
  virtual QCoro::Task<std::optional<PlatformPickedFile>> pickFile(QStringList extensions) = 0;
};

// The extension of `name` without its dot, lower case, "jpeg" as "jpg"; `fallback` when none.
QString extensionFromName(const QString &name, const QString &fallback);
// "pdf" → pdf, "tif"/"tiff" → tiff, anything else → image.
ProjectFileType fileTypeFromExtension(const QString &extension);
// Blank entries dropped, lower case, one leading dot removed.
QStringList normalizedExtensions(const QStringList &extensions);

class FilePickerService {
public:
  // Files are read whole into memory; past this the pick fails with a message.
  static constexpr qint64 kMaxFileBytes = qint64(1) << 30;

  explicit FilePickerService(FilePickerPlatform &platform) : m_platform(platform) {}

  // None when the user cancels, the picked file is not among `allowedExtensions` or cannot be
  // read; throws CustomException for a file over kMaxFileBytes.
  QCoro::Task<std::optional<PickedFileResult>> pickFile(PickerFileType type,
                                                        QStringList allowedExtensions = {});

private:
  QCoro::Task<std::optional<PickedFileResult>> pickImage();
  QCoro::Task<std::optional<PickedFileResult>> doPick(PickerFileType type, QStringList extensions);

  FilePickerPlatform &m_platform;
};

} // namespace tavrin
