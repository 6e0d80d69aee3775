#include "export/model/plan_pdf_assets_p.h"

#include "export/model/plan_pdf_document_writer.h"

#include <QFile>
#include <QFontDatabase>

#include <mutex>
#include <optional>

static void initExportModelResources() { Q_INIT_RESOURCE(export_model); }

namespace tavrin {

namespace {

// DejaVu Sans, built into the application (its licence lies beside it in the resources), so an
// export needs no font installed. Qt's PDF writer maps the alternate glyphs of Inter (used beside
// digits and capitals) to no text, so "+ 1 more" would be copied out as "1 more"; every DejaVu
// glyph maps back to its character.
const char *const kFontDir = ":/assets/fonts/";
const char *const kFontFaces[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

QByteArray readAsset(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw PlanPdfExportError(
        QStringLiteral("Missing asset %1: %2").arg(path, file.errorString()).toStdString());
  return file.readAll();
}

PlanPdfAssets loadAssets() {
  initExportModelResources();
  PlanPdfAssets assets;
  for (const char *face : kFontFaces) {
    const QString path = QLatin1String(kFontDir) + QLatin1String(face);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty())
      throw PlanPdfExportError(QStringLiteral("Missing font %1").arg(path).toStdString());
    assets.fontFamily = families.front();
  }
  assets.linearIcon = readAsset(QStringLiteral(":/assets/svgs/canvas/linear.svg"));
  assets.areaIcon = readAsset(QStringLiteral(":/assets/svgs/canvas/measure_area.svg"));
  assets.countIcon = readAsset(QStringLiteral(":/assets/svgs/canvas/count.svg"));
  assets.noteIcon = readAsset(QStringLiteral(":/assets/svgs/desktop_app/canvas/note_sticker.svg"));
  return assets;
}

} // namespace

const QByteArray &PlanPdfAssets::icon(PlanCardIcon kind) const {
  switch (kind) {
  case PlanCardIcon::area:
    return areaIcon;
  case PlanCardIcon::count:
    return countIcon;
  case PlanCardIcon::note:
    return noteIcon;
  case PlanCardIcon::linear:
    break;
  }
  return linearIcon;
}

const PlanPdfAssets &planPdfAssets() {
  static std::mutex mutex;
  static std::optional<PlanPdfAssets> loaded;
  const std::lock_guard lock(mutex);
  if (!loaded)
    loaded = loadAssets();
  return *loaded;
}

} // namespace tavrin
