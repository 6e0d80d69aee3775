/*
 * Turns a platform pick into named, typed bytes held in memory. pickFile sends images to pickImage
 * and everything else to doPick; both ask the platform, load the bytes through resolveBytes and
 * derive the extension from the name. The list of allowed extensions is checked only on the doPick
 * path, after loading. Cancelling, an unreadable file and a refused extension all end as none and
 * differ only in the debug log, while an oversized file throws.
 */
#include "app/model/file_picker_service.h"

#include "app/model/app_log.h"
#include "domain/custom_exception.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace tavrin {

namespace {

QString listText(const QStringList &items) { return "[" + items.join(", ") + "]"; }

// The picked file's bytes: its data, else the file at its path (none when unreadable).
std::optional<QByteArray> resolveBytes(const PlatformPickedFile &picked) {
  // Data already in hand wins; the path is then not opened.
  if (picked.bytes)
    return picked.bytes;
  if (!picked.path)
    return std::nullopt;
  QFile file(*picked.path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  // Checked before reading, so an oversized file is never loaded. Exactly 1,073,741,824 bytes
  // still pass.
  if (file.size() > FilePickerService::kMaxFileBytes)
    throw CustomException("The file is too large to import (over 1 GB).");
  QByteArray bytes = file.readAll();
  // readAll returns whatever it got before a failure, so without this check a file cut short would
  // pass as complete.
  if (file.error() != QFileDevice::NoError)
    return std::nullopt;
  return bytes;
}

} // namespace

QString pickerFileTypeName(PickerFileType type) {
  // Has no default case, which lets a compiler warn when a new enumerator is left out; a value
  // outside the enum gives a null string.
  switch (type) {
  case PickerFileType::any:
    return "any";
  case PickerFileType::image:
    return "image";
  case PickerFileType::custom:
    return "custom";
  }
  return {};
}

QString extensionFromName(const QString &name, const QString &fallback) {
  // Only the part after the last dot counts: "a.tar.gz" gives "gz". "README" has no dot and
  // "scan." has nothing after it, so both give the fallback.
  const qsizetype dot = name.lastIndexOf('.');
  if (name.isEmpty() || dot < 0)
    return fallback;
  const QString extension = name.mid(dot + 1).toLower();
  if (extension.isEmpty())
    return fallback;
  return extension == "jpeg" ? QString("jpg") : extension;
}

// Compares exactly, so the caller must pass lower case without a dot, as extensionFromName returns
// it; "PDF" would come out as image.
ProjectFileType fileTypeFromExtension(const QString &extension) {
  if (extension == "pdf")
    return ProjectFileType::pdf;
  if (extension == "tif" || extension == "tiff")
    return ProjectFileType::tiff;
  return ProjectFileType::image;
}

QStringList normalizedExtensions(const QStringList &extensions) {
  QStringList normalized;
  for (const QString &entry : extensions) {
    // Trimmed before the dot test, or the space in " .PDF" would hide the dot. That entry becomes
    // "pdf"; a lone "." becomes empty and is dropped.
    QString extension = entry.trimmed().toLower();
    if (extension.startsWith('.'))
      extension.remove(0, 1);
    if (!extension.isEmpty())
      normalized << extension;
  }
  return normalized;
}

QCoro::Task<std::optional<PickedFileResult>>
FilePickerService::pickFile(PickerFileType type, QStringList allowedExtensions) {
  qCDebug(lcApp).noquote() << "[FilePickerService] pickFile: fileType=" + pickerFileTypeName(type) +
                                  ", allowed=" + listText(allowedExtensions);
  // Image picks leave here, so allowedExtensions has no effect on them.
  if (type == PickerFileType::image)
    co_return co_await pickImage();
  const QStringList allowed = normalizedExtensions(allowedExtensions);
  std::optional<PickedFileResult> result = co_await doPick(type, allowed);
  if (!result) {
    qCDebug(lcApp).noquote() << "[FilePickerService] File picking cancelled.";
    co_return std::nullopt;
  }
  // For type any the platform is not told the extensions, so this is where the list takes effect:
  // with "pdf" allowed, picking "scan.png" gives none. An empty list allows everything.
  if (!allowed.isEmpty() && !allowed.contains(result->extension)) {
    qCDebug(lcApp).noquote() << "[FilePickerService] " +
                                    ("Picked file ext=" + result->extension +
                                     " is not allowed. allowed=" + listText(allowed));
    co_return std::nullopt;
  }
  co_return result;
}

QCoro::Task<std::optional<PickedFileResult>> FilePickerService::pickImage() {
  try {
    const std::optional<PlatformPickedFile> picked = co_await m_platform.pickImage();
    if (!picked) {
      qCDebug(lcApp).noquote() << "[FilePickerService] Image pick cancelled.";
      co_return std::nullopt;
    }
    const std::optional<QByteArray> bytes = resolveBytes(*picked);
    if (!bytes) {
      qCDebug(lcApp).noquote() << "[FilePickerService] image pick failed: the picked image could "
                                  "not be read";
      co_return std::nullopt;
    }
    PickedFileResult result;
    result.bytes = *bytes;
    result.path = picked->path;
    // The platform's name comes first, then the last part of the path; with neither, the name
    // stays empty and the extension below becomes "jpg".
    result.name = !picked->name.isEmpty() ? picked->name
                  : picked->path          ? QFileInfo(*picked->path).fileName()
                                          : QString();
    result.extension = extensionFromName(result.name, "jpg");
    // Fixed rather than derived from the extension, so a TIFF chosen through the image picker is
    // still typed as image.
    result.type = ProjectFileType::image;
    qCDebug(lcApp).noquote() << "[FilePickerService] Image pick success: name=" + result.name +
                                    ", ext=" + result.extension +
                                    ", type=" + projectFileTypeName(result.type);
    co_return result;
  } catch (const CustomException &) {
    // Passed on so that the size message reaches the caller; the handler below would reduce it to
    // none.
    throw;
  } catch (const std::exception &error) {
    // Other failures end like a cancelled pick, so this log line is the only trace of the cause.
    qCDebug(lcApp).noquote() << "[FilePickerService] image pick failed: " +
                                    QString::fromUtf8(error.what());
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<PickedFileResult>> FilePickerService::doPick(PickerFileType type,
                                                                       QStringList extensions) {
  try {
    qCDebug(lcApp).noquote() << "[FilePickerService] Using FilePicker type=" +
                                    pickerFileTypeName(type) + ", exts=" + listText(extensions);
    const std::optional<PlatformPickedFile> picked =
        co_await m_platform.pickFile(type == PickerFileType::custom ? extensions : QStringList());
    if (!picked) {
      qCDebug(lcApp).noquote() << "[FilePickerService] User cancelled or no file picked.";
      co_return std::nullopt;
    }
    const std::optional<QByteArray> bytes = resolveBytes(*picked);
    if (!bytes) {
      qCDebug(lcApp).noquote() << "[FilePickerService] " +
                                      ("Could not resolve file bytes (platform=Linux, path=" +
                                       picked->path.value_or("null") + ").");
      co_return std::nullopt;
    }
    PickedFileResult result;
    result.bytes = *bytes;
    result.path = picked->path;
    result.name = !picked->name.isEmpty() ? picked->name : picked->path.value_or("file");
    // A name without an extension gets "dat", so pickFile refuses it when a list is given that
    // lacks "dat".
    result.extension = extensionFromName(result.name, "dat");
    result.type = fileTypeFromExtension(result.extension);
    qCDebug(lcApp).noquote() << "[FilePickerService] Pick success: name=" + result.name +
                                    ", ext=" + result.extension +
                                    ", type=" + projectFileTypeName(result.type);
    co_return result;
  } catch (const CustomException &) {
    // As in pickImage, the size message must get past the general handler.
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcApp).noquote() << "[FilePickerService] file pick failed: " +
                                    QString::fromUtf8(error.what());
    co_return std::nullopt;
  }
}

} // namespace tavrin
