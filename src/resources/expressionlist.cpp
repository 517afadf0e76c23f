/*
 * Splits the text into lines and makes an entry of each line that is neither short nor a header;
 * the language of the last known header carries over to the entries after it.
 */
#include "resources/expressionlist.h"

#include <QByteArray>
#include <QString>

namespace qm {

namespace {

constexpr int kExpressionLineLimit = 1023;

} // namespace

std::vector<TExpressionEntry> ParseExpressionList(const QByteArray& latin1)
{
    std::vector<TExpressionEntry> entries;
    const QString text = QString::fromLatin1(latin1);
    int nLanguage = 0;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        // The cut comes before the trim, so leading blanks count towards the limit. The trim also
        // removes the carriage return of a CR LF line end.
        const QString line = rawLine.left(kExpressionLineLimit).trimmed();
        if (line.size() <= 3)
            continue;
        if (line.startsWith(QLatin1Char('@'))) {
            static const char* const headers[] = { "@italian", "@german", "@french", "@english" };
            const QString header = line.toLower();
            for (int i = 0; i < 4; ++i)
                if (header == QLatin1String(headers[i]))
                    nLanguage = i;
            // An unknown "@" line is dropped too and leaves the language as it was.
            continue;
        }
        TExpressionEntry entry;
        entry.nLanguage = nLanguage;
        const int nBar = line.indexOf(QLatin1Char('|'));
        // Only the first bar splits: "a|b|c" gives "a" and "b|c". Without a bar the whole line is
        // the definition.
        entry.strWord = CString(nBar < 0 ? QString() : line.left(nBar));
        entry.strDefinition = CString(nBar < 0 ? line : line.mid(nBar + 1));
        entries.push_back(entry);
    }
    return entries;
}

} // namespace qm
