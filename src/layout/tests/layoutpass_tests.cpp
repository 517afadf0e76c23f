// The staff layout pass: what the measures lay out and where the records are filed, the area
// sort, ossia filtering, anchors built from the records and found again after a rebuild, the
// measure under an x, and anchor drags.
#include "editing/tests/editingfixtures.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/layoutpools.h"
#include "layout/noteentrycursor.h"
#include "layout/palettemode.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "resources/musicfont.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempomark.h"
#include "score/symbols/timesignaturechunk.h"

#include "recordingdc.h"
#include "recordingpaintdevice.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;
using test::CPlainMeasureChunk;

// A measure chunk that lays out one record of a given rectangle (x from its measure's x on the
// line) and flags, and makes a linked pair of anchors (handle ids 0 and 1) at its left edge.
class CLayoutPassRectChunk : public CPlainMeasureChunk
{
public:
    CLayoutPassRectChunk(DWORD tag, DWORD id, CRect rect, unsigned nFlags = 0)
        : CPlainMeasureChunk(tag, id)
        , m_rect(rect)
        , m_nFlags(nFlags)
    {
    }
    // Shifts the rectangle by the measure's x on the line but leaves top and bottom as given. The
    // caller gets the pool index through the list, not a pointer, and the left edge doubles as the
    // reference x.
    void BuildDrawnObject(CDrawnObjectPool& pool, int nXOffset, int, std::vector<int>& indices, int) override
    {
        const int nIndex = pool.Allocate();
        CDrawnObject* pObject = pool.Get(nIndex);
        // Set also enters the record in this chunk's own index list, which the tests read to see
        // whether a record was kept or given back.
        pObject->Set(this, nXOffset + m_rect.left, m_rect.top, nXOffset + m_rect.right, m_rect.bottom,
            nXOffset + m_rect.left);
        pObject->SetFlags(m_nFlags);
        indices.push_back(nIndex);
    }
    // Takes the staff and the x from the finished record, so the record must have its staff before
    // anchors are made. The object id, the 2 and the handle id form the key under which FindAnchor
    // finds an anchor again after a rebuild.
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pObject) override
    {
        const int a
            = RegisterChunkDrawing(pool, pObject->GetStaff(), pObject->GetLeft(), 0x8800000, 2, this, 0);
        const int b
            = RegisterChunkDrawing(pool, pObject->GetStaff(), pObject->GetLeft(), 0x8800800, 2, this, 1);
        // Linking the first anchor to the second makes them one chain; a later test follows it
        // from handle 1 back to handle 0.
        pool.Get(a)->LinkChain(b);
        indices.push_back(a);
        indices.push_back(b);
    }
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction*) override
    {
        // Notes the call and changes nothing in the chunk, so a series of drags can be compared
        // afterwards; the transaction is not touched and may be null.
        drags.push_back({ drag.nKind, x, y });
    }

    struct TDrag
    {
        int nKind;
        int x;
        int y;
    };
    std::vector<TDrag> drags;

private:
    CRect m_rect;
    unsigned m_nFlags;
};

// The two-part fixture score with the piano part broken into pages of one line each wide enough
// for all eight bars.
struct CLayoutPassFixture : CEditContext
{
    // The filter rules are global to the process, so the destructor replaces them and the silence
    // lasts no longer than the fixture.
    CLayoutPassFixture() { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    ~CLayoutPassFixture() { QLoggingCategory::setFilterRules(QString()); }

    CPart& Piano() { return *Score().GetPart(0); }
    // Returns the raw pointer so that a test can look for the chunk's records later. Several calls
    // for one bar add the chunks in call order, on which the sort test relies for its ties.
    CLayoutPassRectChunk* AddRect(int nStaff, int nBar, CRect rect, DWORD tag = MakeZAVTag("rect"))
    {
        auto* pChunk = new CLayoutPassRectChunk(tag, transaction.NewObjectId(), rect);
        Measure(0, nStaff, nBar)->AddChunk(pChunk);
        return pChunk;
    }
    // The page index goes unchecked into the page list, so a Reformat must have made the pages. It
    // can also build new lines and staves, so fetch the reference again after one.
    CZAVSystem& Line(int nPage = 0, int nLine = 0)
    {
        return *Piano().GetPages()[std::size_t(nPage)]->GetLine(nLine);
    }
    CZAVStaff& Staff(int nStaff, int nPage = 0, int nLine = 0)
    {
        return *Line(nPage, nLine).GetStaff(nStaff);
    }
    CDrawnObjectPool& Pool() { return Score().GetLayoutPools().drawnObjects; }
    CChunkAnchorPool& Anchors() { return Score().GetLayoutPools().anchors; }
    // The pool's size counts free slots too, so they are taken off; a record that a layout pass
    // forgets to give back shows as a higher number.
    int InUse() { return Pool().GetSize() - Pool().GetFreeCount(); }
    std::vector<const CChunk*> Chunks(const std::vector<int>& indexes)
    {
        std::vector<const CChunk*> chunks;
        for (int nIndex : indexes)
            chunks.push_back(Pool().Get(nIndex)->GetChunk());
        return chunks;
    }
    static bool Holds(const std::vector<int>& list, int nIndex)
    {
        return std::find(list.begin(), list.end(), nIndex) != list.end();
    }
};

// Lays out a score with two chords, checks where each record was filed, then repeats the layout
// and drops it, comparing the number of records in use each time. A pass that did not return its
// old records first would make that number grow.
TEST(LayoutPassTest, EveryRecordTheMeasuresMakeIsFiledOnItsStaffAndGivenBackByTheNextPass)
{
    CLayoutPassFixture f;
    // Chords with stems and note heads: their sub-records are laid out through the events.
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    for (int i = 0; i < 2; ++i) {
        auto* pEvent = new CVerticalEventChunk(f.transaction.NewObjectId());
        pEvent->SetPositionDirect(4000 + 16000 * i);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(f.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(0);
        ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(f.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002 + i);
    }
    pMeasure->ApplyContext();
    f.Piano().Reformat();
    const int nUsed = f.InUse();
    // With no records the loop below would pass without checking anything.
    ASSERT_GT(nUsed, 0);

    // Every record in use lies on a laid-out staff, in the list its flags select.
    int nFiled = 0;
    for (int i = 0; i < f.Pool().GetSize(); ++i) {
        // GetSize covers free slots as well, and those lie on no staff.
        if (!f.Pool().IsInUse(i))
            continue;
        const CDrawnObject* pObject = f.Pool().Get(i);
        ASSERT_NE(pObject->GetStaff(), nullptr) << i;
        const CZAVStaff& staff = *pObject->GetStaff();
        const unsigned nFlags = pObject->GetFlags();
        // The staff flag is tested before the wide flag, so a record with both belongs in the
        // staff list; one with neither belongs in the ordinary list.
        const std::vector<int>& list = (nFlags & CDrawnObject::FLAG_STAFF_OBJECT) ? staff.GetStaffObjects()
            : (nFlags & CDrawnObject::FLAG_WIDE_OBJECT)                           ? staff.GetWideObjects()
                                                                                  : staff.GetDrawnObjects();
        EXPECT_TRUE(CLayoutPassFixture::Holds(list, i)) << i;
        EXPECT_TRUE(staff.IsLaidOut());
        ++nFiled;
    }
    EXPECT_EQ(nFiled, nUsed);

    // The note heads and stems are there, and the first staff's wide list holds its barlines: the
    // line start (first bar), then one per bar, the last one marked as the line's last.
    const CZAVStaff& upper = f.Staff(0);
    for (const CChunk* pChunk : { static_cast<const CChunk*>(pMeasure->GetChunks().front()),
             static_cast<const CChunk*>(pMeasure->GetChunks().back()) }) {
        EXPECT_NE(upper.FindDrawnObjectIndex(pChunk), -1);
    }
    const int nBars = f.Line().GetBarCount();
    const std::vector<int>& wide = upper.GetWideObjects();
    // Eight bars on the line give nine wide records, as the line start has a barline of its own.
    ASSERT_EQ(int(wide.size()), nBars + 1);
    // The first barline's flags are compared as a whole, the last one's through a mask, so the
    // last may carry further flags.
    EXPECT_EQ(f.Pool().Get(wide.front())->GetFlags(),
        CDrawnObject::FLAG_WIDE_OBJECT | CDrawnObject::FLAG_LINE_END_BARLINE);
    EXPECT_EQ(f.Pool().Get(wide.back())->GetFlags() & CDrawnObject::FLAG_LINE_END_BARLINE_2,
        unsigned(CDrawnObject::FLAG_LINE_END_BARLINE_2));
    // The line-start clef is drawn full size; the key signature at the line start cancels nothing
    // and knows the clef.
    const int nClef = upper.FindDrawnObjectIndex(f.Measure(0, 0, 0)->GetStartClef());
    ASSERT_NE(nClef, -1);
    EXPECT_TRUE(f.Pool().Get(nClef)->GetFlags() & CDrawnObject::FLAG_FULL_GLYPHS);
    const int nKey = upper.FindDrawnObjectIndex(f.Measure(0, 0, 0)->GetKeySignature());
    ASSERT_NE(nKey, -1);
    // The context is a plain integer; for a key signature it holds the clef's address, which is
    // why the pointer is cast for the comparison.
    EXPECT_EQ(f.Pool().Get(nKey)->GetContext(),
        reinterpret_cast<std::uintptr_t>(f.Measure(0, 0, 0)->GetStartClef()));

    // Breaking and laying out again gives every record back first: the pool holds as many.
    f.Piano().Reformat();
    EXPECT_EQ(f.InUse(), nUsed);
    f.Score().RelayoutAllLines();
    EXPECT_EQ(f.InUse(), nUsed);
    // Invalidating a line gives back its records and anchors.
    for (const auto& pPage : f.Piano().GetPages()) {
        for (int i = 0; i < pPage->GetLineCount(); ++i)
            pPage->GetLine(i)->Invalidate();
    }
    // Records and anchors are gone although the lines and staves still exist: the last check below
    // reads one of those staves.
    EXPECT_EQ(f.InUse(), 0);
    EXPECT_EQ(f.Anchors().GetFreeCount(), f.Anchors().GetSize());
    EXPECT_FALSE(f.Staff(0).IsLaidOut());
}

// Moves a jump of the score's last barline sideways and to a set height, then compares its record
// with the barline's record on the same staff, since the jump's offset counts from there.
TEST(LayoutPassTest, AJumpIsLaidOutWhereItWasMovedToWithTheBoxOfItsKind)
{
    CLayoutPassFixture f;
    CBarlineChunk* pBarline = f.Manager(0).GetLastSystem()->GetEndBarline();
    ASSERT_FALSE(pBarline->GetJumps().empty());
    CJumpChunk* pJump = pBarline->GetJumps().front();
    pJump->SetXOffset(25);
    pJump->SetPosition(0x08801000);
    f.Piano().Reformat();
    const CDrawnObject* pObject = pJump->GetDrawObject();
    ASSERT_NE(pObject, nullptr);
    // The barline is looked up in the wide list of the jump's own staff, so the record must know
    // that staff.
    ASSERT_NE(pObject->GetStaff(), nullptr);
    // INT32_MIN stands for "no barline found"; no x on the page comes near it, so the check after
    // the loop tells a missing barline from one at 0.
    int nBarlineX = INT32_MIN;
    for (int nIndex : pObject->GetStaff()->GetWideObjects()) {
        const CDrawnObject* pWide = f.Pool().Get(nIndex);
        if (pWide->GetChunk() == pBarline)
            nBarlineX = pWide->GetRefX();
    }
    ASSERT_NE(nBarlineX, INT32_MIN);
    // Drawn at the barline plus its offset, hit from a step under its height to four over it.
    EXPECT_EQ(pObject->GetRefX(), nBarlineX + 25);
    // A step is 256 here: from the height 0x08801000 the box reaches down to 0x08800F00 and, four
    // steps up, to 0x08801400.
    EXPECT_EQ(pObject->GetTop(), 0x08801000 - 256);
    EXPECT_EQ(pObject->GetBottom(), 0x08801000 + 1024);
    // The width depends on the kind of jump, so the test asks just that the box has room on both
    // sides of the drawing point.
    EXPECT_LT(pObject->GetLeft(), pObject->GetRefX());
    EXPECT_GT(pObject->GetRight(), pObject->GetRefX());
}

// What one measure lays out on its own, each record as its chunk and flags; the records go back
// to the pool afterwards.
struct TLayoutPassRecord
{
    // Holds copies of the record's values, because the record itself is back in the pool before
    // the test looks at them.
    const CChunk* pChunk;
    unsigned nFlags;
    int nLeft;
    int nRight;
};

// Calls the measure's two build steps directly with a hand-made slot. No line has to be broken for
// it, so bar 2 can be laid out as a line start or bar 3 as a line end just by setting the two
// flags.
std::vector<TLayoutPassRecord> LayoutPassMeasureRecords(
    CLayoutPassFixture& f, CMeasure* pMeasure, bool bFirst, bool bLast, int x = 0)
{
    // Round widths make the results easy to follow: the courtesy area is 1000 wide, its time
    // signature takes the first 400 and the key starts after that.
    CZAVBarSlot slot(pMeasure->GetSystem());
    slot.nHalfGap = 100;
    slot.nClefEnd = 500;
    slot.nKeyEnd = 900;
    slot.nTimeEnd = 1300;
    slot.nCourtesyTimeWidth = 400;
    slot.nCourtesyKeyEnd = 900;
    slot.nCourtesyWidth = 1000;
    std::vector<int> drawn;
    std::vector<int> staffObjects;
    pMeasure->BuildDrawnObjects(f.Pool(), x, 100, drawn, staffObjects, bFirst, bLast, slot);
    std::vector<int> wide;
    // The barline stands left of the courtesy area. In a bar of width 5000 at x 0 it comes at
    // 4000, with the courtesy time at 4000 and the key at 4400.
    pMeasure->BuildBarlineObject(f.Pool(), false, x + pMeasure->GetWidth() - slot.nCourtesyWidth, 100, drawn,
        wide, false, false, bLast, slot);
    std::vector<TLayoutPassRecord> records;
    // The three lists are joined, as these tests ask whether a record was made and not where it
    // was filed.
    for (const std::vector<int>* pList : { &drawn, &staffObjects, &wide }) {
        for (int nIndex : *pList) {
            CDrawnObject* pObject = f.Pool().Get(nIndex);
            // The values have to be copied before Release, which clears the record's chunk.
            records.push_back(
                { pObject->GetChunk(), pObject->GetFlags(), pObject->GetLeft(), pObject->GetRight() });
            // Release comes before Free: it takes the record off its chunk's list, which would
            // otherwise keep the index of a slot that the next allocation hands out again.
            pObject->Release();
            f.Pool().Free(nIndex);
        }
    }
    return records;
}

// Gives the first record of the chunk that has all the wanted flags; 0 accepts any record of it.
// The result points into the caller's vector and is valid as long as that is unchanged.
const TLayoutPassRecord* LayoutPassFind(
    const std::vector<TLayoutPassRecord>& records, const CChunk* pChunk, unsigned nFlags)
{
    for (const TLayoutPassRecord& record : records) {
        if (record.pChunk == pChunk && (record.nFlags & nFlags) == nFlags)
            return &record;
    }
    return nullptr;
}

// Each case prepares a fresh score, lays out one bar and looks for the record of one chunk. In the
// fixture the time changes at bar 4, so bar 3 at a line end announces it, while bar 4 is followed
// by the same time and announces nothing.
TEST(LayoutPassTest, HiddenChunksClefsAndCourtesySignaturesFollowTheModeAndTheDocument)
{
    enum Setup {
        NONE,
        SHOW_OWN_CLEFS_ONLY,
        HIDDEN_CHUNK,
        HIDDEN_CHUNK_SHOWN,
        HIDDEN_BARLINE,
        NEXT_KEY,
        NEXT_KEY_HIDDEN,
        NO_COURTESY_DISPLAY
    };
    // PLAIN wants a record with neither the carried-clef nor the courtesy flag; CARRIED and
    // COURTESY want exactly their own of the two.
    enum Expect { ABSENT, PLAIN, CARRIED, COURTESY };
    enum What { START_CLEF, RECT, END_BARLINE, NEXT_TIME, NEXT_KEY_SIGNATURE };
    struct Case
    {
        const char* pszName;
        Setup setup;
        int nBar;
        bool bFirst;
        bool bLast;
        What what;
        Expect expect;
    };
    const Case cases[] = {
        { "own clef at a line start", NONE, 0, true, false, START_CLEF, PLAIN },
        { "own clef with show clefs", SHOW_OWN_CLEFS_ONLY, 0, true, false, START_CLEF, PLAIN },
        { "carried clef at a line start", NONE, 2, true, false, START_CLEF, CARRIED },
        { "carried clef with show clefs", SHOW_OWN_CLEFS_ONLY, 2, true, false, START_CLEF, ABSENT },
        { "carried clef inside a line", NONE, 2, false, false, START_CLEF, ABSENT },
        { "visible chunk", NONE, 1, false, false, RECT, PLAIN },
        { "hidden chunk", HIDDEN_CHUNK, 1, false, false, RECT, ABSENT },
        { "hidden chunk in show-hidden mode", HIDDEN_CHUNK_SHOWN, 1, false, false, RECT, PLAIN },
        { "visible end barline", NONE, 1, false, false, END_BARLINE, PLAIN },
        { "hidden end barline", HIDDEN_BARLINE, 1, false, false, END_BARLINE, ABSENT },
        { "next line's time at a line end", NONE, 3, false, true, NEXT_TIME, COURTESY },
        { "next time not at a line end", NONE, 3, false, false, NEXT_TIME, ABSENT },
        { "next time without courtesy display", NO_COURTESY_DISPLAY, 3, false, true, NEXT_TIME, ABSENT },
        { "same time next line", NONE, 4, false, true, NEXT_TIME, ABSENT },
        { "next line's key at a line end", NEXT_KEY, 3, false, true, NEXT_KEY_SIGNATURE, COURTESY },
        { "hidden next key", NEXT_KEY_HIDDEN, 3, false, true, NEXT_KEY_SIGNATURE, ABSENT },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new score for each case keeps the changes to the document, the barline and the
        // signatures from reaching the next one.
        CLayoutPassFixture f;
        CMeasure* pMeasure = f.Measure(0, 0, c.nBar);
        // The rectangle is in bar 1 in every case, but just the cases that ask for RECT look at
        // it.
        CLayoutPassRectChunk* pRect = f.AddRect(0, 1, CRect(0, 0, 50, 50));
        auto* pNextKey = new CKeySignatureChunk(f.transaction.NewObjectId());
        pNextKey->Set(4, CKeySignatureChunk::KIND_SHARPS, true);
        if (c.setup == NEXT_KEY || c.setup == NEXT_KEY_HIDDEN) {
            // The bar's present signature is taken off before the new one is put on, so that the
            // bar answers with the new key when it is asked below.
            CKeySignatureChunk::RemoveMeasure(
                f.Measure(0, 0, 4)->GetKeySignature(), f.Measure(0, 0, 4), true, nullptr);
            pNextKey->AddMeasure(f.Measure(0, 0, 4));
            pNextKey->SetHidden(c.setup == NEXT_KEY_HIDDEN);
        }
        if (c.setup == SHOW_OWN_CLEFS_ONLY)
            f.document.SetPropertyInt(8254, 1);
        pRect->SetHidden(c.setup == HIDDEN_CHUNK || c.setup == HIDDEN_CHUNK_SHOWN);
        pMeasure->GetSystem()->GetEndBarline()->SetHidden(c.setup == HIDDEN_BARLINE);
        // The setting belongs to the time signature of bar 4, the one announced, and not to bar 3,
        // which shows it.
        f.Manager(0).GetSystem(4)->GetTimeSignature()->SetShowCourtesy(c.setup != NO_COURTESY_DISPLAY);
        SetPaletteModeBits(c.setup == HIDDEN_CHUNK_SHOWN ? PALETTE_MODE_SHOW_HIDDEN : 0);
        const std::vector<TLayoutPassRecord> records
            = LayoutPassMeasureRecords(f, pMeasure, c.bFirst, c.bLast);
        // The mode is global, so it is reset before the first assertion: a failing ASSERT leaves
        // the test at once and would carry the mode into later tests.
        SetPaletteModeBits(0);
        // A signature without users was put in no bar, so nothing else will delete it; one added
        // to bar 4 stays with the score.
        if (pNextKey->GetUsers().empty())
            delete pNextKey;

        const CChunk* pWanted = nullptr;
        switch (c.what) {
        case START_CLEF:
            // Bar 2 has no clef of its own, so the clef looked for is bar 0's there too, as the
            // start clef carried on.
            pWanted = f.Measure(0, 0, 0)->GetStartClef();
            break;
        case RECT:
            pWanted = pRect;
            break;
        case END_BARLINE:
            pWanted = pMeasure->GetSystem()->GetEndBarline();
            break;
        case NEXT_TIME:
            pWanted = f.Manager(0).GetSystem(c.nBar + 1)->GetTimeSignature();
            break;
        case NEXT_KEY_SIGNATURE:
            pWanted = f.Measure(0, 0, c.nBar + 1)->GetKeySignature();
            break;
        }
        ASSERT_NE(pWanted, nullptr);
        // The next line's signatures count only as courtesy copies, not as a bar's own.
        const bool bCourtesyOnly = c.what == NEXT_TIME || c.what == NEXT_KEY_SIGNATURE;
        // The courtesy flag is part of the search because the chunk alone does not tell a courtesy
        // copy from the signature's record in its own bar.
        const TLayoutPassRecord* pRecord
            = LayoutPassFind(records, pWanted, bCourtesyOnly ? unsigned(CDrawnObject::FLAG_COURTESY) : 0u);
        if (c.expect == ABSENT) {
            EXPECT_EQ(pRecord, nullptr);
            // An absent record ends the case here, since the checks below read from it.
            continue;
        }
        ASSERT_NE(pRecord, nullptr);
        // Both flags are checked for each record found, so a plain one fails if it carries either.
        EXPECT_EQ((pRecord->nFlags & CDrawnObject::FLAG_CARRIED_CLEF) != 0, c.expect == CARRIED);
        EXPECT_EQ((pRecord->nFlags & CDrawnObject::FLAG_COURTESY) != 0, c.expect == COURTESY);
        // The courtesy area follows the end barline: time first, then the key.
        if (c.what == NEXT_TIME) {
            EXPECT_EQ(pRecord->nLeft, pMeasure->GetWidth() - 1000);
        }
        if (c.what == NEXT_KEY_SIGNATURE) {
            // Bar 4 changes the time as well as the key, so the key stands behind the 400 units of
            // the courtesy time.
            EXPECT_EQ(pRecord->nLeft, pMeasure->GetWidth() - 1000 + 400);
        }
    }
}

// The change lies inside bar 1 and is still in force when bar 2 opens a line, where it must be as
// wide as a line-start clef.
TEST(LayoutPassTest, AClefChangeCarriedToALineStartTakesTheFullClefsRoom)
{
    CLayoutPassFixture f;
    CClefChunk* pChange = f.Measure(0, 0, 1)->InsertClefDirect(16384, f.transaction.NewObjectId());
    ASSERT_NE(pChange, nullptr);
    pChange->SetKindDirect(CClefChunk::KIND_BASS);
    // Bar 2 points to the very chunk of the change, so the record is searched under that chunk and
    // not under a copy.
    ASSERT_EQ(f.Measure(0, 0, 2)->GetStartClef(), pChange);
    const std::vector<TLayoutPassRecord> records
        = LayoutPassMeasureRecords(f, f.Measure(0, 0, 2), true, false);
    const TLayoutPassRecord* pRecord = LayoutPassFind(records, pChange, 0);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_NE(pRecord->nFlags & CDrawnObject::FLAG_CARRIED_CLEF, 0u);
    // The 100 is the line spacing the helper passed to the measure, so both widths are on the same
    // scale.
    EXPECT_EQ(pRecord->nRight - pRecord->nLeft, CClefChunk::GetWidth(100, false));
}

// Asks one laid-out staff for its clef widths before and after the document property changes.
// There is no Reformat in between, so the staff has to work out the answer from the property at
// each call.
TEST(LayoutPassTest, AStaffLeavesRoomForACarriedClefOnlyWhileEveryLineShowsItsClef)
{
    CLayoutPassFixture f;
    f.Piano().Reformat();
    const CZAVStaff& staff = f.Staff(0);
    ASSERT_GT(staff.GetMeasureCount(), 2);
    // The line begins with bar 0, so the index on the staff and the bar number are the same; the
    // widths below depend on it.
    ASSERT_EQ(staff.GetMeasure(2), f.Measure(0, 0, 2));
    const int nClefWidth = CClefChunk::GetWidth(staff.GetLineSpacing(), false);
    ASSERT_GT(nClefWidth, 0);
    EXPECT_EQ(staff.GetClefWidth(0), nClefWidth);
    EXPECT_EQ(staff.GetClefWidth(2), nClefWidth) << "bar 2 carries the clef of bar 0";
    f.document.SetPropertyInt(8254, 1); // clefs on the first line only
    EXPECT_EQ(staff.GetClefWidth(0), nClefWidth) << "bar 0 holds its own clef";
    EXPECT_EQ(staff.GetClefWidth(2), 0);
}

// Lays out the same line a second time with its drawn objects kept. The drawn and wide lists must
// come through with the same indices, the whole-staff record is given back, and the anchors are
// built again from the records that stayed.
TEST(LayoutPassTest, KeepingObjectsLeavesTheDrawnAndWideListsAndRebuildsTheRest)
{
    CLayoutPassFixture f;
    CLayoutPassRectChunk* pRect = f.AddRect(0, 0, CRect(0, 0x8800000, 300, 0x8800400));
    // The flag 0x10 files this record in the staff list, which gives the test something that the
    // second pass has to drop.
    CLayoutPassRectChunk* pWhole = new CLayoutPassRectChunk(
        MakeZAVTag("rect"), f.transaction.NewObjectId(), CRect(0, 0, 10, 10), 0x10);
    f.Measure(0, 0, 1)->AddChunk(pWhole);
    f.Piano().Reformat();
    CZAVStaff& staff = f.Staff(0);
    // These are copies, because a reference would follow the staff's list and compare it with
    // itself.
    const std::vector<int> drawn = staff.GetDrawnObjects();
    const std::vector<int> wide = staff.GetWideObjects();
    ASSERT_EQ(staff.GetStaffObjects().size(), 1u);
    // The index is good just until the anchors are rebuilt; the key of object id, 2 and handle
    // lasts, so the anchor is looked up again by it below.
    const int nAnchor = staff.FindAnchor(pRect->GetObjectId(), 2, 1);
    ASSERT_NE(nAnchor, -1);
    const int nX = f.Anchors().Get(nAnchor)->GetX();

    f.Line().LayoutStaves(true);
    EXPECT_EQ(staff.GetDrawnObjects(), drawn);
    EXPECT_EQ(staff.GetWideObjects(), wide);
    EXPECT_TRUE(staff.GetStaffObjects().empty());
    // The record must leave its chunk's list as well as the staff's, or the chunk would point to a
    // freed slot.
    EXPECT_TRUE(pWhole->GetDrawnObjectIndices().empty());
    EXPECT_TRUE(staff.IsLaidOut());
    // The anchors were rebuilt: the key finds the anchor again, at the same place.
    const int nAgain = staff.FindAnchor(pRect->GetObjectId(), 2, 1);
    ASSERT_NE(nAgain, -1);
    EXPECT_EQ(f.Anchors().Get(nAgain)->GetX(), nX);
    // From handle 1 the link leads to handle 0, so the chain was joined again and can be followed
    // from its second anchor too.
    EXPECT_EQ(
        f.Anchors().Get(nAgain)->GetLinked()->GetKey(), (TChunkAnchorKey { pRect->GetObjectId(), 2, 0 }));
}

// Sorts from small to large by area, with each side cut to 65535. The largest product, 65535 x
// 65535 = 4294836225, still fits 32 unsigned bits; 70000 x 70000 would wrap to 605032704 and put
// the huge rectangle before the large one.
TEST(LayoutPassTest, DrawnObjectsSortByClippedAreaAndKeepTheirOrderOnTies)
{
    CLayoutPassFixture f;
    // Laid out in this order, all in the last bar of the lower staff.
    CLayoutPassRectChunk* pHuge = f.AddRect(1, 7, CRect(0, 0, 70000, 70000)); // 65535 x 65535
    CLayoutPassRectChunk* pLarge = f.AddRect(1, 7, CRect(0, 0, 60000, 60000));
    CLayoutPassRectChunk* pTieA = f.AddRect(1, 7, CRect(0, 0, 20, 5));
    CLayoutPassRectChunk* pSmall = f.AddRect(1, 7, CRect(0, 0, 5, 5));
    CLayoutPassRectChunk* pTieB = f.AddRect(1, 7, CRect(0, 0, 10, 10));
    CLayoutPassRectChunk* pTall = f.AddRect(1, 7, CRect(0, 0, 2, 70000)); // 2 x 65535
    f.Piano().Reformat();
    // Bar 7 is the last bar, so it is on the last line of the last page however the lines were
    // broken.
    const CZAVSystem* pLine
        = f.Piano().GetPages().back()->GetLine(f.Piano().GetPages().back()->GetLineCount() - 1);
    std::vector<const CChunk*> mine;
    // The staff has records of other chunks too; picking ours by tag leaves their order as the
    // sort made it.
    for (const CChunk* pChunk : f.Chunks(pLine->GetStaff(1)->GetDrawnObjects())) {
        if (pChunk->GetTag() == MakeZAVTag("rect"))
            mine.push_back(pChunk);
    }
    // The areas are 25, 100, 100, 131070, 3600000000 and 4294836225. The two of 100 have different
    // shapes and stay in the order in which they were laid out.
    EXPECT_EQ(mine, (std::vector<const CChunk*> { pSmall, pTieA, pTieB, pTall, pLarge, pHuge }));
}

// The spanner covers 1000 to 2000 in the coordinates of the objects, and both ends count: a right
// edge at 1000 or a left edge at 2000 is kept, while 999 and 2001 are dropped. Without a spanner
// there is no range and the object goes too.
TEST(LayoutPassTest, AnOssiaStaffKeepsOnlyWhatLiesOverItsOssiaSpanners)
{
    const DWORD kOssia = MakeZAVTag("oss~");
    struct
    {
        const char* what;
        bool bSpanner;
        CRect object; // x from the bar's x on the line
        bool bKept;
    } const cases[] = {
        { "no spanner", false, CRect(1000, 0, 1200, 10), false },
        { "inside", true, CRect(1100, 0, 1200, 10), true },
        { "right edge alone inside", true, CRect(500, 0, 1000, 10), true },
        { "left edge alone inside", true, CRect(2000, 0, 2600, 10), true },
        { "covering the range", true, CRect(900, 0, 2100, 10), true },
        { "before the range", true, CRect(100, 0, 999, 10), false },
        { "after the range", true, CRect(2001, 0, 3000, 10), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLayoutPassFixture f;
        CStaff* pOssia = f.Manager(0).InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 0);
        ASSERT_NE(pOssia, nullptr);
        // The bars are all made visible, so that a record can be absent just because of the range.
        for (int b = 0; b < pOssia->GetMeasureCount(); ++b)
            pOssia->GetMeasure(b)->SetVisible(true);
        auto* pObject = new CLayoutPassRectChunk(MakeZAVTag("rect"), f.transaction.NewObjectId(), c.object);
        pOssia->GetMeasure(0)->AddChunk(pObject);
        if (c.bSpanner) {
            pOssia->GetMeasure(0)->AddChunk(
                new CLayoutPassRectChunk(kOssia, f.transaction.NewObjectId(), CRect(1000, 0, 2000, 10)));
        }
        f.Piano().Reformat();
        CZAVStaff& staff = f.Staff(0);
        // The ossia staff was put above the first one, so it now has index 0 on the line.
        ASSERT_EQ(staff.GetStaff(), pOssia);
        EXPECT_EQ(staff.GetOssiaRanges().size(), c.bSpanner ? 1u : 0u);
        EXPECT_EQ(staff.FindDrawnObjectIndex(pObject) != -1, c.bKept);
        // Filtering has to release the record, not just leave it off the staff: the chunk's own
        // list must agree with the staff's.
        EXPECT_EQ(pObject->GetDrawnObjectIndices().empty(), !c.bKept);
        // Barlines stay, but make no anchors there; the kept object's chunk does.
        EXPECT_FALSE(staff.GetWideObjects().empty());
        for (int nIndex : staff.GetAnchors())
            EXPECT_NE(f.Anchors().Get(nIndex)->GetChunk()->GetTag(), MakeZAVTag("brln"));
        // Anchors are made from the records that remain, so a filtered object cannot be grabbed
        // either.
        EXPECT_EQ(staff.FindAnchor(pObject->GetObjectId(), 2, 0) != -1, c.bKept);
    }
}

// Makes anchors from single records without any layout pass. It takes both the barline tag and an
// ossia staff to suppress them: another chunk on the ossia staff and a barline on the main staff
// each give their pair.
TEST(LayoutPassTest, ABarlineOnAnOssiaStaffMakesNoAnchors)
{
    CLayoutPassFixture f;
    CStaff* pOssia = f.Manager(0).InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 0);
    // The pools are declared before the staves that point to them, so they are destroyed after
    // them.
    CDrawnObjectPool pool;
    CChunkAnchorPool anchors;
    CZAVStaff ossia(pOssia, nullptr, &pool, &anchors);
    // The ossia staff took index 0, which moved the former first staff to 1.
    CZAVStaff main(f.Manager(0).GetStaff(1), nullptr, &pool, &anchors);
    CLayoutPassRectChunk barline(MakeZAVTag("brln"), 990, CRect(0, 0, 1, 1));
    CLayoutPassRectChunk other(MakeZAVTag("rect"), 991, CRect(0, 0, 1, 1));
    struct
    {
        CZAVStaff* pStaff;
        CChunk* pChunk;
        std::size_t nAnchors;
    } const cases[] = { { &ossia, &barline, 0 }, { &ossia, &other, 2 }, { &main, &barline, 2 } };
    for (const auto& c : cases) {
        const int nIndex = pool.Allocate();
        CDrawnObject* pObject = pool.Get(nIndex);
        pObject->Set(c.pChunk, 0, 0, 1, 1, 0);
        // The chunk's Layout reads the staff from the record, and the barline rule depends on it,
        // so it is set before the anchors are made.
        pObject->SetStaff(c.pStaff);
        std::vector<int> made;
        pObject->CreateAnchors(anchors, made);
        EXPECT_EQ(made.size(), c.nAnchors) << c.pChunk->GetObjectId();
        pObject->SetStaff(nullptr);
        pObject->Release();
        pool.Free(nIndex);
        // The anchors belong to the shared pool and are given back in two steps like the records,
        // first released, then freed.
        for (int a : made) {
            anchors.Get(a)->Release();
            anchors.Free(a);
        }
    }
}

// The lyrics are in bar 3 and the whole-staff object in bar 2: the baseline anchor is made for the
// staff, with the object's chunk lending its id to the key.
TEST(LayoutPassTest, AStaffWithLyricsGetsAnAnchorAtItsLyricBaseline)
{
    CLayoutPassFixture f;
    auto* pWhole = new CLayoutPassRectChunk(
        MakeZAVTag("rect"), f.transaction.NewObjectId(), CRect(0, 0, 10, 10), 0x10);
    f.Measure(0, 1, 2)->AddChunk(pWhole);
    // The case without lyrics comes first, so the anchor found in the second round was made by
    // that round's layout.
    for (bool bLyrics : { false, true }) {
        SCOPED_TRACE(bLyrics);
        f.Measure(0, 1, 3)->SetVerseCount(bLyrics ? 2 : 0);
        f.Piano().Reformat();
        CZAVStaff& staff = f.Staff(1);
        const int nIndex = staff.FindAnchor(pWhole->GetObjectId(), 1, CZAVStaff::LYRIC_BASELINE_HANDLE);
        // This is an ASSERT because the checks below use the index, and -1 is no slot of the pool.
        ASSERT_EQ(nIndex != -1, bLyrics);
        if (bLyrics) {
            EXPECT_EQ(f.Anchors().Get(nIndex)->GetY(), staff.GetLyricBaseline());
            EXPECT_EQ(f.Anchors().Get(nIndex)->GetStaff(), &staff);
        }
    }
}

// The ghost head's ledger lines follow the lines of the measure under the pointer; past the
// staff's bars a single line at the bottom position stands in for the staff.
TEST(LayoutPassTest, TheEntryCursorTakesTheLedgerLinesOfTheMeasureUnderIt)
{
    ASSERT_TRUE(LoadMusicFont());
    CLayoutPassFixture f;
    CZAVStaff staff(f.Manager(0).GetStaff(0), nullptr, &f.Pool(), &f.Anchors());
    // Three bars of 1000 from x 500 fill the staff up to 3500, so 600 lies in the first bar and
    // 3600 past the last one.
    for (int b = 0; b < 3; ++b) {
        f.Manager(0).GetSystem(b)->SetWidth(1000);
        staff.AddMeasure(f.Measure(0, 0, b));
    }
    staff.SetHorizontalBounds(500, 3000);
    test::CRecordingPaintDevice device;
    QPainter qpainter(&device);
    CScorePainter painter;
    painter.ResetLayout(4);
    painter.AddPageToLayoutCache(nullptr, 77724, 100584, 0, 0, 0, 0, 0, 0, false);
    painter.AddStaffToLayoutCache(
        0, &staff, 0, 100, 20, 60, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
    {
        // The recording context and the cursor live in an inner block, so both are destroyed
        // before the painter they draw with is ended.
        test::CRecordingDC dc(&qpainter);
        CNoteEntryCursor cursor(&painter);
        cursor.SetShown(true);
        const struct
        {
            int x;
            bool bLedgers;
        } cases[] = { { 600, false }, { 3600, true } };
        for (const auto& c : cases) {
            // Clearing first makes the counts below those of this case alone.
            device.Clear();
            cursor.SetCurrent(CPoint(c.x, 140), CPoint(c.x, 0)); // the middle line
            cursor.Show(&dc, 500, &staff, false);
            // The position is halfway between the bottom line at 0x88000 and the top line at
            // 0x88008.
            EXPECT_EQ(cursor.GetPosition(), 0x88004);
            EXPECT_EQ(device.ItemsOf(test::TRecordedItem::Ellipse).size(), 1u) << c.x;
            // The ellipse is the head and the rectangles are its ledger lines. In the first bar
            // the middle line needs none; past the bars just the bottom line stands in, and
            // 0x88004 lies above it.
            EXPECT_EQ(device.ItemsOf(test::TRecordedItem::Rect).empty(), !c.bLedgers) << c.x;
        }
    }
    qpainter.end();
}

// A bar includes its left edge but not its right one: with bars of 1000 from 500, x 1499 is offset
// 999 in bar 0 and x 1500 is offset 0 in bar 1. Clamping picks the nearest bar but leaves the
// offset unclamped, so 3700 gives 3700 - 2500 = 1200 in bar 2.
TEST(LayoutPassTest, TheMeasureUnderAnXBeginsAtItsLeftEdge)
{
    CLayoutPassFixture f;
    CZAVStaff staff(f.Manager(0).GetStaff(0), nullptr, &f.Pool(), &f.Anchors());
    for (int b = 0; b < 3; ++b) {
        f.Manager(0).GetSystem(b)->SetWidth(1000);
        staff.AddMeasure(f.Measure(0, 0, b));
    }
    staff.SetHorizontalBounds(500, 3000);
    struct
    {
        int x;
        bool bClamp;
        bool bFound;
        int nBar;
        int nOffset;
    } const cases[] = {
        { 500, false, true, 0, 0 },
        { 1499, false, true, 0, 999 },
        { 1500, false, true, 1, 0 },
        { 3499, false, true, 2, 999 },
        { 499, false, false, -1, 0 },
        { 499, true, true, 0, -1 },
        { 3500, false, false, -1, 0 },
        { 3700, true, true, 2, 1200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << (c.bClamp ? " clamped" : ""));
        CMeasure* pMeasure = nullptr;
        // A value that no case yields shows that a failed search leaves the caller's offset
        // untouched.
        int nOffset = -12345;
        EXPECT_EQ(staff.MeasureAtX(c.x, &pMeasure, &nOffset, c.bClamp), c.bFound);
        EXPECT_EQ(pMeasure, c.nBar < 0 ? nullptr : f.Measure(0, 0, c.nBar));
        EXPECT_EQ(nOffset, c.bFound ? c.nOffset : -12345);
    }
    // Either result may be left out with a null pointer when the caller just wants to know whether
    // a bar is there.
    EXPECT_TRUE(staff.MeasureAtX(1700, nullptr, nullptr, false));
}

// Drags one anchor four times and reads what its chunk was told. The rectangle sits in bar 1, so
// the same x on the page means different offsets, depending on whether it is counted from that bar
// or from the staff.
TEST(LayoutPassTest, ADraggedAnchorGivesItsChunkTheOffsetInTheRightMeasure)
{
    CLayoutPassFixture f;
    CLayoutPassRectChunk* pRect = f.AddRect(0, 1, CRect(0, 0, 100, 100));
    f.Piano().Reformat();
    CZAVStaff& staff = f.Staff(0);
    // The staff is moved to 2000 after the layout, so an x that still contained the staff's left
    // edge would be wrong by that much.
    staff.SetHorizontalBounds(2000, 60000);
    const int nIndex = staff.FindAnchor(pRect->GetObjectId(), 2, 0);
    ASSERT_NE(nIndex, -1);
    CChunkAnchor* pAnchor = f.Anchors().Get(nIndex);
    const int nBar0 = f.Measure(0, 0, 0)->GetWidth();

    // A measure chunk measures x in its own measure, even when the point lies in the next one.
    pAnchor->DragTo(2000 + nBar0 + 300, 0x8800200, nullptr);
    pAnchor->DragTo(2000 + nBar0 + f.Measure(0, 0, 1)->GetWidth() + 50, 0x8800200, nullptr);
    // In page coordinates it gets x from the staff's left edge.
    pAnchor->SetDragFlags(CChunkAnchor::DRAG_PAGE_COORDINATES);
    pAnchor->DragTo(2700, 0x8800300, nullptr);
    // Moving by a distance starts from the anchor's own place.
    pAnchor->MoveBy(10, -0x100, nullptr);
    // The number of drags is asserted before they are read by index.
    ASSERT_EQ(pRect->drags.size(), 4u);
    EXPECT_EQ(pRect->drags[0].x, 300);
    // The offset passes the bar's own width by 50: counted from bar 2, where the point lies, it
    // would be just 50.
    EXPECT_EQ(pRect->drags[1].x, f.Measure(0, 0, 1)->GetWidth() + 50);
    // 2700 less the staff's left edge at 2000.
    EXPECT_EQ(pRect->drags[2].x, 700);
    // The page-coordinate flag is still set from the third drag, so x counts from the staff's left
    // edge, as the anchor's own x does.
    EXPECT_EQ(pRect->drags[3].x, pAnchor->GetX() + 10);
    EXPECT_EQ(pRect->drags[3].y, pAnchor->GetY() - 0x100);
    EXPECT_EQ(pRect->drags[0].nKind, 0);
}

// A tempo mark ("temk") that counts its drawings; its shown flag is given.
class CLayoutPassTempoMark : public CPlainMeasureChunk, public ITempoMark
{
public:
    CLayoutPassTempoMark(DWORD id, bool bShown)
        : CPlainMeasureChunk(MakeZAVTag("temk"), id)
        , m_bShown(bShown)
    {
    }
    int GetTempo() const override { return 60; }
    bool ChangeTempo(CEditTransaction*, int) override { return false; }
    bool IsShown() const override { return m_bShown; }
    // Keeps the flags of each drawing, so the length of the list tells how often it was drawn and
    // an empty one that it was skipped.
    void Draw(CScorePainter&, CDrawnObject*, int nFlags, int) override { flags.push_back(nFlags); }
    std::vector<int> flags;

private:
    bool m_bShown;
};

// A vertical event that counts what it is asked to join.
class CLayoutPassLinkedEvent : public CVerticalEventChunk
{
public:
    using CVerticalEventChunk::CVerticalEventChunk;
    void DrawLyrics(CScorePainter&, const CDrawnObject*, const CDrawnObject* pPrevious,
        const CDrawnObject* pNext) const override
    {
        // A null neighbour is stored as it comes, so a test can tell a missing neighbour from a
        // call that was not made.
        links.emplace_back(pPrevious, pNext);
    }
    // Mutable because DrawLyrics is const and still has to note its call.
    mutable std::vector<std::pair<const CDrawnObject*, const CDrawnObject*>> links;
};

// Draws records of a shown mark, a mark that is not shown and an event, then asks the mark's and
// the event's records for a link.
TEST(LayoutPassTest, ATempoMarkThatIsNotShownIsNeverDrawnAndOnlyEventsDrawLinks)
{
    CDrawnObjectPool pool;
    CScorePainter painter;
    CLayoutPassTempoMark shown(801, true);
    CLayoutPassTempoMark hidden(802, false);
    CLayoutPassLinkedEvent event(803);
    std::vector<CDrawnObject*> objects;
    // The list type is spelled out because the three pointers have different types and none could
    // be deduced from them.
    for (CChunk* pChunk : std::initializer_list<CChunk*> { &shown, &hidden, &event }) {
        // The pointers are kept while more records are allocated, so the pool must not move its
        // records when it grows.
        CDrawnObject* pObject = pool.Get(pool.Allocate());
        pObject->Set(pChunk, 0, 0, 10, 10, 0);
        objects.push_back(pObject);
    }
    // Being selected must not bring a mark to view that says it is not shown.
    hidden.Select();
    for (CDrawnObject* pObject : objects)
        pObject->Draw(painter, 8, nullptr, 0);
    shown.Select();
    shown.Highlight();
    objects[0]->Draw(painter, 0, nullptr, 0);
    // The first drawing passes the 8 through unchanged; the second starts from 0 and gets 1 for
    // the selection and 2 for the highlight.
    EXPECT_EQ(shown.flags, (std::vector<int> { 8, 1 | 2 }));
    EXPECT_TRUE(hidden.flags.empty());

    objects[0]->DrawVerticalLink(painter, objects[1], objects[2]);
    objects[2]->DrawVerticalLink(painter, objects[0], nullptr);
    // Both records were asked, but the first holds a tempo mark and passes nothing on, so the one
    // entry is the event's.
    ASSERT_EQ(event.links.size(), 1u);
    EXPECT_EQ(event.links[0].first, objects[0]);
    EXPECT_EQ(event.links[0].second, nullptr);
    // The records are released while their chunks still exist, since each has to leave its chunk's
    // list.
    for (CDrawnObject* pObject : objects)
        pObject->Release();
}

} // namespace
} // namespace qm
