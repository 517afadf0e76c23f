/*
 * Builds chord names such as "Am7/G" from a packed fixed-size record, and loads, saves, draws,
 * measures and edits the measure symbol that holds the record. Appearance is looked up in the
 * score's document on each use, so the box from BuildDrawnObject and the picture from Draw agree
 * as long as both use the same properties. Layout comes first: Draw and GetHandles do nothing
 * without a drawn object. Edits go through ChangeChord, which records an operation when the
 * transaction is recording and otherwise writes the record directly. Insert creates a chord with
 * default content, and callers such as CopyTo then fill it.
 */
#include "score/symbols/guitarchordchunk.h"

#include "editing/edittransaction.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qm {

namespace {

// Undo group "Delete guitar chord".
constexpr UINT kGuitarChordIdsDelete = 44067;

// Chords sit 12 steps above the bottom staff line.
constexpr int kGuitarChordDefaultPitch = 0x8800C00;

// A field's text up to its terminator or its end.
std::string GuitarChordField(const char* pField, int nSize)
{
    // A field that uses its full size has no terminator, so the search is bounded: "dim7" fills
    // the four quality bytes, while "maj" leaves a zero after it.
    const void* pZero = std::memchr(pField, 0, std::size_t(nSize));
    return std::string(
        pField, pZero ? std::size_t(static_cast<const char*>(pZero) - pField) : std::size_t(nSize));
}

// The letter and accidentals of a note byte; an index of 8 or more gives no letter.
void AppendGuitarChordNote(std::string& text, BYTE note)
{
    static const char kLetters[] = " CDEFGAB";
    // Index 0 is a space, so a zero root still puts one character into the name. The limit of 8
    // keeps the lookup off the literal's own terminator.
    const int nIndex = note & 0x3F;
    if (nIndex < 8)
        text += kLetters[nIndex];
    // The accidental bits are independent of the index and of each other: 0x44 gives "F#" and 0x87
    // gives "Bb".
    if (note & 0x40)
        text += '#';
    if (note & 0x80)
        text += 'b';
}

// A string field of the record: exactly its size under the native encoding byte.
bool ReadGuitarChordField(CZAVReader& reader, char* pField, int nSize)
{
    std::string text;
    const bool bOk = reader.ReadString(text, ZAV_ENCODING_NATIVE);
    // Clearing first leaves zeros behind a short text, and the copy is cut to the field size for a
    // long one. The zeros also matter to operator==, which compares whole fields.
    std::memset(pField, 0, std::size_t(nSize));
    std::memcpy(pField, text.data(), std::min(text.size(), std::size_t(nSize)));
    return bOk;
}

} // namespace

// --- The chord record --------------------------------------------------------------------------

int TGuitarChordData::GetStringCount() const
{
    // The nibble gives 0 to 15, so 0x65 means 6 strings. The fallback of 6 serves the diagram;
    // reading and writing use the stored count instead.
    const int n = stringsAndFrets >> 4;
    return n == 0 ? 6 : n;
}

int TGuitarChordData::GetFretRowCount() const
{
    const int n = stringsAndFrets & 0x0F;
    return n == 0 ? 5 : n;
}

bool TGuitarChordData::Read(CZAVReader& reader)
{
    root = reader.ReadU8();
    bass = reader.ReadU8();
    ReadGuitarChordField(reader, quality.data(), QUALITY_SIZE);
    ReadGuitarChordField(reader, extension1.data(), EXTENSION1_SIZE);
    ReadGuitarChordField(reader, extension2.data(), EXTENSION2_SIZE);
    stringsAndFrets = reader.ReadU8();
    firstFret = reader.ReadU8();
    strings.fill(0);
    // The count comes from the byte just read, so stringsAndFrets must precede the words. A value
    // of 0x65 brings six words of two bytes; a zero nibble brings none, although the diagram then
    // shows 6 strings. Four bits cannot exceed 15, which fits the array of 16.
    const int nStrings = GetStoredStringCount();
    // On refusal the fields read so far stay set and the string words stay zero.
    if (!reader.RequireCount(nStrings, 2))
        return false;
    for (int i = 0; i < nStrings; ++i)
        strings[std::size_t(i)] = reader.ReadU16();
    return !reader.IsCorrupt();
}

// Mirrors the order of Read. Words beyond the stored count are not written, so they come back as
// zero.
void TGuitarChordData::Write(CZAVWriter& writer) const
{
    writer.Write(root, 1);
    writer.Write(bass, 1);
    writer.WriteEncodedBytes(quality.data(), QUALITY_SIZE, ZAV_ENCODING_NATIVE);
    writer.WriteEncodedBytes(extension1.data(), EXTENSION1_SIZE, ZAV_ENCODING_NATIVE);
    writer.WriteEncodedBytes(extension2.data(), EXTENSION2_SIZE, ZAV_ENCODING_NATIVE);
    writer.Write(stringsAndFrets, 1);
    writer.Write(firstFret, 1);
    for (int i = 0; i < GetStoredStringCount(); ++i)
        writer.Write(strings[std::size_t(i)], 2);
}

void TGuitarChordData::SetField(char* pField, int nSize, const char* pszText)
{
    std::memset(pField, 0, std::size_t(nSize));
    // A text as long as the field or longer leaves no terminator, so readers must stop at the
    // field size. A null text just clears the field.
    if (pszText)
        std::memcpy(pField, pszText, std::min(std::strlen(pszText), std::size_t(nSize)));
}

bool TGuitarChordData::operator==(const TGuitarChordData& other) const
{
    // Arrays are compared in full, including bytes after a terminator and words beyond the string
    // count. Two records that look alike on screen can therefore differ.
    return root == other.root && bass == other.bass && quality == other.quality
        && extension1 == other.extension1 && extension2 == other.extension2
        && stringsAndFrets == other.stringsAndFrets && firstFret == other.firstFret
        && strings == other.strings;
}

// --- The chord symbol --------------------------------------------------------------------------

const DWORD CGuitarChordChunk::TAG = MakeZAVTag("guch");

QM_REGISTER_SCORE_CLASSES(CGuitarChordChunk)
{
    registry.Register(
        CGuitarChordChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CGuitarChordChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

CGuitarChordChunk::CGuitarChordChunk(DWORD id)
    : CMeasureSimplePosChunk(TAG, id, kGuitarChordDefaultPitch)
    , m_chord(EmptyChord())
{
}

TGuitarChordData CGuitarChordChunk::EmptyChord()
{
    TGuitarChordData chord;
    chord.stringsAndFrets = DEFAULT_STRINGS_AND_FRETS;
    return chord;
}

void CGuitarChordChunk::Read(CZAVReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_chord.Read(reader);
    // Older records end before this byte. Reading it anyway would consume data that follows; the 0
    // used instead makes the chord follow the document.
    m_nDisplayMode = reader.GetVersion() >= DISPLAY_MODE_VERSION ? reader.ReadU8() : 0;
}

void CGuitarChordChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bMarkedOnly);
    m_chord.Write(writer);
    writer.Write(DWORD(m_nDisplayMode), 1);
}

IScoreDocument* CGuitarChordChunk::GetProperties() const
{
    const CMeasure* pMeasure = GetMeasure();
    // The fallback applies only to a chord in no measure. A chord whose measure has no score gets
    // null, even when a fallback is set.
    if (!pMeasure)
        return m_pFallbackProperties;
    const CScore* pScore = pMeasure->GetScore();
    return pScore ? pScore->GetOwner() : nullptr;
}

int CGuitarChordChunk::GetProperty(UINT nId, int nDefault) const
{
    const IScoreDocument* pProperties = GetProperties();
    const int nValue = pProperties ? pProperties->GetPropertyInt(nId) : -1;
    // Any negative value counts as unset, so a property that can be below zero cannot be read
    // through here. A stored 0 is kept and does not turn into the default.
    return nValue < 0 ? nDefault : nValue;
}

int CGuitarChordChunk::GetEffectiveMode() const
{
    // The stored mode is one higher than the effective one, which leaves 0 free for "follow the
    // document": stored 3 gives 2, the name alone.
    return m_nDisplayMode != 0 ? m_nDisplayMode - 1 : GetProperty(PROP_APPEARANCE, 0);
}

CString CGuitarChordChunk::NormalizeQuality(const CString& quality, bool bLongNames)
{
    // The match is on the whole text and is case-sensitive, since "M" and "m" mean opposite
    // things; "maj7" passes through unchanged.
    if (quality == "maj" || quality == "ma" || quality == "M")
        return bLongNames ? "maj" : "M";
    if (quality == "min" || quality == "mi" || quality == "m")
        return bLongNames ? "min" : "m";
    return quality;
}

int CGuitarChordChunk::FormatName(const TGuitarChordData& chord, bool bLongNames, CString& name)
{
    std::string text;
    AppendGuitarChordNote(text, chord.root);
    const std::string quality = GuitarChordField(chord.quality.data(), TGuitarChordData::QUALITY_SIZE);
    text += NormalizeQuality(CString(quality.data(), int(quality.size())), bLongNames).GetString();
    text += GuitarChordField(chord.extension1.data(), TGuitarChordData::EXTENSION1_SIZE);
    text += GuitarChordField(chord.extension2.data(), TGuitarChordData::EXTENSION2_SIZE);
    // With root 6, quality "min", first extension "7" and bass 5, the result is "Am7/G", or
    // "Amin7/G" with long names. A zero bass adds neither the slash nor a letter.
    if (chord.bass != 0) {
        text += '/';
        AppendGuitarChordNote(text, chord.bass);
    }
    name = CString(text.data(), int(text.size()));
    return name.GetLength();
}

int CGuitarChordChunk::FormatName(CString& name) const
{
    return FormatName(m_chord, GetProperty(PROP_LONG_NAMES, 0) != 0, name);
}

void CGuitarChordChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    const int nDrawFlags = SymbolColourFlags(nFlags, IsSelected(), false);
    // Pushed after the early return and matched by the PopColors at the end; an exit added in
    // between would leave the colour on the painter's stack.
    painter.PushObjectColor(nDrawFlags, GetVoice(), 0);
    TGuitarChordLook look;
    look.nFlags = nDrawFlags;
    FormatName(look.name);
    look.nMode = GetEffectiveMode();
    if (const IScoreDocument* pProperties = GetProperties())
        look.fontName = pProperties->GetPropertyString(PROP_FONT);
    look.bItalic = GetProperty(PROP_ITALIC, 0) != 0;
    look.nWeight = GetProperty(PROP_BOLD, 0) != 0 ? 700 : 400;
    look.colour = COLORREF(GetProperty(PROP_COLOUR, 0));
    // Alone, the name is drawn larger.
    look.nNameHeight = GetProperty(PROP_NAME_SIZE, 100) * (look.nMode == 2 ? -10 : -8) / 100;
    look.nScale = GetProperty(PROP_SCALE, 100);
    painter.DrawGuitarChord(pDrawnObject->GetRefX(), GetPitch(), m_chord, look);
    painter.PopColors(1);
}

bool CGuitarChordChunk::Delete(CEditTransaction* pTransaction)
{
    // Without recording there is nothing to undo, so the chord is removed at once and no group is
    // opened.
    if (!pTransaction || !pTransaction->IsRecording()) {
        DeleteDirect();
        return true;
    }
    CEditGroup group(pTransaction, kGuitarChordIdsDelete);
    ChangeChord(pTransaction, EmptyChord(), 0);
    ChangePitch(pTransaction, 0);
    // A hidden chord comes back hidden.
    ChangeVisibility(pTransaction, false);
    // Must stay last in the group, because the three changes before it work on a chord that is
    // still in its measure.
    pTransaction->Execute(std::make_unique<COpGuitarChordChunkDel>(this));
    return true;
}

bool CGuitarChordChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    return AcceptsSignatureTool(modeFlags, nToolId, nOptions, nToolId == TOOL_ID, true);
}

void CGuitarChordChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    // At scale 100 this is about 28.35, which makes one string gap of 14.4 about 408 wide.
    const double S = GetProperty(PROP_SCALE, 100) * 72.0 / 2.54 / 100.0;
    const int N = m_chord.GetStringCount();
    const int R = m_chord.GetFretRowCount();
    CString name;
    const int n = FormatName(name);
    // Rounds up, so 110 % of 8 gives 9 rather than 8. The half unit below is kept at 1 or more
    // because the heights are divided by it.
    const int s = (GetProperty(PROP_NAME_SIZE, 100) * 8 + 99) / 100;
    const int U = std::max(nUnitWidth / 2, 1);
    const int nMode = GetEffectiveMode();
    const double W = (N - 1) * 14.4 * S;
    // The reference is the first string, half the diagram's width left of x. Both nLeft and nRight
    // are measured from it.
    const int nReference = x - int(W / 2);
    // The name's width, the allowance a shown name also gets beside the diagram.
    const double P = s * 1.9 * 72.0 / 2.54 * n;
    int nRight = 0;
    int nLeft = 0;
    int h = 0;
    if (nMode == 2) {
        // Here nLeft can be negative. At 100 %, with 6 strings and a three-letter name, W is about
        // 2041 and P about 1293, so nRight is 1870 and nLeft is -354. The box then runs from x -
        // 666 to x + 850.
        nRight = int(P / 2 + N * 14.4 * S / 2);
        nLeft = int(P / 2 - W / 2 + 20);
        h = int(s * 2.7 / U);
    } else {
        const int nFirstFret = m_chord.firstFret & 0x0F;
        // The constants depend on the first fret: 0 or 1 adds nothing, 2 to 9 adds 40, and 10 to
        // 15 adds 60 to the right side.
        double t = N * 14.4 * S + (nFirstFret > 1 ? 0 : -40) - (nFirstFret <= 9 ? 20 : 0) + 60;
        // With the diagram alone, F is 0, so the right side is t and the left side is one string
        // gap. Otherwise the wider of name and diagram decides each side.
        const double F = nMode == 1 ? 0 : P;
        nRight = int(std::max(F / 2 + t / 2, t));
        nLeft = int(std::max(F / 2 - W / 2, 14.4 * S));
        h = 1 + int(R * 16 * S / U) + (nMode == 1 ? 0 : int(s * 3.7 / U));
    }
    const int nIndex = pool.Allocate();
    // Vertical positions count 256 to a step, as in the default pitch, where 0xC00 is 12 steps.
    // The box reaches two steps past the computed height.
    pool.Get(nIndex)->Set(
        this, nReference - nLeft, GetPitch(), nReference + nRight, GetPitch() + (h + 2) * 256, x);
    indices.push_back(nIndex);
}

void CGuitarChordChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pObject = GetDrawObject();
    if (!pObject)
        return;
    TDragHandle handle { HANDLE_MOVE, pObject->GetRefX(), GetPitch() };
    // Six strings at 100 % give 86, without the 72 / 2.54 factor used for the box.
    handle.nWidth = int(m_chord.GetStringCount() * 14.4 * GetProperty(PROP_SCALE, 100) / 100);
    handles.push_back(handle);
}

bool CGuitarChordChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    int nPosition = 0;
    // The offset can move the paste into a later measure, so the target and position are replaced
    // here and the null check has to follow.
    pTarget = PasteTarget(pTarget, GetPosition(), nOffset, &nPosition);
    if (!pTarget || !pTransaction)
        return false;
    CGuitarChordChunk* pCopy = Insert(pTransaction, pTarget, nPosition, pTransaction->NewObjectId());
    if (!pCopy)
        return false;
    pCopy->ChangeChord(pTransaction, m_chord, m_nDisplayMode);
    pCopy->ChangePitch(pTransaction, GetPitch());
    // Registered only once the copy exists, so that the map does not receive a null object.
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    return true;
}

void CGuitarChordChunk::SetChordDirect(const TGuitarChordData& chord, int nDisplayMode)
{
    m_chord = chord;
    // Keeps the mode within the single byte that WriteBody stores.
    m_nDisplayMode = nDisplayMode & 0xFF;
}

bool CGuitarChordChunk::ChangeChord(
    CEditTransaction* pTransaction, const TGuitarChordData& chord, int nDisplayMode)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetChordDirect(chord, nDisplayMode);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpGuitarChordChunkChange>(this, chord, nDisplayMode));
}

CGuitarChordChunk* CGuitarChordChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id)
{
    if (!pMeasure)
        return nullptr;
    auto pInsert = std::make_unique<COpGuitarChordChunkIns>(pMeasure, id, nPosition);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::move(pInsert));
    else
        pInsert->Do();
    // The chord is looked up by id because the operation creates it and its result is not passed
    // back. A failed insertion, or another kind of chunk under that id, gives null.
    return dynamic_cast<CGuitarChordChunk*>(pMeasure->FindChunk(id));
}

} // namespace qm
