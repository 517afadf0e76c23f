// libFuzzer target over the expression dictionary's text. Whatever the input holds, every entry has
// a known language and a one-line term and meaning; and, for text without zero bytes (which end a
// term early), the entries written back as a dictionary read to the same entries.
#include "fuzzsupport.h"
#include "resources/expressionlist.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    QByteArray bytes(reinterpret_cast<const char*>(pData), int(nSize));
    qm::ParseExpressionList(bytes);
    bytes.replace('\0', ' ');
    const std::vector<qm::TExpressionEntry> entries = qm::ParseExpressionList(bytes);
    static const char* const kHeaders[] = { "@Italian", "@German", "@French", "@English" };
    QByteArray written;
    for (const qm::TExpressionEntry& entry : entries) {
        qm::fuzz::FuzzCheck(entry.nLanguage >= 0 && entry.nLanguage < 4);
        const QString word = entry.strWord.ToQString();
        const QString definition = entry.strDefinition.ToQString();
        qm::fuzz::FuzzCheck(!word.contains(QLatin1Char('\n')) && !definition.contains(QLatin1Char('\n')));
        written += kHeaders[entry.nLanguage];
        written += '\n';
        written += (word + QLatin1Char('|') + definition).toLatin1();
        written += '\n';
    }
    const std::vector<qm::TExpressionEntry> again = qm::ParseExpressionList(written);
    qm::fuzz::FuzzCheck(again.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        qm::fuzz::FuzzCheck(again[i].nLanguage == entries[i].nLanguage);
        qm::fuzz::FuzzCheck(again[i].strWord == entries[i].strWord);
        qm::fuzz::FuzzCheck(again[i].strDefinition == entries[i].strDefinition);
    }
    return 0;
}
