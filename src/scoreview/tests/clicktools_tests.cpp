// Editing at a click through the score context: each palette tool applied at a point of a small
// laid-out piano score, the note and rest entry, the measure symbols, the eraser and the
// selection commands; each edit one named undo step whose undo gives back the saved bytes.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/scoreclipboard.h"
#include "editing/undostack.h"
#include "framework/core/globals.h"
#include "framework/widgets/scrview.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/taskevent.h"
#include "layout/drawnobject.h"
#include "layout/palettemode.h"
#include "layout/scorepainter.h"
#include "layout/scoreselection.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midirenderqueue.h"
#include "midi/model/miditrack.h"
#include "midi/model/spellpitch.h"
#include "midi/model/tests/midifixture.h"
#include "midi/playback/sequencer/scoreplaystate.h"
#include "midi/ui/midieventdialog.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/scoreeditprompts.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>

#include <deque>
#include <functional>
#include <string>

namespace qm {
namespace {

// Drives a score context as mouse and menu commands do and checks the score model, the id of the
// newest undo step and the saved bytes. A test adds content through the fixture's direct
// transaction, which has no undo stack, calls Layout, and lets ClickIn or ClickOn hit-test a point
// before a palette tool or the eraser acts on it. Palette mode, key states and prompts are shared
// by the whole program, so ClickToolsTest replaces them in SetUp and puts them back in TearDown.
// DraggedSymbolTest adds the release of a rubber band over chosen stems.
class CClickTestView : public IScoreContextView
{
public:
    CDC* GetClippedDC() override { return nullptr; }
    void ReleaseClippedDC(CDC*) override { }
    void InvalidateView() override { ++nInvalidations; }
    void RepaintViews() override { ++nRepaints; }
    void UpdateAllViews() override { ++nAllViewUpdates; }
    void ScrollTo(const CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }
    // The three counters only grow. A test takes their values before a command and compares
    // afterwards, which shows whether the command asked for a repaint or left the views alone.
    int nInvalidations = 0;
    int nRepaints = 0;
    int nAllViewUpdates = 0;
};

// Scripted answers, taken in order; an unscripted question is answered Cancel and counted.
class CScriptedPrompts : public IScoreEditPrompts
{
public:
    // Takes the next mask from the queue; the caller's mask is left untouched on Cancel. The bits
    // stand for the ending numbers, so a queued 0x3 answers with endings 1 and 2.
    int AskAltEndings(DWORD& nMask) override
    {
        ++nAsked;
        if (altEndings.empty())
            return IDCANCEL;
        nMask = altEndings.front();
        altEndings.pop_front();
        return IDOK;
    }
    // Gives one fixed tempo, so the row for the tempo mark needs no script of its own; clearing
    // bTempoOk turns the answer into Cancel.
    int AskTempo(int& nBaseNote, int& nDots, int& nTempo) override
    {
        ++nAsked;
        if (!bTempoOk)
            return IDCANCEL;
        nBaseNote = 3;
        nDots = 1;
        nTempo = 66;
        return IDOK;
    }
    // An empty expression doubles as Cancel. The caller's text is overwritten in both cases.
    int AskExpression(CString& strText) override
    {
        ++nAsked;
        strText = expression;
        return expression.IsEmpty() ? IDCANCEL : IDOK;
    }
    // Keeps the values the caller proposed before overwriting them, so that a test can check the
    // dialog's defaults even when the answer is Cancel.
    int AskEmptyPages(int& nLines, int& nBarsPerLine) override
    {
        ++nAsked;
        asked = { nLines, nBarsPerLine };
        if (emptyPages.first == 0)
            return IDCANCEL;
        nLines = emptyPages.first;
        nBarsPerLine = emptyPages.second;
        return IDOK;
    }
    // Counted in nChecked, apart from the other questions in nAsked. The tick is handed back
    // whatever the button, so a test can combine a ticked box with any answer.
    int AskChecked(const CString&, const CString& strText, const CString&, UINT, bool& bChecked) override
    {
        ++nChecked;
        question = strText;
        bChecked = bTick;
        return nCheckedAnswer;
    }
    // Logs the text id instead of opening a box. Tests clear the log before the command they
    // watch, so comparing the whole vector also proves that the message came exactly once.
    int ShowMessage(UINT nTextId, UINT) override
    {
        messages.push_back(nTextId);
        return nMessageAnswer;
    }

    std::deque<DWORD> altEndings;
    // A first value of 0 means Cancel; the pair is the number of lines and the bars on a line.
    std::pair<int, int> emptyPages { 0, 0 };
    std::pair<int, int> asked { 0, 0 };
    bool bTempoOk = true;
    CString expression;
    bool bTick = false;
    // Plays the button pressed in AskChecked. It stays in force until a test changes it, as Reset
    // renews the fixture and not the prompts.
    int nCheckedAnswer = IDOK;
    CString question;
    int nChecked = 0;
    int nAsked = 0;
    int nMessageAnswer = IDOK;
    std::vector<UINT> messages;
};

// A piano part of two braced staves (treble, bass) and four bars, laid out, with a context on
// its first line. Content is added directly, before the layout.
struct CClickFixture
{
    // Without a MIDI document unless a test binds one.
    test::CFakeMidiHost document;
    CScore score;
    // Members are destroyed in reverse order, so the document declared above outlives the stack
    // and both transactions that are built on its address.
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    // Has no undo stack. Content made through it adds no step, which is why tests can expect a
    // count of exactly 1 after the one command they run.
    CEditTransaction direct { &document, &document.GetObjectIdCounter() };
    CClickTestView view;
    std::unique_ptr<CScoreContext> pContext;
    CPart* pPart = nullptr;

    // Both staves get their clef in bar 0 and the four bars the same natural width. The score is
    // bound to the document before the part is made, and the staves are relinked once the clefs
    // are in place.
    CClickFixture()
    {
        score.SetOwner(&document);
        document.SetScore(&score);
        pPart = test::AddFixturePart(score, 2, 4);
        CSystemManager& manager = Manager();
        // Braces the two staves. The hidden twins of dynamics and hairpins in the tests below
        // depend on this pairing.
        manager.SetGrandStaffGrouping(nullptr);
        manager.GetStaff(0)->GetMeasure(0)->AddChunk(
            new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_TREBLE));
        manager.GetStaff(1)->GetMeasure(0)->AddChunk(
            new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_BASS));
        for (CSystem* pBar : manager.GetSystems())
            pBar->SetWidth(12000);
        manager.RelinkAllStaves();
    }
    ~CClickFixture()
    {
        // The context goes first because it works on the score and the transaction. The recorded
        // operations go next, while the score they refer to still exists, and the document lets go
        // of the score before the score member is destroyed.
        pContext.reset();
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    CSystemManager& Manager() { return *pPart->GetSystemManager(); }
    CMeasure* Measure(int nStaff, int nBar) { return Manager().GetStaff(nStaff)->GetMeasure(nBar); }
    // Positions are offsets inside the bar. Codes count staff steps: 0x88000 is the bottom line of
    // a five-line staff and 0x88004 the middle one. Duration code 4 is a quarter and 5 an eighth.
    // Gives null when the event or the stem could not be made. The chord has no drawn object until
    // Layout has run.
    CStemChunk* AddChord(
        int nStaff, int nBar, int nPosition, std::initializer_list<int> codes, int nDuration = 4)
    {
        CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&direct, Measure(nStaff, nBar), nPosition);
        CStemChunk* pStem = pEvent ? CStemChunk::GetOrInsert(&direct, pEvent, -1, nDuration) : nullptr;
        for (int nCode : codes)
            if (pStem)
                CNoteChunk::Insert(&direct, pStem, nCode);
        return pStem;
    }
    // A quarter rest in voice slot 0; null when the event could not be inserted.
    CRestChunk* AddRest(int nStaff, int nBar, int nPosition)
    {
        CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&direct, Measure(nStaff, nBar), nPosition);
        return pEvent ? CRestChunk::Insert(&direct, pEvent, 0, 4) : nullptr;
    }
    // The lower staff as a six-string tablature.
    void MakeLowerStaffTablature()
    {
        // Call it before Layout. Every bar carries its own line count, so all four are changed,
        // while the clef stands in bar 0 alone.
        for (int nBar = 0; nBar < 4; ++nBar)
            Measure(1, nBar)->SetLineCount(6);
        for (CMeasureChunk* pChunk : Measure(1, 0)->GetChunks())
            if (auto* pClef = dynamic_cast<CClefChunk*>(pChunk))
                pClef->SetKind(CClefChunk::KIND_TABLATURE);
    }
    // The pitch is in 1/256 of a staff step, unlike the codes given to ClickIn: code 0x87FFA
    // corresponds to pitch 0x87FFA00.
    CSimpleMeasureChunk* AddSymbol(int nStaff, int nBar, DWORD tag, int nKind, int nPosition, int nPitch)
    {
        CSimpleMeasureChunk* pSymbol
            = direct.InsertSimpleMeasureChunk(Measure(nStaff, nBar), tag, nKind, nPosition);
        if (pSymbol)
            pSymbol->ChangePitch(&direct, nPitch);
        return pSymbol;
    }
    // Lays the score out and puts the context on the first line.
    void Layout()
    {
        // Relinking and the measure times come before the reformatting. A fresh context is made on
        // every call, so a highlight, selection or drawn object taken from the previous one must
        // not be used afterwards. The assertion at the end leaves only this function; the calling
        // test runs on.
        Manager().RelinkAllStaves();
        score.RecalcMeasureTimes();
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        pContext->SetPageIndex(0);
        pContext->SetLineIndex(0);
        ASSERT_TRUE(pContext->ForceSync());
    }
    CScoreContext& Context() { return *pContext; }
    CZAVStaff* LineStaff(int nStaff) { return Context().GetCurrentLine()->GetStaff(nStaff); }

    // The click on a staff position code in a bar of the current line, at a fraction of the bar's
    // content; the pointer is hit-tested first, as the mouse handlers do.
    TScoreClick ClickIn(int nStaff, int nBar, int nCode, double dFraction = 0.5)
    {
        // The bar number counts from the start of the current line, which equals the bar's index
        // in the part only while the context is on the first line.
        CZAVStaff* pStaff = LineStaff(nStaff);
        int x = pStaff->GetLeft();
        for (int b = 0; b < nBar; ++b)
            x += pStaff->GetMeasure(b)->GetWidth();
        CMeasure* pMeasure = pStaff->GetMeasure(nBar);
        // A fraction of 0.5 is the middle of the content, not of the bar: with content starting at
        // 1000 and 10000 wide, the click falls 6000 after the bar's left edge.
        x += pMeasure->GetContentStart() + int(pMeasure->GetContentWidth() * dFraction);
        // The painter converts a staff position for the staff it is set to, so the staff has to be
        // chosen before the height is worked out.
        Context().GetPainter().SetStaff(pStaff);
        const TScoreClick click { CPoint(Context().LogicalToView(CPoint(x, 0)).x,
                                      Context().GetPainter().StaffPositionToY(nCode)),
            CPoint(x, 0), 0 };
        // The hit test leaves the highlighted object and the staff under the pointer in the
        // context, and the tools act on these as well as on the click itself.
        Context().HitTest({ click.view, click.logical }, false, 0);
        return click;
    }
    // The click on the middle of the chunk's drawn object (or of its area with the given flags:
    // 0x100 accidental, 0x200 marks above, 0x400 marks below); the chunk is highlighted afterwards.
    TScoreClick ClickOn(CChunk* pChunk, unsigned nArea = 0)
    {
        // Looks through the staves of the current line until one of them holds a drawn object of
        // the chunk with exactly the wanted area bits. With the default of 0 an accidental or a
        // group of marks is passed over in favour of the chunk's main object.
        for (int s = 0; s < Context().GetCurrentLine()->GetStaffCount(); ++s) {
            CZAVStaff* pStaff = LineStaff(s);
            CDrawnObject* pObject = nullptr;
            for (int nIndex : pChunk->GetDrawnObjectIndices()) {
                CDrawnObject* pCandidate = pStaff->GetDrawnObjectPool()->Get(nIndex);
                // An index is only a slot in the staff's pool, and another staff can have a
                // different object in the same slot, so the chunk and the staff are compared too.
                if (pCandidate && pCandidate->GetChunk() == pChunk && pCandidate->GetStaff() == pStaff
                    && (pCandidate->GetFlags() & 0x700u) == nArea) {
                    pObject = pCandidate;
                    break;
                }
            }
            if (!pObject)
                continue;
            const int x = pStaff->GetLeft() + (pObject->GetLeft() + pObject->GetRight()) / 2;
            // Top and bottom are in 1/256 of a step. An object from 0x8800200 to 0x8800600 has its
            // middle at 0x8800400, and shifting by 8 gives code 0x88004.
            const int nCode = int(unsigned((pObject->GetTop() + pObject->GetBottom()) / 2) >> 8);
            Context().GetPainter().SetStaff(pStaff);
            const TScoreClick click { CPoint(Context().LogicalToView(CPoint(x, 0)).x,
                                          Context().GetPainter().StaffPositionToY(nCode)),
                CPoint(x, 0), 0 };
            Context().HitTest({ click.view, click.logical }, false, 0);
            // A miss is reported without ending the test, and the click is still returned, so a
            // later assertion in the same test can fail as a consequence of this one.
            EXPECT_TRUE(
                Context().GetHighlightedObject() && Context().GetHighlightedObject()->GetChunk() == pChunk)
                << "no hit on the chunk";
            if (Context().GetHighlightedObject()) {
                EXPECT_EQ(Context().GetHighlightedObject()->GetFlags() & 0x700u, nArea) << "another area hit";
            }
            return click;
        }
        // Reached when no staff of the current line has the object: the chunk was laid out on
        // another line, is not drawn at all, or lacks the area asked for.
        ADD_FAILURE() << "the chunk is not laid out on the line";
        return {};
    }
    // The id of the newest group on the stack, or 0 with an empty stack. It says nothing about how
    // many steps a command made, so tests compare the count as well.
    UINT NewestStep() const
    {
        return stack.GetUndoCount() > 0 ? stack.GetGroup(stack.GetUndoCount() - 1)->GetNameId() : 0;
    }
    // Comparing these bytes before an edit and after its undo covers the whole saved state of the
    // score, not just the values a test happens to look at.
    std::vector<BYTE> Save() { return test::SaveScoreBytes(score); }
};

// A MIDI document bound to the fixture's score while it lives; the undo steps that may point
// into it go first.
struct CBoundMidi
{
    explicit CBoundMidi(CClickFixture& fixture)
        : f(fixture)
    {
        // The document learns of the MIDI document and of the undoable transaction before the
        // score is attached, since attaching is what gives the score's notes and staves their MIDI
        // counterparts.
        midi.AttachDocument(&f.document);
        f.document.SetMidi(&midi);
        f.document.SetTransaction(&f.transaction);
        midi.AttachScore(&f.score);
    }
    // Runs before the fixture is destroyed when the object is a local of the test. The undo steps
    // are deleted while the MIDI objects they may refer to are alive; then the score is detached
    // and the document forgets the pointer, as the MIDI member dies right after this body.
    ~CBoundMidi()
    {
        f.stack.DeleteOperationList();
        midi.AttachScore(nullptr);
        f.document.SetMidi(nullptr);
    }
    CBoundMidi(const CBoundMidi&) = delete;
    CBoundMidi& operator=(const CBoundMidi&) = delete;

    CClickFixture& f;
    CMidi midi;
};

class ClickToolsTest : public ::testing::Test
{
protected:
    // Saves the palette mode before changing it. The key state function reports every key as up,
    // so a modifier held on the machine that runs the tests cannot change what a click does.
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        m_nSavedMode = GetPaletteModeBits();
        Palette().SetMode(PALETTE_MODE_INSERT);
        Palette().ClearToolSelection(true);
        CPaletteManager::SetKeyStateFunction([](int) -> short { return 0; });
        m_pPreviousPrompts = SetScoreEditPrompts(&prompts);
        Reset();
    }
    void TearDown() override
    {
        // A hint an insertion queued is answered by this test's prompts, not left to open a real
        // message box inside the next test's modal loop.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), kQMQtTaskEvent);
        // The fixture goes while the scripted prompts are still installed. The playing query is
        // cleared as well, because a test that sets it would otherwise stop note entry in the
        // tests after it.
        f.reset();
        SetScorePlayingQuery({});
        SetScoreEditPrompts(m_pPreviousPrompts);
        Palette().ClearToolSelection(true);
        CPaletteManager::SetKeyStateFunction({});
        SetPaletteModeBits(m_nSavedMode);
        QLoggingCategory::setFilterRules(QString());
    }
    static CPaletteManager& Palette() { return CPaletteManager::GetInstance(); }
    // Gives a row of a table a fresh score and an empty undo stack. The old fixture is destroyed
    // before the new one is made. The mode returns to Insert, so a test of the eraser has to set
    // Delete mode after this call.
    void Reset()
    {
        f.reset();
        f = std::make_unique<CClickFixture>();
        Palette().ClearToolSelection(true);
        Palette().SetMode(PALETTE_MODE_INSERT);
    }
    // Replaces the whole tool selection, choosing the tools in the order given; an empty list
    // leaves no tool active.
    void Tools(std::initializer_list<int> tools)
    {
        Palette().ClearToolSelection(true);
        for (int nTool : tools)
            Palette().SelectTool(nTool);
    }

    CScriptedPrompts prompts;
    std::unique_ptr<CClickFixture> f;
    IScoreEditPrompts* m_pPreviousPrompts = nullptr;
    unsigned m_nSavedMode = 0;
};

// Where a row clicks: on a chunk the fixture made, or at a staff position of a bar.
struct TToolRow
{
    // A row of the table below: the tools to select, the id of the step expected, and a function
    // that fills the score, lays it out and returns the click. A row with step 0 expects a click
    // that changes nothing.
    const char* pszName;
    std::vector<int> tools;
    UINT nExpectedStep; // 0: nothing is pushed
    std::function<TScoreClick(CClickFixture&)> prepare;
    bool bPrimary = true;
};

TEST_F(ClickToolsTest, EveryToolRowEditsAsOneNamedStepThatUndoGivesBackExactly)
{
    const auto onChord = [](CClickFixture& fx) {
        CStemChunk* pStem = fx.AddChord(0, 1, 8000, { 0x88002 });
        fx.Layout();
        return fx.ClickOn(pStem);
    };
    const auto onNote = [](CClickFixture& fx) {
        CStemChunk* pStem = fx.AddChord(0, 1, 8000, { 0x88002 });
        fx.Layout();
        return fx.ClickOn(pStem->GetFirstNote());
    };
    // The second chord repeats both pitches of the first. The multiple tie and the two-stem
    // tremolo need such a partner after the clicked chord.
    const auto onChordWithNext = [](CClickFixture& fx) {
        CStemChunk* pStem = fx.AddChord(0, 1, 4000, { 0x88002, 0x88006 });
        fx.AddChord(0, 1, 20000, { 0x88002, 0x88006 });
        fx.Layout();
        return fx.ClickOn(pStem);
    };
    // Uses the barline that ends bar 1, with further bars after it, so the tool works on a barline
    // inside the part and not on its last one.
    const auto onBarline = [](CClickFixture& fx) {
        fx.Layout();
        return fx.ClickOn(fx.Manager().GetSystem(1)->GetEndBarline());
    };
    // Binds the bar and the code now and lays out later, because the fixture the row will use does
    // not exist while the table is built.
    const auto inBar = [](int nBar, int nCode) {
        return [nBar, nCode](CClickFixture& fx) {
            fx.Layout();
            return fx.ClickIn(0, nBar, nCode);
        };
    };
    // Two rows expect a refusal: a note 12 steps below the bottom line, and a repeat of the last
    // measure in bar 0, which has no bar before it. Codes outside 0x88000 to 0x88008 place a
    // symbol off the staff; 0x87FFA is six steps below it and 0x8800E six above.
    const std::vector<TToolRow> rows = {
        { "quarter note in an empty bar", { 16403 }, 44009, inBar(1, 0x88004) },
        { "quarter rest in an empty bar", { 16425 }, 44013, inBar(1, 0x88004) },
        { "cluster on a stem", { 16409 }, 44007, onChord },
        { "staccato on a stem", { 16434 }, 44041, onChord },
        { "fermata on a stem", { 16439 }, 44162, onChord },
        { "dot on a stem", { 16432 }, 44085, onChord },
        { "sharp on a note", { 16416 }, 44046, onNote },
        { "quarter note 12 steps below the bottom line", { 16403 }, 0, inBar(1, 0x88000 - 12) },
        { "barline tool on a barline", { 16457 }, 44117, onBarline },
        { "barline tool inside a bar", { 16456 }, 44012, inBar(1, 0x88004) },
        { "bass clef inside a bar", { 16448 }, 44070, inBar(2, 0x88004) },
        { "forte", { 16513 }, 44024, inBar(2, 0x87FFA) },
        { "Lento", { 16518 }, 44028, inBar(2, 0x8800E) },
        { "breath", { 16551 }, 44038, inBar(2, 0x8800A) },
        { "rehearsal number 3", { 16539 }, 44039, inBar(2, 0x8800A) },
        { "pedal mark", { 16532 }, 44036, inBar(2, 0x87FF8) },
        { "3/4 time", { 16478 }, 44068, inBar(2, 0x88004) },
        { "two sharps", { 16484 }, 44069, inBar(2, 0x88004) },
        { "Segno on a barline", { 16467 }, 44083, onBarline },
        { "repeat last measure", { 16473 }, 44086, inBar(2, 0x88004) },
        { "repeat last measure in the first bar", { 16473 }, 0, inBar(0, 0x88004) },
        { "multi-measure rest", { 16431 }, 44088, inBar(2, 0x88004) },
        { "tempo mark", { 16528 }, 44096, inBar(2, 0x8800E) },
        { "expression", { 16563 }, 44189, inBar(2, 0x8800E) },
        { "end of alternative ending on a barline", { 16469 }, 44122, onBarline },
        { "multiple tie on a chord", { 16415 }, 44051, onChordWithNext },
        { "two-stem tremolo on a chord", { 16565 }, 44192, onChordWithNext },
    };
    for (const TToolRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        Reset();
        prompts.expression = "dolce";
        Tools({});
        // The tools are selected before the layout and the hit test, since what the pointer can
        // hit depends on the active tool and mode.
        for (int nTool : row.tools)
            Palette().SelectTool(nTool);
        const TScoreClick click = row.prepare(*f);
        // Saved after the row's preparation, which puts content into the score and lays it out.
        // Taken earlier, the bytes could not equal those after the undo.
        const std::vector<BYTE> before = f->Save();
        const int nSteps = f->stack.GetUndoCount();
        f->Context().ApplyPaletteTool(click, row.bPrimary);
        if (row.nExpectedStep == 0) {
            EXPECT_EQ(f->stack.GetUndoCount(), nSteps);
            EXPECT_EQ(f->Save(), before);
            continue;
        }
        // One step more, however many objects the tool touched. This is fatal because the undo
        // below would otherwise take back something else or nothing.
        ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
        EXPECT_EQ(f->NewestStep(), row.nExpectedStep);
        // Guards the comparison after the undo: a step that changed nothing would pass that one by
        // itself.
        EXPECT_NE(f->Save(), before);
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(f->Save(), before);
    }
}

TEST_F(ClickToolsTest, NoteEntryStemDirectionAndTheRangeAroundTheStaff)
{
    f->Layout();
    // Reads the bar anew on every call, as each undo removes the event. Returns the stem in slot 0
    // of the bar's first event, or null when the bar is empty.
    const auto insertedStem = [&]() -> CStemChunk* {
        for (CMeasureChunk* pChunk : f->Measure(0, 1)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                return dynamic_cast<CStemChunk*>(pEvent->GetVoice(0));
        return nullptr;
    };
    Tools({ 16403 });
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    ASSERT_NE(insertedStem(), nullptr);
    EXPECT_TRUE(insertedStem()->IsStemDown()) << "the left button at the middle line";
    ASSERT_TRUE(f->stack.Undo());
    // The same click with the other button; the undo before it matters, since on an occupied spot
    // the tool would work on the existing chord.
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), false);
    ASSERT_NE(insertedStem(), nullptr);
    EXPECT_FALSE(insertedStem()->IsStemDown()) << "the right button flips it";
    ASSERT_TRUE(f->stack.Undo());

    const int nTop = f->LineStaff(0)->GetTopPosition();
    const int nSteps = f->stack.GetUndoCount();
    // The staff gives its position without the 0x80000 bit that the click codes carry. With the
    // top line at 0x8008, 12 steps above is 0x8014 and the click code 0x88014. One step less is
    // accepted, which fixes the limit at 11.
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x80000 | (nTop + 12)), true);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps) << "12 steps above the top line";
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x80000 | (nTop + 11)), true);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1) << "11 steps above the top line";

    // While the document plays nothing is inserted.
    SetScorePlayingQuery([](const CScore*) { return true; });
    // Clicks in an empty bar at the middle line, where the same tool worked a moment ago, so the
    // playing query is the only thing that can hold the note back.
    f->Context().ApplyPaletteTool(f->ClickIn(0, 2, 0x88004), true);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1);
}

TEST_F(ClickToolsTest, TextToolsOpenTheEditorForANewTextOrRehearsalMark)
{
    f->Layout();
    struct Case
    {
        int nTool;
        bool bPrimary;
        int nKind;
    };
    // The first two cases differ in the button alone: the right one opens no editor for tool
    // 16529. Tool 16577 opens the editor for a rehearsal mark, and 16530 opens none.
    for (const Case& c : { Case { 16529, true, CScoreContext::TEXT_EDIT_NEW },
             Case { 16529, false, CScoreContext::TEXT_EDIT_NONE },
             Case { 16577, true, CScoreContext::TEXT_EDIT_NEW_REHEARSAL },
             Case { 16530, true, CScoreContext::TEXT_EDIT_NONE } }) {
        SCOPED_TRACE(c.nTool);
        // An editor left open by the previous case, or a highlight that remained, would decide the
        // result of the next one, so both are dropped first.
        f->Context().EndTextEdit(false);
        f->Context().ForgetHighlight();
        Tools({ c.nTool });
        const int nSteps = f->stack.GetUndoCount();
        f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), c.bPrimary);
        EXPECT_EQ(f->Context().GetTextEditKind(), c.nKind);
        EXPECT_EQ(f->Context().GetTextEditor() != nullptr, c.nKind != CScoreContext::TEXT_EDIT_NONE);
        EXPECT_EQ(f->stack.GetUndoCount(), nSteps) << "opening the editor records nothing";
    }
    f->Context().EndTextEdit(false);
}

TEST_F(ClickToolsTest, TheNoteToolOnAStemBuildsAChordOrRewritesTheStem)
{
    CStemChunk* pStem = f->AddChord(0, 1, 8000, { 0x88002 });
    f->Layout();
    Tools({ 16403 });
    // A new pitch on a stem of the tool's duration adds a head.
    TScoreClick click = f->ClickOn(pStem);
    // Moves only the height. The horizontal place stays on the stem, so the second hit test still
    // finds the chord while the click means another pitch.
    click.view.y = f->Context().GetPainter().StaffPositionToY(0x88004);
    f->Context().HitTest({ click.view, click.logical }, false, 0);
    ASSERT_NE(f->Context().GetHighlightedObject(), nullptr);
    ASSERT_EQ(f->Context().GetHighlightedObject()->GetChunk(), pStem);
    f->Context().ApplyPaletteTool(click, true);
    EXPECT_EQ(pStem->CountNotes(), 2);
    EXPECT_EQ(f->NewestStep(), 44007u);
    // At a pitch it holds: duration, dots and hidden state are rewritten.
    Tools({ 16404, 16432 });
    // The mode has to be set after the tools and before the hit. Tool 16404 brings duration code
    // 5, 16432 one dot, and the hidden mode the hidden state; the click at 0x88002, which the
    // chord already holds, writes the three together.
    Palette().SetMode(PALETTE_MODE_INSERT | PALETTE_MODE_HIDDEN_SYMBOLS);
    click = f->ClickOn(pStem);
    click.view.y = f->Context().GetPainter().StaffPositionToY(0x88002);
    f->Context().HitTest({ click.view, click.logical }, false, 0);
    ASSERT_NE(f->Context().GetHighlightedObject(), nullptr);
    f->Context().ApplyPaletteTool(click, true);
    EXPECT_EQ(f->NewestStep(), 44158u);
    // Still the two heads from the first half: the pitch clicked is in the chord already, so no
    // third head is made.
    EXPECT_EQ(pStem->CountNotes(), 2);
    EXPECT_EQ(pStem->GetDurationCode(), 5);
    EXPECT_EQ(pStem->GetDots(), 1);
    EXPECT_TRUE(pStem->IsHidden());
}

// The lower staff as a six-string tablature: the note tool puts a note on the string under the
// click, in voice slot 0 for the left button and 1 for the right, and fret entry takes the digits
// typed next; a click between two strings makes nothing.
TEST_F(ClickToolsTest, TheNoteToolOnATablatureStaffPutsANoteOnTheStringForFretEntry)
{
    f->MakeLowerStaffTablature();
    f->Layout();
    // A staff that was not recognised as tablature would take an ordinary note, and the
    // expectations below would fail for a misleading reason.
    ASSERT_TRUE(f->LineStaff(1)->IsTablature());
    // Its lines lie on the odd codes from 0x87FFF up.
    ASSERT_EQ(f->LineStaff(1)->GetBottomPosition(), 0x7FFF);
    const std::vector<BYTE> before = f->Save();
    Tools({ 16403 });

    // The lines lie on odd codes, so the even code 0x88002 falls between 0x88001 and 0x88003.
    f->Context().ApplyPaletteTool(f->ClickIn(1, 1, 0x88002), true);
    EXPECT_EQ(f->stack.GetUndoCount(), 0) << "between two strings";
    EXPECT_EQ(f->Context().GetFretEntryNote(), nullptr);

    f->Context().ApplyPaletteTool(f->ClickIn(1, 1, 0x88001), true);
    EXPECT_EQ(f->NewestStep(), 44009u);
    CTabulatureNoteChunk* pNote = f->Context().GetFretEntryNote();
    ASSERT_NE(pNote, nullptr) << "fret entry outlives the click's re-layout";
    EXPECT_EQ(pNote->GetString(), 1);
    EXPECT_EQ(pNote->GetStringCode(), 0x88001) << "its fret is drawn on the clicked line";
    EXPECT_EQ(pNote->GetStem()->GetDurationCode(), 4);
    EXPECT_FALSE(pNote->GetStem()->IsStemDown());
    // Sends the key press and then the character, the order in which a window gets them. The first
    // digit gives fret 1 and the second extends it to 12.
    for (const char ch : std::string("12")) {
        EXPECT_TRUE(f->Context().OnKeyDown(UINT(ch), 1));
        EXPECT_TRUE(f->Context().OnChar(UINT(ch), 1));
    }
    EXPECT_EQ(pNote->GetFret(), 12);

    // Clicking elsewhere starts entry on a new note, and the finished one keeps its fret. The
    // lowest line is string 0, and the right button shows up as a stem pointing down.
    f->Context().ApplyPaletteTool(f->ClickIn(1, 2, 0x87FFF), false);
    CTabulatureNoteChunk* pRight = f->Context().GetFretEntryNote();
    ASSERT_NE(pRight, nullptr);
    EXPECT_NE(pRight, pNote);
    EXPECT_EQ(pRight->GetString(), 0);
    EXPECT_TRUE(pRight->GetStem()->IsStemDown()) << "voice slot 1";

    // The number of steps that typed digits make is not assumed here; the stack is emptied and the
    // bytes must be those of the empty score.
    while (f->stack.GetUndoCount() > 0)
        ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);
}

// On a tablature staff the rest tool's button chooses the voice slot, as the note tool's does: the
// right button's rest goes into slot 1, and a second right click on that event adds nothing.
TEST_F(ClickToolsTest, ARestOnATablatureStaffTakesTheButtonsVoiceSlot)
{
    f->MakeLowerStaffTablature();
    f->Layout();
    ASSERT_TRUE(f->LineStaff(1)->IsTablature());
    Tools({ 16425 });
    f->Context().ApplyPaletteTool(f->ClickIn(1, 1, 0x88001), false);
    EXPECT_EQ(f->NewestStep(), 44013u);
    std::vector<CVerticalEventChunk*> events;
    // The bar was empty, so the single event found is the one the click made. It is kept for the
    // two clicks that follow, which aim at the event itself.
    f->Measure(1, 1)->CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), 1u);
    CVerticalEventChunk* pEvent = events[0];
    EXPECT_EQ(pEvent->GetVoice(0), nullptr);
    auto* pRest = dynamic_cast<CRestChunk*>(pEvent->GetVoice(1));
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pRest->GetDurationCode(), 4);

    const int nSteps = f->stack.GetUndoCount();
    // Slot 1 already holds the first rest. The same event then accepts one from the left button,
    // which shows that a filled slot blocks its own button and not the event.
    f->Context().ApplyPaletteTool(f->ClickOn(pEvent), false);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps) << "slot 1 is taken";
    EXPECT_EQ(pEvent->CountVoices(false), 1);
    f->Context().ApplyPaletteTool(f->ClickOn(pEvent), true);
    EXPECT_NE(dynamic_cast<CRestChunk*>(pEvent->GetVoice(0)), nullptr) << "the left button's slot 0";
}

// A tablature note sounds as its MIDI twin plays when the click makes it and again with each fret
// digit typed or erased, at the pitch the new fret gives.
TEST_F(ClickToolsTest, ATablatureNoteSoundsWhenMadeAndAtEachFretDigit)
{
    f->MakeLowerStaffTablature();
    f->Layout();
    // Bound after the layout and declared after the fixture's content, so the binding ends before
    // the fixture does. Without it the new note would have no MIDI twin to take the pitch from.
    CBoundMidi bound(*f);
    struct TSound
    {
        int nPitch;
        int nDuration;
    };
    std::vector<TSound> sounds;
    // Replaces the sound output by a list. The function refers to a local vector, so the previous
    // output has to be put back before this test returns.
    const NotePreviewOutput previous = SetNotePreviewOutput([&sounds](int nPitch, int nDuration, int, bool) {
        sounds.push_back({ nPitch, nDuration });
    });
    Tools({ 16403 });
    f->Context().ApplyPaletteTool(f->ClickIn(1, 1, 0x88001), true);
    CTabulatureNoteChunk* pNote = f->Context().GetFretEntryNote();
    ASSERT_NE(pNote, nullptr);
    ASSERT_NE(pNote->GetMidiNote(), nullptr);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].nPitch, pNote->GetMidiNote()->GetKey());
    EXPECT_GT(sounds[0].nDuration, 0) << "a preview of no length is silent";
    // The pitch at which the new note sounded serves as the base: fret 3 must sound three
    // semitones higher, and erasing the digit must return to it. No tuning is written into the
    // test.
    const int nOpenString = sounds[0].nPitch;
    EXPECT_TRUE(f->Context().OnChar(UINT('3'), 1));
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1].nPitch, nOpenString + 3);
    EXPECT_GT(sounds[1].nDuration, 0);
    EXPECT_TRUE(f->Context().OnKeyDown(VK_BACK, 1));
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[2].nPitch, nOpenString);
    EXPECT_GT(sounds[2].nDuration, 0);
    SetNotePreviewOutput(previous);
    // Entry ends while its note still exists. The document's MIDI pointer is cleared here, and the
    // binding's destructor clears it once more, which changes nothing.
    f->Context().EndFretEntry();
    f->document.SetMidi(nullptr);
}

TEST_F(ClickToolsTest, LeftBeamTwiceBeamsTwoNotesAndComesBack)
{
    f->Layout();
    Tools({ 16404, 16412 });
    ASSERT_TRUE(Palette().IsToolActive(16412));
    // The first click is at 0.2 of the bar and the second at 0.6, far enough apart to make two
    // events and not a chord. The palette changes its active beam tool after each click, so the
    // second click uses a tool the test did not select.
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004, 0.2), true);
    EXPECT_TRUE(Palette().IsToolActive(16410)) << "Right Beam takes over";
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004, 0.6), true);
    EXPECT_TRUE(Palette().IsToolActive(16412)) << "and hands back to Left Beam";
    std::vector<CVerticalEventChunk*> events;
    f->Measure(0, 1)->CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), 2u);
    auto* pFirst = dynamic_cast<CStemChunk*>(events[0]->GetVoice(0));
    auto* pSecond = dynamic_cast<CStemChunk*>(events[1]->GetVoice(0));
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_TRUE(pFirst->IsBeamed());
    // Both stems must share one beam object; two beams of one stem each would satisfy IsBeamed on
    // its own.
    EXPECT_EQ(pFirst->GetBeam(), pSecond->GetBeam());
}

TEST_F(ClickToolsTest, GraceNotesDotsAndTheAlternativeEndingTools)
{
    f->Layout();
    // An acciaccatura gets half the stem height of a plain note.
    Tools({ 16404 });
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88002, 0.3), true);
    std::vector<CVerticalEventChunk*> events;
    f->Measure(0, 1)->CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), 1u);
    // The sign of the height carries the stem's direction, so the sizes are compared without it.
    const int nPlain = std::abs(dynamic_cast<CStemChunk*>(events[0]->GetVoice(0))->GetStemHeight());
    Tools({ 16404, 16574 });
    ASSERT_TRUE(Palette().IsToolActive(16574));
    f->Context().ApplyPaletteTool(f->ClickIn(0, 2, 0x88002, 0.3), true);
    events.clear();
    f->Measure(0, 2)->CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->GetGraceKind(), 1);
    // Integer division: the expected size is rounded down when the plain height is odd.
    EXPECT_EQ(std::abs(dynamic_cast<CStemChunk*>(events[0]->GetVoice(0))->GetStemHeight()), nPlain / 2);

    // Dots: added and kept within 0 to 6.
    auto* pStem = dynamic_cast<CStemChunk*>(events[0]->GetVoice(0));
    // Start, change and expected result: 5 + 2 = 7 is held at 6, and 1 - 2 = -1 is held at 0.
    for (const auto& [nStart, nAdd, nResult] :
        { std::tuple { 5, 2, 6 }, std::tuple { 1, 1, 2 }, std::tuple { 6, 1, 6 }, std::tuple { 1, -2, 0 } }) {
        // A null transaction sets the start value directly, without recording it.
        pStem->ChangeDots(nullptr, nStart, false);
        f->Context().SetDots(pStem, nAdd);
        EXPECT_EQ(pStem->GetDots(), nResult) << nStart << " + " << nAdd;
    }

    // Start alt rep answered Cancel changes nothing and still selects End alt rep.
    Tools({ 16468 });
    // The queue of scripted endings is empty here, so the question is answered Cancel. The palette
    // moves on to tool 16469 even so.
    const int nSteps = f->stack.GetUndoCount();
    f->Context().ApplyPaletteTool(f->ClickOn(f->Manager().GetSystem(1)->GetEndBarline()), true);
    EXPECT_EQ(prompts.nAsked, 1);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps);
    EXPECT_TRUE(Palette().IsToolActive(16469));
    // Answered with endings 1 and 2 they are set, and the tools alternate again.
    Tools({ 16468 });
    prompts.altEndings.push_back(0x3);
    CBarlineChunk* pBarline = f->Manager().GetSystem(1)->GetEndBarline();
    f->Context().ApplyPaletteTool(f->ClickOn(pBarline), true);
    EXPECT_EQ(pBarline->GetEndingNumbers(), 0x3u);
    EXPECT_EQ(f->NewestStep(), 44122u);
}

TEST_F(ClickToolsTest, HiddenModeWithoutAToolHidesAndShowsADynamic)
{
    CSimpleMeasureChunk* pForte = f->AddSymbol(0, 2, MakeZAVTag("dyns"), 8, 4000, 0x87FFA00);
    // The symbol is shown at first. With no tool and the hidden mode on, the first click hides it;
    // the second must still find the hidden symbol to show it again.
    f->Layout();
    Tools({});
    Palette().SetMode(PALETTE_MODE_INSERT | PALETTE_MODE_HIDDEN_SYMBOLS);
    f->Context().ApplyPaletteTool(f->ClickOn(pForte), true);
    EXPECT_TRUE(pForte->IsHidden());
    f->Context().ApplyPaletteTool(f->ClickOn(pForte), true);
    EXPECT_FALSE(pForte->IsHidden());
}

TEST_F(ClickToolsTest, TheRightButtonTieMirrorsTheLeft)
{
    CStemChunk* pHigh = f->AddChord(0, 1, 4000, { 0x88006 });
    f->AddChord(0, 1, 20000, { 0x88006 });
    CStemChunk* pLow = f->AddChord(0, 2, 4000, { 0x88002 });
    f->AddChord(0, 2, 20000, { 0x88002 });
    f->Layout();
    Tools({ 16414 });
    // One note lies above the middle line and is tied with the right button, the other lies below
    // it and is tied with the left. Both ties must end with the same value of property 1.
    f->Context().ApplyPaletteTool(f->ClickOn(pHigh->GetFirstNote()), false);
    f->Context().ApplyPaletteTool(f->ClickOn(pLow->GetFirstNote()), true);
    CTieChunkData* pRight = pHigh->GetFirstNote()->GetTie(CNoteChunk::LINK_OUTGOING);
    CTieChunkData* pLeft = pLow->GetFirstNote()->GetTie(CNoteChunk::LINK_OUTGOING);
    ASSERT_TRUE(pRight && pLeft);
    EXPECT_EQ(pRight->GetProperty(1), pLeft->GetProperty(1));
}

TEST_F(ClickToolsTest, MultipleTieTiesEveryNoteAndTheRightButtonBendsThemTheOtherWay)
{
    CStemChunk* pLeft = f->AddChord(0, 1, 4000, { 0x88002, 0x88006 });
    f->AddChord(0, 1, 20000, { 0x88002, 0x88006 });
    CStemChunk* pRight = f->AddChord(0, 2, 4000, { 0x88002, 0x88006 });
    f->AddChord(0, 2, 20000, { 0x88002, 0x88006 });
    f->Layout();
    Tools({ 16415 });
    f->Context().ApplyPaletteTool(f->ClickOn(pLeft), true);
    f->Context().ApplyPaletteTool(f->ClickOn(pRight), false);
    // Notes are compared by their index in the chord, lower with lower and upper with upper, since
    // both chords hold the same two pitches. A tool that tied one note alone would fail at the
    // missing tie.
    for (std::size_t i = 0; i < 2; ++i) {
        CTieChunkData* pPlain = pLeft->GetNotes()[i]->GetTie(CNoteChunk::LINK_OUTGOING);
        CTieChunkData* pFlipped = pRight->GetNotes()[i]->GetTie(CNoteChunk::LINK_OUTGOING);
        ASSERT_TRUE(pPlain && pFlipped) << i;
        EXPECT_NE(pPlain->GetProperty(CTieChunkData::PROPERTY_BELOW),
            pFlipped->GetProperty(CTieChunkData::PROPERTY_BELOW));
    }
}

TEST_F(ClickToolsTest, TwoStemTremoloPairsTheNextChordThenOnlyChangesItsStrokes)
{
    CStemChunk* pFirst = f->AddChord(0, 1, 4000, { 0x88004 });
    CStemChunk* pSecond = f->AddChord(0, 1, 20000, { 0x88004 });
    f->Layout();
    Tools({ 16564 });
    f->Context().ApplyPaletteTool(f->ClickOn(pFirst), true);
    auto* pTremolo = dynamic_cast<CLongTremoloChunkData*>(pFirst->GetLongTremolo());
    ASSERT_NE(pTremolo, nullptr);
    EXPECT_EQ(pTremolo->GetSecondStem(), pSecond);
    // Tool 16564 gives one stroke and 16567 four. The second click must change the tremolo already
    // there, so its pointer is compared as well as the stroke count.
    EXPECT_EQ(pTremolo->GetProperty(CLongTremoloChunkData::PROPERTY_STROKES), 1);
    const int nSteps = f->stack.GetUndoCount();
    Tools({ 16567 });
    f->Context().ApplyPaletteTool(f->ClickOn(pFirst), true);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->NewestStep(), 44192u);
    EXPECT_EQ(pFirst->GetLongTremolo(), pTremolo) << "no second tremolo";
    EXPECT_EQ(pTremolo->GetProperty(CLongTremoloChunkData::PROPERTY_STROKES), 4);
}

TEST_F(ClickToolsTest, TheDynamicsHintFollowsInsertionsUntilTicked)
{
    // The program's settings when present, else settings of the test's own.
    IPropertiesOwner ownSettings;
    IPropertiesOwner* pProgramSettings = GetSettingsApp();
    if (!pProgramSettings) {
        // Used only when the program has no settings installed. Property 8365 starts as true, and
        // the owner is a local, so the pointer to it has to be removed before the test returns.
        ownSettings.CreateHiddenProperties(false);
        ownSettings.AddBool(8365, false, true);
        SetSettingsApp(&ownSettings);
    }
    IPropertiesOwner* pSettings = GetSettingsApp();
    GlobalEventFilter::Install();
    // Hints earlier insertions left queued are shown first.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), kQMQtTaskEvent);
    // Hints left over were answered just above and counted; from here on the counter shows this
    // test's insertions alone.
    prompts.nChecked = 0;
    const bool bSaved = pSettings->GetHiddenBool(8365);
    ASSERT_TRUE(pSettings->SetHiddenBool(8365, true));
    f->Layout();
    Tools({ 16513 });
    // The hint is posted as an event and not shown during the click. No event loop runs here, so
    // it is delivered by hand before the counter is read.
    const auto insertForte = [&](int nBar) {
        f->Context().ApplyPaletteTool(f->ClickIn(0, nBar, 0x87FFA), true);
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), kQMQtTaskEvent);
    };
    insertForte(1);
    EXPECT_EQ(prompts.nChecked, 1);
    // The tick is handed back with the second hint, which therefore is still counted; the setting
    // is off afterwards and the third insertion asks nothing.
    prompts.bTick = true;
    insertForte(2);
    EXPECT_EQ(prompts.nChecked, 2);
    EXPECT_FALSE(pSettings->GetHiddenBool(8365));
    insertForte(3);
    EXPECT_EQ(prompts.nChecked, 2) << "ticked: no more hints";
    // Puts the user's own value back when the program's settings were used, since they live on
    // after this test.
    pSettings->SetHiddenBool(8365, bSaved);
    if (!pProgramSettings)
        SetSettingsApp(nullptr);
}

TEST_F(ClickToolsTest, MeasureSymbolsReplaceMirrorAndSetTheDefaultTempo)
{
    const DWORD dyns = MakeZAVTag("dyns");
    CSimpleMeasureChunk* pLento = f->AddSymbol(0, 2, MakeZAVTag("temp"), 1, 9000, 0x8800E00);
    f->Layout();
    // Forte given a highlighted Lento takes its place and height.
    Tools({});
    Palette().SetMode(PALETTE_MODE_INSERT | PALETTE_MODE_HIDDEN_SYMBOLS);
    // The hit is made with the hidden mode on, and the insertion runs after the return to plain
    // Insert mode. The highlighted object carries the Lento from one to the other.
    const TScoreClick onLento = f->ClickOn(pLento);
    Palette().SetMode(PALETTE_MODE_INSERT);
    CDrawnObject* pLentoObject = f->Context().GetHighlightedObject();
    // Copied now, because the insertion takes the Lento out of the bar and its chunk should not be
    // read afterwards.
    const int nLentoPitch = pLento->GetPitch();
    const int nLentoPosition = pLento->GetPosition();
    ASSERT_NE(pLentoObject, nullptr);
    // The height passed, 0x87FF000, differs from the Lento's 0x8800E00 on purpose: the forte has
    // to take the height of the symbol it replaces.
    f->Context().InsertSimpleSymbol(16513, onLento.logical.x, 0x87FF000, false, pLentoObject);
    f->Context().ForgetHighlight();
    Tools({ 16513 });
    EXPECT_EQ(f->NewestStep(), 44024u);
    CMeasureChunk* pForte = f->Measure(0, 2)->GetFirstChunk(dyns);
    ASSERT_NE(pForte, nullptr);
    EXPECT_EQ(pForte->GetPosition(), nLentoPosition);
    EXPECT_EQ(pForte->GetPitch(), nLentoPitch);
    EXPECT_EQ(f->Measure(0, 2)->GetFirstChunk(MakeZAVTag("temp")), nullptr);

    // Below the treble staff of the braced pair: a hidden twin in the bass staff, unless dynamics
    // stay on the active staff; above it: none.
    const auto countIn = [&](int nStaff, int nBar) {
        int n = 0;
        for (CMeasureChunk* pChunk : f->Measure(nStaff, nBar)->GetChunks())
            n += pChunk->GetTag() == dyns;
        return n;
    };
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x87FFA), true);
    EXPECT_EQ(countIn(0, 1), 1);
    ASSERT_EQ(countIn(1, 1), 1);
    EXPECT_TRUE(f->Measure(1, 1)->GetFirstChunk(dyns)->IsHidden());
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(countIn(1, 1), 0) << "the twin belongs to the same step";
    // Property 8388 keeps dynamics on the active staff. It is set back to 0 before the click above
    // the staff, so that the missing twin there is due to the position alone.
    f->document.SetPropertyInt(8388, 1);
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x87FFA), true);
    EXPECT_EQ(countIn(1, 1), 0);
    f->document.SetPropertyInt(8388, 0);
    f->Context().ApplyPaletteTool(f->ClickIn(0, 3, 0x8800E), true);
    EXPECT_EQ(countIn(0, 3), 1);
    EXPECT_EQ(countIn(1, 3), 0);

    // 2/2 (and cut time) in the first bar: half note = 60; 2/4 leaves the tempo.
    for (const auto& [nTool, bHalfNote] :
        { std::pair { 16477, false }, std::pair { 16476, true }, std::pair { 16475, true } }) {
        // Starts every round from another tempo, so that 60 to the half note cannot be left over
        // from the round before. Note value 3 is the half note, one below the quarter's 4.
        f->score.SetDefaultTempo(4, 0, 100);
        Tools({ nTool });
        f->Context().ApplyPaletteTool(f->ClickIn(0, 0, 0x88004), true);
        const CScore::TDefaultTempo& tempo = f->score.GetDefaultTempo();
        EXPECT_EQ(tempo.nNoteValue == 3 && tempo.nBpm == 60, bHalfNote) << nTool;
    }
}

TEST_F(ClickToolsTest, KeySignaturesLeavePercussionAndTablatureStavesAlone)
{
    for (const bool bTablature : { false, true }) {
        SCOPED_TRACE(bTablature ? "tablature" : "percussion");
        Reset();
        if (bTablature) {
            f->MakeLowerStaffTablature();
        } else {
            // The clef decides the kind of staff, so changing it before the layout is enough to
            // make the lower staff percussion.
            for (CMeasureChunk* pChunk : f->Measure(1, 0)->GetChunks())
                if (auto* pClef = dynamic_cast<CClefChunk*>(pChunk))
                    pClef->SetKind(CClefChunk::KIND_PERCUSSION);
        }
        f->Layout();
        const CStaff* pLower = f->Manager().GetStaff(1);
        ASSERT_TRUE(bTablature ? pLower->IsTablature() : pLower->IsPercussion());
        Tools({ 16484 });
        const std::vector<BYTE> before = f->Save();
        // The stamp changes when the context takes up a new layout. It is the only sign that the
        // refused click did anything, as the bytes and the undo stack stay the same.
        const DWORD stamp = f->Context().GetStamp();
        f->Context().ApplyPaletteTool(f->ClickIn(1, 1, 0x88004), true);
        EXPECT_EQ(f->stack.GetUndoCount(), 0);
        EXPECT_EQ(f->Save(), before);
        EXPECT_NE(f->Context().GetStamp(), stamp) << "the part is laid out again";
        // The same tool on the upper staff works, which shows that the refusal belongs to the kind
        // of staff and not to the tool or the mode.
        f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
        EXPECT_EQ(f->NewestStep(), 44069u);
    }
}

TEST_F(ClickToolsTest, AKeySignatureRendersTheStaffTracksQueuedBarsAtOnce)
{
    f->AddChord(0, 1, 8000, { 0x88004 });
    f->Layout();
    CBoundMidi bound(*f);
    CMidiTrack* pTrack = f->Manager().GetStaff(0)->GetMidiTrack();
    ASSERT_NE(pTrack, nullptr);
    ASSERT_NE(pTrack->GetPart(), nullptr);
    CMidiRenderQueue& queue = pTrack->GetPart()->GetRenderQueue();
    // Empties the queue that binding the MIDI document may have filled, so that what it holds
    // before the click comes from the invalidated bar.
    queue.Process(true);
    // A bar whose notes changed since it was last rendered.
    CMidiMeasure* pBar = f->Measure(0, 1)->GetMidiMeasure();
    ASSERT_NE(pBar, nullptr);
    pBar->Invalidate(false);
    // Without this the last expectation would hold for a queue that had been empty from the start.
    ASSERT_FALSE(queue.IsEmpty());
    Tools({ 16484 });
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    EXPECT_EQ(f->NewestStep(), 44069u);
    EXPECT_TRUE(queue.IsEmpty()) << "the track renders what the key change left queued";
}

TEST_F(ClickToolsTest, TheEraserRemovesEachKindAsOneStep)
{
    // The make function adds the object before the layout and returns the chunk to click; tool 0
    // means erasing with no tool selected.
    struct TEraseRow
    {
        const char* pszName;
        int nTool;
        UINT nStep;
        std::function<CChunk*(CClickFixture&)> make;
    };
    const std::vector<TEraseRow> rows = {
        { "a lone chord with its event", 0, 44011,
            [](CClickFixture& fx) { return fx.AddChord(0, 1, 8000, { 0x88002 }); } },
        { "a rest", 0, 44015, [](CClickFixture& fx) { return fx.AddRest(0, 1, 8000); } },
        { "a dynamic", 0, 44040,
            [](CClickFixture& fx) { return fx.AddSymbol(0, 2, MakeZAVTag("temp"), 3, 5000, 0x8800E00); } },
        { "a dynamic with the dynamics tool", 16510, 44040,
            [](CClickFixture& fx) { return fx.AddSymbol(0, 2, MakeZAVTag("dyns"), 5, 5000, 0x87FFA00); } },
        { "a barline", 0, 44049,
            [](CClickFixture& fx) { return fx.Manager().GetSystem(1)->GetEndBarline(); } },
        { "a fermata", 16439, 44161,
            [](CClickFixture& fx) {
                // The fermata is set with a null transaction, so it belongs to the content and not
                // to the undo stack. The chord itself is clicked, and the tool decides that the
                // fermata goes.
                CStemChunk* pStem = fx.AddChord(0, 1, 8000, { 0x88002 });
                pStem->ChangeFermata(nullptr, 1);
                return pStem;
            } },
        { "a dot", 16432, 44085,
            [](CClickFixture& fx) {
                CStemChunk* pStem = fx.AddChord(0, 1, 8000, { 0x88002 });
                pStem->ChangeDots(nullptr, 2, false);
                return pStem;
            } },
        { "the last head with the cluster tool", 16409, 44008,
            [](CClickFixture& fx) { return fx.AddChord(0, 1, 8000, { 0x88002 })->GetFirstNote(); } },
        { "an accidental", 16418, 44046,
            [](CClickFixture& fx) {
                CNoteChunk* pNote = fx.AddChord(0, 1, 8000, { 0x88002 })->GetFirstNote();
                pNote->ChangeAccidental(nullptr, 32);
                return pNote;
            } },
        { "a program change with its own tool", 16576, 44182,
            [](CClickFixture& fx) -> CChunk* {
                TMidiChunkData data;
                data.tag = CProgramChangeChunk::TAG;
                data.param1 = 41;
                return CMidiChunk::Insert(&fx.direct, fx.Measure(0, 1), test::FixtureNewId(fx.score), data);
            } },
    };
    for (const TEraseRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        Reset();
        // Set after Reset, which has just returned the palette to Insert mode.
        Palette().SetMode(PALETTE_MODE_DELETE);
        CChunk* pChunk = row.make(*f);
        f->Layout();
        Tools({});
        if (row.nTool)
            Palette().SelectTool(row.nTool);
        // Taken before the click, since the hit only highlights. The chunk pointer is not used
        // after the erasing, as the chunk may be gone from the score.
        const std::vector<BYTE> before = f->Save();
        f->Context().EraseObject(f->ClickOn(pChunk));
        ASSERT_EQ(f->stack.GetUndoCount(), 1);
        EXPECT_EQ(f->NewestStep(), row.nStep);
        EXPECT_NE(f->Save(), before);
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(f->Save(), before);
    }
    // The cluster tool on the last head leaves no empty event behind.
    Reset();
    Palette().SetMode(PALETTE_MODE_DELETE);
    CNoteChunk* pNote = f->AddChord(0, 1, 8000, { 0x88002 })->GetFirstNote();
    f->Layout();
    Tools({ 16409 });
    f->Context().EraseObject(f->ClickOn(pNote));
    // Removing the only head takes the stem and its event along; an event with nothing in it would
    // still occupy a place in the bar.
    EXPECT_EQ(f->Measure(0, 1)->CountVerticalEvents(), 0);
}

// With nothing under the pointer the eraser takes a bar's repeat-last sign, or a bar column's
// multi-measure rest, each as its own step and only with its own tool or none.
TEST_F(ClickToolsTest, TheEraserTakesARepeatSignOrAMultiRestOffTheBarUnderThePointer)
{
    struct TRow
    {
        const char* pszName;
        bool bRepeat;
        int nTool; // 0: none
        UINT nStep; // 0: nothing is removed
    };
    const TRow rows[] = {
        { "repeat sign, no tool", true, 0, 44087 },
        { "repeat sign, its tool", true, 16473, 44087 },
        { "repeat sign, another tool", true, 16510, 0 },
        { "multi-measure rest, no tool", false, 0, 44089 },
        { "multi-measure rest, its tool", false, 16431, 44089 },
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        Reset();
        // A repeat sign belongs to the measure of one staff, a multi-measure rest to the bar
        // column, so the two are set on different objects.
        if (row.bRepeat)
            f->Measure(0, 2)->SetRepeatLast(true);
        else
            f->Manager().GetSystem(2)->SetMultiRestCount(4);
        f->Layout();
        Palette().SetMode(PALETTE_MODE_DELETE);
        Tools({});
        if (row.nTool)
            Palette().SelectTool(row.nTool);
        const TScoreClick click = f->ClickIn(0, 2, 0x88004);
        // These removals apply when the pointer is over no object. Were something highlighted, the
        // eraser would take that instead and the row would test another path.
        ASSERT_EQ(f->Context().GetHighlightedObject(), nullptr);
        f->Context().EraseObject(click);
        // Reads back whichever of the two signs the row has set, so one expectation serves both
        // kinds.
        const bool bShown = row.bRepeat ? f->Measure(0, 2)->IsRepeatLast()
                                        : f->Manager().GetSystem(2)->GetMultiRestCount() != 0;
        if (!row.nStep) {
            EXPECT_EQ(f->stack.GetUndoCount(), 0);
            EXPECT_TRUE(bShown);
            continue;
        }
        ASSERT_EQ(f->stack.GetUndoCount(), 1);
        EXPECT_EQ(f->NewestStep(), row.nStep);
        EXPECT_FALSE(bShown);
    }
}

// In Delete mode the ending tools take the ending's numbers or its closing mark off a barline, as
// one "Remove alt repeat" step each.
TEST_F(ClickToolsTest, TheEraserWithAnEndingToolTakesTheEndingOff)
{
    for (const int nTool : { 16468, 16469 }) {
        SCOPED_TRACE(nTool);
        Reset();
        // The ending starts at one barline and is closed at the next.
        CBarlineChunk* pBarline = f->Manager().GetSystem(1)->GetEndBarline();
        CBarlineChunk* pClosing = f->Manager().GetSystem(2)->GetEndBarline();
        pBarline->SetEndingNumbers(0x3);
        pClosing->SetEndingEnd(true);
        f->Layout();
        Palette().SetMode(PALETTE_MODE_DELETE);
        Tools({ nTool });
        f->Context().EraseObject(f->ClickOn(nTool == 16468 ? pBarline : pClosing));
        ASSERT_EQ(f->stack.GetUndoCount(), 1);
        EXPECT_EQ(f->NewestStep(), 44123u);
        // Both tools remove the closing mark, although with 16468 the click is on the other
        // barline. The numbers stay when only the close is erased.
        EXPECT_FALSE(pClosing->IsEndingEnd()) << "its closing mark goes with the numbers";
        EXPECT_EQ(pBarline->GetEndingNumbers(), nTool == 16468 ? 0u : 0x3u);
        EXPECT_EQ(f->Context().GetHighlightedObject(), nullptr);
    }
}

// The barline that ends a line (here before a page break) is erased only after the user agreed
// that notes will move on.
TEST_F(ClickToolsTest, ErasingALinesLastBarlineAsksFirst)
{
    for (const int nAnswer : { IDCANCEL, IDOK }) {
        SCOPED_TRACE(nAnswer);
        Reset();
        CBarlineChunk* pLineEnd = f->Manager().GetSystem(2)->GetStartBarline();
        ASSERT_NE(pLineEnd, nullptr);
        pLineEnd->SetBreakCode(CBarlineChunk::BREAK_PAGE);
        f->Layout();
        // Confirms that the page break made bar 1 the last of the line, the condition under which
        // the question is asked.
        ASSERT_EQ(f->Context().GetCurrentLine()->GetLastBar(), f->Manager().GetSystem(1));
        Palette().SetMode(PALETTE_MODE_DELETE);
        Tools({});
        prompts.messages.clear();
        prompts.nMessageAnswer = nAnswer;
        f->Context().EraseObject(f->ClickOn(pLineEnd));
        // The log was cleared in this round, so one entry means the user is asked exactly once,
        // with either answer.
        EXPECT_EQ(prompts.messages, std::vector<UINT> { 54055 });
        EXPECT_EQ(f->stack.GetUndoCount(), nAnswer == IDOK ? 1 : 0);
        if (nAnswer == IDOK) {
            EXPECT_EQ(f->NewestStep(), 44049u);
        }
    }
    prompts.nMessageAnswer = IDOK;
}

// Inserting or deleting a barline changes the bars at that barline only: every other bar of the
// line keeps the width it was shown with, as one undo step with the change.
TEST_F(ClickToolsTest, ABarlineInsertedOrDeletedLeavesTheOtherBarsAtTheirShownWidths)
{
    // Reads the widths the layout gave the bars after stretching the line; naturalWidths below
    // reads the widths stored with the bars. The edit is expected to copy the first into the
    // second for the bars it leaves alone.
    const auto shownWidths = [&]() {
        std::vector<int> widths;
        for (CSystem* pBar : f->Manager().GetSystems())
            widths.push_back(pBar->GetCurrentWidth());
        return widths;
    };
    const auto naturalWidths = [&]() {
        std::vector<int> widths;
        for (CSystem* pBar : f->Manager().GetSystems())
            widths.push_back(pBar->GetWidth());
        return widths;
    };
    f->Layout();
    std::vector<int> shown = shownWidths();
    ASSERT_EQ(shown.size(), 4u);
    // With equal widths the test could not tell a bar that kept its shown width from one whose
    // stored width was simply left as it was.
    ASSERT_NE(shown[0], f->Manager().GetSystem(0)->GetWidth()) << "the line is stretched";
    const std::vector<BYTE> before = f->Save();

    Tools({ 16456 });
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    ASSERT_EQ(f->stack.GetUndoCount(), 1);
    std::vector<int> natural = naturalWidths();
    // Bar 1 is split into bars 1 and 2, so the former bars 2 and 3 are now numbers 3 and 4. The
    // two halves are not compared, as their widths depend on the place of the click.
    ASSERT_EQ(natural.size(), 5u);
    EXPECT_EQ(natural[0], shown[0]);
    EXPECT_EQ(natural[3], shown[2]);
    EXPECT_EQ(natural[4], shown[3]);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);

    Reset();
    Palette().SetMode(PALETTE_MODE_DELETE);
    f->Layout();
    shown = shownWidths();
    Tools({});
    f->Context().EraseObject(f->ClickOn(f->Manager().GetSystem(1)->GetEndBarline()));
    ASSERT_EQ(f->stack.GetUndoCount(), 1);
    natural = naturalWidths();
    ASSERT_EQ(natural.size(), 3u);
    EXPECT_EQ(natural[0], shown[0]);
    // Bars 1 and 2 became one bar, which gets the sum of their shown widths, and the former bar 3
    // is number 2 now.
    EXPECT_EQ(natural[1], shown[1] + shown[2]);
    EXPECT_EQ(natural[2], shown[3]);
}

// The barline that ends a line, before a bar of the next line that holds only a new key or time
// signature, takes that bar into the one before without moving its notes: the signatures go on
// with their courtesy shown and the joined bar is as wide as the bar it took in. A bar after
// it that holds notes is joined as any other: the widths add up and the notes share them.
TEST_F(ClickToolsTest, ALineEndBarlineBeforeASignatureOnlyBarJoinsItAsTheCourtesySignature)
{
    struct Case
    {
        const char* what;
        bool bKey;
        bool bNotesAfter;
        bool bMerged;
    };
    const Case cases[] = {
        { "key signature alone", true, false, true },
        { "time signature alone", false, false, true },
        { "signature with notes", true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Wide enough that two bars fill the first line, so that the barline after bar 1 ends it.
        for (CSystem* pBar : f->Manager().GetSystems())
            pBar->SetWidth(30000);
        CStemChunk* pStem = f->AddChord(0, 1, 8000, { 0x88004 });
        if (c.bNotesAfter)
            f->AddChord(0, 2, 8000, { 0x88004 });
        CSystem* pAfter = f->Manager().GetSystem(2);
        if (c.bKey) {
            // A key signature is a chunk of each staff's measure and goes into both staves, while
            // the time signature is inserted once for the bar column.
            for (int s = 0; s < 2; ++s) {
                CKeySignatureChunk* pKey
                    = CKeySignatureChunk::Insert(&f->direct, test::FixtureNewId(f->score), f->Measure(s, 2));
                ASSERT_NE(pKey, nullptr);
                CKeySignatureChunk::Change(pKey, &f->direct, 2, 128, false);
            }
        } else {
            CTimeSignatureChunk* pTime
                = CTimeSignatureChunk::Insert(&f->direct, pAfter, test::FixtureNewId(f->score));
            ASSERT_NE(pTime, nullptr);
            CTimeSignatureChunk::Change(pTime, &f->direct, 3, 4, false);
        }
        f->Layout();
        ASSERT_EQ(f->LineStaff(0)->GetMeasureCount(), 2) << "bar 2 starts the next line";
        // Measured before the erasing, because the bar taken in is removed with its barline. The
        // stored width is used for the bar after and the shown width for the bar before.
        const int nAfterWidth = pAfter->GetWidth();
        const int nShownBefore = f->Manager().GetSystem(1)->GetCurrentWidth();
        const std::vector<BYTE> before = f->Save();
        Palette().SetMode(PALETTE_MODE_DELETE);
        Tools({});
        f->Context().EraseObject(f->ClickOn(f->Manager().GetSystem(1)->GetEndBarline()));
        ASSERT_EQ(f->stack.GetUndoCount(), 1);
        ASSERT_EQ(f->Manager().GetSystemCount(), 3);
        CSystem* pJoined = f->Manager().GetSystem(1);
        if (c.bMerged) {
            EXPECT_EQ(pJoined->GetWidth(), nAfterWidth);
            EXPECT_EQ(pStem->GetVerticalEvent()->GetPosition(), 8000);
        } else {
            EXPECT_EQ(pJoined->GetWidth(), nShownBefore + nAfterWidth);
            // The joined bar is wider by the bar it took in while its content shares the new
            // width, so the chord's position moves below its former 8000.
            EXPECT_LT(pStem->GetVerticalEvent()->GetPosition(), 8000);
        }
        // The signature goes on with the bar after the joined one, with its values.
        if (c.bKey) {
            // Four bars have become three, so index 2 is the bar that followed the erased one's
            // neighbour. The signature has to stand there with its values unchanged; only a joined
            // bar without notes turns the courtesy on.
            CKeySignatureChunk* pKey = f->Measure(0, 2)->GetKeySignature();
            ASSERT_NE(pKey, nullptr);
            EXPECT_EQ(pKey->GetCount(), 2);
            EXPECT_EQ(pKey->GetShowCourtesy(), c.bMerged);
        } else {
            CTimeSignatureChunk* pTime = f->Manager().GetSystem(2)->GetTimeSignature();
            ASSERT_NE(pTime, nullptr);
            EXPECT_EQ(pTime->GetNumerator(), 3);
            EXPECT_TRUE(pTime->GetShowCourtesy());
        }
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(f->Save(), before);
    }
}

// A barline inserted or changed by a click leaves a selection only where a rubber band covers it,
// as deleting one does: the bars split or retyped are no longer the ones selected.
TEST_F(ClickToolsTest, ABarlineClickKeepsNoSelectionWithoutARubberBand)
{
    f->Layout();
    for (const bool bOnBarline : { false, true }) {
        SCOPED_TRACE(bOnBarline ? "change" : "insert");
        // Selects bars 0 to 3 anew in both rounds, since the click of the first round is expected
        // to have dropped the selection. There is no rubber band with it.
        f->Context().SelectAll(0, 3, -1);
        ASSERT_NE(f->Context().GetSelection(), nullptr);
        Tools({ 16457 });
        const int nSteps = f->stack.GetUndoCount();
        // The same tool inserts a barline in the open bar and changes the type of an existing one,
        // so both paths are covered with nothing else changed.
        f->Context().ApplyPaletteTool(
            bOnBarline ? f->ClickOn(f->Manager().GetSystem(0)->GetEndBarline()) : f->ClickIn(0, 1, 0x88004),
            true);
        ASSERT_EQ(f->stack.GetUndoCount(), nSteps + 1);
        EXPECT_EQ(f->Context().GetSelection(), nullptr);
    }
}

// A start repeat at the end of a line is drawn again at the next line's start: retyping its
// line-end record keeps the repeat (single, double and final become their start-repeat forms),
// while a barline inside the line takes the tool's type as it is.
TEST_F(ClickToolsTest, ABarlineToolOnAStartRepeatAtTheLineEndKeepsTheRepeat)
{
    // Each case names the kind set before the click and the kind expected after it. The last one
    // repeats the first on a barline inside the line, where the start repeat is not kept.
    const struct
    {
        const char* pszName;
        bool bLineEnd;
        int nKind;
        int nTool;
        int nResult;
    } cases[] = {
        { "after double, Barline", true, CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE, 16456,
            CBarlineChunk::KIND_START_REPEAT },
        { "start repeat, Double Barline", true, CBarlineChunk::KIND_START_REPEAT, 16457,
            CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE },
        { "after final, Ending Barline", true, CBarlineChunk::KIND_START_REPEAT_AFTER_FINAL, 16458,
            CBarlineChunk::KIND_START_REPEAT_AFTER_FINAL },
        { "after double, Left Repeat", true, CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE, 16459,
            CBarlineChunk::KIND_START_REPEAT },
        { "single, Double Barline", true, CBarlineChunk::KIND_SINGLE, 16457, CBarlineChunk::KIND_DOUBLE },
        { "inside the line, after double, Barline", false, CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE,
            16456, CBarlineChunk::KIND_SINGLE },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Reset();
        // Laid out twice: the first layout shows which bars make up the line, the second draws the
        // barline in its new kind. The line from the first belongs to a context that no longer
        // exists after the second.
        f->Layout();
        CZAVSystem* pLine = f->Context().GetCurrentLine();
        ASSERT_GT(pLine->GetBarCount(), 1);
        CBarlineChunk* pBarline = (c.bLineEnd ? pLine->GetLastBar() : pLine->GetFirstBar())->GetEndBarline();
        ASSERT_NE(pBarline, nullptr);
        pBarline->SetKind(c.nKind);
        f->Layout();
        Tools({ c.nTool });
        const TScoreClick click = f->ClickOn(pBarline);
        ASSERT_NE(f->Context().GetHighlightedObject(), nullptr);
        // Bit 0x8 of the drawn object marks the record at the end of a line. Checking it proves
        // that the click met the case the row describes.
        EXPECT_EQ((f->Context().GetHighlightedObject()->GetFlags() & 0x8) != 0, c.bLineEnd);
        f->Context().ApplyPaletteTool(click, true);
        EXPECT_EQ(pBarline->GetKind(), c.nResult);
        EXPECT_EQ(f->NewestStep(), 44117u);
        ASSERT_TRUE(f->stack.Undo());
        // Needed for the final repeat with the final tool too: its kind does not change, yet a
        // step is recorded and has to be undone without harm.
        EXPECT_EQ(pBarline->GetKind(), c.nKind);
    }
}

// On a tablature chord the eraser's hit on the last note takes the chord, and the event with it
// when the chord is the event's only voice; a hit on the stem takes the chord, or the whole event
// when that holds no other note. The stem stands above the staff's five-line band, where the
// pointer keeps the staff it came from: it comes from inside the tablature staff first.
TEST_F(ClickToolsTest, TheEraserOnATablatureChordTakesWhatItLeavesEmpty)
{
    // Strings is the number of notes on the chord and bRest adds a rest in slot 1. The counts
    // after the click are the events left in the bar and the voices left in the event.
    struct TTabEraseRow
    {
        const char* pszName;
        int nStrings;
        bool bRest;
        bool bStem;
        int nEventsAfter;
        int nVoicesAfter;
        UINT nStep;
    };
    const TTabEraseRow rows[] = {
        { "the last note beside a rest", 1, true, false, 1, 1, 44045 },
        { "the last note of the only voice", 1, false, false, 0, 0, 44045 },
        { "one of two notes", 2, false, false, 1, 1, 44045 },
        { "the stem of the event's only note", 1, false, true, 0, 0, 44011 },
        { "the stem of the only note beside a rest", 1, true, true, 0, 0, 44011 },
        { "the stem of two notes beside a rest", 2, true, true, 1, 1, 44011 },
    };
    for (const TTabEraseRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        Reset();
        f->MakeLowerStaffTablature();
        CVerticalEventChunk* pEvent = CVerticalEventChunk::Insert(&f->direct, f->Measure(1, 1), 8000);
        ASSERT_NE(pEvent, nullptr);
        CTabulatureStemChunk* pStem = CTabulatureStemChunk::GetOrInsert(&f->direct, pEvent, 0, 4);
        ASSERT_NE(pStem, nullptr);
        // One note on each string from 1 up. Several notes on one stem let a row show that erasing
        // one of them leaves the chord in place.
        for (int nString = 0; nString < row.nStrings; ++nString)
            pStem->InsertTabNote(&f->direct, nString + 1)->ChangeParam(&f->direct, 5, 3);
        if (row.bRest) {
            ASSERT_NE(CRestChunk::Insert(&f->direct, pEvent, 1, 4), nullptr);
        }
        f->Layout();
        Palette().SetMode(PALETTE_MODE_DELETE);
        Tools({});
        const std::vector<BYTE> before = f->Save();
        if (row.bStem) {
            // Only the move of the pointer counts here; the returned click is dropped. It makes
            // the tablature staff the current one before the pointer goes to the stem outside it.
            f->ClickIn(1, 0, 0x88004);
            f->Context().EraseObject(f->ClickOn(pStem));
        } else {
            f->Context().EraseObject(f->ClickOn(pStem->GetNotes().front()));
        }
        ASSERT_EQ(f->stack.GetUndoCount(), 1);
        EXPECT_EQ(f->NewestStep(), row.nStep);
        ASSERT_EQ(f->Measure(1, 1)->CountVerticalEvents(), row.nEventsAfter);
        if (row.nEventsAfter > 0) {
            // Checked only when the event survives, because the event pointer may not be used once
            // the eraser has removed it.
            EXPECT_EQ(pEvent->CountVoices(false), row.nVoicesAfter);
        }
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(f->Save(), before);
    }
}

TEST_F(ClickToolsTest, TheEraserTakesABracedDynamicsTwinAndMarkedArticulations)
{
    const DWORD dyns = MakeZAVTag("dyns");
    // The same dynamic at the same position on both staves makes them a linked pair, though their
    // heights differ.
    CSimpleMeasureChunk* pUpper = f->AddSymbol(0, 2, dyns, 5, 5000, 0x87FFA00);
    f->AddSymbol(1, 2, dyns, 5, 5000, 0x8800E00);
    CStemChunk* pFirst = f->AddChord(0, 1, 4000, { 0x88002 });
    CStemChunk* pSecond = f->AddChord(0, 1, 20000, { 0x88003 });
    for (CStemChunk* pStem : { pFirst, pSecond }) {
        TArticulations articulations;
        articulations.bytes[TArticulations::STACCATO] = -1;
        articulations.bytes[TArticulations::ACCENT] = -1;
        pStem->ChangeArticulation(nullptr, articulations);
        // The stem and its event are both selected, as the command looks for marked events and the
        // stems in them. The selection is set before the layout and has to last through the first
        // erasing.
        pStem->Select();
        pStem->GetVerticalEvent()->Select();
    }
    f->Layout();
    Palette().SetMode(PALETTE_MODE_DELETE);
    Tools({});
    f->Context().EraseObject(f->ClickOn(pUpper));
    EXPECT_EQ(f->stack.GetUndoCount(), 1);
    EXPECT_EQ(f->Measure(0, 2)->GetFirstChunk(dyns), nullptr);
    EXPECT_EQ(f->Measure(1, 2)->GetFirstChunk(dyns), nullptr) << "the twin goes in the same step";

    // An articulation tool on a marked stem clears the articulations of every marked event.
    Tools({ 16434 });
    // The staccato tool clears the accent as well, and on the second chord too: the click on a
    // marked stem extends the edit to the whole marking.
    f->Context().EraseObject(f->ClickOn(pFirst));
    EXPECT_EQ(f->NewestStep(), 44042u);
    EXPECT_EQ(f->stack.GetUndoCount(), 2);
    EXPECT_FALSE(pFirst->GetArticulations().HasAbove());
    EXPECT_FALSE(pSecond->GetArticulations().HasAbove());
}

TEST_F(ClickToolsTest, TheEraserWithoutToolTakesOnlyWhatTheHitAreaShows)
{
    // In these bytes -1 puts a mark above and 1 below. The sforzato counts as a mark above
    // although its value is 1, and the tremolo belongs to neither area, so both expected sets keep
    // it.
    TArticulations marks;
    marks.bytes[TArticulations::STACCATO] = -1;
    marks.bytes[TArticulations::BOWING] = -1;
    marks.bytes[TArticulations::SFORZATO] = 1;
    marks.bytes[TArticulations::ACCENT] = 1;
    marks.bytes[TArticulations::TREMOLO] = 2;
    TArticulations above = marks;
    above.bytes[TArticulations::STACCATO] = 0;
    above.bytes[TArticulations::BOWING] = 0;
    above.bytes[TArticulations::SFORZATO] = 0;
    TArticulations below = marks;
    below.bytes[TArticulations::ACCENT] = 0;
    struct TAreaRow
    {
        // The area uses the bits of ClickOn: 0x200 for the marks above, 0x400 for those below. The
        // last field is the fermata left afterwards.
        const char* pszName;
        unsigned nArea;
        int nFermata;
        TArticulations expected;
        int nFermataAfter;
    };
    const TAreaRow rows[] = {
        { "marks above: the tremolo and the marks below stay", 0x200, -1, above, 0 },
        { "marks below", 0x400, 1, below, 0 },
        { "marks below keep a fermata above", 0x400, -1, below, -1 },
    };
    for (const TAreaRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        Reset();
        Palette().SetMode(PALETTE_MODE_DELETE);
        CStemChunk* pStem = f->AddChord(0, 1, 8000, { 0x88002 });
        pStem->ChangeArticulation(nullptr, marks);
        pStem->ChangeFermata(nullptr, row.nFermata);
        f->Layout();
        Tools({});
        const std::vector<BYTE> before = f->Save();
        // The same chord is hit in a different area in each row. The step is the removal of
        // articulations, not of the chord, so the event count must stay at 1.
        f->Context().EraseObject(f->ClickOn(pStem, row.nArea));
        ASSERT_EQ(f->stack.GetUndoCount(), 1);
        EXPECT_EQ(f->NewestStep(), 44042u);
        ASSERT_EQ(f->Measure(0, 1)->CountVerticalEvents(), 1) << "the chord stays";
        EXPECT_TRUE(pStem->GetArticulations() == row.expected);
        EXPECT_EQ(pStem->GetFermata(), row.nFermataAfter);
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(f->Save(), before);
    }

    // A rest's fermata and a note's accidental go; the rest and the note stay.
    Reset();
    Palette().SetMode(PALETTE_MODE_DELETE);
    CRestChunk* pRest = f->AddRest(0, 1, 8000);
    pRest->ChangeFermata(nullptr, -1);
    CNoteChunk* pNote = f->AddChord(0, 2, 8000, { 0x88002 })->GetFirstNote();
    pNote->ChangeAccidental(nullptr, 32);
    f->Layout();
    Tools({});
    // The rest's fermata is drawn above it and therefore hit with 0x200, and the accidental with
    // 0x100. Each is a step of its own, which gives the count of 2 at the end.
    f->Context().EraseObject(f->ClickOn(pRest, 0x200));
    EXPECT_EQ(pRest->GetFermata(), 0);
    EXPECT_EQ(f->Measure(0, 1)->CountVerticalEvents(), 1);
    f->Context().EraseObject(f->ClickOn(pNote, 0x100));
    EXPECT_FALSE(pNote->HasAccidental());
    EXPECT_EQ(pNote->GetStem()->GetNotes().size(), 1u);
    EXPECT_EQ(f->stack.GetUndoCount(), 2);
}

TEST_F(ClickToolsTest, SelectionCommands)
{
    CStemChunk* pStem = f->AddChord(0, 1, 8000, { 0x88002 });
    // A second part with one staff and two bars. The copy of selections in two parts and the
    // velocity reset over the whole document need it.
    CPart* pSecondPart = test::AddFixturePart(f->score, 1, 2);
    CVerticalEventChunk* pOther = CVerticalEventChunk::Insert(
        &f->direct, pSecondPart->GetSystemManager()->GetStaff(0)->GetMeasure(0), 8000);
    CStemChunk* pOtherStem = CStemChunk::GetOrInsert(&f->direct, pOther, -1, 4);
    CNoteChunk::Insert(&f->direct, pOtherStem, 0x88004);
    f->Layout();
    CScoreClipboard clipboard;
    f->Context().SetScoreClipboard(&clipboard);
    // Makes a band and ties it to the selection, so that the context is in the state a finished
    // mouse selection leaves. The current part must have a selection at this point, as its pointer
    // is used directly.
    const auto selectWithBand = [&] {
        f->Context().BeginRubberBand({ CPoint(0, 0), CPoint(0, 0) });
        TScorePointer pointer;
        f->Context().DragRubberBand(CPoint(60, 60), pointer, CRect(0, 0, 400, 400));
        f->Context().GetSelection()->AttachRectangle(f->Context().GetRubberBand());
    };

    // With an open text editor Copy copies its text only.
    int nTextCopies = 0;
    // A result of true tells the context that the text editor has handled the copy, so the
    // selected stem must not reach the score clipboard.
    f->Context().SetTextEditorClipboardHook([&](bool) { return ++nTextCopies > 0; });
    pStem->Select();
    f->Context().Copy();
    EXPECT_EQ(nTextCopies, 1);
    EXPECT_TRUE(clipboard.IsEmpty());
    f->Context().SetTextEditorClipboardHook({});

    // Two parts with selections: the picture goes on the system clipboard, the score clipboard
    // stays empty; afterwards no selection remains.
    QGuiApplication::clipboard()->clear();
    pOtherStem->Select();
    pOther->Select();
    pStem->GetVerticalEvent()->Select();
    selectWithBand();
    // Makes sure that the two-part case is really set up; with one part the score clipboard would
    // be filled instead of the picture being made.
    ASSERT_EQ(CScoreClipboard::CountSelectedParts(f->score), 2);
    const int nRepaints = f->view.nRepaints;
    f->Context().Copy();
    EXPECT_TRUE(clipboard.IsEmpty());
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_EQ(f->Context().GetRubberBand(), nullptr);
    EXPECT_GT(f->view.nRepaints, nRepaints) << "both panes drop the selection they drew";

    // Auto-spacing and auto-beaming without selected bars ask to select all first and record
    // nothing.
    for (void (CScoreContext::*pApply)() :
        { &CScoreContext::ApplyAutoSpacing, &CScoreContext::ApplyAutoBeaming }) {
        prompts.messages.clear();
        (f->Context().*pApply)();
        EXPECT_EQ(prompts.messages, std::vector<UINT> { 44196 });
        EXPECT_EQ(f->stack.GetUndoCount(), 0);
    }

    // On a selected bar whose beams all hold two stems auto-beaming asks nothing, keeps the beam
    // and the selection, and records nothing either.
    CStemChunk* pFirstEighth = f->AddChord(0, 2, 4000, { 0x88002 }, 5);
    CStemChunk* pSecondEighth = f->AddChord(0, 2, 12000, { 0x88002 }, 5);
    pFirstEighth->BeamToNext(&f->direct);
    pSecondEighth->BeamToPrevious(&f->direct);
    ASSERT_TRUE(pSecondEighth->IsBeamed());
    f->Measure(0, 2)->Select();
    prompts.messages.clear();
    f->Context().ApplyAutoBeaming();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(pSecondEighth->IsBeamed());
    EXPECT_TRUE(f->Measure(0, 2)->IsSelected());
    EXPECT_EQ(f->stack.GetUndoCount(), 0);
    f->Measure(0, 2)->Deselect();

    // After Select All it respaces every bar of the part as one step.
    f->Context().SelectAll(-1, -1, -1);
    ASSERT_NE(f->Context().GetSelection(), nullptr);
    const CSystemManager& manager = *f->Context().GetCurrentPart()->GetSystemManager();
    // Select All covers one measure per staff and bar column of the current part: two staves of
    // four bars make 8.
    EXPECT_EQ(int(f->Context().GetSelection()->GetMeasures().size()),
        manager.GetStaffCount() * manager.GetSystemCount());
    prompts.messages.clear();
    f->Context().ApplyAutoBeaming();
    // The beaming runs first and changes nothing, so the newest step can only come from the
    // spacing. The selection from Select All is still there for the second command.
    f->Context().ApplyAutoSpacing();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(f->NewestStep(), 44195u);
    f->Context().ClearSelection(true);
    ASSERT_TRUE(f->stack.Undo());

    // Resetting the tempo of a score without tempo changes repaints nothing.
    const int nInvalidations = f->view.nInvalidations;
    const int nUpdates = f->view.nAllViewUpdates;
    f->Context().ResetTempoControllers();
    EXPECT_EQ(f->view.nInvalidations, nInvalidations);
    EXPECT_EQ(f->view.nAllViewUpdates, nUpdates);
    EXPECT_EQ(f->stack.GetUndoCount(), 0);

    // Velocities already at the default change nothing; one that differs is reset as one step
    // and every view of the document is updated.
    for (CNoteChunk* pNote : pStem->GetNotes())
        pNote->SetParam(CNoteChunk::PARAM_VELOCITY, 85);
    for (CNoteChunk* pNote : pOtherStem->GetNotes())
        pNote->SetParam(CNoteChunk::PARAM_VELOCITY, 85);
    f->Context().ResetVelocityControllers();
    EXPECT_EQ(f->view.nAllViewUpdates, nUpdates);
    EXPECT_EQ(f->stack.GetUndoCount(), 0);
    pOtherStem->GetNotes().front()->SetParam(CNoteChunk::PARAM_VELOCITY, 30);
    f->Context().ResetVelocityControllers();
    // One update for the whole command; the first reset, which found nothing to change, must not
    // have caused any.
    EXPECT_EQ(f->view.nAllViewUpdates, nUpdates + 1);
    EXPECT_EQ(f->NewestStep(), 44130u);
    EXPECT_EQ(pOtherStem->GetVerticalEvent()->GetAverageVelocity(), 85);

    // A tempo change is removed as one step; the page's lines are drawn again.
    CTempoRubatoChunk::Create(&f->direct, f->Measure(0, 1), 4000, f->direct.NewObjectId(), -40);
    const int nBeforeReset = f->view.nAllViewUpdates;
    f->Context().ResetTempoControllers();
    EXPECT_EQ(f->NewestStep(), 63503u);
    EXPECT_EQ(f->view.nAllViewUpdates, nBeforeReset + 1);
    bool bRubatoLeft = false;
    // Collects over all the chunks of the bar, so a tempo change anywhere in it would be noticed.
    for (const CMeasureChunk* pChunk : f->Measure(0, 1)->GetChunks())
        bRubatoLeft = bRubatoLeft || dynamic_cast<const CTempoRubatoChunk*>(pChunk) != nullptr;
    EXPECT_FALSE(bRubatoLeft);
}

TEST_F(ClickToolsTest, AVoiceChangeTakesTheWholeBeamAndTheTupletStartingThere)
{
    CStemChunk* pFirst = f->AddChord(0, 2, 4000, { 0x88002 }, 5);
    CStemChunk* pSecond = f->AddChord(0, 2, 12000, { 0x88004 }, 5);
    CStemChunk* pOther = f->AddChord(0, 3, 4000, { 0x88002 }, 5);
    pFirst->BeamToNext(&f->direct);
    pSecond->BeamToPrevious(&f->direct);
    ASSERT_TRUE(pFirst->IsBeamed() && pSecond->IsBeamed());
    CTupletChunkData* pTuplet
        = CTupletChunkData::Create(nullptr, f->Measure(0, 2), 3999, f->Measure(0, 2), 12001);
    ASSERT_NE(pTuplet, nullptr);
    ASSERT_FALSE(pTuplet->GetMembers().empty());
    ASSERT_EQ(pTuplet->GetMembers().front(), pFirst);
    const int nTupletVoice = pTuplet->GetVoice();
    // If the tuplet had voice 2 from the start, the change below could not be told from no change.
    ASSERT_NE(nTupletVoice, 2);

    // The voice is set on the model and not through a command of the context, so the test opens
    // the undo group itself. It gathers the changes to both stems and the tuplet into one step.
    f->transaction.BeginGroup(44050);
    pFirst->SetVoice(&f->transaction, 2);
    f->transaction.EndGroup();
    EXPECT_EQ(pFirst->GetVoice(), 2);
    EXPECT_EQ(pSecond->GetVoice(), 2) << "the beam's other stem";
    EXPECT_EQ(pTuplet->GetVoice(), 2);
    EXPECT_EQ(pOther->GetVoice(), 0) << "an unbeamed chord elsewhere";

    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pFirst->GetVoice(), 0);
    EXPECT_EQ(pSecond->GetVoice(), 0);
    // The undo brings back the voice the tuplet had when it was made, which is read above and not
    // assumed to be 0.
    EXPECT_EQ(pTuplet->GetVoice(), nTupletVoice);
}

TEST_F(ClickToolsTest, FlipStemAndDeleteArticulationsActOnTheSelectedStemsOnly)
{
    CStemChunk* pSelected = f->AddChord(0, 1, 4000, { 0x88002 });
    CStemChunk* pOther = f->AddChord(0, 1, 20000, { 0x88002 });
    for (CStemChunk* pStem : { pSelected, pOther })
        pStem->SetArticulationByType(&f->direct, 1, true);
    f->Layout();
    const int nSelectedHeight = pSelected->GetStemHeight();
    const int nOtherHeight = pOther->GetStemHeight();
    const TArticulations otherArticulations = pOther->GetArticulations();
    // A height of 0 would equal its own negative, and the check of the flip would prove nothing.
    ASSERT_NE(nSelectedHeight, 0);
    const auto select = [&] {
        pSelected->Select();
        pSelected->GetVerticalEvent()->Select();
    };

    // Delete Selected Articulations: one step, the selection stays.
    select();
    // The selection is made before the bytes are taken, so both savings happen with the same stems
    // marked.
    const std::vector<BYTE> before = f->Save();
    f->Context().DeleteSelectedArticulations();
    EXPECT_EQ(f->NewestStep(), 44199u);
    EXPECT_EQ(pSelected->GetArticulations(), TArticulations());
    EXPECT_EQ(pOther->GetArticulations(), otherArticulations);
    EXPECT_TRUE(pSelected->IsSelected());
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);

    // Flip Stem: one step, and nothing stays selected.
    select();
    EXPECT_TRUE(f->Context().FlipSelectedStems());
    EXPECT_EQ(f->NewestStep(), 44092u);
    // Flipping changes the sign of the height and keeps its size. Unlike the removal of
    // articulations, this command also drops the selection.
    EXPECT_EQ(pSelected->GetStemHeight(), -nSelectedHeight);
    EXPECT_EQ(pOther->GetStemHeight(), nOtherHeight);
    EXPECT_FALSE(pSelected->IsSelected());
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pSelected->GetStemHeight(), nSelectedHeight);

    // Nothing selected: nothing flips and no step is kept.
    const int nSteps = f->stack.GetUndoCount();
    EXPECT_FALSE(f->Context().FlipSelectedStems());
    // An edit that finds nothing to do must not leave an empty step that the user would have to
    // undo.
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps);
}

TEST_F(ClickToolsTest, HalfBeamDirectionTurnsTheSelectedStemsOnly)
{
    // Duration code 6 is a sixteenth. The half-beam value of a new stem is 1, as the chord left
    // out of the selection shows.
    CStemChunk* pSelected = f->AddChord(0, 1, 4000, { 0x88002 }, 6);
    CStemChunk* pOther = f->AddChord(0, 1, 20000, { 0x88002 }, 6);
    f->Layout();
    const auto select = [&] {
        pSelected->Select();
        pSelected->GetVerticalEvent()->Select();
    };
    const std::vector<BYTE> before = f->Save();
    select();
    f->Context().FlipHalfBeams();
    EXPECT_EQ(f->NewestStep(), 44197u);
    EXPECT_EQ(pSelected->GetParam(CStemChunk::PARAM_HALF_BEAM), 0);
    EXPECT_EQ(pOther->GetParam(CStemChunk::PARAM_HALF_BEAM), 1);
    EXPECT_FALSE(pSelected->IsSelected());
    // Selected again because the flip has cleared the selection; without it the second call would
    // do nothing.
    select();
    f->Context().FlipHalfBeams();
    EXPECT_EQ(pSelected->GetParam(CStemChunk::PARAM_HALF_BEAM), 1) << "a second flip turns it back";
    // Two flips are two steps. Each is undone by itself, although together they had already
    // restored the direction.
    ASSERT_TRUE(f->stack.Undo());
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);
    const int nSteps = f->stack.GetUndoCount();
    f->Context().FlipHalfBeams();
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps) << "nothing selected, no step";
}

// Properties mode on a program change opens the MIDI event dialog on its rendered event: Cancel
// leaves no step, the dialog's Delete removes the change as one undoable step; without a MIDI
// document there is no event and nothing opens.
TEST_F(ClickToolsTest, PropertiesModeOnAProgramChangeEditsItsMidiEvent)
{
    TMidiChunkData data;
    data.tag = CProgramChangeChunk::TAG;
    data.param1 = 41;
    auto* pChange = dynamic_cast<CProgramChangeChunk*>(
        CMidiChunk::Insert(&f->direct, f->Measure(0, 1), test::FixtureNewId(f->score), data));
    ASSERT_NE(pChange, nullptr);
    f->Layout();
    // Edits and the binding of a MIDI document can leave the context behind the score, so it is
    // laid out and synchronised again before the pointer is put on the program change. The
    // existing context is kept, unlike in Layout.
    const auto highlight = [&] {
        f->score.Reformat(nullptr);
        ASSERT_TRUE(f->Context().ForceSync());
        f->ClickOn(pChange);
    };
    Palette().SetMode(PALETTE_MODE_PROPERTIES);
    // Set to Delete so that a dialog opened by mistake would remove the change and be noticed in
    // the checks that follow.
    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kDeleteResult);
    highlight();
    f->Context().ShowPropertiesAt(TScorePointer());
    EXPECT_EQ(f->stack.GetUndoCount(), 0) << "no MIDI document: no event to edit";
    EXPECT_EQ(f->Measure(0, 1)->FindChunk(pChange->GetObjectId()), pChange);

    CBoundMidi bound(*f);
    ASSERT_NE(dynamic_cast<CMidiProgramChange*>(pChange->GetMidiObject()), nullptr);
    // Taken once the MIDI document is bound, which may affect what is saved. Both later
    // comparisons refer to this state.
    const std::vector<BYTE> before = f->Save();

    CMidiEventDialog::SetAnswerForTests(IDCANCEL);
    highlight();
    EXPECT_TRUE(f->Context().ShowPropertiesAt(TScorePointer()));
    EXPECT_TRUE(CMidiEventDialog::LastOfferedDelete()) << "the user's own change may go";
    EXPECT_EQ(f->stack.GetUndoCount(), 0);
    EXPECT_EQ(f->Save(), before);

    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kDeleteResult);
    highlight();
    EXPECT_TRUE(f->Context().ShowPropertiesAt(TScorePointer()));
    // Returns the dialog to normal operation at once, before an assertion can leave the test with
    // the scripted answer still in place.
    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kRunDialog);
    ASSERT_EQ(f->stack.GetUndoCount(), 1);
    EXPECT_EQ(f->NewestStep(), 44182u);
    EXPECT_NE(f->Save(), before) << "the change is gone from the score";
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);
}

// Restore Default Voices unpins the selected notes only; the voices are ordered again.
TEST_F(ClickToolsTest, DefaultVoicesUnpinTheSelectedNotesAsOneStep)
{
    CStemChunk* pSelected = f->AddChord(0, 1, 4000, { 0x88002 });
    CStemChunk* pOther = f->AddChord(0, 2, 4000, { 0x88002 });
    for (CStemChunk* pStem : { pSelected, pOther }) {
        // Pins the chords to voice 2 in two ways, by the voice itself and by the permanent voice.
        // The first alone could be changed when the layout orders the voices.
        pStem->SetVoice(&f->direct, 2);
        pStem->SetPermanentVoice(2);
    }
    f->Layout();
    ASSERT_EQ(pSelected->GetVoice(), 2);
    const std::vector<BYTE> before = f->Save();
    pSelected->Select();
    f->Context().RestoreDefaultVoices();
    EXPECT_EQ(f->NewestStep(), 44100u);
    EXPECT_EQ(pSelected->GetPermanentVoice(), -1);
    // The selected chord stands alone in its bar, so once unpinned it falls back to voice 0. The
    // other keeps both values.
    EXPECT_EQ(pSelected->GetVoice(), 0) << "ordered again";
    EXPECT_EQ(pOther->GetPermanentVoice(), 2);
    EXPECT_EQ(pOther->GetVoice(), 2);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);
    EXPECT_EQ(pSelected->GetVoice(), 2);
}

// The program change tool on a score bound to its MIDI document: OK keeps a new program change of
// the clicked staff's track inside the clicked bar; Cancel leaves nothing behind.
TEST_F(ClickToolsTest, TheProgramChangeToolEditsTheStaffTracksChangeAtTheClick)
{
    f->Layout();
    CBoundMidi bound(*f);
    CMidi& midi = bound.midi;
    // Walks the tracks of the MIDI document and collects the program changes of those that belong
    // to the staff, as a staff can have more than one track. The list is built anew on every call,
    // since edits and undo create and remove events.
    const auto programChanges = [&](int nStaff) {
        std::vector<CMidiProgramChange*> found;
        for (CMidiTrack* pTrack = midi.GetFirstTrack(); pTrack; pTrack = midi.GetNextTrack(pTrack))
            if (pTrack->GetStaff() == f->Manager().GetStaff(nStaff))
                for (CMidiMeasure* pBar = pTrack->GetFirstMeasure(); pBar; pBar = pBar->GetNext())
                    for (CMidiTrackEvent* pEvent : pBar->GetEvents())
                        if (auto* pChange = dynamic_cast<CMidiProgramChange*>(pEvent))
                            found.push_back(pChange);
        return found;
    };
    // Counts from before the first click serve as the base, because binding the score can have
    // made program changes already.
    const size_t nBassChanges = programChanges(1).size();
    const size_t nTrebleChanges = programChanges(0).size();
    const int nSteps = f->stack.GetUndoCount();
    Tools({ 16576 });

    CMidiEventDialog::SetAnswerForTests(IDCANCEL);
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    EXPECT_EQ(programChanges(0).size(), nTrebleChanges);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps) << "a cancelled insertion leaves no step";

    CMidiEventDialog::SetAnswerForTests(IDOK);
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kRunDialog);
    const std::vector<CMidiProgramChange*> changes = programChanges(0);
    // A new instrument brings its announcing change along, as the MIDI document keeps them.
    ASSERT_GT(changes.size(), nTrebleChanges);
    EXPECT_EQ(programChanges(1).size(), nBassChanges) << "only the clicked staff's track";
    EXPECT_EQ(f->NewestStep(), 44181u);
    CMidiProgramChange* pNew = nullptr;
    // Picks a change in the bar with index 1 that lies after the bar's start. The announcing
    // change can stand elsewhere, so the position tells the two apart.
    for (CMidiProgramChange* pChange : changes)
        if (pChange->GetMeasure() && pChange->GetMeasure()->GetSystem()->GetIndex() == 1
            && pChange->GetTime() > 0)
            pNew = pChange;
    EXPECT_NE(pNew, nullptr) << "inside bar 2, after its start";
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(programChanges(0).size(), nTrebleChanges);
}

TEST_F(ClickToolsTest, SplitAlignAndSwapActOnTheSelectedVoicesAsOneStepEach)
{
    CStemChunk* pFirst = f->AddChord(0, 1, 4000, { 0x88002 });
    CStemChunk* pSecond = f->AddChord(0, 1, 20000, { 0x88006 });
    f->Layout();
    // Kept from the beginning, because the stems change events during the test while the bar
    // remains the same object.
    CMeasure* pMeasure = pFirst->GetMeasure();
    const auto selectBoth = [&] {
        for (CStemChunk* pStem : { pFirst, pSecond })
            pStem->Select();
    };
    const std::vector<BYTE> before = f->Save();

    // Vertical Alignment joins the two chords; nothing stays selected; undo gives the bytes back.
    selectBoth();
    f->Context().AlignVertically();
    EXPECT_EQ(f->NewestStep(), 44136u);
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 1);
    // The second chord moves into the event of the first. The pointers of the stems stay valid,
    // and only the event that holds the second one changes.
    EXPECT_EQ(pSecond->GetVerticalEvent(), pFirst->GetVerticalEvent());
    EXPECT_FALSE(pFirst->IsSelected());
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);

    // Split Voices with several selected events joins them too; with one it spreads it again.
    selectBoth();
    f->Context().SplitVoices();
    EXPECT_EQ(f->NewestStep(), 44099u);
    ASSERT_EQ(pSecond->GetVerticalEvent(), pFirst->GetVerticalEvent());
    // The join has cleared the selection. With just one of the two stems marked a single event is
    // selected, and the same command now separates the voices.
    pSecond->Select();
    f->Context().SplitVoices();
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 2);
    EXPECT_NE(pSecond->GetVerticalEvent(), pFirst->GetVerticalEvent());

    // Swap Stems exchanges the layers of the two selected voices of a chord.
    selectBoth();
    f->Context().AlignVertically();
    const int nFirstLayer = pFirst->GetLayoutOrder();
    const int nSecondLayer = pSecond->GetLayoutOrder();
    selectBoth();
    f->Context().SwapStems();
    EXPECT_EQ(f->NewestStep(), 44155u);
    // The layers are read after the join and compared as a pair: it is enough that the order
    // differs from before, whatever numbers the layout uses.
    EXPECT_NE(std::make_pair(pFirst->GetLayoutOrder(), pSecond->GetLayoutOrder()),
        std::make_pair(nFirstLayer, nSecondLayer));
}

TEST_F(ClickToolsTest, BeamNotesBeamsTheSelectedEighthsOfAVoice)
{
    CStemChunk* pFirst = f->AddChord(0, 1, 4000, { 0x88002 }, 5);
    CStemChunk* pSecond = f->AddChord(0, 1, 12000, { 0x88004 }, 5);
    CStemChunk* pThird = f->AddChord(0, 1, 20000, { 0x88006 }, 5);
    // A fourth eighth of the same voice right after the three selected ones. It would fit the
    // beam, so it shows that the selection sets the limit.
    CStemChunk* pLeftOut = f->AddChord(0, 1, 28000, { 0x88006 }, 5);
    f->Layout();
    for (CStemChunk* pStem : { pFirst, pSecond, pThird }) {
        pStem->Select();
        pStem->GetVerticalEvent()->Select();
    }
    const std::vector<BYTE> before = f->Save();
    f->Context().BeamNotes();
    EXPECT_EQ(f->NewestStep(), 44016u);
    ASSERT_TRUE(pFirst->IsBeamed());
    // Comparing the beam object with that of the first stem proves one beam over three stems and
    // not several short ones.
    EXPECT_EQ(pSecond->GetBeam(), pFirst->GetBeam());
    EXPECT_EQ(pThird->GetBeam(), pFirst->GetBeam());
    EXPECT_FALSE(pLeftOut->IsBeamed());
    EXPECT_FALSE(pFirst->IsSelected());
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Save(), before);
}

// A released band over the stems, drawn upwards or downwards, with the tool selected.
class DraggedSymbolTest : public ClickToolsTest
{
protected:
    void Release(std::initializer_list<CDurationChunk*> stems, bool bUpward, int nStaff = 0)
    {
        CScoreContext& context = f->Context();
        f->Context().GetPainter().SetStaff(f->LineStaff(nStaff));
        // Puts the pointer over the wanted staff, so that the context treats it as the staff the
        // symbol is drawn on. The point lies at the middle line, close to the staff's left edge.
        context.HitTest({ CPoint(0, f->Context().GetPainter().StaffPositionToY(0x88004)),
                            CPoint(f->LineStaff(nStaff)->GetLeft() + 10, 0) },
            false, 0);
        // The staff is set again so that both corner heights are worked out on the wanted staff,
        // whatever the hit test did to the painter.
        f->Context().GetPainter().SetStaff(f->LineStaff(nStaff));
        const int yTop = f->Context().GetPainter().StaffPositionToY(0x8800A);
        const int yBottom = f->Context().GetPainter().StaffPositionToY(0x87FFE);
        context.ClearSelection(true);
        context.MakeSelection();
        // The band begins at one height and is extended to the other. Its direction is derived
        // from the order of the corners, so the start is the bottom for an upward band and the top
        // for a downward one.
        CSelectionRect& band = context.BeginRubberBand({ CPoint(0, bUpward ? yBottom : yTop), CPoint(0, 0) });
        band.Extend({ CPoint(300, bUpward ? yTop : yBottom), CPoint(300, 0) });
        band.UpdateDirection();
        // State 5 is the one a band tool enters at its click, as
        // ABandToolStartsTheBandAndArpeggiosChainDownTheStaves shows. It has to be set before the
        // release is finished.
        context.SetDragState(5);
        // The stems are put into the selection by hand and not collected from under the band. The
        // band's width therefore does not matter, and a test can leave out a stem that lies
        // between two others.
        for (CDurationChunk* pStem : stems)
            context.GetSelection()->AddChunk(pStem);
        context.GetSelection()->AttachRectangle(&band);
        context.FinishDraggedSymbol();
    }
    // Runs through the whole list and keeps the last match, which is the newest as long as new
    // spanners are added at the end. Null when the staff has none with the tag.
    CLongChunkData* NewestSpanner(int nStaff, DWORD tag)
    {
        CLongChunkData* pFound = nullptr;
        for (CLongChunkData* pData : f->Manager().GetStaff(nStaff)->GetSpanners())
            if (pData->GetTag() == tag)
                pFound = pData;
        return pFound;
    }
    // Four quarters at 2000, 10000, 18000 and 26000 on the upper staff, all with the same code, so
    // that the highest and the lowest note of the bar are known.
    std::vector<CStemChunk*> FourQuarters(int nBar, int nCode)
    {
        std::vector<CStemChunk*> stems;
        for (int i = 0; i < 4; ++i)
            stems.push_back(f->AddChord(0, nBar, 2000 + 8000 * i, { nCode }));
        return stems;
    }
};

TEST_F(DraggedSymbolTest, HairpinsLieBelowForAnUpwardBandAndAboveOtherwise)
{
    const std::vector<CStemChunk*> low = FourQuarters(1, 0x87FFC);
    const std::vector<CStemChunk*> high = FourQuarters(2, 0x8800C);
    f->Layout();
    Tools({ 16504 });
    Release({ low[0], low[1], low[2], low[3] }, true);
    CLongChunkData* pBelow = NewestSpanner(0, MakeZAVTag("dyn-"));
    ASSERT_NE(pBelow, nullptr);
    EXPECT_EQ(f->NewestStep(), 44062u);
    // The lowest note is 0x87FFC00, and 1280 is five steps of 256, which puts the hairpin at
    // 0x87FF700.
    EXPECT_EQ(pBelow->GetBasePitch(), 0x87FFC00 - 1280) << "the lowest note less 1280";
    EXPECT_EQ(f->Context().GetRubberBand(), nullptr);
    EXPECT_EQ(f->Context().GetDragState(), 0);
    Tools({ 16504 });
    Release({ high[0], high[1], high[2], high[3] }, true);
    // From notes at 0x8800C00 the same rule would give 0x8800700, inside the staff. The limit
    // holds it at 0x87FFA00, six steps below the bottom line.
    EXPECT_EQ(NewestSpanner(0, MakeZAVTag("dyn-"))->GetBasePitch(), 0x87FFA00)
        << "never above six half-spaces below the bottom line";
    Tools({ 16505 });
    Release({ low[0], low[1], low[2], low[3] }, false);
    // The downward band puts the hairpin above. The notes lie under the staff, so the lowest place
    // allowed there applies, six steps over the top line at 0x88008.
    EXPECT_EQ(NewestSpanner(0, MakeZAVTag("dyn-"))->GetBasePitch(), 0x8800E00);
    EXPECT_EQ(f->NewestStep(), 44064u);
    // Undo takes the whole hairpin away.
    const size_t nSpanners = f->Manager().GetStaff(0)->GetSpanners().size();
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(f->Manager().GetStaff(0)->GetSpanners().size(), nSpanners - 1);
}

TEST_F(DraggedSymbolTest, HairpinsAndCrescendoLinesGetAHiddenTwinOnTheBracedStaff)
{
    const std::vector<CStemChunk*> stems = FourQuarters(1, 0x88004);
    f->Layout();
    for (const auto& [nTool, pszTag] : { std::pair { 16504, "dyn-" }, std::pair { 16507, "cre-" } }) {
        SCOPED_TRACE(pszTag);
        // The tag is put together from single characters because the text comes from the table and
        // not from a literal.
        const DWORD tag = MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], pszTag[3]);
        const int nSteps = f->stack.GetUndoCount();
        Tools({ nTool });
        Release({ stems[0], stems[1], stems[2], stems[3] }, false);
        CLongChunkData* pShown = NewestSpanner(0, tag);
        CLongChunkData* pTwin = NewestSpanner(1, tag);
        ASSERT_NE(pShown, nullptr);
        ASSERT_NE(pTwin, nullptr);
        EXPECT_FALSE(pShown->IsHidden());
        EXPECT_TRUE(pTwin->IsHidden());
        // The twin must be complete, with both ends hidden and in the other staff's measures. An
        // end left visible would be drawn or could be hit on its own.
        ASSERT_NE(pTwin->GetStartEnd(), nullptr);
        ASSERT_NE(pTwin->GetEndEnd(), nullptr);
        EXPECT_TRUE(pTwin->GetStartEnd()->IsHidden());
        EXPECT_TRUE(pTwin->GetEndEnd()->IsHidden());
        EXPECT_EQ(pTwin->GetStartEnd()->GetMeasure(), f->Measure(1, 1));
        EXPECT_EQ(pTwin->GetStartEnd()->GetPosition(), pShown->GetStartEnd()->GetPosition());
        EXPECT_EQ(pTwin->GetEndEnd()->GetPosition(), pShown->GetEndEnd()->GetPosition());
        EXPECT_EQ(pTwin->GetCreationValue(), pShown->GetCreationValue());
        EXPECT_EQ(CSimpleMeasureChunk::FindLinkedDynamic(pShown->GetStartEnd()), pTwin->GetStartEnd())
            << "the eraser and the property dialogs find the twin";
        // A swell of the other staff that ends elsewhere is that hand's own.
        CLongChunkEnd* pTwinEnd = pTwin->GetEndEnd();
        const int nEnd = pTwinEnd->GetPosition();
        // Moves one end by 100 for a moment. The link between the two is found by comparing
        // positions, so it must break here, and it needs the end back in place for the eraser
        // below.
        pTwinEnd->SetPosition(nullptr, nEnd + 100);
        EXPECT_EQ(CSimpleMeasureChunk::FindLinkedDynamic(pShown->GetStartEnd()), nullptr);
        pTwinEnd->SetPosition(nullptr, nEnd);
        EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1) << "one step for both";
        // The eraser on the shown line takes the twin along, in one step.
        f->Layout();
        // The new layout gives the line a drawn segment that can be hit, and the eraser is aimed
        // at this first segment and not at the spanner's data.
        Palette().SetMode(PALETTE_MODE_DELETE);
        Tools({});
        f->Context().EraseObject(f->ClickOn(pShown->GetFirstSegment()));
        EXPECT_EQ(NewestSpanner(0, tag), nullptr);
        EXPECT_EQ(NewestSpanner(1, tag), nullptr) << "the hidden twin goes with it";
        EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 2);
        ASSERT_TRUE(f->stack.Undo());
        Palette().SetMode(PALETTE_MODE_INSERT);
        // The first undo brings back the erased pair and the second removes the insertion, so the
        // next tool starts from a score without hairpins.
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(NewestSpanner(1, tag), nullptr);
    }
    // Dynamics kept on the active staff: no twin.
    f->document.SetPropertyInt(8388, 1);
    Tools({ 16504 });
    Release({ stems[0], stems[1], stems[2], stems[3] }, false);
    EXPECT_NE(NewestSpanner(0, MakeZAVTag("dyn-")), nullptr);
    EXPECT_EQ(NewestSpanner(1, MakeZAVTag("dyn-")), nullptr);
}

TEST_F(DraggedSymbolTest, OneNoteMakesATrillButNoSlurAndTupletsStayInTheirBar)
{
    CStemChunk* pOne = f->AddChord(0, 1, 8000, { 0x88004 });
    CStemChunk* pNext = f->AddChord(0, 2, 8000, { 0x88004 });
    f->Layout();
    Tools({ 16436 });
    // A slur needs two notes. The release must still leave a clean state, as the next one follows
    // on the same context.
    Release({ pOne }, false);
    EXPECT_EQ(f->stack.GetUndoCount(), 0);
    EXPECT_EQ(NewestSpanner(0, MakeZAVTag("slu-")), nullptr);
    Tools({ 16440 });
    Release({ pOne }, false);
    EXPECT_NE(NewestSpanner(0, MakeZAVTag("tri-")), nullptr);
    EXPECT_EQ(f->NewestStep(), 44076u) << "named as inserting a trill";
    const int nSteps = f->stack.GetUndoCount();
    Tools({ 16499 });
    // The two chords stand in different bars, and a tuplet has to fit in one; the count compared
    // is the one after the trill.
    Release({ pOne, pNext }, false);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps) << "a tuplet over two bars";
}

// Two or more stems make a slur in their common voice, bent the way the band was drawn.
TEST_F(DraggedSymbolTest, TwoStemsMakeASlurInTheirVoiceOnTheBandsSide)
{
    CStemChunk* pFirst = f->AddChord(0, 1, 2000, { 0x88004 });
    CStemChunk* pSecond = f->AddChord(0, 1, 10000, { 0x88006 });
    f->Layout();
    for (const bool bUpward : { true, false }) {
        SCOPED_TRACE(bUpward);
        Tools({ 16436 });
        Release({ pFirst, pSecond }, bUpward);
        EXPECT_EQ(f->NewestStep(), 44054u);
        auto* pSlur = dynamic_cast<CSlurChunkData*>(NewestSpanner(0, MakeZAVTag("slu-")));
        ASSERT_NE(pSlur, nullptr);
        EXPECT_EQ(pSlur->GetVoice(), pFirst->GetVoice());
        // Compared with the far edges of the stems and not with fixed heights: an end of the slur
        // may lie anywhere below the chord's top or above its bottom only in so far as it is
        // clearly outside that edge.
        if (bUpward) {
            EXPECT_LT(pSlur->GetStartHeight(), pFirst->GetBottom());
            EXPECT_LT(pSlur->GetEndHeight(), pSecond->GetBottom());
        } else {
            EXPECT_GT(pSlur->GetStartHeight(), pFirst->GetTop());
            EXPECT_GT(pSlur->GetEndHeight(), pSecond->GetTop());
        }
        ASSERT_TRUE(f->stack.Undo());
        EXPECT_EQ(NewestSpanner(0, MakeZAVTag("slu-")), nullptr);
    }
}

TEST_F(DraggedSymbolTest, TempoLinesSpanTheBandsEventsRestsIncludedAndBelongToNoVoice)
{
    CStemChunk* pFirst = f->AddChord(0, 1, 2000, { 0x88004 });
    CStemChunk* pSecond = f->AddChord(0, 1, 10000, { 0x8800C });
    CRestChunk* pRest = f->AddRest(0, 1, 18000);
    CRestChunk* pAlone = f->AddRest(0, 2, 4000);
    f->Layout();
    // The tool, the kind stored in the line and the id of the undo step.
    for (const auto& [nTool, nKind, nStep] : { std::tuple { 16526, 9, 44056u },
             std::tuple { 16527, 3, 44058u }, std::tuple { 16552, 4, 44060u } }) {
        SCOPED_TRACE(nTool);
        Tools({ nTool });
        Release({ pFirst, pSecond, pRest }, false);
        CLongChunkData* pLine = NewestSpanner(0, MakeZAVTag("acc-"));
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(f->NewestStep(), nStep);
        EXPECT_EQ(pLine->GetCreationValue(), nKind);
        ASSERT_NE(pLine->GetEndEnd(), nullptr);
        // The ends lie one unit outside the events they enclose: 2000 - 1 = 1999 at the first
        // chord and 18000 + 1 = 18001 at the rest.
        EXPECT_EQ(pLine->GetStartEnd()->GetPosition(), pFirst->GetPosition() - 1);
        EXPECT_EQ(pLine->GetEndEnd()->GetPosition(), pRest->GetPosition() + 1) << "the rest ends the span";
        EXPECT_EQ(pLine->GetVoice(), -1);
        // The highest note is 0x8800C00, and 768 is three steps, which gives 0x8800F00.
        EXPECT_EQ(pLine->GetBasePitch(), 0x8800C00 + 768) << "above the highest note";
        ASSERT_TRUE(f->stack.Undo());
    }
    Tools({ 16526 });
    Release({ pAlone }, false);
    CLongChunkData* pOverRest = NewestSpanner(0, MakeZAVTag("acc-"));
    ASSERT_NE(pOverRest, nullptr) << "a single rest is an event as well";
    EXPECT_EQ(pOverRest->GetStartEnd()->GetMeasure(), f->Measure(0, 2));
}

// On a standard staff the placement only chooses the side: the new bracket then clears its
// notes there, three steps over the highest (never lower than its lowest place above).
TEST_F(DraggedSymbolTest, ANewTupletBracketClearsItsNotes)
{
    CStemChunk* pFirst = f->AddChord(0, 1, 2000, { 0x88004 });
    // Far above the staff and in the middle of the group, so a bracket placed by the outer chords
    // or by the staff alone would run into it.
    CStemChunk* pSecond = f->AddChord(0, 1, 10000, { 0x88012 });
    CStemChunk* pThird = f->AddChord(0, 1, 18000, { 0x88008 });
    f->Layout();
    Tools({ 16499 });
    Release({ pFirst, pSecond, pThird }, false);
    auto* pTuplet = dynamic_cast<CTupletChunkData*>(NewestSpanner(0, MakeZAVTag("tup-")));
    ASSERT_NE(pTuplet, nullptr);
    ASSERT_EQ(pTuplet->GetMembers().size(), 3u);
    // The sum and difference below are made in 64 bits, so the extreme start values cannot
    // overflow even if there were no members.
    std::int64_t nTop = INT32_MIN;
    std::int64_t nBottom = INT32_MAX;
    for (const CDurationChunk* pMember : pTuplet->GetMembers()) {
        nTop = std::max<std::int64_t>(nTop, pMember->GetTop());
        nBottom = std::min<std::int64_t>(nBottom, pMember->GetBottom());
    }
    // Three steps over the highest member, or the lowest place allowed above the staff if that is
    // higher. On the other side it is six steps under the lowest member, or the place limit there
    // if that is lower. The test accepts either side, since it checks the clearance and not the
    // choice of side.
    const int nAbove = int(std::max<std::int64_t>(nTop + 0x300, CTupletChunkData::HIGHEST_ABOVE));
    const int nBelow = int(std::min<std::int64_t>(nBottom - 0x600, CTupletChunkData::LOWEST_BELOW));
    EXPECT_TRUE(pTuplet->GetStartHeight() == nAbove || pTuplet->GetStartHeight() == nBelow)
        << std::hex << pTuplet->GetStartHeight();
    EXPECT_EQ(pTuplet->GetEndHeight(), pTuplet->GetStartHeight());
    EXPECT_EQ(f->NewestStep(), 44081u) << "one step \"Insert tuplet\"";
}

TEST_F(DraggedSymbolTest, TupletsOnATablatureStaffKeepClearOfTheStrings)
{
    f->MakeLowerStaffTablature();
    std::vector<CDurationChunk*> voice0;
    std::vector<CDurationChunk*> voice1;
    for (int i = 0; i < 3; ++i) {
        CVerticalEventChunk* pEvent
            = CVerticalEventChunk::Insert(&f->direct, f->Measure(1, 1), 2000 + 8000 * i);
        ASSERT_NE(pEvent, nullptr);
        // Two voices share each event, with voice 0 on string 1 and voice 1 on string 4, so the
        // same three positions serve both rows.
        for (int nVoice : { 0, 1 }) {
            CTabulatureStemChunk* pStem = CTabulatureStemChunk::GetOrInsert(&f->direct, pEvent, nVoice, 5);
            ASSERT_NE(pStem, nullptr);
            CTabulatureNoteChunk* pNote = pStem->InsertTabNote(&f->direct, nVoice == 0 ? 1 : 4);
            ASSERT_NE(pNote, nullptr);
            pNote->ChangeParam(&f->direct, 5, 3);
            (nVoice == 0 ? voice0 : voice1).push_back(pStem);
        }
    }
    f->Layout();
    ASSERT_TRUE(f->LineStaff(1)->IsTablature());
    const int nBottom = f->Measure(1, 1)->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP);
    struct TTabTupletRow
    {
        const char* pszName;
        const std::vector<CDurationChunk*>* pChunks;
        int nStep;
    };
    // The six lines span ten steps, so the first row lies 17 - 10 = 7 steps over the top line and
    // the second 7 under the bottom one. With a bottom line at step 0x7FFF the second is 0x7FF8,
    // and shifting it and adding the high bit gives 0x87FF800.
    const TTabTupletRow rows[] = {
        { "the first voice: over the top line", &voice0, 2 * 6 + nBottom + 5 },
        { "another voice: under the bottom line", &voice1, nBottom - 7 },
    };
    for (const TTabTupletRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        Tools({ 16499 });
        const std::vector<CDurationChunk*>& chunks = *row.pChunks;
        // The band is drawn downwards in both rows. The voice therefore decides the side here and
        // not the direction of the drag.
        Release({ chunks[0], chunks[1], chunks[2] }, false, 1);
        auto* pTuplet = dynamic_cast<CTupletChunkData*>(NewestSpanner(1, MakeZAVTag("tup-")));
        ASSERT_NE(pTuplet, nullptr);
        EXPECT_EQ(f->NewestStep(), 44081u);
        EXPECT_EQ(pTuplet->GetStartHeight(), row.nStep * 256 | 0x8000000);
        EXPECT_EQ(pTuplet->GetEndHeight(), row.nStep * 256 | 0x8000000);
        ASSERT_TRUE(f->stack.Undo());
    }
}

TEST_F(DraggedSymbolTest, TheSameTripletTwiceOffersToRepeatIt)
{
    const std::vector<CStemChunk*> first = FourQuarters(1, 0x88004);
    const std::vector<CStemChunk*> second = FourQuarters(2, 0x88004);
    f->Layout();
    // Property 8253 turns the repeat offer on. The first triplet has nothing to be compared with,
    // so no question is expected until the second.
    f->document.SetPropertyInt(8253, 1);
    Tools({ 16499 });
    Release({ first[0], first[1], first[2] }, false);
    EXPECT_EQ(f->NewestStep(), 44081u);
    EXPECT_EQ(prompts.nChecked, 0);
    Tools({ 16499 });
    Release({ second[0], second[1], second[2] }, false);
    EXPECT_EQ(prompts.nChecked, 1) << "the same triplet again";

    // Custom counts changed in between: no question.
    Tools({ 16503 });
    // Tool 16503 between two triplets breaks the series, so the next triplet counts as a first one
    // again.
    Release({ first[3] }, false);
    Tools({ 16499 });
    Release({ second[3] }, false);
    EXPECT_EQ(prompts.nChecked, 1);

    // Off: no question; answered with the box ticked: the suggestion goes off, nothing else.
    prompts.bTick = true;
    Tools({ 16499 });
    const int nSteps = f->stack.GetUndoCount();
    // The same tool for the second time running brings the question back. The answer button is OK
    // with the box ticked, which switches the property to 0 and leaves the triplet as the only new
    // step.
    Release({ second[3] }, false);
    EXPECT_EQ(prompts.nChecked, 2);
    EXPECT_EQ(f->document.GetPropertyInt(8253), 0);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1) << "only the tuplet itself";
    Tools({ 16499 });
    Release({ second[3] }, false);
    EXPECT_EQ(prompts.nChecked, 2);
}

// Yes to the repeat offer puts the triplet on every group of three unbeamed eighths of the score
// not in a tuplet yet, on either staff, as one step; other rhythms and beamed groups stay as they are.
TEST_F(DraggedSymbolTest, YesRepeatsTheTripletOverEverySimilarGroup)
{
    // Three chords of equal duration in one bar, at 2000, 10000 and 18000; eighths unless another
    // duration is given.
    const auto eighths = [&](int nStaff, int nBar, int nDuration = 5) {
        std::vector<CStemChunk*> stems;
        for (int i = 0; i < 3; ++i)
            stems.push_back(f->AddChord(nStaff, nBar, 2000 + 8000 * i, { 0x88004 }, nDuration));
        return stems;
    };
    // Two bars for the triplets drawn by hand, two groups that should follow, and two that should
    // not: quarters in bar 3 and a beamed group in the lower staff.
    const std::vector<CStemChunk*> first = eighths(0, 0);
    const std::vector<CStemChunk*> second = eighths(0, 1);
    const std::vector<CStemChunk*> similar = eighths(0, 2);
    const std::vector<CStemChunk*> quarters = eighths(0, 3, 4);
    const std::vector<CStemChunk*> bass = eighths(1, 2);
    const std::vector<CStemChunk*> beamed = eighths(1, 3);
    for (CStemChunk* pStem : beamed) {
        pStem->Select();
        pStem->GetVerticalEvent()->Select();
    }
    // Beams the selected group through the direct transaction, so that the beam is content and not
    // an undo step.
    f->pPart->BeamSelection(&f->direct);
    ASSERT_EQ(beamed[2]->GetBeam(), beamed[0]->GetBeam());
    f->Layout();
    f->document.SetPropertyInt(8253, 1);
    prompts.nCheckedAnswer = IDYES;
    Tools({ 16499 });
    Release({ first[0], first[1], first[2] }, false);
    Tools({ 16499 });
    Release({ second[0], second[1], second[2] }, false);
    ASSERT_EQ(prompts.nChecked, 1);
    EXPECT_EQ(prompts.question,
        CString(
            "It appears you are adding triplets to groups of 3 symbols containing eighth notes.\n\nDo you "
            "want to apply this tuplet to similar beamed groupings?"));
    EXPECT_EQ(f->NewestStep(), 44081u);
    // Every stem must be in exactly one tuplet of three with three members, which also rules out a
    // second tuplet laid over the first.
    const auto inTriplet = [](const std::vector<CStemChunk*>& stems) {
        for (CStemChunk* pStem : stems)
            if (pStem->GetTuplets().size() != 1 || pStem->GetTuplets()[0]->GetActualCount() != 3
                || pStem->GetTuplets()[0]->GetMembers().size() != 3)
                return false;
        return true;
    };
    EXPECT_TRUE(inTriplet(similar));
    EXPECT_TRUE(inTriplet(bass)) << "the other staff's group too";
    EXPECT_TRUE(quarters[0]->GetTuplets().empty()) << "another rhythm";
    EXPECT_TRUE(beamed[0]->GetTuplets().empty()) << "a beamed group is not like an unbeamed one";
    EXPECT_EQ(second[0]->GetTuplets().size(), 1u) << "no second tuplet on the group just made";
    // The repeat is one step of its own after the triplet the user drew.
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_TRUE(similar[0]->GetTuplets().empty());
    EXPECT_TRUE(bass[0]->GetTuplets().empty());
    EXPECT_EQ(second[0]->GetTuplets().size(), 1u);
}

TEST_F(DraggedSymbolTest, APedalBandMakesALineThatTakesPedalChanges)
{
    f->Layout();
    Tools({ 16534 });
    // Drawn leftwards, from the second bar's middle up to a quarter into the first bar.
    const TScoreClick from = f->ClickIn(0, 2, 0x87FFA, 0.5);
    const TScoreClick to = f->ClickIn(0, 1, 0x87FFE, 0.25);
    CScoreContext& context = f->Context();
    context.ClearSelection(true);
    context.MakeSelection();
    CSelectionRect& band = context.BeginRubberBand({ from.view, from.logical });
    band.Extend({ to.view, to.logical });
    band.UpdateDirection();
    context.SetDragState(5);
    context.GetSelection()->AttachRectangle(&band);
    context.FinishDraggedSymbol();
    EXPECT_EQ(f->NewestStep(), 44131u);
    auto* pLine = dynamic_cast<CLongPedalChunkData*>(NewestSpanner(0, MakeZAVTag("ped-")));
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->GetStyle(), CLongPedalChunkData::STYLE_NOTCHED);
    // A new line has just its start and its end. They are in the order of the bars although the
    // band was drawn from right to left.
    ASSERT_EQ(pLine->GetSteps().size(), 2u);
    EXPECT_EQ(pLine->GetSteps().front()->GetMeasure(), f->Measure(0, 1)) << "the line runs forwards";
    EXPECT_EQ(pLine->GetSteps().back()->GetMeasure(), f->Measure(0, 2));
    EXPECT_EQ(pLine->GetBasePitch() >> 8, 0x87FFA) << "the lower corner";
    // The corners are at 0x87FFE and 0x87FFA, four steps apart, in units of 256.
    EXPECT_EQ(pLine->GetProperty0(), 4 * 256) << "the corners' height apart";

    // The notched line takes a change where it is clicked, as one step of its own.
    ASSERT_FALSE(pLine->GetSegments().empty());
    const int nSteps = f->stack.GetUndoCount();
    // The pedal tool is still selected, and a click on a segment of the line adds to it where a
    // click on the open staff would start a new band. The segment comes from the layout made when
    // the line was inserted.
    f->Context().ApplyPaletteTool(f->ClickOn(pLine->GetSegments().front()), true);
    EXPECT_EQ(f->stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f->NewestStep(), 44131u);
    ASSERT_EQ(pLine->GetSteps().size(), 3u);
    // The change is put between the start and the end, so the middle one of the three steps is the
    // new one.
    EXPECT_EQ(pLine->GetStepKind(pLine->GetSteps()[1]), TPedalEvents::CHANGE);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pLine->GetSteps().size(), 2u);
}

TEST_F(DraggedSymbolTest, OttavaPlacementFollowsTheBandDirection)
{
    const std::vector<CStemChunk*> low = FourQuarters(1, 0x88002);
    const std::vector<CStemChunk*> high = FourQuarters(2, 0x8800A);
    f->Layout();
    Tools({ 16546 });
    // Just the first and the last chord are selected; the line's height has to come from the rule
    // for its side and not from the chords in between.
    Release({ low[0], low[3] }, false);
    CLongChunkData* pAlta = NewestSpanner(0, MakeZAVTag("al8-"));
    ASSERT_NE(pAlta, nullptr);
    EXPECT_EQ(pAlta->GetBasePitch(), 0x8800E00) << "at least six half-spaces above the top line";
    EXPECT_EQ(f->NewestStep(), 44072u);
    Tools({ 16547 });
    Release({ high[0], high[3] }, true);
    // The notes lie above the staff, but the upward band puts this line six steps below the bottom
    // line.
    EXPECT_EQ(NewestSpanner(0, MakeZAVTag("al8-"))->GetBasePitch(), 0x87FFA00);
    EXPECT_EQ(f->NewestStep(), 44074u);
}

TEST_F(DraggedSymbolTest, ABandToolStartsTheBandAndArpeggiosChainDownTheStaves)
{
    // Adds a third staff below the braced pair, before any content is made, so that the chord on
    // staff 2 has a bar to go into.
    f->Manager().InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, 2);
    CStemChunk* pTop = f->AddChord(0, 1, 8000, { 0x88002, 0x88006 });
    f->AddChord(1, 1, 8000, { 0x88004 });
    CStemChunk* pThird = f->AddChord(2, 1, 8000, { 0x88004 });
    f->Layout();
    // A dragged-symbol tool only starts the band at the click.
    Tools({ 16556 });
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    EXPECT_EQ(f->Context().GetDragState(), 5);
    ASSERT_NE(f->Context().GetRubberBand(), nullptr);
    EXPECT_EQ(f->stack.GetUndoCount(), 0);

    // Notes of the first and third staff: the chain stops after the first, which has no selected
    // neighbour below.
    Release({ pTop, pThird }, false);
    EXPECT_EQ(f->NewestStep(), 44118u);
    EXPECT_NE(pTop->GetVerticalEvent()->GetArpeggio(), nullptr);
    EXPECT_EQ(pThird->GetVerticalEvent()->GetArpeggio(), nullptr);
}

// Notes on two neighbouring staves: one arpeggio on each, each over its own notes, the upper
// continuing into the lower; one undo step takes both.
TEST_F(DraggedSymbolTest, AnArpeggioOverTwoStavesChainsTheirRanges)
{
    CStemChunk* pTop = f->AddChord(0, 1, 8000, { 0x88002, 0x88006 });
    CStemChunk* pLower = f->AddChord(1, 1, 8000, { 0x88003, 0x88008 });
    f->Layout();
    Tools({ 16556 });
    f->Context().ApplyPaletteTool(f->ClickIn(0, 1, 0x88004), true);
    Release({ pTop, pLower }, false);
    EXPECT_EQ(f->NewestStep(), 44118u);
    auto* pUpper = dynamic_cast<CArpeggioChunk*>(pTop->GetVerticalEvent()->GetArpeggio());
    auto* pBelow = dynamic_cast<CArpeggioChunk*>(pLower->GetVerticalEvent()->GetArpeggio());
    ASSERT_NE(pUpper, nullptr);
    ASSERT_NE(pBelow, nullptr);
    // Top and bottom are note codes of the staff's own chord. Neither range is stretched towards
    // the other staff; the link between the two objects is what makes them one arpeggio.
    EXPECT_EQ(pUpper->GetTop(), 0x88006);
    EXPECT_EQ(pUpper->GetBottom(), 0x88002);
    EXPECT_EQ(pBelow->GetTop(), 0x88008);
    EXPECT_EQ(pBelow->GetBottom(), 0x88003);
    // The link must be set on both sides, since the upper one leads down to the lower and the
    // lower one back up.
    EXPECT_EQ(pUpper->GetBelow(), pBelow);
    EXPECT_EQ(pBelow->GetAbove(), pUpper);
    ASSERT_TRUE(f->stack.Undo());
    EXPECT_EQ(pTop->GetVerticalEvent()->GetArpeggio(), nullptr);
    EXPECT_EQ(pLower->GetVerticalEvent()->GetArpeggio(), nullptr);
}

TEST_F(ClickToolsTest, LayoutCommandsAddEmptyPagesAndGroupStaves)
{
    f->Layout();
    const int nBars = f->Manager().GetSystemCount();
    // A first value of 0 makes the scripted dialog cancel; the proposal it was opened with is
    // recorded all the same and must be the bar count of the current line.
    prompts.emptyPages = { 0, 0 };
    f->Context().AddEmptyPages();
    EXPECT_EQ(f->Manager().GetSystemCount(), nBars) << "cancelled";
    EXPECT_EQ(prompts.asked.second, f->Context().GetCurrentLine()->GetBarCount());
    prompts.emptyPages = { 2, 3 };
    f->Context().AddEmptyPages();
    // Two lines of three bars add 6 bars at the end of the count taken above.
    EXPECT_EQ(f->Manager().GetSystemCount(), nBars + 6);
    EXPECT_EQ(f->NewestStep(), 44165u);

    // The fixture braces its staves, so command 32951 has a group to take away first, and 32953
    // then has to set the flag anew.
    f->Context().SetStaffGrouping(32951);
    EXPECT_EQ(f->Manager().GetStaff(0)->GetGroupFlags() & CStaff::GROUP_GRAND_STAFF, 0u);
    f->Context().SetStaffGrouping(32953);
    EXPECT_NE(f->Manager().GetStaff(0)->GetGroupFlags() & CStaff::GROUP_GRAND_STAFF, 0u);
    EXPECT_TRUE(f->Context().HasStaffGroup(32953));
}

} // namespace
} // namespace qm
