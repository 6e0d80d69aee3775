// The canvas screens in the screen registry.
#pragma once

namespace tavrin {

class ScreenRegistry;

// Registers "CanvasScreen": the desktop canvas of the gate's project and page.
void registerCanvasScreens(ScreenRegistry &screens);

} // namespace tavrin
