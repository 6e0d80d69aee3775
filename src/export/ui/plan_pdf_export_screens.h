// Registers the plan PDF export panel that the desktop shell shows for Share.
#pragma once

namespace tavrin {

class ScreenRegistry;

// "PlanPdfExportPanel": extra is a PlanPdfExportRequest; needs a signed-in user's canvas.
void registerPlanPdfExportScreens(ScreenRegistry &screens);

} // namespace tavrin
