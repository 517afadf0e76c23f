// The score's instrument templates: a fixed table of up to 256 named instruments that staves refer
// to by index, with the naming schemes that turn programs into instrument and drum names. The
// table has a text form (the built-in defaults and the user's "instemp.def") and a record body
// inside the score record.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <QByteArray>

#include <array>
#include <vector>

namespace qm {

class CZAVReader;
class CZAVWriter;

struct TInstrumentTemplate
{
    static constexpr int NAME_SIZE = 26;
    static constexpr int ABBREVIATION_SIZE = 12;

    short index = 0;
    char name[NAME_SIZE] = {}; // zero-terminated UTF-8
    char abbreviation[ABBREVIATION_SIZE] = {};
    short program = 0;
    // Semitones from written to sounding pitch.
    short transposition = 0;
    // Red in the low byte, then green and blue.
    DWORD colour = 0;
    bool isDrum = false;

    // Set the fields cut between UTF-8 characters, the rest of each field zeroed.
    void SetName(const char* lpszName);
    void SetAbbreviation(const char* lpszAbbreviation);
    // Same names (byte for byte), program, transposition, colour and drum flag.
    bool IsSameInstrument(const TInstrumentTemplate& other) const;
};

class CInstrumentTemplates
{
public:
    static constexpr int MAX_COUNT = 256;
    // Program bytes of files older than this are followed by four unused bytes.
    static constexpr int WIDE_PROGRAM_VERSION = 276;
    // The first field of a stored entry: the index, and this bit for a percussion entry.
    static constexpr WORD DRUM_FLAG = 0x8000;

    // The built-in default table (LoadDefaults).
    CInstrumentTemplates();

    int GetCount() const { return m_count; }
    int GetInstrumentScheme() const { return m_instrumentScheme; }
    int GetDrumScheme() const { return m_drumScheme; }
    void SetSchemes(int nInstrumentScheme, int nDrumScheme);
    // An entry; entry 0 (of whatever it holds) outside 0-255.
    const TInstrumentTemplate& GetEntry(int nIndex) const;
    // Replaces a valid entry, its index set to its position; other positions are ignored.
    void SetEntry(int nIndex, const TInstrumentTemplate& entry);
    // The long name (or abbreviation) of a valid entry; empty otherwise.
    CString GetName(int nIndex, bool bAbbreviation) const;
    // The program of a valid entry; -1 otherwise.
    int GetProgram(int nIndex) const;

    // Empties the table, then reads the built-in default text of the user-interface language.
    CInstrumentTemplates& LoadDefaults();
    // Reads the built-in default text over the current entries.
    bool ReloadDefaults();
    // Reads the text form. A header count outside 1-256 gives false with the table unchanged; an
    // entry line that is not the next position gives false with the entries before it stored.
    bool Parse(const QByteArray& text);
    // Reads a file of the text form; false when it cannot be opened or read. A file that exists but
    // does not parse is reported to the user.
    bool ReadFile(const char* lpszPath);
    // The text form, and writing it to a file (through a temporary file; a damaged file there is
    // kept as "<name>.bak" first). A failure is shown to the user and gives false.
    QByteArray Format() const;
    bool WriteFile(const char* lpszPath) const;
    // The user's instrument-template file.
    static CString GetUserFilePath();

    // Keeps the first entries only (a count outside 0 to the current count is ignored).
    void Truncate(int nCount)
    {
        if (nCount >= 0 && nCount <= m_count)
            m_count = short(nCount);
    }
    // Appends a piano entry; its position, or -1 when the table is full.
    int Add();
    // The position of an entry like entry k of the other table, appended when there is none; -1
    // when it is not found and the table is full.
    int FindOrAdd(const CInstrumentTemplates& other, int k);
    // FindOrAdd of every entry of the other table: map[k] is the position here.
    void Merge(const CInstrumentTemplates& other, std::vector<int>& map);

    // The record body in the score record. False, with the table unchanged and the reader marked
    // corrupt, when it is damaged (more than 256 entries, or cut short).
    bool ReadRecord(CZAVReader& reader);
    void WriteRecord(CZAVWriter& writer) const;

    // Count, schemes and every valid entry.
    bool operator==(const CInstrumentTemplates& other) const;
    bool operator!=(const CInstrumentTemplates& other) const { return !(*this == other); }

private:
    short m_count = 0;
    short m_instrumentScheme = 0;
    short m_drumScheme = 0;
    std::array<TInstrumentTemplate, MAX_COUNT> m_entries {};
};

} // namespace qm
