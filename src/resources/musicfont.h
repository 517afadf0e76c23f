// The music font "Tavenu12": every musical symbol of a score is one of its glyphs. It is compiled
// into the program and made known to the application's font database at start-up.
#pragma once

#include <QString>

namespace qm {

// Adds the compiled-in music font to the application's fonts. Needs a QGuiApplication. Returns
// true when the family is available; once it is, later calls return true at once, and a failed
// attempt is tried again by the next call. Safe for concurrent calls.
bool LoadMusicFont();

// The family name of the music font: "Tavenu12".
QString MusicFontFamily();

// The resource path of the font file: ":/fonts/Tavenu12.ttf".
QString MusicFontResourcePath();

} // namespace qm
