/*
 * Hands out one of two constant template texts by language id, and asks a registered function for
 * the current id.
 */
#include "resources/instrumenttemplates.h"

#include "resources/stringtabledata.h"

#include <atomic>

namespace qm {

namespace {

std::atomic<LanguageIdProvider> g_instrumentTemplatesLanguageProvider { nullptr };

} // namespace

void SetLanguageIdProvider(LanguageIdProvider pfnProvider)
{
    g_instrumentTemplatesLanguageProvider.store(pfnProvider);
}

int GetCurrentLanguageId()
{
    // Loaded once, so that the pointer tested is also the one called, even if another thread
    // registers a new provider in between.
    const LanguageIdProvider provider = g_instrumentTemplatesLanguageProvider.load();
    return provider ? provider() : 0;
}

QByteArray DefaultInstrumentTemplatesForLanguage(int nLanguageId)
{
    // fromRawData wraps the constant array without copying it; a caller that modifies its
    // QByteArray gets a copy of its own.
    if (nLanguageId == kLanguageIdGerman)
        return QByteArray::fromRawData(
            resdata::kInstrumentTemplatesGerman, int(resdata::kInstrumentTemplatesGermanSize));
    return QByteArray::fromRawData(
        resdata::kInstrumentTemplatesEnglish, int(resdata::kInstrumentTemplatesEnglishSize));
}

} // namespace qm
