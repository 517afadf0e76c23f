/*
 * Turns percussion-map templates into text and back, and loads and saves them as the user's file.
 * Reading goes from the file through ParseDrumSetTemplates, which takes the text apart with a
 * small blank-skipping reader; writing encodes the whole map first and then replaces the file.
 * Loading and saving share a set of file names already reported as damaged, so that repeated loads
 * do not repeat the message. The order of keys in the text is the byte order of CDrumSet.
 */
#include "layout/drumsettemplates.h"

#include "framework/core/afxstr.h"
#include "framework/io/paths.h"
#include "framework/io/userdatafile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kDrumSetDefaultNameId = 50069;

bool DrumSetIsBlank(char c)
{
    // Besides the space, codes 9 to 13 (tab to carriage return) count as blank. Code 0 does not,
    // so an empty position survives as a character.
    return c == ' ' || (c >= 9 && c <= 13);
}

// Reading over white space, as a text stream does.
class CDrumSetTextReader
{
public:
    explicit CDrumSetTextReader(const QByteArray& text)
        : m_text(text)
    {
    }
    void SkipBlanks()
    {
        while (m_nPos < m_text.size() && DrumSetIsBlank(m_text[m_nPos]))
            ++m_nPos;
    }
    bool Word(QByteArray& word)
    {
        SkipBlanks();
        const int nStart = m_nPos;
        while (m_nPos < m_text.size() && !DrumSetIsBlank(m_text[m_nPos]))
            ++m_nPos;
        word = m_text.mid(nStart, m_nPos - nStart);
        return !word.isEmpty();
    }
    bool Char(char& c)
    {
        // Only blanks before the character are skipped, so a key that is itself a blank code could
        // not be read back.
        SkipBlanks();
        if (m_nPos >= m_text.size())
            return false;
        c = m_text[m_nPos++];
        return true;
    }
    bool Number(int& value)
    {
        QByteArray word;
        bool bOk = false;
        // A missing word and a word that is no whole number both give false, with value 0.
        value = Word(word) ? word.toInt(&bOk) : 0;
        return bOk;
    }

private:
    QByteArray m_text;
    int m_nPos = 0;
};

CDrumSetTemplateMap DrumSetDefaultTemplates()
{
    CString strName;
    strName.LoadString(kDrumSetDefaultNameId);
    CDrumSetTemplateMap map;
    map[std::string(strName.GetString())] = TDrumSetTemplate { strName, CDrumSet() };
    return map;
}

bool DrumSetKeysFitCharacters(const CDrumSetTemplateMap& map)
{
    // One blank key in any template is enough to put the whole file into decimal form.
    for (const auto& entry : map) {
        for (BYTE key : entry.second.set.GetBytes()) {
            if (DrumSetIsBlank(char(key)))
                return false;
        }
    }
    return true;
}

QSet<QString>& DrumSetReportedFiles()
{
    static QSet<QString> reported;
    return reported;
}

bool DrumSetUserFileIsDamaged()
{
    QFile file(QString::fromUtf8(GetDrumSetTemplatePath().GetString()));
    CDrumSetTemplateMap map;
    // A file that cannot be opened, such as a missing one, does not count as damaged.
    return file.open(QIODevice::ReadOnly) && !ParseDrumSetTemplates(map, file.readAll());
}

} // namespace

CString GetDrumSetTemplatePath()
{
    return GetAppDataPath("drumset_templates.dat");
}

bool ParseDrumSetTemplates(CDrumSetTemplateMap& map, const QByteArray& text)
{
    map.clear();
    CDrumSetTextReader reader(text);
    int nFormat = 0, nRows = 0, nPositions = 0;
    const bool bHeader = reader.Number(nFormat) && reader.Number(nRows) && reader.Number(nPositions);
    if (!bHeader || nRows != CDrumSet::ROW_COUNT || nPositions != CDrumSet::POSITION_COUNT) {
        map = DrumSetDefaultTemplates();
        return false;
    }
    // Any format number other than 2 is read as characters.
    const bool bDecimal = nFormat == 2;
    QByteArray word;
    while (reader.Word(word)) {
        TDrumSetTemplate entry;
        entry.storedName = CString(word.constData());
        for (int i = 0; i < CDrumSet::BYTE_COUNT; ++i) {
            int nKey = 0;
            char c = 0;
            const bool bRead = bDecimal ? reader.Number(nKey) : reader.Char(c);
            // The templates completed before the damage stay in the map; the one being read is
            // dropped.
            if (!bRead || (bDecimal && (nKey < 0 || nKey > 255)))
                return false;
            const BYTE key = bDecimal ? BYTE(nKey) : BYTE(c);
            // The byte index is turned back into a line count and a position: i = 30 gives 2 lines
            // and position offset 5, which SetDrumKey stores at byte 1 * 25 + 5 = 30 again.
            entry.set.SetDrumKey(i / CDrumSet::POSITION_COUNT + 1,
                CDrumSet::FIRST_POSITION + i % CDrumSet::POSITION_COUNT, key);
        }
        std::string name(word.constData());
        std::replace(name.begin(), name.end(), '_', ' ');
        // When two stored names become the same name, the later template replaces the earlier.
        map[name] = entry;
    }
    return true;
}

QByteArray EncodeDrumSetTemplates(const CDrumSetTemplateMap& map)
{
    const bool bCharacters = DrumSetKeysFitCharacters(map);
    // An empty map yields just this header, which parses back as an empty map without error.
    QByteArray bytes = bCharacters ? "0\n5\n25\n" : "2\n5\n25\n";
    bool bFirst = true;
    for (const auto& [name, entry] : map) {
        if (!bFirst)
            bytes += '\n';
        bFirst = false;
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), ' ', '_');
        bytes += stored.c_str();
        for (BYTE key : entry.set.GetBytes()) {
            bytes += ' ';
            if (bCharacters)
                bytes += char(key);
            else
                bytes += QByteArray::number(key);
        }
    }
    return bytes;
}

void ReadDrumSetTemplates(CDrumSetTemplateMap& map)
{
    const CString strPath = GetDrumSetTemplatePath();
    QFile file(QString::fromUtf8(strPath.GetString()));
    if (!file.open(QIODevice::ReadOnly)) {
        map = DrumSetDefaultTemplates();
        return;
    }
    // Even when this reports damage the map is usable: it holds the default template or those read
    // before the damage.
    if (!ParseDrumSetTemplates(map, file.readAll()) && !DrumSetReportedFiles().contains(file.fileName())) {
        DrumSetReportedFiles().insert(file.fileName());
        ReportDamagedUserDataFile(strPath,
            QCoreApplication::translate(
                "DrumSetTemplates", "it is no percussion-map template file, or is cut short"));
    }
}

bool WriteDrumSetTemplates(const CDrumSetTemplateMap& map)
{
    const CString strPath = GetDrumSetTemplatePath();
    // The damage check parses the file on disk while the arguments are evaluated, so it sees the
    // old content before it is replaced.
    const bool bWritten
        = ReplaceUserDataFile(strPath, EncodeDrumSetTemplates(map), DrumSetUserFileIsDamaged());
    // The file is whole again, so damage found later deserves a new report.
    if (bWritten)
        DrumSetReportedFiles().remove(QString::fromUtf8(strPath.GetString()));
    return bWritten;
}

CString FindDrumSetTemplateName(const CDrumSetTemplateMap& map, const CDrumSet& set)
{
    for (const auto& entry : map) {
        if (entry.second.set == set)
            return CString(entry.first.c_str());
    }
    return CString();
}

} // namespace qm
