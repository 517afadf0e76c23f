// What the score context's click editing shares between its files: the palette tool ids it
// tests, the mode bits it reads, and small walks over the current part.
#pragma once

#include "framework/core/wintypes.h"
#include "framework/io/zavformat.h"

#include <functional>
#include <vector>

namespace qm {

class CMeasure;
class CPaletteManager;
class CPart;
class CRestChunk;
class CStemChunk;

namespace palettetools {

constexpr int kFirstNoteTool = 16400;
constexpr int kLastNoteTool = 16408;
constexpr int kClusterNoteTool = 16409;
constexpr int kRightBeamTool = 16410;
constexpr int kMiddleBeamTool = 16411;
constexpr int kLeftBeamTool = 16412;
constexpr int kTieTool = 16414;
constexpr int kMultipleTieTool = 16415;
constexpr int kParenthesisTool = 16421;
constexpr int kFirstRestTool = 16422;
constexpr int kLastRestTool = 16430;
constexpr int kCustomRestTool = 16431;
constexpr int kDotTool = 16432;
constexpr int kDoubleDotTool = 16433;
constexpr int kFermataTool = 16439;
constexpr int kAltEndingStartTool = 16468;
constexpr int kAltEndingEndTool = 16469;
constexpr int kRepeatLastTool = 16473;
constexpr int kCustomTimeSignatureTool = 16497;
constexpr int kMetronomeMarkTool = 16528;
constexpr int kGlissandoTool = 16557;
constexpr int kExpressionTool = 16563;
constexpr int kProgramChangeTool = 16576;
constexpr int kTextTool = 16529;
constexpr int kLyricTool = 16530;
constexpr int kRehearsalTextTool = 16577;
constexpr int kAcciaccaturaTool = 16574;
constexpr int kAppoggiaturaTool = 16575;

// Mode word bits beside the editing modes.
constexpr unsigned PALETTE_MODE_AUTO_SPACING = 0x400000;
constexpr unsigned PALETTE_MODE_AUTO_BEAMING = 0x800000;
// The mode mask the hidden-state toggle passes to the objects' tool test.
constexpr unsigned kHiddenToggleModeMask = 0x31BF58;

constexpr int kStaffSelector = 0x80000;
// How many steps above the top line and below the bottom line a note may be entered.
constexpr int kNoteEntryMargin = 11;

constexpr unsigned kChangeVisibilityStep = 44115;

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
// The measure of the same bar column on the other staff of a braced pair (above a bass-clef staff,
// else below); null without a pair or when both staves read the same clef family there.
CMeasure* BracePartnerMeasure(CMeasure* pMeasure);
// Posted after entering a dynamic: the reminder that a piano needs it on both staves.
void ShowPianoDynamicsHint();

} // namespace palettetools
} // namespace qm
