/*
 * Turns white-space separated text into a map of named string tunings and writes the user's part
 * of that map back to disk. Loading parses the built-in resource and then the user's file into one
 * map, so the order of the two reads decides which entry wins for a shared display name. Saving
 * encodes the entries not marked built-in, after parsing the file on disk again to learn whether
 * it is damaged. Loading and saving share a set of paths already reported as damaged, which keeps
 * the message from repeating.
 */
#include "score/model/tabtemplates.h"

#include "framework/io/paths.h"
#include "framework/io/userdatafile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <mutex>

// Q_INIT_RESOURCE declares the registration function where it stands: not inside a namespace.
static void QmRegisterTabTemplateResources()
{
    Q_INIT_RESOURCE(tab_templates);
}

namespace qm {

namespace {

constexpr char kTabBuiltInPath[] = ":/tab_templates.dat";
constexpr int kTabMaxKey = 127;

QString TabTr(const char* lpszText)
{
    return QCoreApplication::translate("TabTemplates", lpszText);
}

// White-space separated tokens of the text up to its first NUL byte.
class CTabTokenReader
{
public:
    explicit CTabTokenReader(const QByteArray& text)
        : m_text(text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')))
    {
    }
    bool Next(QByteArray& token)
    {
        while (m_nPos < m_text.size() && IsBlank(m_text[m_nPos]))
            ++m_nPos;
        if (m_nPos >= m_text.size())
            return false;
        const int nStart = m_nPos;
        while (m_nPos < m_text.size() && !IsBlank(m_text[m_nPos]))
            ++m_nPos;
        token = m_text.mid(nStart, m_nPos - nStart);
        return true;
    }
    // A decimal number (with an optional sign); false for anything else.
    bool NextNumber(long long& value)
    {
        // The end of the text and a malformed token both give false, and a malformed token has
        // been consumed by then.
        QByteArray token;
        if (!Next(token))
            return false;
        bool bOk = false;
        value = token.toLongLong(&bOk, 10);
        return bOk;
    }

private:
    static bool IsBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    QByteArray m_text;
    int m_nPos = 0;
};

// Paths whose damage has been reported, kept for the life of the process. Loading adds a path and
// a successful write removes it, so damage that appears after a write is reported again.
QSet<QString>& ReportedTabFiles()
{
    static QSet<QString> reported;
    return reported;
}

// Parses the user's file into a scratch map just for its problems. A file that cannot be opened
// yields none and so counts as undamaged.
bool TabUserFileIsDamaged()
{
    CTabTemplateMap map;
    QStringList problems;
    ReadTabTemplateFile(map, GetUserTabTemplatePath(), false, &problems);
    return !problems.isEmpty();
}

} // namespace

// Compares all MAX_STRINGS pitches, so two six-string tunings that differ only in the tenth slot
// are unequal.
bool TCustomTabTuning::operator==(const TCustomTabTuning& other) const
{
    return stringCount == other.stringCount && std::equal(pitches, pitches + MAX_STRINGS, other.pitches);
}

CString GetUserTabTemplatePath()
{
    return GetAppDataPath("tab_templates.dat");
}

std::string TabTemplateDisplayName(const CString& strFileName)
{
    std::string name(strFileName.GetString());
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

void ParseTabTemplates(CTabTemplateMap& map, const QByteArray& text, bool bBuiltIn, QStringList* pProblems)
{
    CTabTokenReader reader(text);
    QByteArray name;
    while (reader.Next(name)) {
        long long nCount = 0;
        if (!reader.NextNumber(nCount)) {
            if (pProblems)
                pProblems->append(
                    TabTr("the string count of \"%1\" is not a number").arg(QString::fromUtf8(name)));
            return;
        }
        TTabTemplate entry;
        entry.fileName = CString(name.constData());
        entry.builtIn = bBuiltIn;
        bool bKeysInRange = true;
        bool bComplete = true;
        // The loop runs over the declared count even when it is too large, so that the reader ends
        // at the next name: with a count of 25 all 25 keys are consumed, the first 20 stored, and
        // the template is then left out. A zero or negative count consumes no keys, so the next
        // token is taken as a name.
        for (long long k = 0; k < std::max(nCount, 0LL); ++k) {
            long long nKey = 0;
            if (!reader.NextNumber(nKey)) {
                bComplete = false;
                break;
            }
            bKeysInRange = bKeysInRange && nKey >= 0 && nKey <= kTabMaxKey;
            if (entry.pitches.size() < std::size_t(TCustomTabTuning::MAX_STRINGS))
                entry.pitches.push_back(int(nKey));
        }
        const QString display = QString::fromUtf8(name);
        // The count is tested first, so a template with several defects gets one reason: a count
        // of 30 with only 8 keys is reported for its count.
        if (nCount < 1 || nCount > TCustomTabTuning::MAX_STRINGS) {
            if (pProblems)
                pProblems->append(TabTr("\"%1\" has %2 strings").arg(display).arg(nCount));
        } else if (!bComplete) {
            if (pProblems)
                pProblems->append(TabTr("\"%1\" lacks keys").arg(display));
        } else if (!bKeysInRange) {
            if (pProblems)
                pProblems->append(TabTr("\"%1\" has a key outside 0-127").arg(display));
        } else {
            entry.stringCount = int(nCount);
            map[TabTemplateDisplayName(entry.fileName)] = entry;
        }
        // Without the full run of keys there is no telling where the next name starts, so parsing
        // ends here; templates already in the map stay.
        if (!bComplete)
            return;
    }
}

void ReadTabTemplateFile(CTabTemplateMap& map, const CString& strPath, bool bBuiltIn, QStringList* pProblems)
{
    QFile file(QString::fromUtf8(strPath.GetString()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    ParseTabTemplates(map, file.readAll(), bBuiltIn, pProblems);
}

void LoadTabTemplates(CTabTemplateMap& map)
{
    static std::once_flag once;
    // The resource must be registered before the first read of the ":/" path below.
    std::call_once(once, QmRegisterTabTemplateResources);
    map.clear();
    ReadTabTemplateFile(map, kTabBuiltInPath, true, nullptr);
    QStringList problems;
    const CString strUserPath = GetUserTabTemplatePath();
    ReadTabTemplateFile(map, strUserPath, false, &problems);
    // Missing files stay silent; templates left out of a damaged file of the user's are named
    // once, so the user knows why they are gone.
    const QString path = QString::fromUtf8(strUserPath.GetString());
    if (!problems.isEmpty() && !ReportedTabFiles().contains(path)) {
        ReportedTabFiles().insert(path);
        ReportDamagedUserDataFile(
            strUserPath, TabTr("%1 left out (%2)").arg(problems.size()).arg(problems.join("; ")));
    }
}

QByteArray EncodeTabTemplates(const CTabTemplateMap& map)
{
    QByteArray bytes;
    for (const auto& [name, entry] : map) {
        if (entry.builtIn)
            continue;
        bytes += entry.fileName.GetString();
        bytes += ' ';
        bytes += QByteArray::number(entry.stringCount);
        // The number of pitches must equal the string count just written, since the parser takes
        // the token after the last counted key as the next name.
        for (int nKey : entry.pitches) {
            bytes += ' ';
            bytes += QByteArray::number(nKey);
        }
        bytes += '\n';
    }
    return bytes;
}

bool WriteTabTemplates(const CTabTemplateMap& map)
{
    const CString strPath = GetUserTabTemplatePath();
    // The damage check is an argument, so it reads the old file before the replacement begins.
    const bool bWritten = ReplaceUserDataFile(strPath, EncodeTabTemplates(map), TabUserFileIsDamaged());
    if (bWritten)
        ReportedTabFiles().remove(QString::fromUtf8(strPath.GetString()));
    return bWritten;
}

} // namespace qm
