// The compiled-in string table: English source texts by string resource id, translated on
// every load. The CString interface the rest of the program uses is in resourcestrings.h.
#pragma once

#include "framework/core/wintypes.h"

#include <QString>

namespace qm {

// The id whose text string loading answers with the product's display name, without the table.
constexpr UINT kProductNameStringId = 128;

// The product's display name (UTF-8, never translated).
const char* GetProductDisplayName();

// True for the ids 500 to 507 other than 501, which string loading refuses: the load fails and
// leaves its target unchanged. The table holds none of them.
bool IsRefusedStringId(UINT nID);

// The English source text of an id, or null when the table has no entry for it.
const char* FindResourceText(UINT nID);

// True when the id has an entry that is returned as stored in every language.
bool IsUntranslatedResourceText(UINT nID);

// The text of an id: the translation of its English text in the context "QObject" (looked up
// again on every call), the stored text of an untranslated entry, or an empty string when the
// table has no entry.
QString LoadResourceText(UINT nID);

// The translation of an English source text in the context "QObject". A translation that takes
// other printf arguments than the source text (see SamePrintfDirectives) is not used: the result
// is then the source text, so that formatting the result stays safe.
QString TranslateResourceText(const char* pszSource);

} // namespace qm
