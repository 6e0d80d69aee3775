// The canvas screens' SVG assets.
#pragma once

namespace tavrin {

// Registers the canvas screens' SVG assets and the shared widgets' they draw beside them; call
// before drawing one of them.
void ensureCanvasUiAssets();

} // namespace tavrin
