#pragma once

namespace qm {

// Registers the compiled-in icons, theme images (":/icons/...") and cursors (":/cursors/...") once; every
// loader of those paths calls it first, because a static library's resources register only on request.
void EnsureIconResources();

// The product logo among the compiled-in icons (the icon of document windows).
const char* ProductLogoPath();

} // namespace qm
