// The fonts and icons of the plan PDF, loaded once per process. Internal to the builder.
#pragma once

#include "export/model/plan_measurement_card_layout.h"

#include <QByteArray>
#include <QString>

namespace tavrin {

struct PlanPdfAssets {
  QString fontFamily; // its Regular and Bold faces are registered
  QByteArray linearIcon;
  QByteArray areaIcon;
  QByteArray countIcon;
  QByteArray noteIcon;

  const QByteArray &icon(PlanCardIcon kind) const;
};

// Safe from any thread. Throws PlanPdfExportError when a font or icon is missing; a failed load
// is not kept, so the next call tries again.
const PlanPdfAssets &planPdfAssets();

} // namespace tavrin
