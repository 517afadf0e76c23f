// CGuitarChordChunk: a chord symbol in a measure ("guch"): a chord name (root, quality,
// extensions, bass) and a fretboard diagram, drawn as both, the diagram only or the name only.
// Its content is one fixed-size record, TGuitarChordData, which its change operation carries whole.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/measuresimpleposchunk.h"

#include <array>

namespace qm {

class IScoreDocument;

// The chord record: all zero on construction.
struct TGuitarChordData
{
    static constexpr int QUALITY_SIZE = 4;
    static constexpr int EXTENSION1_SIZE = 6;
    static constexpr int EXTENSION2_SIZE = 10;
    static constexpr int MAX_STRINGS = 16;
    // String words: the fret row, played (row 0: open) or muted, a barre to the string in the top
    // nibble at the row in bits 8-11.
    static constexpr WORD STRING_PLAYED = 0x10;
    static constexpr WORD STRING_MUTED = 0x20;
    static constexpr WORD STRING_BARRE = 0x80;

    // Note bytes: bits 0-5 index " CDEFGAB", 0x40 adds "#", 0x80 adds "b".
    BYTE root = 0;
    BYTE bass = 0;
    // Zero-terminated unless they fill their field.
    std::array<char, QUALITY_SIZE> quality {};
    std::array<char, EXTENSION1_SIZE> extension1 {};
    std::array<char, EXTENSION2_SIZE> extension2 {};
    // High nibble the strings, low nibble the fret rows of the diagram.
    BYTE stringsAndFrets = 0;
    // Low nibble: the diagram's first fret (0 and 1: the nut).
    BYTE firstFret = 0;
    std::array<WORD, MAX_STRINGS> strings {};

    int GetStoredStringCount() const { return stringsAndFrets >> 4; }
    // The diagram's strings and rows: a zero nibble means 6 strings, 5 rows.
    int GetStringCount() const;
    int GetFretRowCount() const;
    // Root, bass, the three texts (each a string of exactly its field's size), the two bytes and
    // one word per stored string.
    bool Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;
    // Copies the text into the field, cut to its size, the rest zero-filled.
    static void SetField(char* pField, int nSize, const char* pszText);

    bool operator==(const TGuitarChordData& other) const;
    bool operator!=(const TGuitarChordData& other) const { return !(*this == other); }
};

// What the painter needs besides the record: the name and its font, the diagram's scale and the
// display mode in effect (0 name and diagram, 1 diagram only, 2 name only).
struct TGuitarChordLook
{
    CString name;
    CString fontName;
    bool bItalic = false;
    int nWeight = 400;
    int nNameHeight = 0;
    COLORREF colour = 0;
    int nScale = 100;
    int nMode = 0;
    // The drawing flags the chunk's colour was pushed with (selection, monochrome output ...).
    int nFlags = 0;
};

class CGuitarChordChunk : public CMeasureSimplePosChunk
{
public:
    static const DWORD TAG;
    static constexpr int TOOL_ID = 16531;
    // From this format version on the record ends with the display mode.
    static constexpr int DISPLAY_MODE_VERSION = 515;
    // The diagram a new chord has: 6 strings, 5 rows.
    static constexpr BYTE DEFAULT_STRINGS_AND_FRETS = 0x65;
    // The drag kind of its handle: a move of the positioned symbol.
    static constexpr int HANDLE_MOVE = 7;

    // Document properties of the chord symbols.
    enum Property : UINT {
        PROP_COLOUR = 8193,
        PROP_APPEARANCE = 8194,
        PROP_LONG_NAMES = 8196,
        PROP_FONT = 8197,
        PROP_ITALIC = 8198,
        PROP_BOLD = 8200,
        PROP_NAME_SIZE = 8201,
        PROP_SCALE = 8203,
    };

    explicit CGuitarChordChunk(DWORD id);

    // The positioned-symbol body, the chord record and, from version 515, the display mode byte.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Name, diagram or both through the painter, in the chord symbols' colour and font.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // One group "Delete guitar chord": an empty chord, position word 0 and shown recorded first
    // (so that undo restores them), then the deletion.
    bool Delete(CEditTransaction* pTransaction) override;
    // Forced; the own tool or tool 0 in delete mode; select and properties mode; the own tool in
    // insert mode; tool 0 in insert mode inside the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    int GetToolId(int /*nPaletteState*/) const override { return TOOL_ID; }
    // One move handle (kind 7) at the chord's x and position word, carrying the diagram width:
    // strings x 14.4 x the chord scale (in %) / 100.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // The box of the diagram centred on the chord, widened for the name when it is shown.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;
    // A chord at the own position plus the offset (carried into the following measures; nothing
    // past the staff's end) with the own record, display mode and position word.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // The chord name: root, quality (normalised), extensions, "/" and the bass; its length.
    int FormatName(CString& name) const;
    static int FormatName(const TGuitarChordData& chord, bool bLongNames, CString& name);
    // "maj", "ma", "M" give "maj" or "M"; "min", "mi", "m" give "min" or "m"; others stay.
    static CString NormalizeQuality(const CString& quality, bool bLongNames);

    // The properties of the document of the chord's score; the fallback ones in no measure.
    IScoreDocument* GetProperties() const;
    void SetFallbackProperties(IScoreDocument* pProperties) { m_pFallbackProperties = pProperties; }
    // A property of GetProperties, or the default when there is none.
    int GetProperty(UINT nId, int nDefault) const;
    // The mode in effect: 0 name and diagram, 1 diagram only, 2 name only.
    int GetEffectiveMode() const;

    const TGuitarChordData& GetChord() const { return m_chord; }
    // 0 follows the document, 1 name and diagram, 2 diagram only, 3 name only.
    int GetDisplayMode() const { return m_nDisplayMode; }
    // The direct form COpGuitarChordChunkChange runs.
    void SetChordDirect(const TGuitarChordData& chord, int nDisplayMode);
    // Recorded (COpGuitarChordChunkChange) with a recording transaction, directly otherwise.
    bool ChangeChord(CEditTransaction* pTransaction, const TGuitarChordData& chord, int nDisplayMode);
    // The record of a new chord.
    static TGuitarChordData EmptyChord();

    // A new chord with the id at the position; null when it could not be inserted.
    static CGuitarChordChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id);

private:
    int m_nDisplayMode = 0;
    TGuitarChordData m_chord;
    IScoreDocument* m_pFallbackProperties = nullptr;
};

} // namespace qm
