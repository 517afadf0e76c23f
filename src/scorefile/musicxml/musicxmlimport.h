// MusicXML import: a "score-partwise" file becomes one new part of a score. Every MusicXML part
// becomes one or more staves of that part, and the measures of all parts share bar columns by their
// index. The file is loaded into an element tree first and the tree is then read element by
// element. Numbers follow atoi but saturate; the time cursor is 64-bit and never below 0; positions
// stay in 0..32767, also when divisions are too fine for an integer position factor.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace qm {

class CEditTransaction;
class CMidiInstrumentList;
class CProgressInterface;
class CMeasure;
class CQMXmlDocument;
class CQMXmlElement;
class CPart;
class CScore;
class CStaff;
class CStemChunk;
class CNoteChunk;
class CBeamChunkData;
class CSlurChunkData;
class CTupletChunkData;

// One "score-instrument" with what its "midi-instrument" sets, clamped to the MIDI ranges.
struct TMusicXmlInstrument
{
    CString strName;
    int nChannel = 0; // 0..15
    // Whether "midi-channel" gave it; otherwise the part gets a channel of its own on import.
    bool bChannelGiven = false;
    int nProgram = 0; // 0..127
    int nVolume = 100; // 0..127
    int nPan = 64; // 0..127
};

struct ScorePartRecord
{
    struct TStaffEntry
    {
        CStaff* pStaff = nullptr;
        std::array<bool, 4> voiceAssigned {};
    };
    CString strId;
    CString strName;
    // Instrument id -> "midi-unpitched" number; ordered byte-wise like the instrument map.
    std::map<CString, int> unpitched;
    std::map<CString, TMusicXmlInstrument> instruments;
    std::vector<TStaffEntry> staves;
};

struct MusicXmlImportContext
{
    // At most this many staves per imported part: a "staff" number above it is refused.
    static constexpr int MAX_STAVES = 64;
    // At most this many bars per part: a staff's record lists its bars and spanners by id in one
    // record of at most 65535 bytes, and this leaves room for thousands of spanners beside them.
    // Later bars are left out, with a warning in strError.
    static constexpr int MAX_MEASURES = 12000;
    int nMaxMeasures = MAX_MEASURES;
    // Off, the events keep the places the time cursor gave them: each bar column is only widened.
    bool bSpaceColumns = true;

    MusicXmlImportContext(CScore* pScore, CEditTransaction* pTransaction);

    CScore* pScore;
    CEditTransaction* pTransaction;
    // Why the import failed or what it had to change, for the user; empty when all went well.
    CString strError;
    // The document's MIDI instruments: emptied when the import starts, then one instrument per
    // staff voice; null imports the voice settings only.
    CMidiInstrumentList* pInstruments = nullptr;
    // Reports the steps of the import; may be null.
    CProgressInterface* pProgress = nullptr;
    CPart* pPart = nullptr;
    std::vector<ScorePartRecord> records;
    int nRecord = 0;
    bool bFirstStaff = false;
    int nDivisions = 4;
    int nBeats = 0;
    int nBeatType = 0;
    // Positions (1/32768 of a measure) per division; 0 when that is below 1, and positions then use
    // the exact proportion.
    int nFactor = 8;
    // The length of each bar column as a fraction of a whole note: the longest part's notes, and the
    // time signature's; filled before the parts are read.
    struct TColumnLength
    {
        std::int64_t nActual = 0;
        std::int64_t nActualDenominator = 1;
        int nBeats = 0;
        int nBeatType = 0;
        // A pickup or another bar its notes leave short of its time signature.
        bool IsShort() const;
    };
    std::vector<TColumnLength> columnLengths;
    // While a short column is read: its length as beats of the beat type, which the factor uses.
    int nShortBeats = 0;
    int nShortBeatType = 0;
    int nStaffLines = 5;
    int nMeasuresVisible = 1;
    int nGraceCounter = 0;
    // The cursor where the last note that was no chord note began.
    std::int64_t nChordCursor = 0;
    // In the current bar, each voice that moves between staves without a <backup>, and the staff its
    // notes sit on so that they keep the voice's time; notes written on another staff are shown there.
    std::map<int, int> movingVoiceStaves;
    struct TPendingTie
    {
        CNoteChunk* pNote;
        int nWord;
        CStaff* pStaff;
    };
    std::vector<TPendingTie> pendingTies;
    // Wedges started and not yet stopped, by their "number" less one.
    static constexpr int WEDGE_SLOTS = 6;
    struct TPendingWedge
    {
        CMeasure* pMeasure = nullptr;
        int nPosition = 0;
        int nKind = 0;
    };
    TPendingWedge pendingWedges[WEDGE_SLOTS];
    // Open beams by voice key (voice, plus 100 for grace notes); emptied at each part.
    std::map<std::int64_t, CBeamChunkData*> beams;
    // Open tuplets by their "number"; emptied at each measure.
    std::map<int, CTupletChunkData*> tuplets;
    // Slurs started and not yet stopped, by their "number" less one; they carry across measures and
    // parts.
    static constexpr int SLUR_SLOTS = 6;
    struct TPendingSlur
    {
        CMeasure* pMeasure = nullptr;
        int nPosition = 0;
        int nVoice = -1;
        int nPlacement = 0; // 1 above, 2 below, 0 unplaced
    };
    TPendingSlur pendingSlurs[SLUR_SLOTS];
    // Every slur made, for the curve recomputation once the layout is final.
    std::vector<CSlurChunkData*> createdSlurs;
    // Alterations written in the current measure: (staff, step, octave) -> alter, for the notes
    // whose "alter" the key and earlier accidentals do not give.
    std::map<std::tuple<const CStaff*, int, int>, int> measureAlters;
};

// Fills the context's column lengths from the parts of the tree.
void MeasureImportColumns(MusicXmlImportContext& context, const CQMXmlElement* pRoot);

// Numbers as atoi reads them (leading white space, a sign, the digits up to the first other
// character, 0 without digits), saturated to the int range.
int ParseImportNumber(const char* pszText);

// 32768 / (divisions x beats x 4 / beat type) in integer steps; 8 while the beat type is 0 or any
// value is below 1.
int ComputeImportFactor(int nDivisions, int nBeats, int nBeatType);
// nDivisions of the cursor as positions: n x factor, or the exact proportion when the factor is 0.
std::int64_t ScaleImportDivisions(const MusicXmlImportContext& context, std::int64_t nDivisions);
// (cursor + 1) x factor + nOffset, clamped to 0..32767.
int ImportEventPosition(const MusicXmlImportContext& context, std::int64_t nCursor, int nOffset = -1);

// Duration codes: 1 breve .. 9 128th; 0 for an unknown name.
int NoteValueFromTypeName(const CString& strType);
// The value and dots of a duration in divisions, dotted values below a quarter included.
void ConvertDivisionsToNoteValue(int nDivisions, std::int64_t nDuration, int& nValue, int& nDots);
// The accidental flags of an "accidental" text; 0 for any other.
int ImportAccidental(const CString& strText);
// The accidental flags of an "alter" of -2..2; -1 for any other.
int AccidentalOfAlter(int nAlter);
// Clef kind of a "sign" and "line"; 0 when none is made.
int ImportClefKind(const CString& strSign, int nLine);
// The beats of a "beats" text; the groups of a composite meter ("3+2") add up.
int ImportBeatCount(const CString& strBeats);
// Style code of a "bar-style"; -1 for an unknown text (the code is left as it was).
int ImportBarStyleCode(const CString& strStyle);
// The barline kind after a style and repeat (1 backward, 2 forward, 0 none) are applied.
int ImportBarlineKind(int nKind, int nStyle, int nRepeatDirection);
// The dynamics code of a child of "dynamics"; 0 when it makes none.
int ImportDynamicsCode(const CString& strName);
// The tempo-symbol kind of a "words" text (exact, case-sensitive); 0 when none.
int ImportTempoWordKind(const CString& strWords);
// "per-minute": base-10 conversion that stops at the first non-digit; false without leading digits
// or on overflow. The tempo is then clamped by the caller.
bool ConvertImportTempo(const CString& strText, int& nTempo);
// What a "metronome" element gives: beat unit (a quarter when none is named), dots and the tempo
// clamped to the program's range 30..200 (120 when "per-minute" is missing or does not convert, which
// is logged). False for an element without children.
struct TImportMetronome
{
    int nBeatUnit = 4;
    int nDots = 0;
    int nTempo = 120;
};
bool ImportMetronome(const CQMXmlElement* pElement, TImportMetronome& metronome);

// "pan" and "volume" numbers of a "midi-instrument" in MIDI units, clamped to 0..127.
int ImportPanValue(int nPan);
int ImportVolumeValue(int nVolume);

// The channel of the nRecord-th part (from 0) when the file gives none: one channel per part,
// 10 (index 9) kept for drums, repeating after the fifteenth part.
int ImportPartChannel(int nRecord, bool bDrums);

// Loads the file (uncompressed or compressed, musicxmlfile.h) and fills the context's score; true
// when the root is "score-partwise" with children. A file that cannot be loaded gives false before
// the score is touched; the context's error then says why.
bool ImportMusicXml(MusicXmlImportContext& context, const CString& strPath);
// The same over a loaded tree.
bool ImportMusicXmlTree(MusicXmlImportContext& context, CQMXmlDocument& document);

// Makes sure the record has staves 0..nIndex (creating them in order) and returns the entry; null
// for an index outside 0..MAX_STAVES-1.
ScorePartRecord::TStaffEntry* GetOrCreateImportStaff(
    MusicXmlImportContext& context, ScorePartRecord& record, int nIndex);

} // namespace qm
