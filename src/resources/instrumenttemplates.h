// The built-in default instrument templates, as the text of an "instemp.def" file, in the
// language of the user interface.
#pragma once

#include <QByteArray>

namespace qm {

// User-interface language ids: 31 English, 42 German, 0 while no language has been chosen.
constexpr int kLanguageIdEnglish = 31;
constexpr int kLanguageIdGerman = 42;

// Answers the current user-interface language id. The application registers its language
// manager's answer at start-up, since the manager lives in the shell, a layer above; without a
// registration the language counts as not chosen (0).
using LanguageIdProvider = int (*)();
void SetLanguageIdProvider(LanguageIdProvider pfnProvider);
int GetCurrentLanguageId();

// The template text for a language id: German for 42, English for every other id. Each line, the
// last one included, ends with a line feed; the German text is UTF-8.
QByteArray DefaultInstrumentTemplatesForLanguage(int nLanguageId);

} // namespace qm
