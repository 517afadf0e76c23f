/*
 * Translates the constant name table into one shared list at first use and answers single names
 * from it by index.
 */
#include "resources/gminstrumentnames.h"

#include "resources/stringtable.h"
#include "resources/stringtabledata.h"

namespace qm {

namespace {

QStringList GMInstrumentNamesBuild()
{
    QStringList names;
    names.reserve(int(resdata::kGMInstrumentCount));
    for (const char* source : resdata::kGMInstrumentNames)
        names.append(TranslateResourceText(source));
    return names;
}

} // namespace

const QStringList& GetGMInstrumentNames()
{
    static const QStringList names = GMInstrumentNamesBuild();
    return names;
}

QString GetGMInstrumentName(int nProgram)
{
    const QStringList& names = GetGMInstrumentNames();
    // QList's at() requires a valid index, so the number is checked against the list's real size
    // first.
    if (nProgram < 0 || nProgram >= names.size())
        return QString();
    return names.at(nProgram);
}

} // namespace qm
