#include "resources/stringtable.h"

#include "resources/printfdirectives.h"
#include "resources/stringtabledata.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

namespace qm {

Q_LOGGING_CATEGORY(lcStringTable, "qm.resources.strings")

namespace {

// The entries are one constant table sorted by id and searched by halving rather than a switch:
// the same compiled-in data with no start-up work, and the tests can walk every entry.
const resdata::StringTableEntry* StringTableFindEntry(UINT nID)
{
    const resdata::StringTableEntry* begin = resdata::kStringTable;
    const resdata::StringTableEntry* end = begin + resdata::kStringTableSize;
    const auto* it = std::lower_bound(
        begin, end, nID, [](const resdata::StringTableEntry& e, UINT id) { return e.nID < id; });
    if (it == end || it->nID != nID)
        return nullptr;
    return it;
}

} // namespace

const char* GetProductDisplayName()
{
    return "Quavermont";
}

bool IsRefusedStringId(UINT nID)
{
    return nID >= 500 && nID <= 507 && nID != 501;
}

const char* FindResourceText(UINT nID)
{
    const resdata::StringTableEntry* entry = StringTableFindEntry(nID);
    return entry ? entry->pszText : nullptr;
}

bool IsUntranslatedResourceText(UINT nID)
{
    const resdata::StringTableEntry* entry = StringTableFindEntry(nID);
    return entry && entry->bUntranslated;
}

QString LoadResourceText(UINT nID)
{
    const resdata::StringTableEntry* entry = StringTableFindEntry(nID);
    if (!entry)
        return QString();
    if (entry->bUntranslated)
        return QString::fromUtf8(entry->pszText);
    return TranslateResourceText(entry->pszText);
}

QString TranslateResourceText(const char* pszSource)
{
    if (!pszSource)
        return QString();
    QString translated = QCoreApplication::translate("QObject", pszSource, nullptr, -1);
    if (!std::strchr(pszSource, '%') && !translated.contains(QLatin1Char('%')))
        return translated;
    // A translation whose printf conversions differ from the text's would read the caller's
    // arguments wrongly: the English text is used instead.
    const QByteArray utf8 = translated.toUtf8();
    if (SamePrintfDirectives(pszSource, utf8.constData()))
        return translated;
    qCWarning(lcStringTable) << "translation ignored, its printf conversions differ from the text's:"
                             << pszSource;
    return QString::fromUtf8(pszSource);
}

} // namespace qm
