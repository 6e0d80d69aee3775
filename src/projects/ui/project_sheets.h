// The project sheets other screens open by name: "CreateProjectSheetView" and "SortFilterView",
// each on the signed-in user's projects session.
#pragma once

namespace tavrin {

class ScreenRegistry;

void registerProjectSheets(ScreenRegistry &screens);

} // namespace tavrin
