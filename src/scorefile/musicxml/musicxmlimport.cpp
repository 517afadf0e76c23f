/*
 * Builds a new part of a score from a MusicXML tree. ImportMusicXmlTree first measures how long
 * each bar column really is, then takes the part list, which makes the staves and instruments, and
 * the parts, which are matched to it by id; a part whose id is not yet listed is skipped, so the
 * list must come first. Within a measure a cursor counts divisions, and the factor kept in the
 * context turns it into positions from 0 to 32767. The context also carries what outlives one
 * element: meter, open ties, beams, tuplets, slurs and wedges. Barring, spacing and slur curves
 * are settled at the end, when the notes are in place.
 */
#include "scorefile/musicxml/musicxmlimport.h"

#include "editing/edittransaction.h"
#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "layout/drumset.h"
#include "midi/model/midiinstrument.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/repeatwalker.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scorefile/musicxml/musicxmlfile.h"
#include "scorefile/musicxml/qmxmldocument.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <tuple>
#include <utility>

namespace qm {

namespace {

// The cursor never grows past this many divisions, so that every later product stays in range.
constexpr std::int64_t kMaxCursor = std::int64_t(1) << 40;

bool IsNamed(const CQMXmlElement* pElement, const char* pszName)
{
    return pElement->m_strName.Compare(pszName) == 0;
}

// An element without a readable number gives 0, so callers for which 0 is no valid value clamp the
// result or test it.
int ElementNumber(const CQMXmlElement* pElement)
{
    return ParseImportNumber(pElement->m_strText);
}

// The index from 0 of a staff or voice numbered from 1: a number saturated at the bottom of the int
// range stays there instead of wrapping.
int IndexOfNumber(int nNumber)
{
    return nNumber == INT_MIN ? INT_MIN : nNumber - 1;
}

// Looks at direct children only and gives the first match, or null. The element itself must not be
// null.
CQMXmlElement* FindChild(const CQMXmlElement* pElement, const char* pszName)
{
    for (CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext)
        if (IsNamed(pChild, pszName))
            return pChild;
    return nullptr;
}

int Clamp(int nValue, int nLow, int nHigh)
{
    return std::min(std::max(nValue, nLow), nHigh);
}

// Usable only after ImportPart has set nRecord; the index is not checked here.
ScorePartRecord& CurrentRecord(MusicXmlImportContext& context)
{
    return context.records[std::size_t(context.nRecord)];
}

// Accepts a null entry, so the result of GetOrCreateImportStaff can be passed straight in and the
// caller needs just one test.
CMeasure* StaffMeasure(const ScorePartRecord::TStaffEntry* pEntry, int nBar)
{
    return pEntry && pEntry->pStaff ? pEntry->pStaff->GetMeasure(nBar) : nullptr;
}

// Must run after every change of the divisions, the meter or the short length, or later positions
// are scaled for the old bar. A short length takes precedence over the written meter: with 4
// divisions, 4/4 gives 32768 / 16 = 2048, while a bar of 1/4 gives 32768 / 4 = 8192.
void UpdateImportFactor(MusicXmlImportContext& context)
{
    if (context.nShortBeatType > 0)
        context.nFactor
            = ComputeImportFactor(context.nDivisions, context.nShortBeats, context.nShortBeatType);
    else
        context.nFactor = ComputeImportFactor(context.nDivisions, context.nBeats, context.nBeatType);
}

} // namespace

MusicXmlImportContext::MusicXmlImportContext(CScore* pScore_, CEditTransaction* pTransaction_)
    : pScore(pScore_)
    , pTransaction(pTransaction_)
{
}

// --- Numbers and tables ------------------------------------------------------------------------

int ParseImportNumber(const char* pszText)
{
    // Reads as far as the digits go: " -12abc" gives -12, "3.7" gives 3, and null or text without
    // a leading number gives 0.
    if (!pszText)
        return 0;
    const char* p = pszText;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    std::int64_t nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        nValue = nValue * 10 + (*p - '0');
        // Capping after each digit keeps the next multiplication in range however long the text
        // is. The cap lies one above INT_MAX so that INT_MIN can still be reached after the sign
        // is applied; the final clamp brings a positive value back to INT_MAX.
        if (nValue > std::int64_t(INT_MAX) + 1)
            nValue = std::int64_t(INT_MAX) + 1;
    }
    if (bNegative)
        nValue = -nValue;
    return int(std::clamp<std::int64_t>(nValue, INT_MIN, INT_MAX));
}

// Gives the units one division takes so that a whole bar fits into 32768. With 4 divisions, 3/4
// has 12 divisions and gives 2730, rounded down so the bar cannot overrun. Values that describe no
// bar give 8.
int ComputeImportFactor(int nDivisions, int nBeats, int nBeatType)
{
    if (nBeatType <= 0 || nDivisions < 1 || nBeats < 1)
        return 8;
    // Divisions and beats near INT_MAX overflow 64 bits.
    const __int128 nMeasure = __int128(nDivisions) * nBeats * 4 / nBeatType;
    // Integer division can bring a very short bar down to 0, as 1 division in 1/8 does (1 * 1 * 4
    // / 8). Like a bar of more than 32768 divisions, this gives factor 0, which sends
    // ScaleImportDivisions to its exact formula.
    if (nMeasure <= 0)
        return 0;
    return int(std::min<__int128>(32768 / nMeasure, 32768));
}

std::int64_t ScaleImportDivisions(const MusicXmlImportContext& context, std::int64_t nDivisions)
{
    // The cursor is capped at 2^40 and the factor at 32768, so the product stays near 2^55 and
    // fits 64 bits.
    if (context.nFactor >= 1)
        return nDivisions * context.nFactor;
    // Divisions too fine for an integer factor: the exact share of the 32768 units of the measure.
    const bool bShort = context.nShortBeatType > 0;
    // With 10080 divisions in 4/4 the bar has 40320 of them and the factor is 0. A quarter then
    // becomes 10080 * 32768 * 4 / (10080 * 4 * 4) = 8192, a fourth of the bar. 128 bits are needed
    // for the products.
    const __int128 nNumerator
        = __int128(nDivisions) * 32768 * (bShort ? context.nShortBeatType : context.nBeatType);
    const __int128 nDenominator
        = __int128(context.nDivisions) * (bShort ? context.nShortBeats : context.nBeats) * 4;
    if (nDenominator <= 0)
        return 0;
    return std::int64_t(nNumerator / nDenominator);
}

// Spanner ends lie one unit around their events, and still inside the measure.
int ClampImportPosition(int nPosition)
{
    return std::clamp(nPosition, 0, 32767);
}

int ImportEventPosition(const MusicXmlImportContext& context, std::int64_t nCursor, int nOffset)
{
    // An event sits one division after its cursor, which leaves room before the first note of the
    // bar for grace notes and marks. With factor 2048, cursor 0 gives 2048, and 2046 with an
    // offset of -2. The last sixteenth of a 4/4 bar, cursor 15, would give 32768 and is held at
    // 32767.
    const std::int64_t nPosition = ScaleImportDivisions(context, nCursor + 1) + nOffset;
    return int(std::clamp<std::int64_t>(nPosition, 0, 32767));
}

// The codes run from 1 for a breve to 9 for a 128th, one step per halving. A long gets the breve's
// code because ImportNote splits it into breves, and a 256th is read as the shortest value. 0
// means the name is unknown and the caller must find a value another way.
int NoteValueFromTypeName(const CString& strType)
{
    static const struct
    {
        const char* pszName;
        int nValue;
    } kTypes[] = { { "long", 1 }, { "breve", 1 }, { "whole", 2 }, { "half", 3 }, { "quarter", 4 },
        { "eighth", 5 }, { "16th", 6 }, { "32nd", 7 }, { "64th", 8 }, { "128th", 9 }, { "256th", 9 } };
    for (const auto& type : kTypes)
        if (strType.Compare(type.pszName) == 0)
            return type.nValue;
    return 0;
}

void ConvertDivisionsToNoteValue(int nDivisions, std::int64_t nDuration, int& nValue, int& nDots)
{
    // Dotted values are found down to the dotted 64th: a dotted eighth read as a plain one would lose
    // a quarter of its length and every later note of its voice would move.
    static const struct
    {
        double dAtLeast;
        int nValue;
        int nDots;
    } kRows[] = { { 8, 1, 0 }, { 6, 2, 1 }, { 4, 2, 0 }, { 3.5, 3, 2 }, { 3, 3, 1 }, { 2, 3, 0 },
        { 1.5, 4, 1 }, { 1, 4, 0 }, { 0.75, 5, 1 }, { 0.5, 5, 0 }, { 0.375, 6, 1 }, { 0.25, 6, 0 },
        { 0.1875, 7, 1 }, { 0.125, 7, 0 }, { 0.09375, 8, 1 }, { 0.0625, 8, 0 } };
    // The length in quarters; the divisions are raised to at least 1 to avoid dividing by zero.
    // The rows run from long to short and the first one not longer than the length wins, so their
    // order matters. With 4 divisions, a duration of 6 gives 1.5, a dotted quarter, and 5 gives
    // 1.25, which is rounded down to a plain quarter.
    const double q = double(nDuration) / double(std::max(nDivisions, 1));
    for (const auto& row : kRows) {
        if (q >= row.dAtLeast) {
            nValue = row.nValue;
            nDots = row.nDots;
            return;
        }
    }
    // Anything shorter than a 64th, a duration of 0 included, becomes a plain 128th.
    nValue = 9;
    nDots = 0;
}

// Names without an equal here give 0, which ResolveImportAccidental takes as no written
// accidental. The names with a cancelling natural keep only the sign that sounds.
int ImportAccidental(const CString& strText)
{
    if (strText.Compare("sharp") == 0 || strText.Compare("natural-sharp") == 0)
        return CNoteChunk::ACC_SHARP;
    if (strText.Compare("flat") == 0 || strText.Compare("natural-flat") == 0)
        return CNoteChunk::ACC_FLAT;
    if (strText.Compare("natural") == 0)
        return CNoteChunk::ACC_NATURAL;
    if (strText.Compare("double-sharp") == 0 || strText.Compare("sharp-sharp") == 0)
        return CNoteChunk::ACC_DOUBLE_SHARP;
    if (strText.Compare("flat-flat") == 0)
        return CNoteChunk::ACC_DOUBLE_FLAT;
    return 0;
}

// Alterations beyond a double sign give -1, which tells "no sign exists" apart from the natural
// that 0 stands for.
int AccidentalOfAlter(int nAlter)
{
    switch (nAlter) {
    case -2:
        return CNoteChunk::ACC_DOUBLE_FLAT;
    case -1:
        return CNoteChunk::ACC_FLAT;
    case 0:
        return CNoteChunk::ACC_NATURAL;
    case 1:
        return CNoteChunk::ACC_SHARP;
    case 2:
        return CNoteChunk::ACC_DOUBLE_SHARP;
    default:
        return -1;
    }
}

namespace {

// The alteration an accidental code stands for.
int AlterOfAccidental(int nCode)
{
    switch (nCode) {
    case CNoteChunk::ACC_DOUBLE_FLAT:
        return -2;
    case CNoteChunk::ACC_FLAT:
        return -1;
    case CNoteChunk::ACC_SHARP:
        return 1;
    case CNoteChunk::ACC_DOUBLE_SHARP:
        return 2;
    // A natural and an unknown code both mean no alteration.
    default:
        return 0;
    }
}

// The alteration a key signature gives a step (C=0 .. B=6).
int KeyAlterOfStep(const CKeySignatureChunk* pKey, int nStep)
{
    if (!pKey)
        return 0;
    // The order in which sharps and flats enter a signature, as steps from C = 0. With two sharps
    // the first two entries, F and C, are raised, so step 3 gives 1 and step 4 gives 0.
    static const int kSharpOrder[7] = { 3, 0, 4, 1, 5, 2, 6 };
    static const int kFlatOrder[7] = { 6, 2, 5, 1, 4, 0, 3 };
    const bool bSharps = pKey->GetAccidentalKind() == CKeySignatureChunk::KIND_SHARPS;
    const int* pOrder = bSharps ? kSharpOrder : kFlatOrder;
    // The count is limited to 7 so that the loop stays inside the tables.
    const int nCount = std::min(pKey->GetCount(), 7);
    for (int i = 0; i < nCount; ++i)
        if (pOrder[i] == nStep)
            return bSharps ? 1 : -1;
    return 0;
}

} // namespace

int ImportClefKind(const CString& strSign, int nLine)
{
    if (strSign.Compare("G") == 0)
        return nLine == 2 ? 1 : 0;
    if (strSign.Compare("F") == 0)
        return nLine == 4 ? 2 : 0;
    if (strSign.Compare("C") == 0)
        return nLine >= 2 && nLine <= 4 ? nLine + 1 : 0;
    if (strSign.Compare("TAB") == 0)
        return CClefChunk::KIND_TABLATURE;
    if (strSign.Compare("percussion") == 0)
        return CClefChunk::KIND_PERCUSSION;
    return 0;
}

int ImportBeatCount(const CString& strBeats)
{
    // A composite meter such as "3+2" counts the beats of every group.
    std::int64_t nSum = 0;
    // Each group is parsed from the character after a plus sign. "3+2" adds 3 and 2 to 5; a
    // trailing plus ends the loop, and a negative or unreadable group counts 0.
    const char* p = strBeats;
    do {
        nSum += std::max(ParseImportNumber(p), 0);
        p = std::strchr(p, '+');
    } while (p && *++p);
    return int(std::min<std::int64_t>(nSum, INT_MAX));
}

int ImportBarStyleCode(const CString& strStyle)
{
    // The index in this table is the style code that ImportBarlineKind and ImportBarline compare
    // with, so the order must not change: 4 is light-light, 5 light-heavy, 6 heavy-light and 7
    // heavy-heavy.
    static const char* const kStyles[] = { "regular", "dotted", "dashed", "heavy", "light-light",
        "light-heavy", "heavy-light", "heavy-heavy", "none" };
    for (int i = 0; i < int(sizeof kStyles / sizeof kStyles[0]); ++i)
        if (strStyle.Compare(kStyles[i]) == 0)
            return i;
    return -1;
}

int ImportBarlineKind(int nKind, int nStyle, int nRepeatDirection)
{
    // Merges a style into the kind the barline already has, so two elements for one barline can
    // add up in either order. Light-heavy with a backward repeat turns 1 into 5, and heavy-light
    // with a forward repeat then turns 5 into 6; the other way round it goes from 1 to 4 to 6. A
    // kind that has no merged form stays as it is.
    switch (nStyle) {
    case 4:
    case 7:
        return nKind == 1 ? 2 : nKind;
    case 5:
        if (nRepeatDirection == 1)
            return nKind == 1 ? 5 : nKind == 4 ? 6 : nKind;
        return nKind == 1 ? 3 : nKind;
    case 6:
        if (nRepeatDirection != 2)
            return nKind;
        switch (nKind) {
        case 1:
            return 4;
        case 2:
            return 7;
        case 3:
            return 8;
        case 5:
            return 6;
        default:
            return nKind;
        }
    default:
        return nKind;
    }
}

// Runs of p or f longer than three share one code per direction, 13 or 14. A name that is not
// listed gives 0, and ImportDynamics then makes no symbol.
int ImportDynamicsCode(const CString& strName)
{
    static const struct
    {
        const char* pszName;
        int nCode;
    } kDynamics[] = { { "ppp", 3 }, { "pp", 4 }, { "p", 5 }, { "mp", 6 }, { "mf", 7 }, { "f", 8 },
        { "ff", 9 }, { "fff", 10 }, { "pppp", 13 }, { "ppppp", 13 }, { "pppppp", 13 }, { "ffff", 14 },
        { "fffff", 14 }, { "ffffff", 14 }, { "fp", 15 } };
    for (const auto& dynamic : kDynamics)
        if (strName.Compare(dynamic.pszName) == 0)
            return dynamic.nCode;
    return 0;
}

namespace {

// The tempo words by kind, from 1.
const char* const kImportTempoWords[]
    = { "Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto", "Prestissimo", "a tempo" };

} // namespace

int ImportTempoWordKind(const CString& strWords)
{
    // The result is the index in the word table plus one, which ImportWords undoes to fetch the
    // bare word. The exact comparison comes first: "Allegro" gives 5 at once, while "Allegro, ma
    // non troppo" gets its 5 from the second loop.
    const char* pszWords = strWords;
    const int nWords = int(sizeof kImportTempoWords / sizeof kImportTempoWords[0]);
    for (int i = 0; i < nWords; ++i)
        if (std::strcmp(pszWords, kImportTempoWords[i]) == 0)
            return i + 1;
    // Beyond the exact word: real files write the tempo word leading a longer marking ("Andante
    // con moto", "Allegro, ma non troppo"), which would otherwise lose its tempo symbol. Only when
    // more words follow: a word with nothing but spaces around it is still refused.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const std::size_t nText = std::strlen(pszWords);
    if (nText == 0 || isSpace(pszWords[0]) || isSpace(pszWords[nText - 1]))
        return 0;
    for (int i = 0; i < nWords; ++i) {
        const std::size_t nLength = std::strlen(kImportTempoWords[i]);
        if (nText <= nLength || std::strncmp(pszWords, kImportTempoWords[i], nLength) != 0)
            continue;
        const char* pszRest = pszWords + nLength;
        // The word must end here, so that a longer word which merely begins with a tempo word is
        // not taken for it.
        if (!isSpace(*pszRest) && *pszRest != ',')
            continue;
        while (*pszRest && (isSpace(*pszRest) || *pszRest == ','))
            ++pszRest;
        // A tempo word followed by nothing but a comma has no further words and is refused.
        if (*pszRest)
            return i + 1;
    }
    return 0;
}

// On failure nTempo keeps the value the caller put there, which ImportMetronome uses as its
// default. Text after the number is ignored, so "120.5" gives 120.
bool ConvertImportTempo(const CString& strText, int& nTempo)
{
    const char* pszText = strText;
    char* pEnd = nullptr;
    errno = 0;
    const long nValue = std::strtol(pszText, &pEnd, 10);
    if (pEnd == pszText || errno == ERANGE || nValue > INT_MAX || nValue < INT_MIN)
        return false;
    nTempo = int(nValue);
    return true;
}

// Maps degrees from -90 to 90 onto 0 to 127. The fraction is cut off, so the centre 63.5 becomes
// 63; larger angles stop at the ends.
int ImportPanValue(int nPan)
{
    return Clamp(int(double(nPan) * 63.5 / 90 + 63.5), 0, 127);
}

// The file gives a percentage: 80 becomes 80 * 127 / 100 = 101. The product is taken in 64 bits
// because the number may be as large as an int allows.
int ImportVolumeValue(int nVolume)
{
    return int(std::clamp<std::int64_t>(std::int64_t(nVolume) * 127 / 100, 0, 127));
}

// --- Staves and instruments --------------------------------------------------------------------

ScorePartRecord::TStaffEntry* GetOrCreateImportStaff(
    MusicXmlImportContext& context, ScorePartRecord& record, int nIndex)
{
    // Gives null for an index out of range or before the part exists, so a wrong staff number in
    // the file ends here. Otherwise the missing staves up to the index are made, which lets staves
    // appear in the order the file happens to mention them.
    if (nIndex < 0 || nIndex >= MusicXmlImportContext::MAX_STAVES || !context.pPart)
        return nullptr;
    CSystemManager* pManager = context.pPart->GetSystemManager();
    while (int(record.staves.size()) <= nIndex) {
        ScorePartRecord::TStaffEntry entry;
        if (context.bFirstStaff) {
            // The new part already has one staff. The first entry of the whole import takes it
            // over, and later ones insert their own.
            entry.pStaff = pManager->GetStaff(0);
            context.bFirstStaff = false;
        } else {
            // A further staff goes directly below the last one of the same record, not at the end,
            // so a part whose second staff turns up late still keeps its staves together above
            // those of the next part.
            const CStaff* pAbove = record.staves.empty() ? nullptr : record.staves.back().pStaff;
            const int nAt = pAbove ? pManager->GetStaffIndex(pAbove) + 1 : pManager->GetStaffCount();
            entry.pStaff = pManager->InsertStaffUndoable(context.pTransaction, CStaff::KIND_MAIN, nAt);
        }
        if (!entry.pStaff)
            return nullptr;
        record.staves.push_back(entry);
    }
    return &record.staves[std::size_t(nIndex)];
}

namespace {

// Binds the instrument to a voice slot of the staff: the staff's voice block takes its channel,
// program, volume and pan; a transposition set before is kept. With the document's instrument
// list, a new MIDI instrument with these settings plays the slot; it takes over the transposition
// of the one it replaces, which leaves the list.
void AssignImportInstrument(
    MusicXmlImportContext& context, CStaff* pStaff, int nSlot, const TMusicXmlInstrument& instrument)
{
    if (!pStaff || nSlot < 0 || nSlot >= CStaff::VOICE_COUNT)
        return;
    // The whole block is read, changed and written back, which is how the transposition already in
    // it survives.
    TStaffVoice voice = pStaff->GetVoice(nSlot);
    voice.channel = BYTE(instrument.nChannel);
    voice.program = BYTE(instrument.nProgram);
    voice.bHasVolume = true;
    voice.volume = BYTE(instrument.nVolume);
    voice.bHasPan = true;
    voice.pan = BYTE(instrument.nPan);
    pStaff->SetVoice(nSlot, voice);
    if (!context.pInstruments)
        return;
    CMidiInstrument* pNew = context.pInstruments->NewInstrument();
    if (!instrument.strName.IsEmpty())
        pNew->SetName(instrument.strName);
    pNew->SetChannel(instrument.nChannel);
    pNew->SetProgram(instrument.nProgram);
    pNew->SetVolume(instrument.nVolume);
    pNew->SetPan(instrument.nPan);
    // The old instrument must be fetched before the new one is bound, or its transposition could
    // no longer be carried over.
    CMidiInstrument* pOld = pStaff->PeekVoiceInstrument(nSlot);
    pStaff->SetVoiceInstrument(pNew, nSlot);
    if (pOld && pOld != pNew) {
        if (pOld->HasOwnTranspose())
            pNew->SetTranspose(pOld->GetTranspose());
        // Detached from its staff before it leaves the list, so that the staff's slot is no longer
        // tied to it.
        pOld->SetStaff(nullptr, -1);
        context.pInstruments->Remove(pOld);
    }
}

// Progress steps; all of them do nothing without a progress interface.
void ImportBeginSteps(MusicXmlImportContext& context, int nSteps)
{
    if (context.pProgress)
        context.pProgress->BeginSteps(nSteps);
}

void ImportStep(MusicXmlImportContext& context)
{
    if (context.pProgress)
        context.pProgress->StepBy(1);
}

void ImportEndSteps(MusicXmlImportContext& context)
{
    if (context.pProgress)
        context.pProgress->EndSteps();
}

// Counts elements of every name, because the progress loops step once per child and not only for
// the ones they import.
int CountChildren(const CQMXmlElement* pElement)
{
    int nCount = 0;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext)
        ++nCount;
    return nCount;
}

void ImportScoreInstrument(ScorePartRecord& record, const CQMXmlElement* pElement)
{
    CString strId;
    // The first declaration of an id wins.
    if (!pElement->GetAttribute("id", strId) || record.instruments.count(strId))
        return;
    // The name is taken from the first child. Without one no instrument is recorded, and a later
    // "midi-instrument" with this id finds nothing to fill in.
    if (!pElement->m_pFirstChild || pElement->m_pFirstChild->m_strText.IsEmpty())
        return;
    TMusicXmlInstrument instrument;
    instrument.strName = pElement->m_pFirstChild->m_strText;
    record.instruments[strId] = instrument;
}

void ImportMidiInstrument(ScorePartRecord& record, const CQMXmlElement* pElement)
{
    CString strId;
    if (!pElement->GetAttribute("id", strId))
        return;
    auto found = record.instruments.find(strId);
    // The "score-instrument" with this id must have been read before, as only known instruments
    // are completed.
    if (found == record.instruments.end())
        return;
    TMusicXmlInstrument& instrument = found->second;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        // An empty element leaves the default value in place instead of setting it to 0.
        if (pChild->m_strText.IsEmpty())
            continue;
        const int n = ElementNumber(pChild);
        if (IsNamed(pChild, "midi-channel")) {
            // The file counts channels and programs from 1, the model from 0: channel 10 becomes
            // 9. The subtraction is done in 64 bits because the parsed number can be INT_MIN.
            instrument.nChannel = int(std::clamp<std::int64_t>(std::int64_t(n) - 1, 0, 15));
            instrument.bChannelGiven = true;
        } else if (IsNamed(pChild, "midi-program")) {
            instrument.nProgram = int(std::clamp<std::int64_t>(std::int64_t(n) - 1, 0, 127));
        } else if (IsNamed(pChild, "volume")) {
            instrument.nVolume = ImportVolumeValue(n);
        } else if (IsNamed(pChild, "pan")) {
            instrument.nPan = ImportPanValue(n);
        } else if (IsNamed(pChild, "midi-unpitched")) {
            // A percussion sound belongs to the drum set rather than to a voice, so the id moves
            // to the other map; ImportPart recognises a drum part by that map. The loop must end
            // here, because the erase has ended the life of the instrument it was filling.
            record.unpitched[strId] = n;
            record.instruments.erase(found);
            return;
        }
    }
}

void ImportScorePart(MusicXmlImportContext& context, const CQMXmlElement* pElement)
{
    // A "score-part" without children gets no record, and a part with that id is then skipped.
    if (!pElement->m_pFirstChild)
        return;
    context.records.emplace_back();
    ScorePartRecord& record = context.records.back();
    pElement->GetAttribute("id", record.strId);
    // Making the first staff at once puts the parts on the page in the order of the part list,
    // whatever order their music follows in.
    ScorePartRecord::TStaffEntry* pFirst = GetOrCreateImportStaff(context, record, 0);
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "part-name")) {
            record.strName = pChild->m_strText;
            if (pFirst)
                pFirst->pStaff->SetName(pChild->m_strText);
        } else if (IsNamed(pChild, "part-abbreviation")) {
            if (pFirst)
                pFirst->pStaff->SetShortName(pChild->m_strText);
        } else if (IsNamed(pChild, "score-instrument")) {
            ImportScoreInstrument(record, pChild);
        } else if (IsNamed(pChild, "midi-instrument")) {
            ImportMidiInstrument(record, pChild);
        }
    }
}

// --- Attributes and barlines -------------------------------------------------------------------

void InsertImportKey(MusicXmlImportContext& context, CMeasure* pMeasure, int nCount, int nKind)
{
    if (!pMeasure)
        return;
    // A signature that begins at this measure is changed in place, so a repeated key does not pile
    // up objects. A measure that merely shares an earlier signature gets its own, as changing the
    // shared one would alter the bars before.
    CKeySignatureChunk* pKey = pMeasure->IsFirstUserOfKeySignature() ? pMeasure->GetKeySignature() : nullptr;
    if (!pKey) {
        pKey = new CKeySignatureChunk(context.pTransaction->NewObjectId());
        pKey->AddMeasure(pMeasure);
    }
    pKey->Set(nCount, nKind, true);
    // Run after every change so that the measures of the staff refer to the right signature again.
    if (CStaff* pStaff = pMeasure->GetStaff())
        pStaff->RelinkKeySignatures();
}

void ImportTime(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar)
{
    if (!pElement->m_pFirstChild)
        return;
    // A missing "beats" or "beat-type" counts as 4.
    int nBeats = 4;
    int nBeatType = 4;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "beats"))
            nBeats = ImportBeatCount(pChild->m_strText);
        else if (IsNamed(pChild, "beat-type"))
            nBeatType = ElementNumber(pChild);
    }
    // The time signature belongs to the bar column, which the parts share. The first part to reach
    // a bar inserts the signature, and the later ones find it there and leave it alone. A column
    // that is short itself also keeps the hidden one that BeginImportColumn gave it.
    CSystem* pSystem = context.pPart->GetSystemManager()->GetSystem(nBar);
    if (pSystem && pSystem->HasOwnTimeSignature() && context.nShortBeatType == 0
        && std::size_t(nBar) < context.columnLengths.size() && nBar > 0
        && context.columnLengths[std::size_t(nBar) - 1].IsShort()) {
        // The signature that ends the short bar before is the one written here.
        pSystem->GetTimeSignature()->SetFraction(nBeats, nBeatType);
    } else if (pSystem && !pSystem->HasOwnTimeSignature()) {
        // The run of columns that used the old one follows the new one.
        if (CTimeSignatureChunk* pNew
            = pSystem->InsertTimeSignatureDirect(context.pTransaction->NewObjectId())) {
            pNew->SetFraction(nBeats, nBeatType);
            pNew->SetShowCourtesy(true);
        }
    }
    // The written meter is stored whichever case applied above, since the scaling of this part's
    // positions depends on it. In a short column UpdateImportFactor still uses the short length.
    context.nBeats = nBeats;
    context.nBeatType = nBeatType;
    UpdateImportFactor(context);
}

void ImportStaves(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar, bool bShareKey)
{
    ScorePartRecord& record = CurrentRecord(context);
    // A missing or senseless number counts as one staff, and more than the maximum are not made.
    const int nCount = std::min(std::max(ElementNumber(pElement), 1), MusicXmlImportContext::MAX_STAVES);
    for (int i = 0; i < nCount; ++i)
        if (CMeasure* pMeasure = StaffMeasure(GetOrCreateImportStaff(context, record, i), nBar))
            pMeasure->SetVisible(true);
    CMeasure* pFirst = StaffMeasure(GetOrCreateImportStaff(context, record, 0), nBar);
    if (!bShareKey || !pFirst || !pFirst->IsFirstUserOfKeySignature())
        return;
    // "key" stands before "staves" in the file, so it could reach only the staves that existed
    // then. The new ones take a copy of the first staff's key here, unless a key was given for a
    // single staff.
    const CKeySignatureChunk* pKey = pFirst->GetKeySignature();
    for (std::size_t i = 1; i < record.staves.size(); ++i)
        InsertImportKey(
            context, StaffMeasure(&record.staves[i], nBar), pKey->GetCount(), pKey->GetAccidentalKind());
}

void ImportClef(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar, std::int64_t nCursor)
{
    if (!pElement->m_pFirstChild)
        return;
    CString strNumber;
    int nStaff = 0;
    // A clef without a number, or with one below 1, goes to the first staff.
    if (pElement->GetAttribute("number", strNumber))
        nStaff = std::max(IndexOfNumber(ParseImportNumber(strNumber)), 0);
    CString strSign = "G";
    int nLine = 2;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "sign"))
            strSign = pChild->m_strText;
        else if (IsNamed(pChild, "line"))
            nLine = ElementNumber(pChild);
    }
    const int nKind = ImportClefKind(strSign, nLine);
    // Unsupported clefs leave the staff with the clef that was in force.
    if (nKind == 0)
        return;
    CMeasure* pMeasure = StaffMeasure(GetOrCreateImportStaff(context, CurrentRecord(context), nStaff), nBar);
    if (!pMeasure)
        return;
    const std::int64_t nPosition
        = ScaleImportDivisions(context, nCursor) - ScaleImportDivisions(context, 1) / 2;
    auto* pClef = new CClefChunk(context.pTransaction->NewObjectId(), nKind);
    // At the start of a bar the half division taken off makes the place negative, -1024 with
    // factor 2048. The clamp turns it into 0, which is where the tuning and the choice between
    // tablature and ordinary notes look for the opening clef.
    pClef->SetPositionDirect(int(std::clamp<std::int64_t>(nPosition, 0, 32767)));
    // A clef that cannot be attached still belongs to this function and must be deleted here.
    if (!pClef->Attach(pMeasure)) {
        delete pClef;
        return;
    }
    pMeasure->GetStaff()->RelinkClefs();
}

// The open strings of a tablature staff ("staff-tuning", line 1 the lowest string) tune its clef.
void ImportStaffTuning(
    MusicXmlImportContext& context, ScorePartRecord& record, const CQMXmlElement* pDetails, int nBar)
{
    CString strNumber;
    const int nStaff
        = pDetails->GetAttribute("number", strNumber) ? IndexOfNumber(ParseImportNumber(strNumber)) : 0;
    CMeasure* pMeasure = StaffMeasure(GetOrCreateImportStaff(context, record, nStaff), nBar);
    // The tablature clef must already be there: the children of "attributes" are handled in file
    // order, and MusicXML puts "clef" before "staff-details".
    CClefChunk* pClef = pMeasure ? pMeasure->GetClefAt(0) : nullptr;
    if (!pClef || pClef->GetKind() != CClefChunk::KIND_TABLATURE)
        return;
    static const int kStepSemitones[7] = { 0, 2, 4, 5, 7, 9, 11 };
    for (const CQMXmlElement* pTuning = pDetails->m_pFirstChild; pTuning; pTuning = pTuning->m_pNext) {
        CString strLine;
        if (!IsNamed(pTuning, "staff-tuning") || !pTuning->GetAttribute("line", strLine))
            continue;
        const int nLine = ParseImportNumber(strLine);
        const CQMXmlElement* pStep = FindChild(pTuning, "tuning-step");
        const CQMXmlElement* pOctave = FindChild(pTuning, "tuning-octave");
        const CQMXmlElement* pAlter = FindChild(pTuning, "tuning-alter");
        static const char kSteps[] = "CDEFGAB";
        // strchr also matches the terminating zero of the table, so the test below asks for a real
        // character besides a pointer.
        const char* pFound
            = pStep && pStep->m_strText.GetLength() == 1 ? std::strchr(kSteps, pStep->m_strText[0]) : nullptr;
        if (nLine < 1 || nLine > CClefChunk::MAX_STRINGS || !pFound || !*pFound || !pOctave)
            continue;
        // The octave is raised by one because C of octave -1 is MIDI pitch 0. The low E of a
        // guitar, step E in octave 2, gives 12 * 3 + 4 = 40. Out of range values are held at the
        // limits.
        const int nPitch = 12 * (Clamp(ElementNumber(pOctave), -1, 9) + 1) + kStepSemitones[pFound - kSteps]
            + (pAlter ? Clamp(ElementNumber(pAlter), -2, 2) : 0);
        pClef->SetStringPitchDirect(nLine - 1, Clamp(nPitch, 0, 127));
    }
}

// The semitones from written to sounding pitch go to every voice of the staves it names (all of the
// part's without a "number"). MusicXML's transposition belongs to the whole part and includes its
// octave change, so a transposing instrument written on two staves, or an octave-transposing one,
// plays at concert pitch on each staff. It is kept in the staff's voices rather than on the voices'
// MIDI instruments: it then also holds for an import without an instrument list, is saved with the
// staff, and a bound instrument follows it, as setting a voice drops the instrument's own value.
void ImportTranspose(MusicXmlImportContext& context, ScorePartRecord& record, const CQMXmlElement* pElement)
{
    const CQMXmlElement* pChromatic = FindChild(pElement, "chromatic");
    const CQMXmlElement* pOctave = FindChild(pElement, "octave-change");
    if (!pChromatic && !pOctave)
        return;
    // A written pitch that sounds a tone and an octave lower has chromatic -2 and octave -1, which
    // gives -2 - 12 = -14.
    const std::int64_t nSemitones = std::int64_t(pChromatic ? ElementNumber(pChromatic) : 0)
        + 12 * std::int64_t(pOctave ? ElementNumber(pOctave) : 0);
    const int nTransposition = int(std::clamp<std::int64_t>(nSemitones, -127, 127));
    CString strNumber;
    // -1 stands for every staff of the part, and a "number" of 0 ends up there as well.
    const int nOnly
        = pElement->GetAttribute("number", strNumber) ? IndexOfNumber(ParseImportNumber(strNumber)) : -1;
    // Makes the named staff first, since the loop below visits only staves that exist. Without a
    // number this means the staves made so far, so "staves" has to be read before.
    if (nOnly >= 0)
        GetOrCreateImportStaff(context, record, nOnly);
    for (std::size_t i = 0; i < record.staves.size(); ++i) {
        CStaff* pStaff = record.staves[i].pStaff;
        if (!pStaff || (nOnly >= 0 && int(i) != nOnly))
            continue;
        for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
            TStaffVoice voice = pStaff->GetVoice(v);
            voice.nTransposition = nTransposition;
            pStaff->SetVoice(v, voice);
        }
    }
}

// False when the divisions are below 1; the children after them are not read.
bool ImportAttributes(
    MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar, std::int64_t nCursor)
{
    // Works through the children in file order, and later ones build on earlier ones: positions
    // need the divisions, new staves copy the key, and a tuning needs its clef.
    if (!pElement->m_pFirstChild)
        return false;
    ScorePartRecord& record = CurrentRecord(context);
    bool bStaffKeys = false;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "divisions")) {
            const int n = ElementNumber(pChild);
            if (n < 1)
                return false;
            context.nDivisions = n;
            UpdateImportFactor(context);
        } else if (IsNamed(pChild, "key")) {
            if (!pChild->m_pFirstChild)
                continue;
            const CQMXmlElement* pFifths = FindChild(pChild, "fifths");
            // The sign of the number chooses sharps or flats and its size becomes the count: -3
            // gives three flats. 0 is stored as the flat kind with a count of 0, and numbers
            // beyond 7 are cut.
            const int nFifths = pFifths ? Clamp(ElementNumber(pFifths), -7, 7) : 0;
            const int nKind = nFifths >= 1 ? CKeySignatureChunk::KIND_SHARPS : CKeySignatureChunk::KIND_FLATS;
            CString strNumber;
            if (pChild->GetAttribute("number", strNumber)) {
                // A key for one staff leaves the others theirs.
                bStaffKeys = true;
                InsertImportKey(context,
                    StaffMeasure(
                        GetOrCreateImportStaff(context, record, IndexOfNumber(ParseImportNumber(strNumber))),
                        nBar),
                    std::abs(nFifths), nKind);
                continue;
            }
            for (ScorePartRecord::TStaffEntry& entry : record.staves)
                InsertImportKey(context, StaffMeasure(&entry, nBar), std::abs(nFifths), nKind);
        } else if (IsNamed(pChild, "time")) {
            ImportTime(context, pChild, nBar);
        } else if (IsNamed(pChild, "staves")) {
            ImportStaves(context, pChild, nBar, !bStaffKeys);
        } else if (IsNamed(pChild, "clef")) {
            ImportClef(context, pChild, nBar, nCursor);
        } else if (IsNamed(pChild, "staff-details")) {
            CString strPrint;
            if (pChild->GetAttribute("print-object", strPrint)) {
                // Only noted here; ImportMeasure applies it to the staves at the end of the bar.
                // Since the value stays in the context, it also holds for the following bars until
                // another "print-object" changes it.
                if (strPrint.Compare("no") == 0)
                    context.nMeasuresVisible = 0;
                else if (strPrint.Compare("yes") == 0)
                    context.nMeasuresVisible = 1;
            }
            // Applied to the staves of the part by ImportMeasure once this element has been read.
            if (const CQMXmlElement* pLines = FindChild(pChild, "staff-lines"))
                context.nStaffLines = ElementNumber(pLines);
            ImportStaffTuning(context, record, pChild, nBar);
        } else if (IsNamed(pChild, "transpose")) {
            ImportTranspose(context, record, pChild);
        }
    }
    return true;
}

// The endings an "ending" number list ("1", "1, 2") names: bit n - 1 for ending n.
DWORD ImportEndingMask(const CString& strNumbers)
{
    // "1, 2" gives binary 11, that is 3, and "3" gives 4. ParseImportNumber does not move the
    // pointer, so the digits are skipped by hand afterwards.
    DWORD mask = 0;
    for (const char* p = strNumbers; *p;) {
        if (*p >= '0' && *p <= '9') {
            const int n = ParseImportNumber(p);
            // The mask has 32 bits; a shift for a number outside 1 to 32 would be undefined.
            if (n >= 1 && n <= 32)
                mask |= DWORD(1) << (n - 1);
            while (*p >= '0' && *p <= '9')
                ++p;
        } else {
            ++p;
        }
    }
    return mask;
}

// A navigation mark on the barline before (markers: segno, coda) or after (instructions) the bar.
void AddImportJump(MusicXmlImportContext& context, int nBar, int nKind)
{
    const bool bMarker = nKind == CRepeatWalker::JUMP_SEGNO || nKind == CRepeatWalker::JUMP_CODA;
    CSystem* pSystem = context.pPart->GetSystemManager()->GetSystem(nBar);
    CBarlineChunk* pBarline = !pSystem ? nullptr
        : bMarker                      ? pSystem->GetStartBarline()
                                       : pSystem->GetEndBarline();
    // The same mark can arrive more than once, from a sign, from words, from the playback data and
    // from several parts. The barline takes one of each kind.
    if (pBarline && !pBarline->HasJump(nKind))
        pBarline->AddJump(new CJumpChunk(context.pTransaction->NewObjectId(), nKind));
}

// The jump a "words" text names ("D.S. al Coda", "To Coda", "Fine"); 0 for other words.
int ImportJumpWordKind(const CString& strWords)
{
    // Case and spacing vary between files, so the text is lowered and its spaces are collapsed
    // first. "D.S.  al Coda" is then found by its beginning "d.s." and by "al coda" inside it. If
    // a text names both targets, the coda wins.
    const QString words = QString::fromUtf8(strWords.GetString()).simplified().toLower();
    const bool bAlCoda = words.contains("al coda");
    const bool bAlFine = words.contains("al fine");
    if (words.startsWith("d.s.") || words.startsWith("d. s.") || words.startsWith("dal segno"))
        return bAlCoda ? CRepeatWalker::JUMP_DS_AL_CODA
            : bAlFine  ? CRepeatWalker::JUMP_DS_AL_FINE
                       : CRepeatWalker::JUMP_DS;
    if (words.startsWith("d.c.") || words.startsWith("d. c.") || words.startsWith("da capo"))
        return bAlCoda ? CRepeatWalker::JUMP_DC_AL_CODA
            : bAlFine  ? CRepeatWalker::JUMP_DC_AL_FINE
                       : CRepeatWalker::JUMP_DC;
    if (words.startsWith("to coda"))
        return CRepeatWalker::JUMP_TO_CODA;
    // Compared as a whole, because many other markings could start with this word.
    if (words == "fine")
        return CRepeatWalker::JUMP_FINE;
    return 0;
}

void ImportBarline(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar)
{
    // A barline without a location stands at the right of the bar. Locations other than left and
    // right are ignored.
    CString strLocation = "right";
    pElement->GetAttribute("location", strLocation);
    const bool bRight = strLocation.Compare("right") == 0;
    if (!bRight && strLocation.Compare("left") != 0)
        return;
    CSystem* pSystem = context.pPart->GetSystemManager()->GetSystem(nBar);
    CBarlineChunk* pBarline = !pSystem ? nullptr
        : bRight                       ? pSystem->GetEndBarline()
                                       : pSystem->GetStartBarline();
    if (!pBarline)
        return;
    int nStyle = 0;
    int nDirection = 0;
    // A repeated section is played twice unless the file gives another count.
    int nTimes = 2;
    bool bTimesGiven = false;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "ending")) {
            CString strType;
            CString strNumbers;
            pChild->GetAttribute("type", strType);
            pChild->GetAttribute("number", strNumbers);
            // Start marks add their bits to those already on the barline, so several "ending"
            // elements can add up. A stop marks the barline where the bracket ends.
            if (strType.Compare("start") == 0)
                pBarline->SetEndingNumbers(pBarline->GetEndingNumbers() | ImportEndingMask(strNumbers));
            else if (strType.Compare("stop") == 0 || strType.Compare("discontinue") == 0)
                pBarline->SetEndingEnd(true);
        } else if (IsNamed(pChild, "bar-style")) {
            const int nCode = ImportBarStyleCode(pChild->m_strText);
            if (nCode >= 0)
                nStyle = nCode;
        } else if (IsNamed(pChild, "repeat")) {
            CString strValue;
            nDirection = 0;
            if (pChild->GetAttribute("direction", strValue))
                nDirection = strValue.Compare("backward") == 0 ? 1 : strValue.Compare("forward") == 0 ? 2 : 0;
            if (pChild->GetAttribute("times", strValue) && ParseImportNumber(strValue) >= 1) {
                nTimes = std::min(ParseImportNumber(strValue), 255);
                bTimesGiven = true;
            }
        }
    }
    pBarline->SetKind(ImportBarlineKind(pBarline->GetKind(), nStyle, nDirection));
    // The count is stored here only for the two pairs of style and direction that turn a plain
    // barline into a repeat.
    if ((nStyle == 5 && nDirection == 1) || (nStyle == 6 && nDirection == 2))
        pBarline->SetParam(3, nTimes);
    // The file gives a section's count on the barline that ends it; playback reads it from the one
    // that starts it: the nearest start repeat since the last end repeat, or the first bar.
    if (nDirection == 1) {
        const CSystemManager* pManager = context.pPart->GetSystemManager();
        // Walks back from the bar with the end repeat. If bar 8 ends a section that started at bar
        // 5, the bars 8, 7 and 6 are passed and bar 5 takes the count. Bar 0 counts as a start
        // even without a repeat sign.
        for (int nStart = nBar; nStart >= 0; --nStart) {
            const CSystem* pStart = pManager->GetSystem(nStart);
            CBarlineChunk* pStartBarline = pStart ? pStart->GetStartBarline() : nullptr;
            const CBarlineChunk* pBefore = pStart && nStart > 0 && pManager->GetSystem(nStart - 1)
                ? pManager->GetSystem(nStart - 1)->GetEndBarline()
                : nullptr;
            if (pStartBarline && (pStartBarline->StartsRepeat() || nStart == 0)) {
                // A count the start repeat carries itself stands unless the end names one.
                if (bTimesGiven || !pStartBarline->StartsRepeat())
                    pStartBarline->SetParam(3, nTimes);
                break;
            }
            // The bar before closes another repeat, so the search must not run on into that
            // section.
            if (pBefore && pBefore->EndsRepeat())
                break;
        }
    }
}

// --- Notes ---------------------------------------------------------------------------------------

struct TImportNote
{
    bool bChord = false;
    bool bRest = false;
    // Grace notes have no "duration" element; the default does no harm to them, as they do not
    // move the cursor.
    std::int64_t nDuration = 1;
    int nVoice = 1;
    int nStaffIndex = 0;
    // 0 means that no note type was read; ImportNote then derives value and dots from the
    // duration.
    int nValue = 0;
    int nDots = 0;
    // A long is two breves, a maxima four.
    int nBreves = 1;
    int nStep = 0;
    int nOctave = 3;
    bool bHasAlter = false;
    int nAlter = 0;
    // 0 is an ordinary note, 1 a slashed grace note and 2 one without a slash.
    int nGraceKind = 0;
    int nStemDirection = 0; // 1 up, -1 down
    int nAccidental = 0;
    CString strInstrument;
    bool bTieStart = false;
    bool bTieStop = false;
    // The secondary-beam hook: 1 forward, -1 backward, 0 none.
    int nHook = 0;
    // The primary beam this note belongs to, if any.
    CBeamChunkData* pBeam = nullptr;
    // "time-modification" and the "tuplet" marks of the notations.
    int nActualNotes = 1;
    // The ratio 1:1 stands for no tuplet, and ImportNote does not make one from it.
    int nNormalNotes = 1;
    bool bTuplet = false;
    int nTupletNumber = 0;
    bool bTupletStop = false;
    // Per slur number 1..6: placement (1 above, 2 below) and type (1 start, 2 stop, 3 continue).
    struct TSlurMark
    {
        // One entry per slur number, so a note can end one slur and start another. An entry with
        // type 0 has no effect.
        int nPlacement = 0;
        int nType = 0;
    };
    TSlurMark slurs[MusicXmlImportContext::SLUR_SLOTS];
    // "technical": string (1 the highest) and fret of a tablature note.
    int nString = 0;
    int nFret = 0;
    // Staccato, accent, strong accent and tenuto: 0 none, 1 above or unplaced, 2 below.
    int nStaccato = 0;
    int nAccent = 0;
    int nStrongAccent = 0;
    int nTenuto = 0;
    // These point into the XML tree, which must outlive the note. They are kept until the event
    // exists, because the symbols are placed relative to it.
    std::vector<const CQMXmlElement*> dynamics;

    bool HasArticulation() const { return nStaccato || nAccent || nStrongAccent || nTenuto; }
};

void ImportArticulations(TImportNote& note, const CQMXmlElement* pElement)
{
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        CString strPlacement;
        // Without a placement the mark counts as above.
        const int nSide
            = pChild->GetAttribute("placement", strPlacement) && strPlacement.Compare("below") == 0 ? 2 : 1;
        if (IsNamed(pChild, "accent"))
            note.nAccent = nSide;
        else if (IsNamed(pChild, "strong-accent"))
            note.nStrongAccent = nSide;
        else if (IsNamed(pChild, "staccato"))
            note.nStaccato = nSide;
        else if (IsNamed(pChild, "tenuto"))
            note.nTenuto = nSide;
    }
}

// The stem's articulation record with the note's marks: 1 below the chord, -1 above.
void ApplyImportArticulations(MusicXmlImportContext& context, CStemChunk* pStem, const TImportNote& note)
{
    // Changes a copy and hands it back through the transaction, so marks this note does not name
    // stay as they were. Side 2, below, becomes 1 in the record, and side 1 becomes -1.
    TArticulations articulations = pStem->GetArticulations();
    const struct
    {
        int nByte;
        int nSide;
    } marks[] = { { TArticulations::STACCATO, note.nStaccato }, { TArticulations::ACCENT, note.nAccent },
        { TArticulations::SOFT_ACCENT, note.nStrongAccent }, { TArticulations::TENUTO, note.nTenuto } };
    for (const auto& mark : marks)
        if (mark.nSide != 0)
            articulations.Set(mark.nByte, mark.nSide == 2 ? 1 : -1);
    pStem->ChangeArticulation(context.pTransaction, articulations);
}

void ImportStepAndOctave(
    TImportNote& note, const CQMXmlElement* pElement, const char* pszStep, const char* pszOctave)
{
    // Pitched and percussion notes share this reader and differ in the element names. Octave 4 is
    // the default for an element that names none.
    note.nOctave = 4;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, pszStep)) {
            static const char kSteps[] = "CDEFGAB";
            const char* pFound
                = pChild->m_strText.GetLength() == 1 ? std::strchr(kSteps, pChild->m_strText[0]) : nullptr;
            if (!pFound || !*pFound) {
                // An unreadable step is taken as C, and the rest of the element is not read.
                note.nStep = 0;
                return;
            }
            note.nStep = int(pFound - kSteps);
        } else if (IsNamed(pChild, pszOctave)) {
            note.nOctave = Clamp(ElementNumber(pChild), -1, 10);
        } else if (IsNamed(pChild, "alter") && pszOctave[0] == 'o') {
            // Only the pitched form has an alteration; the first letter tells "octave" from
            // "display-octave". The number is kept as read, and ResolveImportAccidental sorts out
            // values that have no sign.
            note.bHasAlter = true;
            note.nAlter = ElementNumber(pChild);
        }
    }
}

// "pitch": step, octave and the alteration the pitch sounds with.
void ImportPitch(TImportNote& note, const CQMXmlElement* pElement)
{
    ImportStepAndOctave(note, pElement, "step", "octave");
}

// "unpitched": the place on the staff of a percussion note.
void ImportUnpitched(TImportNote& note, const CQMXmlElement* pElement)
{
    ImportStepAndOctave(note, pElement, "display-step", "display-octave");
}

void ImportDynamics(
    MusicXmlImportContext& context, const CQMXmlElement* pElement, CMeasure* pMeasure, int nPosition)
{
    if (!pMeasure)
        return;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        // The name of the child element is the dynamic itself, as in "mf".
        const int nCode = ImportDynamicsCode(pChild->m_strName);
        if (nCode != 0)
            CDynaSymbolChunk::Insert(context.pTransaction, pMeasure, nCode, Clamp(nPosition, 0, 32767));
    }
}

// The note's accidental. The pitch sounds as "alter" says (none is natural): the written accidental
// when it gives that pitch, else the one the pitch needs when the key and the accidentals earlier in
// the measure give another. "alter" is read, not left aside, because it alone says what the note
// sounds: files leave out the written accidental wherever the key or the measure implies it, and a
// note read without it would play and show the wrong pitch.
int ResolveImportAccidental(MusicXmlImportContext& context, const TImportNote& note, CMeasure* pMeasure)
{
    // Accidentals are remembered per staff, step and octave, so a sharp on one F does not change
    // the F an octave higher. ImportMeasure empties the memory at each bar.
    const auto key
        = std::make_tuple(static_cast<const CStaff*>(pMeasure->GetStaff()), note.nStep, note.nOctave);
    const int nAlter = note.bHasAlter ? note.nAlter : 0;
    // A written sign that agrees with the pitch is kept even when the key already implies it,
    // which preserves courtesy accidentals.
    if (note.nAccidental != 0 && AlterOfAccidental(note.nAccidental) == nAlter) {
        context.measureAlters[key] = nAlter;
        return note.nAccidental;
    }
    if (AccidentalOfAlter(nAlter) < 0) {
        QM_LOG(WARNING) << "MusicXML import: alter " << nAlter << " ignored";
        return 0;
    }
    auto found = context.measureAlters.find(key);
    // In G major an F with alter 1 needs no sign, as the key gives 1. An F with alter 0 gets a
    // natural and is remembered as 0, so a following F sharp in the same bar gets its sharp back.
    const int nSounding = found != context.measureAlters.end()
        ? found->second
        : KeyAlterOfStep(pMeasure->GetKeySignature(), note.nStep);
    if (nSounding == nAlter)
        return 0;
    context.measureAlters[key] = nAlter;
    return AccidentalOfAlter(nAlter);
}

// Gives a staff that has no clef a treble clef at its start.
void EnsureImportClef(MusicXmlImportContext& context, CStaff* pStaff)
{
    // Only the start of the first bar is tested; a clef there is left as it is.
    CMeasure* pFirst = pStaff ? pStaff->GetMeasure(0) : nullptr;
    if (!pFirst || pFirst->GetClefAt(0))
        return;
    auto* pClef = new CClefChunk(context.pTransaction->NewObjectId(), CClefChunk::KIND_TREBLE);
    pClef->SetPositionDirect(0);
    if (!pClef->Attach(pFirst)) {
        delete pClef;
        return;
    }
    pStaff->RelinkClefs();
}

// The staff a note's pitch refers to.
constexpr int kOwnStaff = 0x80000;
// These flags lie above the 16 bits that hold the staff position of a note, so they can be
// combined with it by OR.
constexpr int kStaffAbove = 0x200000;
constexpr int kStaffBelow = 0x10000;

void ImportStaffNote(MusicXmlImportContext& context, ScorePartRecord& record,
    ScorePartRecord::TStaffEntry* pEntry, const TImportNote& note, CVerticalEventChunk* pEvent, int nSlot,
    int nPosition, int nRelation, CStemChunk*& pPrevStem);

// A fret on a string of a tablature chord: the chord of its voice for a chord note, else a new one in
// the free voice slot. The string counts from the top line in the file and from the lowest string in
// the chord.
void ImportTablatureNote(
    MusicXmlImportContext& context, const TImportNote& note, CVerticalEventChunk* pEvent, int nSlot)
{
    if (!pEvent)
        return;
    // A chord note joins the chord of its voice.
    CTabulatureStemChunk* pStem = nullptr;
    // The previous note already occupies the slot of this voice, so nSlot names some other free
    // one. The chord is therefore looked up by the voice number.
    if (note.bChord && note.nVoice >= 1 && note.nVoice <= CVerticalEventChunk::VOICE_COUNT)
        pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(note.nVoice - 1));
    if (!pStem && nSlot < 0)
        return;
    if (!pStem) {
        if (!pEvent->IsVoiceFree(nSlot))
            return;
        pStem = new CTabulatureStemChunk(context.pTransaction->NewObjectId(), note.nValue, note.nDots);
        pStem->SetVoiceDirect(nSlot);
        // The new stem belongs to this function until the event accepts it.
        if (!pStem->AttachToVerticalEvent(pEvent)) {
            delete pStem;
            return;
        }
    }
    CMeasure* pMeasure = pEvent->GetMeasure();
    const int nLines = pMeasure ? pMeasure->GetLineCount() : 6;
    // On six lines the file's string 1, the highest, becomes 5 and string 6 becomes 0.
    int nStringIndex = Clamp(nLines - note.nString, 0, nLines);
    int nFret = note.nFret;
    if (note.nString <= 0 && pMeasure) {
        // No string named: the highest string that reaches the pitch. Taken at the string the
        // missing number clamps to, the fret would sound another pitch than the note's.
        static const int kStepSemitones[7] = { 0, 2, 4, 5, 7, 9, 11 };
        const int nPitch
            = 12 * (note.nOctave + 1) + kStepSemitones[note.nStep] + (note.bHasAlter ? note.nAlter : 0);
        // Goes from the highest string down. With open strings 40, 45, 50, 55, 59 and 64, pitch 62
        // cannot be played on the top string and lands on the one tuned to 59, at fret 3. Strings
        // without a pitch are passed over, and if none fits, the clamped string and the given fret
        // remain.
        for (int s = nLines - 1; s >= 0; --s) {
            const int nOpen = pMeasure->GetStringPitch(s, 0);
            if (nOpen > 0 && nOpen <= nPitch) {
                nStringIndex = s;
                nFret = Clamp(nPitch - nOpen, 0, 99);
                break;
            }
        }
    }
    if (CTabulatureNoteChunk* pNote = pStem->CreateNote(context.pTransaction->NewObjectId())) {
        pNote->SetParam(CTabulatureNoteChunk::PARAM_STRING, nStringIndex);
        pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, nFret);
    }
}

// A "beam": number 1 opens, continues or closes the voice key's beam; other numbers give only the
// secondary-beam hook. Grace notes beam apart from the notes of their voice.
// The staff whose measure holds a note: a voice that moves between staves keeps one.
int NoteEventStaff(const MusicXmlImportContext& context, const TImportNote& note)
{
    // The map holds just the voices of the current measure that cross staves, as found by
    // FindMovingVoices.
    const auto moving = context.movingVoiceStaves.find(note.nVoice);
    return moving != context.movingVoiceStaves.end() ? moving->second : note.nStaffIndex;
}

void ImportBeam(
    MusicXmlImportContext& context, ScorePartRecord& record, TImportNote& note, const CQMXmlElement* pElement)
{
    // Relies on the voice, the staff and a possible grace mark of the note having been read
    // already; MusicXML places them before "beam".
    CString strNumber;
    if (pElement->GetAttribute("number", strNumber) && ParseImportNumber(strNumber) != 1) {
        if (pElement->m_strText.Compare("forward hook") == 0)
            note.nHook = 1;
        else if (pElement->m_strText.Compare("backward hook") == 0)
            note.nHook = -1;
        return;
    }
    // Adding 100 keeps the beam of grace notes apart from the beam that is still open in the same
    // voice.
    const std::int64_t nKey = std::int64_t(note.nVoice) + (note.nGraceKind != 0 ? 100 : 0);
    auto found = context.beams.find(nKey);
    CBeamChunkData* pOpen = found != context.beams.end() ? found->second : nullptr;
    const CString& strText = pElement->m_strText;
    if (strText.Compare("begin") == 0) {
        // A second "begin" while a beam is open joins the open beam instead of replacing it.
        if (!pOpen) {
            ScorePartRecord::TStaffEntry* pEntry
                = GetOrCreateImportStaff(context, record, NoteEventStaff(context, note));
            pOpen = pEntry ? CBeamChunkData::Create(context.pTransaction, pEntry->pStaff) : nullptr;
            if (pOpen)
                context.beams[nKey] = pOpen;
        }
        note.pBeam = pOpen;
    } else if (strText.Compare("continue") == 0) {
        note.pBeam = pOpen;
    } else if (strText.Compare("end") == 0) {
        // The last note must receive the beam before the entry is erased, which only ends the
        // search key and not the beam.
        note.pBeam = pOpen;
        if (found != context.beams.end())
            context.beams.erase(found);
    } else {
        note.pBeam = nullptr;
    }
}

void ImportTupletMark(TImportNote& note, const CQMXmlElement* pElement)
{
    note.bTuplet = true;
    CString strText;
    if (pElement->GetAttribute("number", strText))
        note.nTupletNumber = ParseImportNumber(strText);
    if (pElement->GetAttribute("type", strText) && strText.Compare("stop") == 0)
        note.bTupletStop = true;
}

// A "slur" with a number outside 1..6 is ignored.
void ImportSlurMark(TImportNote& note, const CQMXmlElement* pElement)
{
    CString strText;
    const int nNumber = pElement->GetAttribute("number", strText) ? ParseImportNumber(strText) : 1;
    if (nNumber < 1 || nNumber > MusicXmlImportContext::SLUR_SLOTS)
        return;
    TImportNote::TSlurMark& mark = note.slurs[nNumber - 1];
    if (pElement->GetAttribute("type", strText))
        mark.nType = strText.Compare("start") == 0 ? 1
            : strText.Compare("stop") == 0         ? 2
            : strText.Compare("continue") == 0     ? 3
                                                   : mark.nType;
    if (pElement->GetAttribute("placement", strText))
        mark.nPlacement = strText.Compare("above") == 0 ? 1
            : strText.Compare("below") == 0             ? 2
                                                        : mark.nPlacement;
}

// Starts remember where the slur begins; a stop makes the slur from there to this stem, on the
// start's staff (walking up or down the bar column from the stem's staff).
void ApplyImportSlurs(MusicXmlImportContext& context, const TImportNote& note, CStemChunk* pStem)
{
    CMeasure* pStemMeasure = pStem->GetMeasure();
    const CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    if (!pStemMeasure || !pEvent)
        return;
    const int nPosition = pEvent->GetPosition();
    for (int i = 0; i < MusicXmlImportContext::SLUR_SLOTS; ++i) {
        MusicXmlImportContext::TPendingSlur& pending = context.pendingSlurs[i];
        const TImportNote::TSlurMark& mark = note.slurs[i];
        if (mark.nType == 1) {
            // The start lies one unit before its event so that the event falls inside the slur. A
            // new start with the same number replaces one that was never closed.
            pending
                = { pStemMeasure, ClampImportPosition(nPosition - 1), pStem->GetVoice(), mark.nPlacement };
        } else if (mark.nType == 2 && pending.pMeasure) {
            const CStaff* pStartStaff = pending.pMeasure->GetStaff();
            // Staves are numbered from the top, so a stop on a staff with a smaller index has to
            // look further down for the staff where the slur began.
            const bool bDown = pStemMeasure->GetStaff()->GetIndex() < pStartStaff->GetIndex();
            CMeasure* pEnd = pStemMeasure;
            while (pEnd && pEnd->GetStaff() != pStartStaff)
                pEnd = bDown ? pEnd->GetMeasureBelow(false) : pEnd->GetMeasureAbove(false);
            if (pEnd) {
                if (CSlurChunkData* pSlur = CSlurChunkData::Create(context.pTransaction, pending.pMeasure,
                        pending.nPosition, pEnd, ClampImportPosition(nPosition + 1))) {
                    pSlur->SetVoiceDirect(pending.nVoice);
                    // A first shape only: the notes still move during spacing, so the slur is also
                    // listed for FinishMusicXmlImport to compute its curve again.
                    pSlur->RecalcCurve(context.pTransaction, pending.nPlacement == 2);
                    context.createdSlurs.push_back(pSlur);
                }
            }
            // Cleared whether or not a slur could be made, so that a later stop does not use an
            // old start.
            pending = {};
        } else if (mark.nType == 3 && pending.pMeasure && pStem->GetVoice() != pending.nVoice) {
            // The slur passes through another voice, so it is no longer tied to a single one.
            pending.nVoice = -1;
        }
    }
}

// The first "tuplet" mark of a number makes the tuplet around its event; later ones stretch its
// end to theirs, and a "stop" closes the number.
void ImportTuplet(MusicXmlImportContext& context, const TImportNote& note, CVerticalEventChunk* pEvent)
{
    CMeasure* pMeasure = pEvent->GetMeasure();
    const int nPosition = pEvent->GetPosition();
    auto found = context.tuplets.find(note.nTupletNumber);
    if (found != context.tuplets.end()) {
        if (CMeasureChunk* pEnd = found->second->GetEnd()) {
            // The end stays one unit behind the last event the tuplet has reached, so that this
            // event lies inside.
            pEnd->MoveTo(context.pTransaction, pMeasure, ClampImportPosition(nPosition + 1));
            // The notes the end now passes belong to the tuplet and take its time.
            found->second->RebuildStems();
        }
    } else if (CTupletChunkData* pTuplet = CTupletChunkData::Create(context.pTransaction, pMeasure,
                   ClampImportPosition(nPosition - 1), pMeasure, ClampImportPosition(nPosition + 1))) {
        // "time-modification" gives the whole ratio: a tuplet nested in an open one (its ratio a
        // multiple of the open one's, 9:4 in 3:2) takes its own share (3:2).
        int nOwnActual = std::max(note.nActualNotes, 1);
        int nOwnNormal = std::max(note.nNormalNotes, 1);
        for (const auto& open : context.tuplets) {
            const int nOpenActual = std::max(open.second->GetActualCount(), 1);
            const int nOpenNormal = std::max(open.second->GetNormalCount(), 1);
            // Both numbers must divide evenly and the ratio must differ. 9:4 inside 3:2 gives 3:2,
            // but a second 3:2 beside an open 3:2 keeps its ratio, as dividing it would leave 1:1.
            if (nOwnActual % nOpenActual == 0 && nOwnNormal % nOpenNormal == 0
                && (nOwnActual != nOpenActual || nOwnNormal != nOpenNormal)) {
                nOwnActual /= nOpenActual;
                nOwnNormal /= nOpenNormal;
            }
        }
        pTuplet->SetData(nOwnActual, nOwnNormal, CTupletChunkData::TupletLabel(nOwnNormal, nOwnActual));
        found = context.tuplets.emplace(note.nTupletNumber, pTuplet).first;
    }
    // Once the number is free, the next mark that uses it starts a new tuplet.
    if (note.bTupletStop && found != context.tuplets.end())
        context.tuplets.erase(found);
}

// A "tie" (the sound) or a "tied" (the notation; some files give only this one): either ties the
// note. A "continue" ends one tie and starts the next.
void ImportTieType(TImportNote& note, const CQMXmlElement* pElement)
{
    CString strType;
    if (!pElement->GetAttribute("type", strType))
        return;
    const bool bContinue = strType.Compare("continue") == 0;
    // The marks are added by OR because one note may carry several, from "tie" as well as from
    // "tied".
    note.bTieStart |= bContinue || strType.Compare("start") == 0;
    note.bTieStop |= bContinue || strType.Compare("stop") == 0;
}

void ImportNotations(TImportNote& note, const CQMXmlElement* pElement)
{
    for (const CQMXmlElement* pMark = pElement->m_pFirstChild; pMark; pMark = pMark->m_pNext) {
        if (IsNamed(pMark, "dynamics"))
            note.dynamics.push_back(pMark);
        else if (IsNamed(pMark, "tied"))
            ImportTieType(note, pMark);
        else if (IsNamed(pMark, "tuplet"))
            ImportTupletMark(note, pMark);
        else if (IsNamed(pMark, "slur"))
            ImportSlurMark(note, pMark);
        else if (IsNamed(pMark, "articulations"))
            ImportArticulations(note, pMark);
        else if (IsNamed(pMark, "technical"))
            for (const CQMXmlElement* pTech = pMark->m_pFirstChild; pTech; pTech = pTech->m_pNext) {
                if (IsNamed(pTech, "string"))
                    note.nString = ElementNumber(pTech);
                else if (IsNamed(pTech, "fret"))
                    note.nFret = Clamp(ElementNumber(pTech), 0, 99);
            }
    }
}

// Collects everything from the element first, since its children depend on each other, then picks
// the staff, builds the events and at last moves the cursor. False for an element without children
// or with a staff number beyond the maximum; the cursor then stays where it was.
bool ImportNote(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar,
    std::int64_t& nCursor, CStemChunk*& pPrevStem)
{
    if (!pElement->m_pFirstChild)
        return false;
    ScorePartRecord& record = CurrentRecord(context);
    TImportNote note;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "chord")) {
            note.bChord = true;
        } else if (IsNamed(pChild, "rest")) {
            note.bRest = true;
        } else if (IsNamed(pChild, "duration")) {
            note.nDuration = std::max(ElementNumber(pChild), 0);
        } else if (IsNamed(pChild, "voice")) {
            note.nVoice = ElementNumber(pChild);
        } else if (IsNamed(pChild, "staff")) {
            const int n = ElementNumber(pChild);
            note.nStaffIndex = n > 0 ? n - 1 : 0;
            if (!GetOrCreateImportStaff(context, record, note.nStaffIndex))
                return false;
        } else if (IsNamed(pChild, "type")) {
            note.nValue = NoteValueFromTypeName(pChild->m_strText);
            note.nBreves = pChild->m_strText.Compare("long") == 0 ? 2
                : pChild->m_strText.Compare("maxima") == 0        ? 4
                                                                  : 1;
            // A long or maxima is written with the breve's value and split into two or four pieces
            // below.
            if (note.nBreves > 1)
                note.nValue = 1;
        } else if (IsNamed(pChild, "dot")) {
            ++note.nDots;
        } else if (IsNamed(pChild, "pitch")) {
            ImportPitch(note, pChild);
        } else if (IsNamed(pChild, "unpitched")) {
            ImportUnpitched(note, pChild);
        } else if (IsNamed(pChild, "grace")) {
            CString strSlash;
            note.nGraceKind = pChild->GetAttribute("slash", strSlash) && strSlash.Compare("yes") == 0 ? 1 : 2;
        } else if (IsNamed(pChild, "stem")) {
            note.nStemDirection = pChild->m_strText.Compare("up") == 0 ? 1
                : pChild->m_strText.Compare("down") == 0               ? -1
                                                                       : 0;
        } else if (IsNamed(pChild, "accidental")) {
            note.nAccidental = ImportAccidental(pChild->m_strText);
        } else if (IsNamed(pChild, "notations")) {
            ImportNotations(note, pChild);
        } else if (IsNamed(pChild, "beam")) {
            ImportBeam(context, record, note, pChild);
        } else if (IsNamed(pChild, "time-modification")) {
            if (const CQMXmlElement* pActual = FindChild(pChild, "actual-notes"))
                note.nActualNotes = ElementNumber(pActual);
            if (const CQMXmlElement* pNormal = FindChild(pChild, "normal-notes"))
                note.nNormalNotes = ElementNumber(pNormal);
        } else if (IsNamed(pChild, "tie")) {
            ImportTieType(note, pChild);
        } else if (IsNamed(pChild, "instrument")) {
            pChild->GetAttribute("id", note.strInstrument);
        }
    }
    ScorePartRecord::TStaffEntry* pEntry = GetOrCreateImportStaff(context, record, note.nStaffIndex);
    if (!pEntry)
        return false;
    // A note beamed with notes of another staff sits on the beam's staff; its pitch still refers to
    // its own staff, above or below.
    int nRelation = kOwnStaff;
    CMeasure* pMeasure = StaffMeasure(pEntry, nBar);
    // A chord note normally has no beam elements of its own, so it follows the beam of the stem it
    // joins.
    const CBeamChunkData* pBeamConsidered = note.bChord && pPrevStem ? pPrevStem->GetBeamData() : note.pBeam;
    if (pBeamConsidered && pBeamConsidered->GetStaff() && pBeamConsidered->GetStaff() != pEntry->pStaff) {
        // The staff with the smaller index is the upper one. The event goes to the beam's staff,
        // and the relation lets the pitch still be read against the clef of the staff the file
        // named.
        nRelation = pEntry->pStaff->GetIndex() < pBeamConsidered->GetStaff()->GetIndex() ? kStaffAbove
                                                                                         : kStaffBelow;
        pMeasure = pBeamConsidered->GetStaff()->GetMeasure(nBar);
    } else if (const int nEventStaff = NoteEventStaff(context, note); nEventStaff != note.nStaffIndex) {
        // A voice that crosses to another staff keeps its time only among its own events, so its
        // notes stay in one staff and point at the staff they are written on. Put on the staff
        // each note names, the voice's notes would be timed against the other staff's events and
        // land at wrong places in both.
        if (ScorePartRecord::TStaffEntry* pHome = GetOrCreateImportStaff(context, record, nEventStaff)) {
            nRelation = note.nStaffIndex < nEventStaff ? kStaffAbove : kStaffBelow;
            pMeasure = StaffMeasure(pHome, nBar);
        }
    }
    if (note.nValue == 0)
        ConvertDivisionsToNoteValue(context.nDivisions, note.nDuration, note.nValue, note.nDots);
    // A chord note sounds with the note before it: its event is that note's, not one at the cursor
    // that note advanced.
    const std::int64_t nFirstOnset = note.bChord ? context.nChordCursor : nCursor;
    // Values longer than a breve are written as tied breves.
    const int nPieces = !note.bChord && note.nGraceKind == 0 ? note.nBreves : 1;
    CVerticalEventChunk* pFirstEvent = nullptr;
    int nFirstPosition = 0;
    for (int nPiece = 0; nPiece < nPieces; ++nPiece) {
        // Each piece works on its own copy of the note. The later ones drop dynamics and slur
        // marks, which would otherwise appear once per piece, and are joined to the one before by
        // ties.
        TImportNote piece = note;
        if (nPiece > 0) {
            piece.bTieStop = true;
            piece.dynamics.clear();
            for (TImportNote::TSlurMark& mark : piece.slurs)
                mark = {};
        }
        if (nPiece + 1 < nPieces)
            piece.bTieStart = true;
        // Spreads the pieces evenly over the duration. A long of 16 divisions has two pieces, at
        // cursor plus 0 and cursor plus 8.
        const std::int64_t nOnset = nFirstOnset + nPiece * (note.nDuration / nPieces);
        const int nPosition = ImportEventPosition(context, nOnset);
        CVerticalEventChunk* pEvent = nullptr;
        if (pMeasure) {
            if (note.nGraceKind != 0) {
                // Grace notes line up from one unit after the scaled cursor, before the main note,
                // which sits a whole division later. With factor 2048 at cursor 4 they take 8193,
                // 8194 and so on, and the main note 10240. The counter starts again at the next
                // ordinary note.
                const std::int64_t nGracePosition
                    = ScaleImportDivisions(context, nOnset) + 1 + context.nGraceCounter++;
                pEvent = CVerticalEventChunk::Insert(
                    context.pTransaction, pMeasure, int(std::clamp<std::int64_t>(nGracePosition, 0, 32767)));
                if (pEvent)
                    pEvent->SetGraceKind(note.nGraceKind);
            } else {
                context.nGraceCounter = 0;
                pEvent = pMeasure->FindVerticalEventAtPosition(nPosition, true, false);
                // Notes that sound together share one event, but only an ordinary event at exactly
                // this position will do. A neighbour or a grace note found by the search is
                // refused and a new event is made.
                if (pEvent && (pEvent->GetPosition() != nPosition || pEvent->IsGrace()))
                    pEvent = nullptr;
                if (!pEvent)
                    pEvent = CVerticalEventChunk::Insert(context.pTransaction, pMeasure, nPosition);
            }
        }
        int nSlot = -1;
        if (pEvent) {
            nSlot = IndexOfNumber(note.nVoice);
            // Voice numbers can be larger than the number of slots, and the slot of the named
            // voice can be in use. Either way the first free slot serves, or -1 when the event is
            // full.
            if (nSlot < 0 || nSlot >= CVerticalEventChunk::VOICE_COUNT || !pEvent->IsVoiceFree(nSlot))
                nSlot = pEvent->FindFreeVoice();
        }
        if (note.bRest) {
            // A slot is found only when there is an event, so the event needs no further test.
            if (nSlot >= 0) {
                if (CRestChunk* pRest = CRestChunk::Insert(context.pTransaction, pEvent, nSlot, note.nValue))
                    pRest->SetDots(note.nDots);
            }
        } else {
            // The clef at the very start of the staff decides between frets and ordinary notes for
            // the whole staff, not the clef in force at this note.
            const CMeasure* pFirstMeasure = pEntry->pStaff->GetMeasure(0);
            const CClefChunk* pFirstClef = pFirstMeasure ? pFirstMeasure->GetClefAt(0) : nullptr;
            if (pFirstClef && pFirstClef->GetKind() == CClefChunk::KIND_TABLATURE) {
                ImportTablatureNote(context, piece, pEvent, nSlot);
            } else {
                ImportStaffNote(
                    context, record, pEntry, piece, pEvent, nSlot, nPosition, nRelation, pPrevStem);
            }
        }
        if (nPiece == 0) {
            pFirstEvent = pEvent;
            nFirstPosition = nPosition;
        }
    }
    CVerticalEventChunk* pEvent = pFirstEvent;
    const int nPosition = nFirstPosition;
    // Done after the notes exist, since the tuplet is placed around the first event and takes in
    // its stem.
    if (pEvent && note.bTuplet && (note.nActualNotes != 1 || note.nNormalNotes != 1))
        ImportTuplet(context, note, pEvent);
    for (const CQMXmlElement* pDynamics : note.dynamics)
        ImportDynamics(context, pDynamics, pEvent ? pEvent->GetMeasure() : pMeasure,
            (pEvent ? pEvent->GetPosition() : nPosition) - 1);
    if (!note.bChord && note.nGraceKind == 0) {
        // Keeps the onset before the cursor moves on, because chord notes follow in the file and
        // must share it. Neither they nor grace notes advance the time.
        context.nChordCursor = nCursor;
        nCursor = std::min(nCursor + note.nDuration, kMaxCursor);
    }
    return true;
}

void ImportStaffNote(MusicXmlImportContext& context, ScorePartRecord& record,
    ScorePartRecord::TStaffEntry* pEntry, const TImportNote& note, CVerticalEventChunk* pEvent, int nSlot,
    int nPosition, int nRelation, CStemChunk*& pPrevStem)
{
    CStemChunk* pStem = nullptr;
    // A chord note adds its head to the stem of the note before it; value, dots, stem direction
    // and articulations come from that first note.
    if (note.bChord && pPrevStem) {
        pStem = pPrevStem;
    } else if (nSlot >= 0) {
        pStem = CStemChunk::GetOrInsert(context.pTransaction, pEvent, nSlot, note.nValue);
        if (pStem) {
            if (note.nStemDirection != 0) {
                // The sign of the height gives the direction, positive for up, and grace notes get
                // half the length. The heads are arranged again because their sides depend on the
                // direction.
                int nLength = std::abs(pStem->GetStemHeight());
                if (note.nGraceKind != 0)
                    nLength /= 2;
                pStem->SetStemHeight(note.nStemDirection > 0 ? nLength : -nLength);
                pStem->ArrangeNoteHeads();
            }
            if (note.HasArticulation())
                ApplyImportArticulations(context, pStem, note);
            pStem->SetDots(note.nDots);
            if (note.nHook != 0)
                pStem->SetParam(CStemChunk::PARAM_HALF_BEAM, note.nHook > 0 ? 1 : 0);
            if (note.pBeam) {
                note.pBeam->Associate(context.pTransaction, pStem);
                note.pBeam->RecalcEndPitches(context.pTransaction);
            }
        }
        // Remembered for the chord notes that follow.
        pPrevStem = pStem;
    }
    CMeasure* pStemMeasure = pStem ? pStem->GetMeasure() : nullptr;
    if (pStem && pStemMeasure) {
        // The clef comes from the staff the pitch refers to; without such a neighbour the pitch
        // refers to the stem's own staff.
        CMeasure* pNoteMeasure = pEvent ? pEvent->GetMeasure() : pStemMeasure;
        if (pNoteMeasure->GetStaff() != pStemMeasure->GetStaff())
            nRelation = pNoteMeasure->GetStaff()->GetIndex() < pStemMeasure->GetStaff()->GetIndex()
                ? kStaffAbove
                : kStaffBelow;
        CMeasure* pClefMeasure = nRelation == kStaffAbove ? pStemMeasure->GetMeasureAbove(false)
            : nRelation == kStaffBelow                    ? pStemMeasure->GetMeasureBelow(false)
                                                          : pStemMeasure;
        // At the edge of the system there is no staff in the wanted direction, so the relation
        // falls back to the stem's own staff and must change together with the clef measure.
        if (!pClefMeasure) {
            nRelation = kOwnStaff;
            pClefMeasure = pStemMeasure;
        }
        // Asks for the clef at the stem's place, since a clef change within the bar affects the
        // notes after it.
        const int nClefPosition
            = pStem->GetVerticalEvent() ? pStem->GetVerticalEvent()->GetPosition() : nPosition;
        const CClefChunk* pClef = pClefMeasure->GetClefAt(nClefPosition);
        if (!pClef) {
            // A staff without a clef (none given, or one without a sign) reads its pitches in the
            // treble clef.
            EnsureImportClef(context, pClefMeasure->GetStaff());
            pClef = pClefMeasure->GetClefAt(nClefPosition);
        }
        // Used unchanged when the clef is one that gives pitches no place on the staff.
        int nWord = 0x88000;
        const bool bPercussion = pClef && pClef->GetKind() == CClefChunk::KIND_PERCUSSION;
        if (bPercussion) {
            static const int kLineOffsets[6] = { 0, 2, 4, 2, -1, -2 };
            const int nLines = pStemMeasure->GetVisibleLineCount();
            // Percussion notes are placed by step and octave plus a shift for the number of lines.
            // E in octave 4 on five lines gives 32740 + 2 + 28 - 2 = 32768.
            nWord = (32740 + note.nStep + 7 * note.nOctave
                        + (nLines >= 1 && nLines <= 5 ? kLineOffsets[nLines] : 0))
                | 0x80000;
            if (!note.strInstrument.IsEmpty()) {
                auto found = record.unpitched.find(note.strInstrument);
                const int nKey = found != record.unpitched.end() ? found->second - 1 : -1;
                const int nColumn = nWord - CDrumSet::FIRST_POSITION;
                if (nLines >= 1 && nLines <= CDrumSet::ROW_COUNT && nColumn >= 0
                    && nColumn < CDrumSet::POSITION_COUNT)
                    pStemMeasure->GetStaff()->SetDrumKey(nLines, nWord, BYTE(nKey));
                else
                    QM_LOG(WARNING) << "MusicXML import: drum position " << nColumn << " on " << nLines
                                    << " lines skipped";
            }
        } else if (pClef && pClef->MapsPitches()) {
            // Counts staff steps from middle C, seven to an octave: G in octave 5 lies 4 + 7 = 11
            // steps above it. The accidental is no part of this word.
            nWord = (pClef->GetMiddleCPosition() + note.nStep + 7 * (note.nOctave - 4)) | nRelation;
        }
        // A drum's instrument lives in the drum set, not in a voice.
        if (!bPercussion && !note.strInstrument.IsEmpty() && nSlot >= 0 && nSlot < 4
            && !pEntry->voiceAssigned[std::size_t(nSlot)]) {
            auto found = record.instruments.find(note.strInstrument);
            if (found != record.instruments.end()) {
                AssignImportInstrument(context, pStemMeasure->GetStaff(), nSlot, found->second);
                pEntry->voiceAssigned[std::size_t(nSlot)] = true;
            }
        }
        if (CNoteChunk* pNote = CNoteChunk::Insert(context.pTransaction, pStem, nWord)) {
            const int nAccidental = bPercussion ? 0 : ResolveImportAccidental(context, note, pStemMeasure);
            if (nAccidental != 0)
                pNote->SetAccidental(context.pTransaction, nAccidental);
            if (note.bTieStop) {
                // The latest open tie with the same staff position on the same staff is the one
                // that ends here. Searching from the back prefers it over an older one that was
                // never closed; without a match the stop has no effect.
                for (auto it = context.pendingTies.rbegin(); it != context.pendingTies.rend(); ++it) {
                    if (it->nWord == nWord && it->pStaff == pStemMeasure->GetStaff()) {
                        CNoteChunk* pStart = it->pNote;
                        // A reverse iterator refers to the element before its base, so it is moved
                        // on by one to erase the element it stands for.
                        context.pendingTies.erase(std::next(it).base());
                        pStart->InsertTieAuto(context.pTransaction, pNote, false);
                        break;
                    }
                }
            }
            // Must come after the stop has been handled, or a note that ends one tie and starts
            // another would be tied to itself.
            if (note.bTieStart)
                context.pendingTies.push_back({ pNote, nWord, pStemMeasure->GetStaff() });
            ApplyImportSlurs(context, note, pStem);
            // A head added to a chord can change the room a beam needs, so the ends are computed
            // again after each one.
            if (CBeamChunkData* pBeam = pStem->GetBeamData())
                pBeam->RecalcEndPitches(context.pTransaction);
        }
    }
}

// A note's voice (1 when unnamed) and its staff index (0 when unnamed).
std::pair<int, int> NoteVoiceAndStaff(const CQMXmlElement* pNote)
{
    const CQMXmlElement* pVoice = FindChild(pNote, "voice");
    const CQMXmlElement* pStaff = FindChild(pNote, "staff");
    return { pVoice ? ElementNumber(pVoice) : 1,
        pStaff ? std::max(IndexOfNumber(ElementNumber(pStaff)), 0) : 0 };
}

// Fills the gap with a rest in the voice concerned and moves the cursor by the duration. When no
// voice can be found, the cursor moves and no rest is made.
void ImportForward(
    MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar, std::int64_t& nCursor)
{
    std::int64_t nDuration = 0;
    int nVoice = -1;
    int nStaff = 0;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "duration"))
            nDuration = std::max(ElementNumber(pChild), 0);
        else if (IsNamed(pChild, "voice"))
            nVoice = ElementNumber(pChild);
        else if (IsNamed(pChild, "staff"))
            nStaff = std::max(IndexOfNumber(ElementNumber(pChild)), 0);
    }
    // A forward that names no voice moves the voice of the note after it: without a rest to fill
    // the gap, that note would start where its voice's previous note ends.
    if (nVoice == -1) {
        for (const CQMXmlElement* pNext = pElement->m_pNext; pNext; pNext = pNext->m_pNext) {
            // What follows a "backup" starts from another time, so its voice has nothing to do
            // with this gap.
            if (IsNamed(pNext, "backup"))
                break;
            if (!IsNamed(pNext, "note") || FindChild(pNext, "grace"))
                continue;
            std::tie(nVoice, nStaff) = NoteVoiceAndStaff(pNext);
            break;
        }
    }
    if (nVoice != -1) {
        // Brings the voice number into the four slots by wrapping: voice 5 has index 4 and takes
        // slot 0. The second remainder makes negative indexes valid too, so voice 0 takes slot 3.
        const int nSlotWanted = (IndexOfNumber(nVoice) % 4 + 4) % 4;
        int nValue = 0;
        int nDots = 0;
        ConvertDivisionsToNoteValue(context.nDivisions, nDuration, nValue, nDots);
        CMeasure* pMeasure
            = StaffMeasure(GetOrCreateImportStaff(context, CurrentRecord(context), nStaff), nBar);
        // The same position rule as for notes, so the rest shares an event with notes that start
        // at this time.
        const int nPosition = ImportEventPosition(context, nCursor);
        CVerticalEventChunk* pEvent
            = pMeasure ? pMeasure->FindVerticalEventAtPosition(nPosition, true, false) : nullptr;
        if (pEvent && (pEvent->GetPosition() != nPosition || pEvent->IsGrace()))
            pEvent = nullptr;
        if (!pEvent && pMeasure)
            pEvent = CVerticalEventChunk::Insert(context.pTransaction, pMeasure, nPosition);
        if (pEvent) {
            const int nSlot = pEvent->IsVoiceFree(nSlotWanted) ? nSlotWanted : pEvent->FindFreeVoice();
            if (nSlot >= 0)
                if (CRestChunk* pRest = CRestChunk::Insert(context.pTransaction, pEvent, nSlot, nValue))
                    pRest->SetDots(nDots);
        }
    }
    nCursor = std::min(nCursor + nDuration, kMaxCursor);
}

// --- Directions ----------------------------------------------------------------------------------

// A start fills its slot; a stop with a start in its slot makes the hairpin from there to here.
void ImportWedge(MusicXmlImportContext& context, const CQMXmlElement* pElement, CMeasure* pMeasure,
    std::int64_t nCursor, int nVoice)
{
    CString strType;
    pElement->GetAttribute("type", strType);
    const int nKind = strType == "crescendo" ? 1 : strType == "diminuendo" ? 2 : strType == "stop" ? 3 : 0;
    CString strNumber;
    const int nSlot = pElement->GetAttribute("number", strNumber)
        ? IndexOfNumber(ParseImportNumber(strNumber.GetString()))
        : 0;
    // Types other than the three above and numbers without a slot are ignored.
    if (nKind == 0 || nSlot < 0 || nSlot >= MusicXmlImportContext::WEDGE_SLOTS)
        return;
    const int nEnd = int(std::clamp<std::int64_t>(ScaleImportDivisions(context, nCursor + 1), 0, 32767));
    MusicXmlImportContext::TPendingWedge& pending = context.pendingWedges[nSlot];
    if (nKind != 3) {
        // With factor 2048 a start at cursor 0 is stored as 2047 and one more unit comes off when
        // the hairpin is made, so 2046 lies before the note at 2048. A stop at cursor 8 ends it at
        // 18432.
        pending = { pMeasure, nEnd - 1, nKind };
        return;
    }
    if (!pending.pMeasure)
        return;
    if (CHairpinChunkData* pHairpin = CHairpinChunkData::Create(context.pTransaction, pending.pMeasure,
            std::max(pending.nPosition - 1, 0), pMeasure, nEnd, pending.nKind == 1 ? 1 : 2))
        pHairpin->SetVoiceDirect(nVoice);
    // The slot is free again even if the hairpin could not be made.
    pending = {};
}

// Jump words make their jump, tempo words a tempo symbol; other words (expressions such as
// "poco rit.") make nothing, and the log names them so a user can see what the import left out.
// Jump words are read (not ignored) because the play order needs them: a file that says "D.S." or
// "To Coda" only in words would otherwise play straight through. A tempo word keeps its full text
// when the file says more than the bare word ("Allegro ma non troppo"), so the score shows what the
// file shows, and the direction's "sound" tempo is the one the file plays, so the symbol takes it.
void ImportWords(MusicXmlImportContext& context, const CQMXmlElement* pElement, CMeasure* pMeasure, int nBar,
    std::int64_t nCursor, int nSoundTempo, bool& bTempoPlaced)
{
    // Tried before the tempo words, so that playing instructions do not end up in the log as
    // unknown words.
    if (const int nJump = ImportJumpWordKind(pElement->m_strText)) {
        AddImportJump(context, nBar, nJump);
        return;
    }
    const int nKind = ImportTempoWordKind(pElement->m_strText);
    if (nKind == 0) {
        QM_LOG(ERROR) << "MusicXML import: invalid Tempo Symbol word " << pElement->m_strText.GetString();
        return;
    }
    CTempoSymbolChunk* pSymbol = CTempoSymbolChunk::Insert(context.pTransaction, pMeasure, nKind,
        ImportEventPosition(context, nCursor, -1), context.pTransaction->NewObjectId());
    if (pSymbol && pElement->m_strText.Compare(kImportTempoWords[nKind - 1]) != 0)
        pSymbol->SetUncommonNameDirect(pElement->m_strText);
    if (pSymbol && nSoundTempo > 0) {
        // Tells the caller that the tempo now has a visible carrier, so no hidden mark is added
        // for it.
        pSymbol->SetTempo(context.pTransaction, nSoundTempo);
        bTempoPlaced = true;
    }
}

// nSoundTempo: the playback tempo (quarters per minute) the direction's "sound" gives, 0 for none;
// bTempoPlaced tells whether a symbol here took it.
void ImportDirectionType(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar,
    std::int64_t nCursor, int nStaff, int nVoice, int nSoundTempo, bool& bTempoPlaced, bool bToCoda)
{
    CMeasure* pMeasure = StaffMeasure(GetOrCreateImportStaff(context, CurrentRecord(context), nStaff), nBar);
    if (!pMeasure)
        return;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "wedge")) {
            ImportWedge(context, pChild, pMeasure, nCursor, nVoice);
        } else if (IsNamed(pChild, "pedal")) {
            // A pedal without attributes says nothing; any type but "stop" presses.
            if (pChild->m_pFirstAttribute) {
                CString strType;
                const bool bStop = pChild->GetAttribute("type", strType) && strType == "stop";
                // Placed one unit before the event at the cursor, so that it takes effect with
                // that event; the dynamics below lie two units before it.
                CPedalChunk::Insert(
                    context.pTransaction, pMeasure, bStop ? 0 : 1, ImportEventPosition(context, nCursor, -1));
            }
        } else if (IsNamed(pChild, "dynamics")) {
            ImportDynamics(context, pChild, pMeasure, ImportEventPosition(context, nCursor, -2));
        } else if (IsNamed(pChild, "segno")) {
            // Segno and coda signs are kept as jumps so the imported score plays in the file's order.
            AddImportJump(context, nBar, CRepeatWalker::JUMP_SEGNO);
        } else if (IsNamed(pChild, "coda")) {
            // A coda sign where the coda begins; a "To Coda" sign comes with the sound's "tocoda".
            if (!bToCoda)
                AddImportJump(context, nBar, CRepeatWalker::JUMP_CODA);
        } else if (IsNamed(pChild, "words")) {
            ImportWords(context, pChild, pMeasure, nBar, nCursor, nSoundTempo, bTempoPlaced);
        } else if (IsNamed(pChild, "metronome")) {
            TImportMetronome metronome;
            // An empty element gives no values and makes no mark.
            if (!ImportMetronome(pChild, metronome))
                continue;
            if (CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(context.pTransaction, pMeasure,
                    ImportEventPosition(context, nCursor, -1), context.pTransaction->NewObjectId())) {
                pMark->ChangeData(
                    context.pTransaction, metronome.nBeatUnit, metronome.nDots, metronome.nTempo);
                // The mark carries its own tempo, which makes a hidden one for the same direction
                // unnecessary.
                bTempoPlaced = true;
            }
        }
    }
}

} // namespace

bool ImportMetronome(const CQMXmlElement* pElement, TImportMetronome& metronome)
{
    if (!pElement->m_pFirstChild)
        return false;
    int nUnit = 0;
    // Kept when "per-minute" is missing or does not start with a number, as in "c. 96".
    int nTempo = 120;
    metronome.nDots = 0;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "beat-unit")) {
            nUnit = NoteValueFromTypeName(pChild->m_strText);
        } else if (IsNamed(pChild, "beat-unit-dot")) {
            ++metronome.nDots;
        } else if (IsNamed(pChild, "per-minute")) {
            if (!ConvertImportTempo(pChild->m_strText, nTempo))
                QM_LOG(ERROR) << "MusicXml import: cannot convert " << pChild->m_strText.GetString()
                              << " to tempo value";
        }
    }
    // A missing or unknown beat unit counts as a quarter.
    metronome.nBeatUnit = nUnit != 0 ? nUnit : 4;
    metronome.nTempo = Clamp(nTempo, ITempoMark::MIN_TEMPO, ITempoMark::MAX_TEMPO);
    return true;
}

namespace {

// --- Measures and parts --------------------------------------------------------------------------

// The "tempo" of a "sound" in quarters per minute, rounded and brought into the program's range; 0
// when it has none.
int ImportSoundTempo(const CQMXmlElement* pSound)
{
    CString strTempo;
    if (!pSound->GetAttribute("tempo", strTempo))
        return 0;
    const double dTempo = std::atof(strTempo);
    // Written as a negated comparison so that a value which is not a number is refused as well.
    if (!(dTempo > 0))
        return 0;
    // "96.5" becomes 97. The cap at a million is applied before the conversion, because a larger
    // value might not fit an int.
    return Clamp(int(std::min(dTempo + 0.5, 1e6)), ITempoMark::MIN_TEMPO, ITempoMark::MAX_TEMPO);
}

// The jump the words of a direction name, 0 for none.
int ImportDirectionJumpWords(const CQMXmlElement* pDirection)
{
    // The first jump text in file order counts. ImportSoundJumps uses it to choose the same
    // variant that the words have already placed.
    for (const CQMXmlElement* pType = pDirection->m_pFirstChild; pType; pType = pType->m_pNext) {
        if (!IsNamed(pType, "direction-type"))
            continue;
        for (const CQMXmlElement* pChild = pType->m_pFirstChild; pChild; pChild = pChild->m_pNext)
            if (IsNamed(pChild, "words"))
                if (const int nKind = ImportJumpWordKind(pChild->m_strText))
                    return nKind;
    }
    return 0;
}

// The jumps a "sound" plays: its "segno", "coda", "tocoda", "fine", "dalsegno" and "dacapo". A
// da capo or dal segno goes on to the coda or stops at the fine as the direction's words say.
void ImportSoundJumps(MusicXmlImportContext& context, const CQMXmlElement* pSound, int nBar, int nWordsKind)
{
    CString strValue;
    if (pSound->GetAttribute("segno", strValue))
        AddImportJump(context, nBar, CRepeatWalker::JUMP_SEGNO);
    // "tocoda" is asked first, and an element with both attributes gives just the jump to the
    // coda.
    if (pSound->GetAttribute("tocoda", strValue))
        AddImportJump(context, nBar, CRepeatWalker::JUMP_TO_CODA);
    else if (pSound->GetAttribute("coda", strValue))
        AddImportJump(context, nBar, CRepeatWalker::JUMP_CODA);
    if (pSound->GetAttribute("fine", strValue))
        AddImportJump(context, nBar, CRepeatWalker::JUMP_FINE);
    // With words such as "D.S. al Coda" the plain "dalsegno" attribute has to become the same
    // kind. AddImportJump then sees a duplicate; the bare kind would be added as a second,
    // conflicting jump.
    const bool bWordsAlCoda
        = nWordsKind == CRepeatWalker::JUMP_DS_AL_CODA || nWordsKind == CRepeatWalker::JUMP_DC_AL_CODA;
    const bool bWordsAlFine
        = nWordsKind == CRepeatWalker::JUMP_DS_AL_FINE || nWordsKind == CRepeatWalker::JUMP_DC_AL_FINE;
    if (pSound->GetAttribute("dalsegno", strValue))
        AddImportJump(context, nBar,
            bWordsAlCoda       ? CRepeatWalker::JUMP_DS_AL_CODA
                : bWordsAlFine ? CRepeatWalker::JUMP_DS_AL_FINE
                               : CRepeatWalker::JUMP_DS);
    if (pSound->GetAttribute("dacapo", strValue) && strValue.Compare("no") != 0)
        AddImportJump(context, nBar,
            bWordsAlCoda       ? CRepeatWalker::JUMP_DC_AL_CODA
                : bWordsAlFine ? CRepeatWalker::JUMP_DC_AL_FINE
                               : CRepeatWalker::JUMP_DC);
}

// A playback tempo the page does not show: a hidden quarter-note tempo mark.
void ImportHiddenTempo(MusicXmlImportContext& context, int nBar, std::int64_t nCursor, int nStaff, int nTempo)
{
    CMeasure* pMeasure = StaffMeasure(GetOrCreateImportStaff(context, CurrentRecord(context), nStaff), nBar);
    if (!pMeasure)
        return;
    if (CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(context.pTransaction, pMeasure,
            ImportEventPosition(context, nCursor, -1), context.pTransaction->NewObjectId())) {
        // The data are an undotted quarter as the beat unit, matching the unit in which
        // ImportSoundTempo reports the tempo.
        pMark->ChangeData(context.pTransaction, 4, 0, nTempo);
        pMark->SetHidden(true);
    }
}

void ApplyImportStaffLines(MusicXmlImportContext& context, int nBar)
{
    // Called at the start of a bar and again after "attributes", which may have changed the number
    // of lines or added staves.
    for (ScorePartRecord::TStaffEntry& entry : CurrentRecord(context).staves)
        if (CMeasure* pMeasure = StaffMeasure(&entry, nBar))
            pMeasure->SetLineCount(context.nStaffLines);
}

void ImportPrint(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar)
{
    CSystem* pSystem = context.pPart->GetSystemManager()->GetSystem(nBar);
    CBarlineChunk* pBarline = pSystem ? pSystem->GetStartBarline() : nullptr;
    if (!pBarline)
        return;
    CString strValue;
    int nMode = 0;
    // A page break wins over what is said about the system. A "new-system" matters only when it is
    // "no"; with "yes" the mode stays 0.
    if (pElement->GetAttribute("new-page", strValue) && strValue.Compare("no") != 0)
        nMode = 1;
    else if (pElement->GetAttribute("new-system", strValue) && strValue.Compare("no") == 0)
        nMode = 2;
    pBarline->SetParam(2, nMode);
}

// A short column plays only its notes' length: a hidden signature of that length, and the bar after
// it goes back to the written one.
void BeginImportColumn(MusicXmlImportContext& context, int nBar)
{
    context.nShortBeats = 0;
    context.nShortBeatType = 0;
    if (nBar < 0 || std::size_t(nBar) >= context.columnLengths.size())
        return;
    const MusicXmlImportContext::TColumnLength& column = context.columnLengths[std::size_t(nBar)];
    CSystem* pSystem = context.pPart->GetSystemManager()->GetSystem(nBar);
    // For a pickup of one quarter in 4/4 the column holds 1 and 4, so the bar gets a hidden 1/4
    // signature and the factor is computed for that length. The limits guard the casts to int.
    if (column.IsShort() && column.nActualDenominator <= INT_MAX && column.nActual <= INT_MAX) {
        context.nShortBeats = int(column.nActual);
        context.nShortBeatType = int(column.nActualDenominator);
        // Later parts find the signature that the first part inserted and just take the short
        // length for their scaling.
        if (pSystem && !pSystem->HasOwnTimeSignature()) {
            if (CTimeSignatureChunk* pShort
                = pSystem->InsertTimeSignatureDirect(context.pTransaction->NewObjectId())) {
                pShort->SetFraction(context.nShortBeats, context.nShortBeatType);
                pShort->SetShowCourtesy(false);
                pShort->SetHidden(true);
            }
        }
    } else if (nBar > 0 && context.columnLengths[std::size_t(nBar) - 1].IsShort() && pSystem
        && !pSystem->HasOwnTimeSignature() && column.nBeatType > 0) {
        // Brings the written meter back after a short bar. After a pickup this is bar 1 and the
        // signature is visible; after a short bar 5 it stands at bar 6 and is hidden. If the file
        // writes a new meter in that bar, ImportTime changes this signature.
        if (CTimeSignatureChunk* pWritten
            = pSystem->InsertTimeSignatureDirect(context.pTransaction->NewObjectId())) {
            pWritten->SetFraction(column.nBeats, column.nBeatType);
            pWritten->SetShowCourtesy(false);
            // A pickup's signature is the one shown; after a short bar inside the piece nothing new is.
            pWritten->SetHidden(nBar > 1);
        }
    }
    UpdateImportFactor(context);
}

// The voices of a bar whose notes change staff with no <backup> between them, each with the upper
// of the two neighbouring staves it uses. A note points at one staff next to its own, so a voice
// that spans more staves is left where its notes are written.
std::map<int, int> FindMovingVoices(const CQMXmlElement* pElement)
{
    // The first pass finds the voices that change staff and the second the highest and lowest
    // staff each of them uses. A voice on staves 0, 1 and 0 gets the pair 0 and 1 and is kept with
    // 0; one on 0 and 2 is left out.
    std::map<int, int> lastStaff;
    std::map<int, std::pair<int, int>> moving;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "backup"))
            lastStaff.clear();
        if (!IsNamed(pChild, "note"))
            continue;
        const auto [nVoice, nStaff] = NoteVoiceAndStaff(pChild);
        const auto last = lastStaff.find(nVoice);
        if (last != lastStaff.end() && last->second != nStaff)
            moving.emplace(nVoice, std::make_pair(nStaff, nStaff));
        lastStaff[nVoice] = nStaff;
    }
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (!IsNamed(pChild, "note"))
            continue;
        const auto [nVoice, nStaff] = NoteVoiceAndStaff(pChild);
        const auto found = moving.find(nVoice);
        if (found != moving.end())
            found->second = { std::min(found->second.first, nStaff), std::max(found->second.second, nStaff) };
    }
    std::map<int, int> neighbours;
    for (const auto& [nVoice, staves] : moving)
        if (staves.second - staves.first == 1)
            neighbours[nVoice] = staves.first;
    return neighbours;
}

// Goes through one measure in file order with the cursor starting at 0. Attributes, notes and
// directions all read the cursor at the moment they appear, so the order must be kept.
void ImportMeasure(MusicXmlImportContext& context, const CQMXmlElement* pElement, int nBar)
{
    CSystemManager* pManager = context.pPart->GetSystemManager();
    // The first part to reach this bar makes the column, and the others write into the same one.
    if (!pManager->GetSystem(nBar))
        pManager->InsertSystemUndoable(context.pTransaction, nBar, false);
    BeginImportColumn(context, nBar);
    // Accidentals and open tuplets end with the bar. Ties, beams, slurs and wedges stay open, as
    // they may cross the barline.
    context.measureAlters.clear();
    context.tuplets.clear();
    if (!pElement->m_pFirstChild)
        return;
    ScorePartRecord& record = CurrentRecord(context);
    ApplyImportStaffLines(context, nBar);
    std::int64_t nCursor = 0;
    context.nChordCursor = 0;
    // Worked out before the first note is placed, because a voice may change staff only later in
    // the bar and its first notes must already go to the shared staff.
    context.movingVoiceStaves = FindMovingVoices(pElement);
    CStemChunk* pPrevStem = nullptr;
    for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
        if (IsNamed(pChild, "attributes")) {
            // A false result needs no action: what was read before it stands, and the lines are
            // set either way.
            ImportAttributes(context, pChild, nBar, nCursor);
            ApplyImportStaffLines(context, nBar);
        } else if (IsNamed(pChild, "note")) {
            ImportNote(context, pChild, nBar, nCursor, pPrevStem);
        } else if (IsNamed(pChild, "backup")) {
            for (const CQMXmlElement* pDuration = pChild->m_pFirstChild; pDuration;
                 pDuration = pDuration->m_pNext)
                if (IsNamed(pDuration, "duration"))
                    nCursor = std::max<std::int64_t>(nCursor - std::max(ElementNumber(pDuration), 0), 0);
        } else if (IsNamed(pChild, "forward")) {
            ImportForward(context, pChild, nBar, nCursor);
        } else if (IsNamed(pChild, "direction")) {
            int nStaff = 0;
            if (const CQMXmlElement* pStaff = FindChild(pChild, "staff"))
                nStaff = std::max(IndexOfNumber(ElementNumber(pStaff)), 0);
            int nVoice = -1;
            if (const CQMXmlElement* pVoice = FindChild(pChild, "voice"))
                nVoice = IndexOfNumber(ElementNumber(pVoice)) % 4;
            const CQMXmlElement* pSound = FindChild(pChild, "sound");
            const int nSoundTempo = pSound ? ImportSoundTempo(pSound) : 0;
            CString strIgnored;
            const bool bToCoda = pSound && pSound->GetAttribute("tocoda", strIgnored);
            bool bTempoPlaced = false;
            // The visible signs go first, since they decide whether the playback tempo still needs
            // a hidden mark.
            for (const CQMXmlElement* pType = pChild->m_pFirstChild; pType; pType = pType->m_pNext)
                if (IsNamed(pType, "direction-type"))
                    ImportDirectionType(
                        context, pType, nBar, nCursor, nStaff, nVoice, nSoundTempo, bTempoPlaced, bToCoda);
            if (nSoundTempo > 0 && !bTempoPlaced)
                ImportHiddenTempo(context, nBar, nCursor, nStaff, nSoundTempo);
            if (pSound)
                ImportSoundJumps(context, pSound, nBar, ImportDirectionJumpWords(pChild));
        } else if (IsNamed(pChild, "sound")) {
            // A "sound" outside a direction names no staff here, so its tempo goes to the first
            // one.
            if (const int nSoundTempo = ImportSoundTempo(pChild))
                ImportHiddenTempo(context, nBar, nCursor, 0, nSoundTempo);
            ImportSoundJumps(context, pChild, nBar, 0);
        } else if (IsNamed(pChild, "barline")) {
            ImportBarline(context, pChild, nBar);
        } else if (IsNamed(pChild, "print")) {
            ImportPrint(context, pChild, nBar);
        }
    }
    // Left until the bar is complete: visibility may be set anywhere in it, and the voices can be
    // put in order only when all their notes are there.
    for (ScorePartRecord::TStaffEntry& entry : record.staves) {
        if (CMeasure* pMeasure = StaffMeasure(&entry, nBar)) {
            pMeasure->SetVisible(context.nMeasuresVisible != 0);
            pMeasure->ReorderVoicesHere(context.pTransaction);
        }
    }
    // The short length holds for this bar alone, so the factor goes back to the written meter.
    context.nShortBeats = 0;
    context.nShortBeatType = 0;
    UpdateImportFactor(context);
}

// Finds the record with the part's id, settles its channels, imports the measures, and then gives
// an instrument to the voices that are still without one. A part that is not in the list is
// skipped.
void ImportPart(MusicXmlImportContext& context, const CQMXmlElement* pElement)
{
    CString strId;
    pElement->GetAttribute("id", strId);
    int nRecord = -1;
    for (std::size_t i = 0; i < context.records.size(); ++i)
        if (context.records[i].strId.Compare(strId) == 0) {
            nRecord = int(i);
            break;
        }
    if (nRecord < 0)
        return;
    context.nRecord = nRecord;
    ScorePartRecord& record = context.records[std::size_t(nRecord)];
    // Every part plays on a channel of its own (drums on the drum channel), also without a
    // "midi-instrument".
    if (record.instruments.empty()) {
        TMusicXmlInstrument instrument;
        instrument.strName = record.strName;
        // Stored under an empty id. This also happens for a part whose instruments have all moved
        // to the percussion map, so the loop below has something to give the drum channel to.
        record.instruments[CString()] = instrument;
    }
    for (auto& instrument : record.instruments)
        if (!instrument.second.bChannelGiven)
            instrument.second.nChannel = ImportPartChannel(nRecord, !record.unpitched.empty());
    if (pElement->m_pFirstChild) {
        // Visibility, line count, ties and beams start afresh, so nothing left open in one part
        // reaches into the next.
        context.nMeasuresVisible = 1;
        context.nStaffLines = 5;
        context.pendingTies.clear();
        context.beams.clear();
        ImportBeginSteps(context, CountChildren(pElement));
        int nBar = 0;
        int nLeftOut = 0;
        for (const CQMXmlElement* pChild = pElement->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
            if (IsNamed(pChild, "measure")) {
                // Bars over the limit are only counted, for the warning below; the ones before
                // them are kept.
                if (nBar < context.nMaxMeasures)
                    ImportMeasure(context, pChild, nBar++);
                else
                    ++nLeftOut;
            }
            ImportStep(context);
        }
        ImportEndSteps(context);
        if (nLeftOut > 0) {
            CString warning;
            warning.Format("The part \"%s\" has %d bars; a score holds at most %d bars per part, so only the "
                           "first %d were imported.",
                record.strName.GetString(), nBar + nLeftOut, context.nMaxMeasures, context.nMaxMeasures);
            QM_LOG(WARNING) << warning.GetString();
            // This does not make the import fail, so the error text can hold warnings after a
            // success. Those of several parts are put on lines of their own.
            context.strError += context.strError.IsEmpty() ? warning : "\n" + warning;
        }
    }
    const TMusicXmlInstrument& first = record.instruments.begin()->second;
    for (ScorePartRecord::TStaffEntry& entry : record.staves)
        for (int v = 0; v < CStaff::VOICE_COUNT; ++v)
            if (!entry.voiceAssigned[std::size_t(v)] || !entry.pStaff->PeekVoiceInstrument(v)) {
                AssignImportInstrument(context, entry.pStaff, v, first);
                entry.voiceAssigned[std::size_t(v)] = true;
            }
}

// Runs once after the parts. The order matters: bars are numbered and timed before the layout, the
// layout comes before the spacing, and the slur curves wait until the notes no longer move.
void FinishMusicXmlImport(MusicXmlImportContext& context)
{
    ImportBeginSteps(context, 3);
    for (ScorePartRecord& record : context.records) {
        if (record.staves.size() < 2)
            continue;
        CStaff* pFirst = record.staves.front().pStaff;
        for (std::size_t i = 0; i < record.staves.size(); ++i) {
            CStaff* pStaff = record.staves[i].pStaff;
            // The staves of one part form a grand staff: the first carries the start flag, the
            // last the end flag, and the names are copied from the first. A record with a single
            // staff is left alone.
            DWORD flags = pStaff->GetGroupFlags() | CStaff::GROUP_GRAND_STAFF;
            if (i == 0)
                flags |= CStaff::GROUP_GRAND_STAFF_START;
            if (i + 1 == record.staves.size())
                flags |= CStaff::GROUP_GRAND_STAFF_END;
            pStaff->SetGroupFlags(flags);
            if (i > 0) {
                pStaff->SetName(pFirst->GetName());
                pStaff->SetShortName(pFirst->GetShortName());
            }
        }
    }
    CSystemManager* pManager = context.pPart->GetSystemManager();
    pManager->RenumberBars();
    pManager->RecalcMeasureTimes();
    context.pScore->Reformat(context.pPart);
    context.pScore->RelayoutAllLines();
    ImportStep(context);
    // Each column is spaced, given a quarter more room than it needs, and spaced again so the
    // events spread over that room.
    for (CSystem* pSystem : pManager->GetSystems()) {
        if (context.bSpaceColumns)
            pSystem->RetimeAndRespace(context.pTransaction);
        // A width of 4000 becomes 5000. The product is formed in 64 bits so that a wide column
        // does not overflow.
        pSystem->SetWidth(int(std::int64_t(pSystem->GetWidth()) * 125 / 100));
        if (context.bSpaceColumns)
            pSystem->RetimeAndRespace(context.pTransaction);
    }
    ImportStep(context);
    // The curves follow the final note positions.
    ImportBeginSteps(context, int(std::min<std::size_t>(context.createdSlurs.size(), INT_MAX)));
    for (CSlurChunkData* pSlur : context.createdSlurs) {
        pSlur->RecalcCurve(context.pTransaction, pSlur->IsBelow());
        ImportStep(context);
    }
    ImportEndSteps(context);
    // The widths and curves have changed since the first layout, so it is brought up to date once
    // more.
    context.pScore->Reformat(context.pPart);
    ImportStep(context);
    ImportEndSteps(context);
}

} // namespace

// Compares two fractions by cross multiplication, in 128 bits because the counts can be large. A
// length of 1/4 in 4/4 gives 1 * 4 < 4 * 4 and is short; a full bar reduced to 1/1 gives 4 < 4 and
// is not. An empty column or one without a known meter is never short.
bool MusicXmlImportContext::TColumnLength::IsShort() const
{
    if (nActual <= 0 || nBeatType <= 0 || nBeats <= 0)
        return false;
    // actual / denominator < beats / beat type
    return __int128(nActual) * nBeatType < __int128(nBeats) * nActualDenominator;
}

// Runs over all the parts before anything is built, because a column is shared and one part cannot
// tell whether another one fills the bar. It repeats the cursor rules of the import without making
// notes.
void MeasureImportColumns(MusicXmlImportContext& context, const CQMXmlElement* pRoot)
{
    context.columnLengths.clear();
    bool bFirstPart = true;
    for (const CQMXmlElement* pPart = pRoot->m_pFirstChild; pPart; pPart = pPart->m_pNext) {
        if (!IsNamed(pPart, "part"))
            continue;
        // Divisions and meter carry over from measure to measure, so they are set up once per
        // part. The meter 0 means that none has been read yet.
        std::int64_t nDivisions = 4;
        int nBeats = 0;
        int nBeatType = 0;
        std::size_t nColumn = 0;
        for (const CQMXmlElement* pMeasure = pPart->m_pFirstChild; pMeasure; pMeasure = pMeasure->m_pNext) {
            if (!IsNamed(pMeasure, "measure"))
                continue;
            std::int64_t nCursor = 0;
            std::int64_t nLongest = 0;
            for (const CQMXmlElement* pChild = pMeasure->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
                if (IsNamed(pChild, "attributes")) {
                    if (const CQMXmlElement* pDivisions = FindChild(pChild, "divisions"))
                        if (ElementNumber(pDivisions) >= 1)
                            nDivisions = ElementNumber(pDivisions);
                    if (const CQMXmlElement* pTime = FindChild(pChild, "time")) {
                        const CQMXmlElement* pBeats = FindChild(pTime, "beats");
                        const CQMXmlElement* pBeatType = FindChild(pTime, "beat-type");
                        if (pBeats && pBeatType) {
                            nBeats = ImportBeatCount(pBeats->m_strText);
                            nBeatType = ElementNumber(pBeatType);
                        }
                    }
                    continue;
                }
                const bool bNote = IsNamed(pChild, "note");
                const bool bBackup = IsNamed(pChild, "backup");
                if (!bNote && !bBackup && !IsNamed(pChild, "forward"))
                    continue;
                // Chord notes share the time of the note before them and grace notes take none, so
                // neither may lengthen the bar.
                if (bNote && (FindChild(pChild, "chord") || FindChild(pChild, "grace")))
                    continue;
                const CQMXmlElement* pDuration = FindChild(pChild, "duration");
                const std::int64_t nDuration = pDuration ? std::max(ElementNumber(pDuration), 0) : 0;
                nCursor = bBackup ? std::max<std::int64_t>(nCursor - nDuration, 0)
                                  : std::min(nCursor + nDuration, kMaxCursor);
                // The farthest point counts, not the last one, since a "backup" may leave the
                // cursor in the middle of the bar.
                nLongest = std::max(nLongest, nCursor);
            }
            if (nColumn >= context.columnLengths.size())
                context.columnLengths.emplace_back();
            MusicXmlImportContext::TColumnLength& column = context.columnLengths[nColumn++];
            if (bFirstPart) {
                // The meter of a column is taken from the first part; the other parts only add to
                // its length.
                column.nBeats = nBeats;
                column.nBeatType = nBeatType;
            }
            // The longest part sets the length: nLongest / (4 x divisions) of a whole note.
            const std::int64_t nDenominator = 4 * nDivisions;
            // Parts may use different divisions, so their lengths are compared as fractions. Four
            // divisions of a part with 4 per quarter give 4/16, which is stored as 1/4. Reducing
            // keeps the numbers small enough for a signature.
            if (__int128(nLongest) * column.nActualDenominator > __int128(column.nActual) * nDenominator) {
                const std::int64_t nCommon = std::gcd(nLongest, nDenominator);
                column.nActual = nLongest / nCommon;
                column.nActualDenominator = nDenominator / nCommon;
            }
        }
        bFirstPart = false;
    }
}

// Channel 9 is reserved for drums and left out for the others: records 0 to 8 take the same
// numbers, 9 to 14 take 10 to 15, and record 15 starts again at 0.
int ImportPartChannel(int nRecord, bool bDrums)
{
    if (bDrums)
        return 9;
    const int nIndex = std::max(nRecord, 0) % 15;
    return nIndex < 9 ? nIndex : nIndex + 1;
}

// Needs a root element, a score and a transaction, and returns false before changing anything if
// one is missing. After that the new part is added and finished whatever the root turns out to be.
bool ImportMusicXmlTree(MusicXmlImportContext& context, CQMXmlDocument& document)
{
    const CQMXmlElement* pRoot = document.m_pRoot;
    if (!pRoot || !context.pScore || !context.pTransaction)
        return false;
    // One unnamed group: with a transaction that records nothing every change is applied at once.
    CEditGroup group(context.pTransaction, 0);
    ImportBeginSteps(context, 2);
    if (context.pInstruments)
        context.pInstruments->Clear();
    // A part of this model has no kind value to set: every part is an ordinary one.
    context.pPart = context.pScore->AddNewPart();
    CSystem* pFirstSystem = context.pPart->GetSystemManager()->GetFirstSystem();
    if (pFirstSystem) {
        pFirstSystem->SetParam(1, 9144);
        pFirstSystem->SetParam(3, -2286);
    }
    // Tells GetOrCreateImportStaff that the staff that comes with the new part is still unused.
    context.bFirstStaff = true;
    // A file without a tempo plays at a quarter of 120 per minute.
    context.pScore->SetDefaultTempo(4, 0, 120);
    bool bResult = false;
    if (IsNamed(pRoot, "score-partwise") && pRoot->m_pFirstChild) {
        // Must come before the parts, whose measures ask for these lengths when they begin.
        MeasureImportColumns(context, pRoot);
        ImportBeginSteps(context, CountChildren(pRoot));
        for (const CQMXmlElement* pChild = pRoot->m_pFirstChild; pChild; pChild = pChild->m_pNext) {
            // Children are handled as they appear, so the records made from the part list exist
            // when the first part looks for its id.
            if (IsNamed(pChild, "part-list")) {
                for (const CQMXmlElement* pPart = pChild->m_pFirstChild; pPart; pPart = pPart->m_pNext)
                    if (IsNamed(pPart, "score-part"))
                        ImportScorePart(context, pPart);
            } else if (IsNamed(pChild, "part")) {
                ImportPart(context, pChild);
            }
            ImportStep(context);
        }
        ImportEndSteps(context);
        bResult = true;
    } else {
        context.strError = "The file is not a MusicXML score: its root element is not a score-partwise "
                           "element with parts.";
    }
    ImportStep(context);
    // Runs for a refused file as well, so the part that was added is left in a consistent layout.
    FinishMusicXmlImport(context);
    ImportStep(context);
    ImportEndSteps(context);
    return bResult;
}

// The document lives until the import is over, as notes hold pointers into its tree meanwhile. On
// failure strError of the context tells the reason.
bool ImportMusicXml(MusicXmlImportContext& context, const CString& strPath)
{
    CQMXmlDocument document;
    CString strError;
    if (!LoadMusicXmlDocument(document, strPath, strError)) {
        context.strError = strError;
        return false;
    }
    if (!ImportMusicXmlTree(context, document)) {
        // A reason set by the tree import is more exact and is kept; this text covers the cases
        // where it gave none.
        if (context.strError.IsEmpty())
            context.strError = QCoreApplication::translate(
                "MusicXml", "The file holds no MusicXML score (score-partwise).")
                                   .toUtf8()
                                   .constData();
        return false;
    }
    return true;
}

} // namespace qm
