// Applying the palette's current tool at a click: one independent check per tool family, in a
// fixed order, each editing inside its own named undo group. The larger edits live beside this
// file (note entry, measure symbols); here are the order and the edits done in place.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/symboloperations.h"
#include "framework/core/globals.h"
#include "layout/drawnobject.h"
#include "layout/noteentrycursor.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/playback/sequencer/scoreplaystate.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontexttoolids.h"
#include "scoreview/scoreeditprompts.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

using namespace palettetools;

// Undo step names.
constexpr UINT kChangeBarlineStep = 44117;
constexpr UINT kInsertBarlineStep = 44012;
constexpr UINT kInsertAltRepeatStep = 44122;
constexpr UINT kInsertNoteStep = 44009;
constexpr UINT kInsertRestStep = 44013;
constexpr UINT kChangeArticulationStep = 44041;
constexpr UINT kInsertFermataStep = 44162;
constexpr UINT kInsertAccidentalStep = 44046;
constexpr UINT kInsertClefStep = 44070;
constexpr UINT kInsertJumpStep = 44083;
constexpr UINT kRepeatLastStep = 44086;
constexpr UINT kMultiRestStep = 44088;
constexpr UINT kInsertTremoloStep = 44192;
constexpr UINT kToolInsertPedalStep = 44131;

// The chunk tags whose hidden state Hidden Symbols Mode toggles through the measure-chunk route.
constexpr DWORD kHideableTags[] = { MakeZAVTag("acc~"), MakeZAVTag("al8~"), MakeZAVTag("clef"),
    MakeZAVTag("cre~"), MakeZAVTag("dyns"), MakeZAVTag("dyn~"), MakeZAVTag("guch"), MakeZAVTag("pedl"),
    MakeZAVTag("slu~"), MakeZAVTag("temp"), MakeZAVTag("tri~"), MakeZAVTag("tup~") };

// The articulation code of a tool (0: not an articulation tool).
int ArticulationOfTool(int nTool)
{
    // These codes go to SetArticulationByType and ChangeSelectedArticulation. Zero is kept for
    // tools of other families, and Articulations() relies on that to leave early.
    switch (nTool) {
    case kToolStaccato:
        return 1;
    case kToolTenuto:
        return 2;
    case kToolAccent:
        return 3;
    case kToolSoftAccent:
        return 4;
    case kToolArticulationTremolo1:
        return 5;
    case kToolArticulationTremolo2:
        return 6;
    case kToolArticulationTremolo3:
        return 7;
    case kToolArticulationTremolo4:
        return 8;
    case kToolDownBow:
        return 9;
    case kToolUpBow:
        return 10;
    case kToolSforzando:
        return 11;
    case kToolSforzato:
        return 12;
    case kToolTurn:
        return 13;
    case kToolMordent:
        return 14;
    case kToolInvertedMordent:
        return 15;
    default:
        return 0;
    }
}

// The kinds do not follow the tool order by arithmetic: kToolToCoda gives 9 and kToolDaCapo 11,
// with no tool for 10. Zero means the tool is no jump tool.
int JumpKindOfTool(int nTool)
{
    switch (nTool) {
    case kToolDaCapoAlCoda:
        return 1;
    case kToolDalSegnoAlCoda:
        return 2;
    case kToolDaCapoAlFine:
        return 3;
    case kToolDaCapoAlSegno:
        return 4;
    case kToolFine:
        return 5;
    case kToolSegno:
        return 6;
    case kToolDalSegnoAlFine:
        return 7;
    case kToolCoda:
        return 8;
    case kToolToCoda:
        return 9;
    case kToolDaCapo:
        return 11;
    case kToolDalSegno:
        return 12;
    default:
        return 0;
    }
}

// The ranges hold only while the tool ids between their ends stay consecutive and belong to the
// same family; an id added inside one of them is taken for a simple symbol too.
bool IsSimpleSymbolTool(int nTool)
{
    return (nTool >= kToolPpp && nTool <= kToolFff) || nTool == kToolPppp || nTool == kToolFfff
        || nTool == kToolFortepiano || (nTool >= kToolLento && nTool <= kToolPrestissimo)
        || nTool == kToolATempo || nTool == kToolExPedalPed || nTool == kToolExPedalAster
        || nTool == kToolBreath || (nTool >= kToolRehearsalNumber1 && nTool <= kToolRehearsalNumber10);
}

// These tools are drawn by dragging, so the click only starts a rubber band. kToolExPedalMultiV
// counts as one just when nothing is highlighted; over an object, RubberBand() declines it and
// Run() goes on.
bool IsDraggedSymbolTool(int nTool, bool bHighlighted)
{
    return nTool == kToolLegato || nTool == kToolArpeggio
        || (nTool >= kToolHairpinCrescendo && nTool <= kToolDecrescendoText) || nTool == kToolRitenuto
        || nTool == kToolAccelerando || nTool == kToolDecel || nTool == kToolOttavaAlto
        || nTool == kToolOttavaBasso || nTool == kToolTrill
        || (nTool >= kToolDuplet && nTool <= kToolCustomRhythmicGroup) || nTool == kToolSeptuplet
        || nTool == kToolExPedalN || (nTool == kToolExPedalMultiV && !bHighlighted);
}

// One click's view of the context, the palette and the highlighted object.
class CToolClick
{
public:
    // Keeps references to the context and the palette but its own copy of the click. It is built
    // for a single Run() and not stored.
    CToolClick(CScoreContext& context, const TScoreClick& click, bool bPrimary)
        : m_context(context)
        , m_palette(CPaletteManager::GetInstance())
        , m_click(click)
        , m_bPrimary(bPrimary)
    {
    }

    void Run();

private:
    CEditTransaction* Transaction() const { return m_context.GetTransaction(); }
    unsigned Mode() const { return m_palette.GetMode(); }
    bool Hidden() const { return (Mode() & PALETTE_MODE_HIDDEN_SYMBOLS) != 0; }
    bool Active(int nTool) const { return m_palette.IsToolActive(nTool); }
    bool AnySelected(int nFirst, int nLast) const
    {
        return m_palette.GetSelectedToolInRange(nFirst, nLast) != 0;
    }
    CDrawnObject* Highlighted() const { return m_context.GetHighlightedObject(); }
    // The highlighted object when it accepts the tool (and, given a tag, has a chunk of it).
    CDrawnObject* Target(int nTool, DWORD tag = 0) const
    {
        // Besides null checks, this asks the object whether it takes the tool in the current mode.
        // A caller that passes a tag may static_cast the chunk to that tag's class, as Cluster()
        // and Ties() do; one that passes no tag has to test the type itself.
        CDrawnObject* pObject = Highlighted();
        if (!pObject || !pObject->GetChunk() || !pObject->AcceptsTool(Mode() & PALETTE_MODE_MASK, nTool, 0))
            return nullptr;
        return tag == 0 || pObject->GetChunk()->GetTag() == tag ? pObject : nullptr;
    }
    CZAVStaff* Staff() const { return m_context.GetCurrentStaff(); }
    // The painter converts heights relative to the staff it is set to, so the staff is set before
    // each conversion. The result carries the selector above its low 16 bits, which is why callers
    // mask with 0xFFFF before comparing. Zero is returned without a staff.
    int StaffPosition(bool bNeighbours) const
    {
        if (!Staff())
            return 0;
        m_context.GetPainter().SetStaff(Staff());
        return m_context.GetPainter().YToStaffPosition(m_click.view.y, bNeighbours, kStaffSelector);
    }
    // The finer counterpart of StaffPosition, with the selector shifted by 8 bits to match. The
    // results of the two must not be mixed or compared with each other.
    int FinePosition(bool bNeighbours) const
    {
        if (!Staff())
            return 0;
        m_context.GetPainter().SetStaff(Staff());
        return m_context.GetPainter().YToFinePosition(m_click.view.y, bNeighbours, kStaffSelector << 8);
    }
    // Null means no staff, no measure at that x, or a lookup that named none. The offset is
    // written only on success, and callers that don't need it pass null.
    CMeasure* MeasureAt(int x, bool bFirst, int* pOffset) const
    {
        CMeasure* pMeasure = nullptr;
        int nOffset = 0;
        if (!Staff() || !Staff()->MeasureAtX(x, &pMeasure, &nOffset, bFirst) || !pMeasure)
            return nullptr;
        if (pOffset)
            *pOffset = nOffset;
        return pMeasure;
    }
    // Compares only the low 16 bits, with the bottom and top positions included. No margin is
    // added here, unlike in note entry.
    bool WithinStaffLines(int nPosition) const
    {
        const int nLow = nPosition & 0xFFFF;
        return Staff() && nLow >= Staff()->GetBottomPosition() && nLow <= Staff()->GetTopPosition();
    }
    // Laying out the part can replace what the context points to, so the sync always follows it,
    // even when there is no part to lay out.
    void Reformat()
    {
        if (CPart* pPart = m_context.GetCurrentPart())
            pPart->Reformat();
        m_context.EnsureSynced();
    }

    void Barlines();
    void AlternativeEndings();
    void NoteTools();
    void RestTools();
    void Cluster();
    void Articulations();
    void TwoStemTremolo();
    void Fermata();
    void Dots();
    void Accidentals();
    void TrillAccidentals();
    void Expression();
    bool TextTools();
    void SimpleSymbols();
    void Clefs();
    bool RubberBand();
    void PedalChange();
    void Ties();
    void Signatures();
    void Jumps();
    void MeasureMarks();
    void ToggleHidden();

    CScoreContext& m_context;
    CPaletteManager& m_palette;
    TScoreClick m_click;
    // False turns choices round: notes are entered with the flip argument set, tablature rests use
    // slot 1, and ties take the other side. Text entry with the text tool and rubber bands need it
    // to be true.
    bool m_bPrimary;
};

// Each step tests its own tools and reads the highlighted object afresh, so a step that clears the
// highlight affects the ones after it. TextTools and RubberBand can end the click, which also
// skips the closing Reformat; a step placed after them does not run in those cases.
void CToolClick::Run()
{
    m_context.EnsureSynced();
    Barlines();
    AlternativeEndings();
    NoteTools();
    RestTools();
    Cluster();
    Articulations();
    TwoStemTremolo();
    Fermata();
    Dots();
    Accidentals();
    TrillAccidentals();
    Expression();
    if (Active(kProgramChangeTool))
        m_context.InsertProgramChange(m_click.logical.x);
    if (TextTools())
        return;
    SimpleSymbols();
    if (Active(kMetronomeMarkTool))
        m_context.InsertTempoMark(m_click.logical.x, Hidden());
    Clefs();
    if (RubberBand())
        return;
    PedalChange();
    Ties();
    Signatures();
    Jumps();
    MeasureMarks();
    ToggleHidden();
    // While a rubber band exists the layout is left alone, since the drag is still in progress.
    if (m_context.GetRubberBand())
        return;
    Reformat();
}

void CToolClick::Barlines()
{
    const int nTool = m_palette.GetSelectedToolInRange(kToolBarline, kToolDoubleRepeat);
    if (nTool == 0 || !Active(nTool))
        return;
    // Tool ids count up from kToolBarline, so the first tool gives type 1, the second 2, and so
    // on.
    int nType = nTool - kToolBarline + 1;
    CEditTransaction* pTransaction = Transaction();
    m_context.EnsureSynced();
    bool bChanged = false;
    if (CDrawnObject* pObject = Highlighted()) {
        // A highlighted object that is no barline ends the step. A new barline is inserted only
        // when nothing is highlighted.
        auto* pBarline = dynamic_cast<CBarlineChunk*>(pObject->GetChunk());
        if (!pBarline)
            return;
        CEditGroup group(pTransaction, kChangeBarlineStep);
        const int nKind = pBarline->GetKind();
        if ((pObject->GetFlags() & 0x8)
            && (nKind == CBarlineChunk::KIND_START_REPEAT
                || nKind == CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE
                || nKind == CBarlineChunk::KIND_START_REPEAT_AFTER_FINAL)) {
            // Replaces the plain types for a barline that already holds a start repeat: 1 becomes
            // 4, 2 becomes 7 and 3 becomes 8. Slot 0 is never read, as nType is at least 1 here,
            // and types above 3 pass unchanged.
            static constexpr int kWithStartRepeat[] = { 0, 4, 7, 8 };
            if (nType >= 1 && nType <= 3)
                nType = kWithStartRepeat[nType];
        }
        CBarlineChunk::ChangeParam(pBarline, pTransaction, 0, nType);
        bChanged = true;
    } else {
        CEditGroup group(pTransaction, kInsertBarlineStep);
        int nOffset = 0;
        // Inserting a barline splits the whole bar column at the click's offset. The column on the
        // left keeps the old system object, and the right one is returned by Split.
        CMeasure* pMeasure = MeasureAt(m_click.logical.x, false, &nOffset);
        CSystem* pLeft = pMeasure ? pMeasure->GetSystem() : nullptr;
        // The other bars of the line keep the widths they are shown with.
        if (pLeft && m_context.GetCurrentLine())
            m_context.GetCurrentLine()->FreezeWidths(pTransaction);
        CSystem* pRight = pLeft ? pLeft->Split(nOffset, pTransaction) : nullptr;
        if (!pRight)
            return;
        // The chosen type goes to the barline that now ends the left column, which is the one
        // placed at the click.
        if (CBarlineChunk* pBarline = pLeft->GetEndBarline())
            CBarlineChunk::ChangeParam(pBarline, pTransaction, 0, nType);
        // The layout is renewed before either half is beamed or spaced, so these steps work on the
        // two new columns and not on the single old one.
        Reformat();
        const unsigned nMode = Mode();
        for (CSystem* pColumn : { pLeft, pRight }) {
            // Spanners are cleaned up only on main staves; ossia and tablature rows are skipped.
            // This comes before the spacing of the same column, which follows the mode bit of its
            // own.
            if (nMode & PALETTE_MODE_AUTO_BEAMING)
                for (int r = 0; r < pColumn->GetMeasureCount(); ++r)
                    if (CMeasure* pRow = pColumn->GetMeasure(r); pRow && pRow->GetStaff()
                        && !pRow->GetStaff()->IsOssia() && pRow->GetStaff()->GetKind() == CStaff::KIND_MAIN
                        && !pRow->IsOnTablature())
                        pRow->RemoveEmptySpanners(pTransaction);
            if (nMode & PALETTE_MODE_AUTO_SPACING)
                pColumn->RetimeAndRespace(pTransaction);
        }
        bChanged = true;
    }
    // Both branches have closed their undo group by now. The staves are relinked first, because
    // the selection is rebuilt from the measures as they stand after the change.
    if (bChanged) {
        if (CPart* pPart = m_context.GetCurrentPart(); pPart && pPart->GetSystemManager())
            pPart->GetSystemManager()->RelinkAllStaves();
        // As after deleting a barline: the selection keeps only what the band still covers.
        m_context.RebuildSelection(true, true);
        m_context.EnsureSynced();
    }
}

void CToolClick::AlternativeEndings()
{
    CDrawnObject* pObject = Highlighted();
    auto* pBarline = pObject ? dynamic_cast<CBarlineChunk*>(pObject->GetChunk()) : nullptr;
    if (!pBarline)
        return;
    // The two branches must stay exclusive: the first one selects the end tool, and a separate
    // test after it would set an ending on the same barline within the same click.
    if (Active(kAltEndingStartTool)) {
        DWORD nMask = pBarline->GetEndingNumbers();
        if (GetScoreEditPrompts().AskAltEndings(nMask) == IDOK) {
            CEditGroup group(Transaction(), kInsertAltRepeatStep);
            CBarlineChunk::SetAltRepeatNumbers(pBarline, Transaction(), nMask);
        }
        m_palette.SelectTool(kAltEndingEndTool);
    } else if (Active(kAltEndingEndTool)) {
        {
            CEditGroup group(Transaction(), kInsertAltRepeatStep);
            CBarlineChunk::SetAltRepeatEnd(pBarline, Transaction(), true);
        }
        // Going back to the start tool lets successive clicks place the start and the end of
        // endings in turn.
        m_palette.SelectTool(kAltEndingStartTool);
    }
}

void CToolClick::NoteTools()
{
    const int nTool = m_palette.GetSelectedToolInRange(kFirstNoteTool, kLastNoteTool);
    if (nTool == 0 || !Staff())
        return;
    // The first note tool gives 1 and each following id one more, so the ids in the range must
    // stay in order of duration.
    const int nDuration = nTool - (kFirstNoteTool - 1);
    CNoteEntryCursor& cursor = m_context.GetNoteCursor();
    // A visible entry cursor decides the pitch, and the click's height counts only without it. The
    // cursor's position is stripped to its low 16 bits and given the same staff selector that
    // StaffPosition would use.
    const int nPosition
        = cursor.IsShown() ? (cursor.GetPosition() & 0xFFFF) | kStaffSelector : StaffPosition(false);
    const int nLow = nPosition & 0xFFFF;
    const bool bTablature = Staff()->IsTablature();
    const int nMargin = bTablature ? 0 : kNoteEntryMargin;
    // Notes may lie up to kNoteEntryMargin (11) steps outside the staff lines. Tablature has no
    // margin, so there nLow is never below the bottom position and the remainder below cannot be
    // negative.
    if (nLow > Staff()->GetTopPosition() + nMargin || nLow < Staff()->GetBottomPosition() - nMargin)
        return;
    // A tablature click between two strings names no string: no event is made for it.
    if (bTablature && (nLow - Staff()->GetBottomPosition()) % 2 != 0)
        return;
    const int nDots = NoteEntryDots(m_palette);
    const bool bFlip = !m_bPrimary;
    const bool bHidden = Hidden();
    CEditTransaction* pTransaction = Transaction();
    // With an object under the tool the click edits it and never creates a new event, even when
    // the object's type matches none of the branches.
    if (CDrawnObject* pObject = Target(nTool)) {
        CChunk* pChunk = pObject->GetChunk();
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
            if (bTablature)
                m_context.AddTabNote(pEvent, nDuration, nPosition, nDots, bFlip ? 1 : 0);
            else
                m_context.InsertNote(pEvent, nDuration, nPosition, nDots, bFlip, bHidden);
        } else if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk)) {
            if (pStem->IsSelected()) {
                // Every selected stem gets the new duration, but each is passed the code of its
                // own last note, so the click's height does not reach them. Only a stem without
                // notes falls back to the clicked position.
                for (CStemChunk* pSelected : SelectedStemsOfPart(m_context.GetCurrentPart())) {
                    const CNoteChunk* pTop = pSelected->GetLastNote();
                    m_context.ChangeNoteDuration(
                        pSelected, nDuration, pTop ? pTop->GetCode() : nPosition, nDots, bFlip, bHidden);
                }
            } else {
                m_context.ChangeNoteDuration(pStem, nDuration, nPosition, nDots, bFlip, bHidden);
            }
        } else if (pChunk->GetTag() == kTabStemTag) {
            // The tag was just compared, which is what allows the static_cast here.
            m_context.ChangeTabStemDuration(static_cast<CDurationChunk*>(pChunk), nDuration, nDots);
        } else if (auto* pTabNote = dynamic_cast<CTabulatureNoteChunk*>(pChunk)) {
            // Nothing is edited yet: the note is only remembered, and ApplyPaletteTool opens the
            // fret entry once the whole click is done.
            m_context.SetPendingFretEntry(pTabNote, false);
        }
        ClearPartHighlights(m_context.GetCurrentPart());
        return;
    }
    CEditGroup group(pTransaction, kInsertNoteStep);
    if (bTablature) {
        int nOffset = 0;
        // The measure is looked up a little left of the click, by 9/8 of the line spacing: with a
        // spacing of 16 that is 18 units.
        CMeasure* pMeasure
            = MeasureAt(m_click.logical.x - Staff()->GetLineSpacing() * 9 / 8, false, &nOffset);
        if (CVerticalEventChunk* pEvent = pMeasure ? m_context.NewVerticalEvent(pMeasure, nOffset) : nullptr)
            m_context.AddTabNote(pEvent, nDuration, nPosition, nDots, bFlip ? 1 : 0);
        return;
    }
    const int nGrace = GraceKindOf(m_palette);
    // Grace notes are shifted by half as much as normal ones. With a line spacing of 16 the
    // insertion point moves 9 units left instead of 18.
    const int nBack = Staff()->GetLineSpacing() * 9 / (nGrace != 0 ? 16 : 8);
    int nOffset = 0;
    CMeasure* pMeasure = MeasureAt(m_click.logical.x - nBack, false, &nOffset);
    if (!pMeasure)
        return;
    // The event, its grace kind and the note share one undo group. The grace kind is set while the
    // event is still empty, before InsertNote fills it.
    CVerticalEventChunk* pEvent = m_context.NewVerticalEvent(pMeasure, nOffset);
    if (!pEvent)
        return;
    pEvent->ChangeGrace(pTransaction, nGrace);
    m_context.InsertNote(pEvent, nDuration, nPosition, nDots, bFlip, bHidden);
    pMeasure->ApplyDynamics();
}

void CToolClick::RestTools()
{
    const int nTool = m_palette.GetSelectedToolInRange(kFirstRestTool, kLastRestTool);
    if (nTool == 0 || !Staff())
        return;
    // As with notes, the first rest tool gives 1 and the ids must stay in order of duration.
    const int nDuration = nTool - (kFirstRestTool - 1);
    const int nPosition = StaffPosition(false);
    const int nDots = NoteEntryDots(m_palette);
    const bool bHidden = Hidden();
    const int nTabSlot = m_bPrimary ? 0 : 1;
    // An event receives a new rest, an existing rest changes its duration. Anything else that
    // accepts the tool ends the step without an edit, and no new event is made.
    if (CDrawnObject* pObject = Target(nTool)) {
        CChunk* pChunk = pObject->GetChunk();
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
            m_context.InsertRest(pEvent, nDuration, nPosition, nDots, bHidden, nTabSlot);
        } else if (auto* pRest = dynamic_cast<CRestChunk*>(pChunk)) {
            // A click on a selected rest changes all selected rests of the part; a click on an
            // unselected one changes that rest alone and leaves the selection out of it.
            if (pRest->IsSelected()) {
                for (CRestChunk* pSelected : SelectedRestsOfPart(m_context.GetCurrentPart()))
                    m_context.ChangeRestDuration(pSelected, nDuration, nDots, bHidden);
            } else {
                m_context.ChangeRestDuration(pRest, nDuration, nDots, bHidden);
            }
        }
        return;
    }
    CEditGroup group(Transaction(), kInsertRestStep);
    int nOffset = 0;
    CMeasure* pMeasure = MeasureAt(m_click.logical.x, false, &nOffset);
    if (!pMeasure)
        return;
    if (CVerticalEventChunk* pEvent = m_context.NewVerticalEvent(pMeasure, nOffset))
        m_context.InsertRest(pEvent, nDuration, nPosition, nDots, bHidden, nTabSlot);
}

void CToolClick::Cluster()
{
    if (!Active(kClusterNoteTool))
        return;
    // The cluster tool only extends a stem that is already there; a click on empty staff space
    // adds nothing.
    if (CDrawnObject* pObject = Target(kClusterNoteTool, kStemTag))
        m_context.AddNotehead(static_cast<CStemChunk*>(pObject->GetChunk()), StaffPosition(true));
}

void CToolClick::Articulations()
{
    const int nTool = m_palette.GetSelectedTool();
    const int nCode = ArticulationOfTool(nTool);
    if (nCode == 0 || !Active(nTool))
        return;
    CDrawnObject* pObject = Target(nTool, kStemTag);
    if (!pObject)
        return;
    auto* pStem = static_cast<CStemChunk*>(pObject->GetChunk());
    // The click's height relative to the object's center chooses the side, so clicking above or
    // below the same stem gives different results.
    const bool bBelow = pObject->CenterBelow(FinePosition(true));
    CEditGroup group(Transaction(), kChangeArticulationStep);
    CPart* pPart = m_context.GetCurrentPart();
    // If the clicked stem belongs to the selection, the whole selection gets the articulation on
    // the side this one click chose.
    if (pStem->IsSelected() && pPart)
        pPart->ChangeSelectedArticulation(Transaction(), nCode, !bBelow);
    else
        pStem->SetArticulationByType(Transaction(), nCode, !bBelow);
}

void CToolClick::TwoStemTremolo()
{
    const int nTool
        = m_palette.GetSelectedToolInRange(kToolArticulationAlttremolo1, kToolArticulationAlttremolo4);
    if (nTool == 0 || !Active(nTool))
        return;
    CDrawnObject* pObject = Target(nTool, kStemTag);
    CEditTransaction* pTransaction = Transaction();
    if (!pObject || !pTransaction)
        return;
    auto* pStem = static_cast<CStemChunk*>(pObject->GetChunk());
    const int nStrokes = nTool - kToolArticulationAlttremolo1 + 1;
    // A stem that already carries a tremolo only gets a new stroke count, from 1 for the first
    // tool upward, and its beams and partner stay as they are.
    if (auto* pTremolo = dynamic_cast<CLongTremoloChunkData*>(pStem->GetLongTremolo())) {
        CEditGroup group(pTransaction, kInsertTremoloStep);
        pTremolo->ChangeProperty(pTransaction, CLongTremoloChunkData::PROPERTY_STROKES, nStrokes);
        return;
    }
    CStemChunk* pPartner = pStem->GetTremoloPartner();
    CMeasure* pMeasure = pStem->GetMeasure();
    if (!pPartner || !pMeasure)
        return;
    CEditGroup group(pTransaction, kInsertTremoloStep);
    // The beams on both stems go before the tremolo is created. The second stem's beam is asked
    // for only after the first has been deleted, so a beam that has gone with it is not deleted
    // twice.
    for (CStemChunk* pEnd : { pStem, pPartner })
        if (CBeamChunkData* pBeam = pEnd->GetBeamData())
            pBeam->Delete(pTransaction, 0);
    CLongTremoloChunkData* pTremolo = pTransaction->CreateLongTremolo(pStem, pPartner);
    if (!pTremolo)
        return;
    pTremolo->ChangeProperty(pTransaction, CLongTremoloChunkData::PROPERTY_STROKES, nStrokes);
    // The measure's times are recalculated first, because the spacing of the column is worked out
    // from them.
    pMeasure->RecalcTimes();
    if ((Mode() & PALETTE_MODE_AUTO_SPACING) && pMeasure->GetSystem())
        pMeasure->GetSystem()->RetimeAndRespace(pTransaction);
}

void CToolClick::Fermata()
{
    if (!Active(kFermataTool))
        return;
    CDrawnObject* pObject = Target(kFermataTool);
    auto* pChunk = pObject ? dynamic_cast<CDurationChunk*>(pObject->GetChunk()) : nullptr;
    if (!pChunk)
        return;
    CEditGroup group(Transaction(), kInsertFermataStep);
    // The side is stored in the value: 255 when CenterBelow holds for the click's height, else 1.
    pChunk->ChangeFermata(Transaction(), pObject->CenterBelow(FinePosition(true)) ? 255 : 1);
}

void CToolClick::Dots()
{
    // With a note or rest tool selected, the dot tools only modify what that tool enters, through
    // NoteEntryDots. Without this test the same click would also set dots on the highlighted
    // object.
    if (AnySelected(kFirstNoteTool, kLastNoteTool) || AnySelected(kFirstRestTool, kLastRestTool))
        return;
    for (const auto& [nTool, nCount] : { std::pair { kDotTool, 1 }, std::pair { kDoubleDotTool, 2 } }) {
        if (!Active(nTool))
            continue;
        CDrawnObject* pObject = Target(nTool);
        if (auto* pChunk = pObject ? dynamic_cast<CDurationChunk*>(pObject->GetChunk()) : nullptr)
            m_context.SetDots(pChunk, nCount);
    }
}

void CToolClick::Accidentals()
{
    const int nTool = m_palette.GetSelectedToolInRange(kToolSharp, kToolNatural);
    if (nTool == 0 || !Active(nTool))
        return;
    CDrawnObject* pObject = Target(nTool, kNoteTag);
    if (!pObject)
        return;
    // Indexed by the tool's distance from kToolSharp, so the table needs one entry for each id up
    // to kToolNatural, in id order. A parenthesis adds 4 to the code: 128 becomes 132.
    static constexpr int kCodes[] = { 128, 192, 32, 48, 8 };
    int nCode = kCodes[nTool - kToolSharp];
    if (Active(kParenthesisTool))
        nCode += 4;
    auto* pNote = static_cast<CNoteChunk*>(pObject->GetChunk());
    CEditGroup group(Transaction(), kInsertAccidentalStep);
    pNote->ChangeAccidental(Transaction(), nCode);
    // An accidental takes room beside the note, so with Auto-Spacing on the bar column is spaced
    // again, if the measure belongs to one.
    if (Mode() & PALETTE_MODE_AUTO_SPACING)
        if (CMeasure* pMeasure = pNote->GetStem()->GetMeasure(); pMeasure && pMeasure->GetSystem())
            pMeasure->GetSystem()->RetimeAndRespace(Transaction());
}

void CToolClick::TrillAccidentals()
{
    // Trills take only sharp, flat and natural, with the same codes as notes. The first active
    // tool ends the search, whether or not a trill was hit.
    for (const auto& [nTool, nCode] :
        { std::pair { kToolSharp, 128 }, std::pair { kToolFlat, 32 }, std::pair { kToolNatural, 8 } }) {
        if (!Active(nTool))
            continue;
        if (CDrawnObject* pObject = Target(nTool, kTrillTag))
            if (auto* pTrill = dynamic_cast<CTrillChunk*>(pObject->GetChunk()))
                pTrill->ChangeAccidental(Transaction(), nCode);
        return;
    }
}

void CToolClick::Expression()
{
    if (!Active(kExpressionTool))
        return;
    CDrawnObject* pObject = Target(kExpressionTool, kExpressionTag);
    // Without an expression under the click the chunk passed is null, and only the x position says
    // where the edit applies.
    m_context.EditExpression(m_click.logical.x, pObject ? pObject->GetChunk() : nullptr);
}

// The text, rehearsal-text and lyric tools open the in-place editor: on the highlighted text or
// lyric line, which ends the click, or for a new text at the click.
bool CToolClick::TextTools()
{
    const TScorePointer pointer { m_click.view, m_click.logical };
    CDrawnObject* pObject = Highlighted();
    // The text tool needs the primary button and a staff that is not an ossia; the rehearsal-text
    // tool has neither condition.
    if (Active(kTextTool) && m_bPrimary && !(Staff() && Staff()->IsOssia())) {
        if (pObject) {
            m_context.EditTextAt(pointer, pObject, CScoreContext::TEXT_EDIT_EXISTING);
            return true;
        }
        // Starting a new text does not end the click: false is returned and Run() carries on to
        // its closing Reformat.
        m_context.StartNewText(pointer, CScoreContext::TEXT_EDIT_NEW);
    }
    if (Active(kRehearsalTextTool)) {
        if (pObject) {
            m_context.EditTextAt(pointer, pObject, CScoreContext::TEXT_EDIT_EXISTING_REHEARSAL);
            return true;
        }
        m_context.StartNewText(pointer, CScoreContext::TEXT_EDIT_NEW_REHEARSAL);
    }
    // Lyrics need something highlighted to hang on, so a click on empty space does nothing. Entry
    // always begins on the first lyric line.
    if (Active(kLyricTool) && pObject) {
        m_context.StartLyricEntry(pObject, CScoreContext::TEXT_EDIT_LYRIC_FIRST);
        return true;
    }
    return false;
}

void CToolClick::SimpleSymbols()
{
    const int nTool = m_palette.GetSelectedTool();
    if (!IsSimpleSymbolTool(nTool) || !m_palette.GetSelectedToolInRange(nTool, nTool))
        return;
    // The highlighted object is passed along and then forgotten, so the steps that follow in the
    // same click no longer find it.
    m_context.InsertSimpleSymbol(nTool, m_click.logical.x, FinePosition(false), Hidden(), Highlighted());
    m_context.ForgetHighlight();
}

void CToolClick::Clefs()
{
    const int nTool = m_palette.GetSelectedToolInRange(kToolTrebleClef, kToolClefBassOttavaBassa);
    if (nTool == 0 || !Active(nTool) || !Staff() || !Staff()->GetStaff())
        return;
    const bool bPercussion = Staff()->GetStaff()->IsPercussion();
    CDrawnObject* pObject = Highlighted();
    CClefChunk* pTarget = pObject ? dynamic_cast<CClefChunk*>(pObject->GetChunk()) : nullptr;
    // On a normal staff a clef with flag 0x80 is not changed itself. It is treated as if nothing
    // were hit, and the click's position decides.
    if (pTarget && !bPercussion && (pObject->GetFlags() & 0x80))
        pTarget = nullptr;
    // A percussion staff never gets an additional clef; only one that is already there can be
    // changed.
    if (bPercussion && !pTarget)
        return;
    CEditTransaction* pTransaction = Transaction();
    {
        CEditGroup group(pTransaction, kInsertClefStep);
        if (!pTarget) {
            int nOffset = 0;
            CMeasure* pMeasure = MeasureAt(m_click.logical.x, false, &nOffset);
            if (!pMeasure)
                return;
            const int nPosition = pMeasure->XToPosition(nOffset);
            CClefChunk* pStart = pMeasure->GetClefAt(0);
            // At or before the start of the measure, its own clef at position 0 is reused, so that
            // two clefs never share the place. The measure is compared because the clef found may
            // belong to another one, and then a new clef is inserted here.
            if (nPosition <= 0 && pStart && pStart->GetMeasure() == pMeasure && pStart->GetPosition() == 0)
                pTarget = pStart;
            else
                pTarget = CClefChunk::Insert(pTransaction, pMeasure, std::max(nPosition, 0),
                    pTransaction ? pTransaction->NewObjectId() : 0);
        }
        if (!pTarget)
            return;
        if (pTarget->IsHidden() != Hidden())
            pTarget->ChangeVisibility(pTransaction, Hidden());
        // The first clef tool gives type 1. Visibility and type are set on new and reused clefs
        // alike, inside the same undo step.
        CClefChunk::ChangeType(pTarget, pTransaction, nTool - kToolTrebleClef + 1);
    }
    Reformat();
}

bool CToolClick::RubberBand()
{
    const int nTool = m_palette.GetSelectedTool();
    if (!m_bPrimary || !Active(nTool) || !IsDraggedSymbolTool(nTool, Highlighted() != nullptr))
        return false;
    m_context.SetDragState(5);
    m_context.ClearSelection(true);
    m_context.BeginRubberBand({ m_click.view, m_click.logical });
    // Set once more after the selection was cleared and the band begun, so the state left for the
    // drag is 5 whatever those calls did to it.
    m_context.SetDragState(5);
    return true;
}

void CToolClick::PedalChange()
{
    CDrawnObject* pObject
        = Active(CLongPedalChunk::TOOL_NOTCHED) ? Target(CLongPedalChunk::TOOL_NOTCHED) : nullptr;
    if (!pObject)
        return;
    CChunk* pChunk = pObject->GetChunk();
    CLongPedalChunkData* pLine = nullptr;
    // The click may land on a segment of the pedal line or on one of its steps; both lead to the
    // same line data, which the change is inserted into.
    if (auto* pSegment = dynamic_cast<CLongPedalChunk*>(pChunk))
        pLine = pSegment->GetLine();
    else if (auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pChunk))
        pLine = pStep->GetLine();
    int nOffset = 0;
    CMeasure* pMeasure = MeasureAt(m_click.logical.x, true, &nOffset);
    CEditTransaction* pTransaction = Transaction();
    if (!pLine || !pMeasure || !pTransaction)
        return;
    {
        CEditGroup group(pTransaction, kToolInsertPedalStep);
        pTransaction->InsertPedalChange(pMeasure, pMeasure->XToPosition(nOffset), pLine);
    }
    // The staff's long chunks are brought up to date with the new pedal change before the layout
    // reads them.
    if (CStaff* pStaff = pMeasure->GetStaff())
        pStaff->UpdateLongChunks();
    Reformat();
}

void CToolClick::Ties()
{
    const int nTool = m_palette.GetSelectedTool();
    if (nTool == kMultipleTieTool && Active(nTool)) {
        CDrawnObject* pStemObject = Target(nTool, kStemTag);
        if (!pStemObject)
            return;
        // The highlight is taken off the object before the context forgets it, while the object is
        // still known. The local pointer keeps the stem usable for the insertion.
        m_context.HighlightObject(pStemObject, false, true);
        m_context.ForgetHighlight();
        static_cast<CStemChunk*>(pStemObject->GetChunk())->InsertMultipleTie(Transaction(), !m_bPrimary);
        Reformat();
        return;
    }
    CDrawnObject* pObject
        = (nTool == kTieTool || nTool == kGlissandoTool) && Active(nTool) ? Target(nTool, kNoteTag) : nullptr;
    if (!pObject)
        return;
    auto* pNote = static_cast<CNoteChunk*>(pObject->GetChunk());
    m_context.HighlightObject(pObject, false, true);
    m_context.ForgetHighlight();
    if (nTool == kTieTool) {
        // Codes up to and including 0x8004 count as low. With the primary button a note at 0x8003
        // passes 0 to InsertTieToNextEx and one at 0x8005 passes 1; the other button swaps the
        // two.
        const bool bLow = (pNote->GetCode() & 0xFFFF) <= 0x8004;
        const bool bUp = m_bPrimary ? bLow : !bLow;
        pNote->InsertTieToNextEx(Transaction(), Hidden(), bUp ? 0 : 1);
        Reformat();
    } else {
        pNote->InsertGlissando(Transaction());
    }
}

void CToolClick::Signatures()
{
    const int nTime = m_palette.GetSelectedToolInRange(kToolTimeSignatureC, kToolTimeSignature6_8);
    if (nTime != 0 && Active(nTime))
        m_context.SetTimeSignature(m_click.logical.x, nTime, 0, 0, Hidden());
    // The fixed time signatures are identified by their tool id and pass 0 for both numbers. Only
    // the custom tool takes its numerator and denominator from the palette.
    if (Active(kCustomTimeSignatureTool))
        m_context.SetTimeSignature(m_click.logical.x, kCustomTimeSignatureTool,
            m_palette.GetCustomNumerator(), m_palette.GetCustomDenominator(), Hidden());
    const int nKey = m_palette.GetSelectedToolInRange(kToolCMajorAMinor, kToolCbMajorAbMinor);
    if (nKey != 0 && Active(nKey))
        m_context.SetKeySignature(m_click.logical.x, nKey, Hidden());
}

void CToolClick::Jumps()
{
    const int nTool = m_palette.GetSelectedTool();
    const int nKind = JumpKindOfTool(nTool);
    if (nKind == 0 || !Active(nTool))
        return;
    CDrawnObject* pObject = Target(nTool, kBarlineTag);
    CEditTransaction* pTransaction = Transaction();
    if (!pObject || !pTransaction)
        return;
    auto* pBarline = static_cast<CBarlineChunk*>(pObject->GetChunk());
    CEditGroup group(pTransaction, kInsertJumpStep);
    // The id is drawn beforehand so that the new symbol can be found again among the barline's
    // jumps and hidden. Both operations run in one group, so a single undo removes them together.
    const DWORD id = pTransaction->NewObjectId();
    pTransaction->Execute(std::make_unique<COpJumpSymbolIns>(pBarline, id, nKind));
    if (Hidden())
        for (CJumpChunk* pJump : pBarline->GetJumps())
            if (pJump->GetObjectId() == id)
                pTransaction->Execute(std::make_unique<COpHideJumpSymbol>(pJump, true));
}

void CToolClick::MeasureMarks()
{
    const bool bRepeat = Active(kRepeatLastTool);
    const bool bMultiRest = Active(kCustomRestTool);
    if (!bRepeat && !bMultiRest)
        return;
    const int nPosition = StaffPosition(false);
    CMeasure* pMeasure = WithinStaffLines(nPosition) ? MeasureAt(m_click.logical.x, false, nullptr) : nullptr;
    // The mark goes only on a measure clicked within its staff lines, and never in the bar column
    // with index 0, which has no column before it to repeat.
    if (!pMeasure || !pMeasure->GetSystem() || pMeasure->GetSystem()->GetIndex() == 0)
        return;
    CEditTransaction* pTransaction = Transaction();
    if (bRepeat) {
        CEditGroup group(pTransaction, kRepeatLastStep);
        pMeasure->InsertRepeatLastSymbol(pTransaction);
    }
    if (bMultiRest) {
        CEditGroup group(pTransaction, kMultiRestStep);
        pMeasure->GetSystem()->SetMultiRest(pTransaction, m_palette.GetCustomRestCount());
    }
}

void CToolClick::ToggleHidden()
{
    // Hidden Symbols Mode toggles existing objects only when no tool is in use. Both the selected
    // and the active state are checked, because a tool in either state gives the click another
    // meaning.
    if (!(Mode() & PALETTE_MODE_HIDDEN_SYMBOLS) || AnySelected(PALETTE_FIRST_TOOL, PALETTE_LAST_TOOL))
        return;
    for (int nTool = PALETTE_FIRST_TOOL; nTool <= PALETTE_LAST_TOOL; ++nTool)
        if (Active(nTool))
            return;
    m_context.EnsureSynced();
    CDrawnObject* pObject = Highlighted();
    CChunk* pChunk = pObject ? pObject->GetChunk() : nullptr;
    if (!pChunk || !pObject->AcceptsTool(Mode() & kHiddenToggleModeMask, 0, 0))
        return;
    CEditTransaction* pTransaction = Transaction();
    // The tag is kept from the object that was clicked, before a note is exchanged for its stem
    // below. A note is thus never hidden alone: its stem is what the following tests see.
    const DWORD tag = pChunk->GetTag();
    if (auto* pNote = dynamic_cast<CNoteChunk*>(pChunk))
        pChunk = pNote->GetStem();
    if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk)) {
        if (pTransaction)
            pDuration->ChangeVisibility(pTransaction, !pDuration->IsHidden());
    } else if (auto* pTime = dynamic_cast<CTimeSignatureChunk*>(pChunk)) {
        CTimeSignatureChunk::SetHiddenRecorded(pTime, pTransaction, !pTime->IsHidden());
    } else if (auto* pKey = dynamic_cast<CKeySignatureChunk*>(pChunk)) {
        CKeySignatureChunk::SetHiddenRecorded(pKey, pTransaction, !pKey->IsHidden());
    } else if (std::find(std::begin(kHideableTags), std::end(kHideableTags), tag)
        != std::end(kHideableTags)) {
        if (auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk))
            pMeasureChunk->ChangeVisibility(pTransaction, !pMeasureChunk->IsHidden());
    }
}

} // namespace

void CScoreContext::ApplyPaletteTool(const TScoreClick& click, bool bPrimary)
{
    // The score cannot be edited while it plays, and the click is dropped before any state
    // changes.
    if (IsScorePlaying(m_pScore))
        return;
    // Cleared first, so that a note found here after Run() can only have been set by this click.
    m_pPendingFretNote = nullptr;
    CToolClick(*this, click, bPrimary).Run();
    // Fret entry starts after Run(), when the click's edits and layout are finished. The member is
    // cleared before the call, and the flag goes back to true as the default for the next click.
    if (CTabulatureNoteChunk* pNote = m_pPendingFretNote) {
        m_pPendingFretNote = nullptr;
        StartFretEntry(pNote, m_bPendingFretNoteNew);
    }
    m_bPendingFretNoteNew = true;
}

} // namespace qm
