// What the score context's click editing shares between its files: the palette tool ids it
// tests, the mode bits it reads, and small walks over the current part.
#pragma once

#include "framework/core/wintypes.h"
#include "framework/io/zavformat.h"
#include "scoreview/scoreviewcommandids.h"

#include <functional>
#include <vector>

namespace qm {

class CEditTransaction;
class CMeasure;
class CNoteBaseChunk;
class CPaletteManager;
class CPart;
class CRestChunk;
class CStemChunk;

namespace palettetools {

constexpr int kFirstNoteTool = kToolNote2_1;
constexpr int kLastNoteTool = kToolNote1_128;
constexpr int kClusterNoteTool = kToolCluster;
constexpr int kRightBeamTool = kToolRightBeam;
constexpr int kMiddleBeamTool = kToolMiddleBeam;
constexpr int kLeftBeamTool = kToolLeftBeam;
constexpr int kTieTool = kToolTie;
constexpr int kMultipleTieTool = kToolMultipleTie;
constexpr int kParenthesisTool = kToolParenthesis;
constexpr int kFirstRestTool = kToolRest2_1;
constexpr int kLastRestTool = kToolRest1_128;
constexpr int kCustomRestTool = kToolMultipleMeasureRest;
constexpr int kDotTool = kToolDot;
constexpr int kDoubleDotTool = kToolDoubleDot;
constexpr int kFermataTool = kToolFermata;
constexpr int kAltEndingStartTool = kToolStartAltRep;
constexpr int kAltEndingEndTool = kToolEndAltRep;
constexpr int kRepeatLastTool = kToolRepeatLastMeasure;
constexpr int kCustomTimeSignatureTool = kToolTimeSignatureCustom;
constexpr int kMetronomeMarkTool = kToolMetronomeMark;
constexpr int kGlissandoTool = kToolGlissando;
constexpr int kExpressionTool = kToolExpression;
constexpr int kProgramChangeTool = kToolProgramChange;
constexpr int kTextTool = kToolText;
constexpr int kLyricTool = kToolLyric;
constexpr int kRehearsalTextTool = kToolRehearsalMarks;
constexpr int kAcciaccaturaTool = kToolAcciaccatura;
constexpr int kAppoggiaturaTool = kToolAppoggiatura;

// Mode word bits beside the editing modes.
constexpr unsigned PALETTE_MODE_AUTO_SPACING = 0x400000;
constexpr unsigned PALETTE_MODE_AUTO_BEAMING = 0x800000;
// The mode mask the hidden-state toggle passes to the objects' tool test.
constexpr unsigned kHiddenToggleModeMask = 0x31BF58;

constexpr int kStaffSelector = 0x80000;
// How many steps above the top line and below the bottom line a note may be entered.
constexpr int kNoteEntryMargin = 11;

// Chunk tags the click editing tests.
constexpr DWORD kBarlineTag = MakeZAVTag("brln");
constexpr DWORD kBreathTag = MakeZAVTag("brth");
constexpr DWORD kClefTag = MakeZAVTag("clef");
constexpr DWORD kCrescendoTag = MakeZAVTag("cre~");
constexpr DWORD kDynamicsTag = MakeZAVTag("dyns");
constexpr DWORD kExpressionTag = MakeZAVTag("expr");
constexpr DWORD kGuitarChordTag = MakeZAVTag("guch");
constexpr DWORD kHairpinTag = MakeZAVTag("dyn~");
constexpr DWORD kKeySignatureTag = MakeZAVTag("kysg");
constexpr DWORD kNoteTag = MakeZAVTag("note");
constexpr DWORD kPedalMarkTag = MakeZAVTag("pedl");
constexpr DWORD kRehearsalNumberTag = MakeZAVTag("fing");
constexpr DWORD kRestTag = MakeZAVTag("rest");
constexpr DWORD kStemTag = MakeZAVTag("stem");
constexpr DWORD kTabNoteTag = MakeZAVTag("tnot");
constexpr DWORD kTabStemTag = MakeZAVTag("tstm");
constexpr DWORD kTempoMarkTag = MakeZAVTag("temk");
constexpr DWORD kTempoWordTag = MakeZAVTag("temp");
constexpr DWORD kTimeSignatureTag = MakeZAVTag("tmsg");
constexpr DWORD kTrillTag = MakeZAVTag("tri~");
constexpr DWORD kVertTag = MakeZAVTag("vert");

// The palette's mode word.
unsigned CurrentPaletteMode();
// The measure drops its beams of one stem or less with Auto-Beaming on, its bar column is re-timed
// and spaced again with Auto-Spacing on.
void AutoBeamAndSpace(CEditTransaction* pTransaction, CMeasure* pMeasure, bool bBeams = true);
// 2 with the double dot, 1 with the dot, else 0.
int NoteEntryDots(const CPaletteManager& palette);
// 1 acciaccatura, 2 appoggiatura, else 0.
int GraceKindOf(const CPaletteManager& palette);
// Every measure of every staff of the part.
void ForEachMeasureOfPart(CPart* pPart, const std::function<void(CMeasure&)>& visit);
// The selected stems (rests) in every voice of the selected vertical events of the part.
std::vector<CStemChunk*> SelectedStemsOfPart(CPart* pPart);
std::vector<CRestChunk*> SelectedRestsOfPart(CPart* pPart);
void ClearPartHighlights(CPart* pPart);
// Posted after entering a dynamic: the reminder that a piano needs it on both staves.
void ShowPianoDynamicsHint();

} // namespace palettetools
} // namespace qm
