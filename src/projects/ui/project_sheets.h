// The project sheets other screens open by name, each on the signed-in user's projects session:
// "CreateProjectSheetView", "SortFilterView" and "AddNewPageView" (given the `Project`).
#pragma once

namespace tavrin {

class ScreenRegistry;

void registerProjectSheets(ScreenRegistry &screens);

} // namespace tavrin
