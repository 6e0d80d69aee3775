// Registers the sharing screens: the touch canvas's share sheet and the share preview.
#pragma once

namespace tavrin {

class ScreenRegistry;

// "ShareBottomSheet" (extra: a ShareSheetRequest) and "SharePreviewScreen" (extra: the PNG
// bytes; the touch preview on phones and tablets, the desktop one on desktops). Both need a
// signed-in user's canvas.
void registerShareScreens(ScreenRegistry &screens);

} // namespace tavrin
