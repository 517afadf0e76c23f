#pragma once

namespace qm {

// Registers the compiled-in icons, theme images (":/icons/...") and cursors (":/cursors/...") once; every
// loader of those paths calls it first, because a static library's resources register only on request.
void EnsureIconResources();

// The product logo among the compiled-in icons (the icon of document windows).
const char* ProductLogoPath();
// The task window's title-bar background and logo, drawn by the window itself.
const char* TaskWindowTitleBarPath();
const char* TaskWindowLogoPath();
// Legends of the visibility check boxes in the System Manager and the re-link dialog.
const char* SystemVisibilityLinePath();
const char* RelinkVisibilityLinePath();

} // namespace qm
