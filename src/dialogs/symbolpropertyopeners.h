// What the score view does when a symbol's properties are opened: it fills the symbol's dialog,
// runs it and, unless it is cancelled, applies the result as one named undo step. Each opener
// answers true when it applied the result.
#pragma once

#include "framework/core/wintypes.h"

#include <functional>

namespace qm {

class CArpeggioChunk;
class CBarlineChunk;
class CChunk;
class CEditTransaction;
class CExpressionChunk;
class CKeySignatureChunk;
class CLongChunkData;
class CMeasure;
class CPart;
class CScore;
class CStaff;
class CTimeSignatureChunk;
class CTrillChunkData;
class CTupletChunkData;
class CWnd;

// Undo step names of the openers (string ids).
enum : UINT {
    IDS_SYMBOL_PROPERTIES = 44164,
    IDS_TRILL_PROPERTIES = 44107,
    IDS_ARPEGGIO_PROPERTIES = 44163,
    IDS_INSERT_ALT_REPEAT = 44122,
    IDS_ADD_EMPTY_PAGES = 44165,
    IDS_INSERT_EXPRESSION = 44189,
    IDS_CHANGE_EXPRESSION = 44190,
};

// The palette tools that start and close an alternate ending; they take turns.
enum : int { TOOL_ALT_ENDING_START = 16468, TOOL_ALT_ENDING_END = 16469 };

// Count, kind and (from the box's negation) the courtesy flag, in "Properties".
bool OpenKeySignatureProperties(
    CKeySignatureChunk* pKey, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
// Numerator, denominator and the courtesy flag, in "Properties".
bool OpenTimeSignatureProperties(
    CTimeSignatureChunk* pTime, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
// The level for the trill, or with "apply to all" for every trill of the score, in "Trill
// properties".
bool OpenTrillProperties(
    CTrillChunkData* pTrill, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
// The duration value for the arpeggio, or for every arpeggio of the score, in "Arpeggio
// properties"; with the future-files box the value becomes the default for new arpeggios.
bool OpenArpeggioProperties(
    CArpeggioChunk* pArpeggio, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);

// Division, value and label ("%i", or "%i:%i" when the value number shows) in "Properties"; with
// "All symbols" every tuplet of the same ratio takes the label too.
bool OpenTupletProperties(
    CTupletChunkData* pTuplet, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);

// The barline's break mode, hidden flag and repeat count and the full-length flag of the bar it
// ends (unless the document plays every bar as written), in "Properties". The split box is
// offered only with bSplitEnabled; when it is checked, splitLine runs inside the same step.
bool OpenBarlineProperties(CBarlineChunk* pBarline, CEditTransaction* pTransaction, bool bSplitEnabled = true,
    const std::function<void(CEditTransaction*)>& splitLine = {}, CWnd* pParent = nullptr);

// With the start tool on a barline: "Repeats" with the barline's ending numbers; on OK they are
// set in "Insert alt repeat". Whatever the answer, selectTool then gets the end tool.
bool OpenAlternateEndingStart(CBarlineChunk* pBarline, CEditTransaction* pTransaction,
    const std::function<void(int)>& selectTool, CWnd* pParent = nullptr);
// With the end tool: the barline closes the ending bracket ("Insert alt repeat"), and selectTool
// gets the start tool again.
void MarkAlternateEndingEnd(
    CBarlineChunk* pBarline, CEditTransaction* pTransaction, const std::function<void(int)>& selectTool);

// The expression dialog, empty, for a new expression at the position of the measure ("Insert
// expression"); with the text of an existing one for that one ("Change expression"). The measure
// is shown. An empty text, like Cancel, changes nothing.
bool InsertExpression(
    CMeasure* pMeasure, int nPosition, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
bool OpenExpressionProperties(
    CExpressionChunk* pExpression, CEditTransaction* pTransaction, CWnd* pParent = nullptr);

// A note head or a rest: duration and dots, half-beam side, head shape (for the note, the
// matching notes of its staff or the notes of the selected stems of its part), turn and mordent
// accidentals and the articulation and fermata amounts (for the symbol or, with "apply to all",
// every stem, and every rest for the fermata, of the score), in "Properties". Anything else opens
// nothing.
bool OpenNoteProperties(
    CChunk* pSelected, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);

// "Add empty pages" opening with the lines of the current page and the bars of the current line;
// unless cancelled, the part gets that many lines of that many empty bars ("Add empty pages").
bool OpenAddEmptyPages(
    CPart* pPart, int nLinesOnPage, int nBarsInLine, CEditTransaction* pTransaction, CWnd* pParent = nullptr);

} // namespace qm
