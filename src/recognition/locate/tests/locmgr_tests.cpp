// Location managers and the location set: the staff order and the builder calls of the
// transfer, the kinds' adds, merges and prunes, rests with their dots, key signatures from the
// tracing and the recognisers, the reset after a page and the location passes.
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/keysignature.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"

#include "framework/core/globals.h"

#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/restchunk.h"
#include "settings/propertiesowner.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// A builder that records the cursor moves and the inserts; staves in `missing` cannot be placed.
class LocMgrRecorder : public CPageScoreBuilder
{
public:
    bool SetCursorToStaff(int /*c*/, int n) override
    {
        calls.push_back("staff " + std::to_string(n));
        return missing.count(n) == 0;
    }
    void AddClef(int /*c*/, const CRect& rect, int nClef) override
    {
        calls.push_back("clef " + std::to_string(rect.left) + " " + std::to_string(nClef));
    }
    void AddKeySignature(int /*c*/, const CRect& rect, int nKind, int nCount) override
    {
        calls.push_back(
            "key " + std::to_string(rect.left) + " " + std::to_string(nKind) + " " + std::to_string(nCount));
    }
    CJumpChunk* AddJump(int /*c*/, const CRect& /*rect*/, int nKind) override
    {
        calls.push_back("jump " + std::to_string(nKind));
        return nullptr;
    }
    CRestChunk* AddRest(int /*c*/, int x, int nDurationCode, int nDots, const CRect& /*rect*/) override
    {
        calls.push_back(
            "rest " + std::to_string(x) + " " + std::to_string(nDurationCode) + " " + std::to_string(nDots));
        return nullptr;
    }
    CStemChunk* AddGraceNote(int /*c*/, int x, int nStep) override
    {
        calls.push_back("grace " + std::to_string(x) + " " + std::to_string(nStep));
        return nullptr;
    }
    CTrillChunkData* AddTrill(int /*c*/, const CRect& rect) override
    {
        calls.push_back("trill " + std::to_string(rect.left) + " " + std::to_string(rect.right));
        return nullptr;
    }
    CLongPedalChunkData* AddLongPedal(int /*c*/, const CRect& rect, const std::vector<int>& changes) override
    {
        std::string call = "pedal " + std::to_string(rect.left);
        for (int x : changes)
            call += " " + std::to_string(x);
        calls.push_back(call);
        return nullptr;
    }
    void AddMultiMeasureRest(int /*c*/, CRect& rect, int nCount) override
    {
        calls.push_back("multirest " + std::to_string(rect.left) + " " + std::to_string(nCount));
    }
    void AddMeasureRepeat(int /*c*/, const CRect& rect, bool bOnlyIfEmpty) override
    {
        calls.push_back("repeat " + std::to_string(rect.left) + " " + std::to_string(int(bOnlyIfEmpty)));
    }
    std::vector<std::string> calls;
    std::set<int> missing;
};

// A manager that records the items it is asked to insert, as (staff, left edge).
class LocMgrProbe : public CLocMgr
{
public:
    LocMgrProbe()
        : CLocMgr(nullptr, LOCMGR_TRILL)
    {
    }
    void TransferItem(int i, CPageScoreBuilder& /*builder*/, int /*nCursor*/) override
    {
        items.emplace_back(GetAt(i).nStaff, GetAt(i).rect.left);
    }
    std::vector<std::pair<int, int>> items;
};

// A location set without a page image whose staves have level five-line traces (spacing 12,
// columns 0 .. 1000) with their top lines at the rows given.
struct LocMgrPage
{
    explicit LocMgrPage(const std::vector<int>& staffTops)
        : located(nullptr, nullptr, nullptr)
    {
        traces.reserve(staffTops.size());
        for (int top : staffTops)
            traces.push_back(test::MakeStaffTrace(top, 12));
        for (std::size_t i = 0; i < traces.size(); ++i) {
            CLocStave* pStave = located.GetOrCreateStave(int(i));
            pStave->Params().trace = &traces[i];
            pStave->Params().staffHeight = 48;
        }
    }
    // Appends a stem with the line box given to stave n (stems are kept right to left).
    CLocStem& AddStem(int n, const CRect& line, const std::vector<CRect>& heads = {})
    {
        CLocStem stem;
        for (const CRect& head : heads)
            stem.AddNote(0, head);
        test::SetStemRect(stem, line.left, line.top, line.right, line.bottom);
        stem.m_overall = line;
        for (const CRect& head : heads)
            stem.m_overall.UnionRect(&stem.m_overall, &head);
        CLocStave& stave = *located.GetStave(n);
        stave.InsertStemAt(stave.GetStemCount(), stem);
        return stave.GetStem(stave.GetStemCount() - 1);
    }
    std::vector<TStaffTrace> traces;
    CLocPage located;
};

TEST(LocationManagers, TransferInStaffOrderRightToLeft)
{
    LocMgrProbe mgr;
    mgr.Add(2, CRect(10, 0, 20, 10), 0);
    mgr.Add(0, CRect(50, 0, 60, 10), 0);
    mgr.Add(2, CRect(30, 0, 40, 10), 0);
    LocMgrRecorder builder;
    mgr.TransferToScore(builder, 0);
    EXPECT_EQ(mgr.items, (std::vector<std::pair<int, int>> { { 0, 50 }, { 2, 30 }, { 2, 10 } }));
    EXPECT_EQ(builder.calls, (std::vector<std::string> { "staff 0", "staff 2" }));

    // The items of a staff the builder lacks are left out, not put on the staff placed before.
    LocMgrProbe placed;
    placed.Add(2, CRect(10, 0, 20, 10), 0);
    placed.Add(0, CRect(50, 0, 60, 10), 0);
    placed.Add(5, CRect(30, 0, 40, 10), 0);
    LocMgrRecorder partial;
    partial.missing = { 2 };
    placed.TransferToScore(partial, 0);
    EXPECT_EQ(placed.items, (std::vector<std::pair<int, int>> { { 0, 50 }, { 5, 30 } }));

    LocMgrProbe empty;
    LocMgrRecorder untouched;
    empty.TransferToScore(untouched, 0);
    EXPECT_TRUE(untouched.calls.empty());
    EXPECT_EQ(empty.MaxOverlap(TRectXYWH { 0, 0, 10, 10 }), 0);
    std::vector<CRect> mask;
    empty.AddRectsTo(mask);
    EXPECT_TRUE(mask.empty());
    // Emptying gives the slots back, and may be repeated on an empty manager.
    for (int round = 0; round < 2; ++round) {
        empty.RemoveAll();
        EXPECT_EQ(empty.GetCount(), 0) << round;
        EXPECT_EQ(empty.GetCapacity(), 0) << round;
    }
    LocMgrProbe filled;
    filled.Add(0, CRect(0, 0, 10, 10), 7);
    filled.Add(1, CRect(20, 0, 30, 10), 8);
    ASSERT_GE(filled.GetCapacity(), 2);
    for (int round = 0; round < 2; ++round) {
        filled.RemoveAll();
        EXPECT_EQ(filled.GetCount(), 0) << round;
        EXPECT_EQ(filled.GetCapacity(), 0) << round;
    }
}

TEST(LocationManagers, BadIndicesThrowAndLeaveTheList)
{
    LocMgrProbe mgr;
    mgr.Add(0, CRect(0, 0, 10, 10), 7);
    mgr.Add(1, CRect(20, 0, 30, 10), 8);
    const auto thrown = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const CLocExc_BadNum& e) {
            return e.GetDescription().GetString();
        }
        return "none";
    };
    EXPECT_EQ(thrown([&] { mgr.GetAt(2); }), "CLocExc_BadNum(2)");
    EXPECT_EQ(thrown([&] { mgr.RemoveAt(-1); }), "CLocExc_BadNum(-1)");
    EXPECT_EQ(mgr.GetCount(), 2);
    mgr.RemoveAt(0);
    EXPECT_EQ(mgr.GetAt(0).nValue, 8);

    EXPECT_EQ(CString(CLocExc_BadNumStave(70).GetDescription()), CString("CLocExc_BadNumStave(70)"));
    EXPECT_EQ(CString(CLocExc_NoMemory().GetDescription()), CString("CLocExc_NoMemory"));
}

TEST(LocationManagers, OverlapAndCover)
{
    LocMgrProbe mgr;
    mgr.Add(0, CRect(0, 0, 10, 10), 0);
    mgr.Add(0, CRect(100, 100, 120, 120), 0);
    // 6 × 10 of a 10 × 10 box: 600 per mille.
    EXPECT_EQ(mgr.MaxOverlap(TRectXYWH { 4, 0, 10, 10 }), 60);
    EXPECT_TRUE(mgr.IsCovered(TRectXYWH { 4, 0, 10, 10 }, 600));
    EXPECT_FALSE(mgr.IsCovered(TRectXYWH { 4, 0, 10, 10 }, 601));
    EXPECT_FALSE(mgr.IsCovered(TRectXYWH { 4, 0, 0, 10 }, 0));
}

TEST(KindManagers, JumpsFingeringsClefMasksAndGraceNotes)
{
    LocMgrPage page({ 100 });
    CLocPage& set = page.located;

    const struct
    {
        BYTE code;
        std::vector<std::string> calls;
    } jumps[] = {
        { 'S', { "staff 0", "jump 6" } },
        { 'C', { "staff 0", "jump 8" } },
        { 'X', { "staff 0" } },
    };
    for (const auto& c : jumps) {
        set.m_mgrJumps.RemoveAll();
        set.m_mgrJumps.AddWithCode(0, CRect(10, 10, 20, 20), c.code);
        LocMgrRecorder builder;
        set.m_mgrJumps.TransferToScore(builder, 0);
        EXPECT_EQ(builder.calls, c.calls) << c.code;
    }

    const struct
    {
        std::vector<int> fingers;
        bool kept;
    } fingerings[] = {
        { { 1, 1, 1, 2, 2, 2, 3, 3 }, false },
        { { 1, 1, 1, 2, 2, 2, 3, 3, 3 }, true },
        { { 0, 0, 0, 6, 6, 6, 1, 1, 1, 12, 12, 12 }, false },
    };
    for (const auto& c : fingerings) {
        set.m_mgrFingering.RemoveAll();
        for (int finger : c.fingers)
            set.m_mgrFingering.Add(0, CRect(0, 0, 5, 5), finger);
        set.m_mgrFingering.Process();
        EXPECT_EQ(set.m_mgrFingering.GetCount(), c.kept ? int(c.fingers.size()) : 0) << c.fingers.size();
    }

    set.m_mgrClef.Add(0, CRect(10, 60, 30, 120), 1);
    set.m_mgrClef.Add(0, CRect(40, 60, 60, 120), 0x81);
    std::vector<CRect> mask;
    set.m_mgrClef.AddRectsTo(mask);
    EXPECT_EQ(mask, (std::vector<CRect> { CRect(10, 50, 30, 130), CRect(40, 60, 60, 120) }));

    // The second rectangle covers half of the smaller existing one: refused; 499 per mille: added.
    ASSERT_TRUE(set.m_mgrGraceNotes.AddUnlessCovered(0, CRect(0, 0, 10, 10)));
    EXPECT_FALSE(set.m_mgrGraceNotes.AddUnlessCovered(0, CRect(5, 0, 25, 10)));
    ASSERT_TRUE(set.m_mgrGraceNotes.AddUnlessCovered(0, CRect(100, 0, 1100, 1)));
    EXPECT_TRUE(set.m_mgrGraceNotes.AddUnlessCovered(0, CRect(601, 0, 1601, 1)));
    EXPECT_EQ(set.m_mgrGraceNotes.GetCount(), 3);

    // Trills are kept apart by any overlap; a fingering counts as covered from 600 per mille of it.
    set.m_mgrTrill.AddRectOnly(0, CRect(200, 50, 220, 60));
    EXPECT_TRUE(set.m_mgrTrill.OverlapsItem(CRect(219, 59, 230, 70)));
    EXPECT_FALSE(set.m_mgrTrill.OverlapsItem(CRect(220, 50, 230, 60)));
    set.m_mgrFingering.RemoveAll();
    set.m_mgrFingering.Add(0, CRect(300, 50, 310, 60), 1);
    EXPECT_TRUE(set.m_mgrFingering.CoversItem(CRect(304, 40, 320, 70)));
    EXPECT_FALSE(set.m_mgrFingering.CoversItem(CRect(305, 40, 320, 70)));

    // A long pedal's item keeps its own copy of the change positions.
    std::vector<int> changes { 210, 260 };
    set.m_mgrLongPedal.AddWithList(0, CRect(200, 130, 300, 150), changes);
    changes.clear();
    ASSERT_EQ(set.m_mgrLongPedal.GetCount(), 1);
    EXPECT_EQ(set.m_mgrLongPedal.GetList(0), (std::vector<int> { 210, 260 }));
    EXPECT_EQ(set.m_mgrLongPedal.GetAt(0).rect, CRect(200, 130, 300, 150));
}

TEST(KindManagers, EachKindHandsItsItemsToItsInsert)
{
    LocMgrPage page({ 100 });
    CLocPage& set = page.located;
    const auto transferred = [](CLocMgr& mgr) {
        LocMgrRecorder builder;
        mgr.TransferToScore(builder, 0);
        return builder.calls;
    };
    using Calls = std::vector<std::string>;

    set.m_mgrMultiRest.Add(0, CRect(300, 110, 360, 130), 12);
    EXPECT_EQ(transferred(set.m_mgrMultiRest), (Calls { "staff 0", "multirest 300 12" }));

    set.m_mgrMeasureRepeat.AddWithCode(0, CRect(400, 110, 420, 130), 1);
    set.m_mgrMeasureRepeat.AddWithCode(0, CRect(200, 110, 220, 130), 0);
    EXPECT_EQ(transferred(set.m_mgrMeasureRepeat), (Calls { "staff 0", "repeat 400 1", "repeat 200 0" }));

    set.m_mgrTrill.AddRectOnly(0, CRect(500, 80, 530, 95));
    EXPECT_EQ(transferred(set.m_mgrTrill), (Calls { "staff 0", "trill 500 530" }));

    set.m_mgrLongPedal.AddWithList(0, CRect(100, 160, 400, 175), { 150, 250, 320 });
    EXPECT_EQ(transferred(set.m_mgrLongPedal), (Calls { "staff 0", "pedal 100 150 250 320" }));

    // A grace note takes the position of head 0 of its stem; one whose stem never came has no
    // pitch and inserts nothing.
    TLocGraceItem* pGrace = set.m_mgrGraceNotes.AddUnlessCovered(0, CRect(600, 100, 610, 130));
    ASSERT_TRUE(pGrace);
    auto stem = std::make_unique<CLocStem>();
    stem->AddNote(0x803, CRect(600, 120, 606, 126));
    stem->AddNote(0x801, CRect(600, 110, 606, 116));
    pGrace->stems.push_back(std::move(stem));
    ASSERT_TRUE(set.m_mgrGraceNotes.AddUnlessCovered(0, CRect(700, 100, 710, 130)));
    EXPECT_EQ(transferred(set.m_mgrGraceNotes), (Calls { "staff 0", "grace 600 " + std::to_string(0x803) }));

    // Fingerings are evidence only.
    set.m_mgrFingering.Add(0, CRect(300, 50, 310, 60), 1);
    EXPECT_EQ(transferred(set.m_mgrFingering), (Calls { "staff 0" }));
}

TEST(KindManagers, SomeKindsKeepTheirOrderThroughProcess)
{
    LocMgrPage page({ 100, 300 });
    CLocPage& set = page.located;
    const auto lefts = [](const CLocMgr& mgr) {
        std::vector<int> found;
        for (int i = 0; i < mgr.GetCount(); ++i)
            found.push_back(mgr.GetAt(i).rect.left);
        return found;
    };
    // Staff 1 before staff 0, and left to right within staff 0.
    const auto fill = [](CLocMgr& mgr) {
        mgr.AddRectOnly(1, CRect(50, 300, 60, 310));
        mgr.AddRectOnly(0, CRect(10, 100, 20, 110));
        mgr.AddRectOnly(0, CRect(30, 100, 40, 110));
    };
    for (CLocMgr* pMgr : std::initializer_list<CLocMgr*> {
             &set.m_mgrTrash, &set.m_mgrGuitar, &set.m_mgrText, &set.m_mgrMeasureRepeat }) {
        fill(*pMgr);
        pMgr->Process();
        EXPECT_EQ(lefts(*pMgr), (std::vector<int> { 50, 10, 30 })) << pMgr->GetKind();
    }
    // The base kinds sort: staff order, right to left.
    fill(set.m_mgrTrill);
    set.m_mgrTrill.Process();
    EXPECT_EQ(lefts(set.m_mgrTrill), (std::vector<int> { 30, 10, 50 }));
}

// A rest manager whose dot tests answer from a list of dots; it counts the searches.
class ScriptedRests : public CLocMgrRest
{
public:
    using CLocMgrRest::CLocMgrRest;
    std::vector<TRectXYWH> dots;
    TRectXYWH column { 0, 0, 0, 0 };
    int searches = 0;
    int columnSearches = 0;

protected:
    TRectXYWH FindDot(const TRectXYWH& search, CLocStave& /*stave*/) override
    {
        if (searches++ == throwAtSearch)
            throw CLocExc_NoMemory();
        // The topmost dot in the searched columns and rows.
        const TRectXYWH* pFound = nullptr;
        for (const TRectXYWH& dot : dots) {
            if (dot.x >= search.x && dot.x < search.x + search.width && dot.y + dot.height > search.y
                && dot.y < search.y + search.height && (!pFound || dot.y < pFound->y))
                pFound = &dot;
        }
        return pFound ? *pFound : TRectXYWH { 0, 0, 0, 0 };
    }
    bool IsDotAt(const TRectXYWH& /*dot*/, CLocStave& /*stave*/) override { return true; }
    TRectXYWH FindDotColumn(const TRectXYWH& /*box*/, CLocStave& /*stave*/) override
    {
        ++columnSearches;
        return column;
    }
    int FindFermatas(
        const CRect& /*rect*/, int /*nTop*/, int /*nBottom*/, CLocStave& /*stave*/, CRect& found) override
    {
        found = fermata;
        return fermata.IsRectEmpty() ? 0 : fermataSide;
    }

public:
    CRect fermata;
    int fermataSide = 4;
    int throwAtSearch = -1;
};

TEST(RestManager, PiecesOfOneRestMerge)
{
    // Spacing 12: s = 12, h = 6.
    LocMgrPage page({ 100, 300 });
    const struct
    {
        const char* name;
        int firstDuration, firstCode;
        CRect first;
        int staff, duration, code;
        CRect second;
        int count;
        CRect merged;
    } cases[] = {
        { "113 beside a narrow whole rest joins it", 2, 0, CRect(100, 120, 106, 126), 0, 4, 113,
            CRect(110, 120, 120, 126), 1, CRect(100, 120, 120, 126) },
        { "113 beside a wide whole rest is dropped", 2, 0, CRect(100, 120, 120, 126), 0, 4, 113,
            CRect(124, 120, 134, 126), 1, CRect(100, 120, 120, 126) },
        { "113 more than a space from a half rest is a rest of its own", 3, 0, CRect(100, 120, 106, 126), 0,
            4, 113, CRect(119, 120, 125, 126), 2, CRect(100, 120, 106, 126) },
        { "197 and 114 a gap of h apart merge", 5, 197, CRect(200, 100, 210, 110), 0, 6, 114,
            CRect(200, 115, 210, 125), 1, CRect(200, 100, 210, 125) },
        { "197 and 114 a gap of h + 1 apart stay apart", 5, 197, CRect(200, 100, 210, 110), 0, 6, 114,
            CRect(200, 116, 210, 126), 2, CRect(200, 100, 210, 110) },
        { "200 and 115 merge like the other group", 5, 200, CRect(200, 100, 210, 110), 0, 6, 115,
            CRect(202, 112, 208, 120), 1, CRect(200, 100, 210, 120) },
        { "a touching rest of the same duration is a second report", 4, 0, CRect(300, 100, 310, 110), 0, 4, 0,
            CRect(310, 100, 320, 110), 1, CRect(300, 100, 310, 110) },
        { "a piece reported under another stave still joins the rest it lies beside", 2, 0,
            CRect(100, 120, 106, 126), 1, 4, 113, CRect(110, 120, 120, 126), 1, CRect(100, 120, 120, 126) },
    };
    for (const auto& c : cases) {
        CLocMgrRest& rests = page.located.m_mgrRest;
        rests.RemoveAll();
        rests.AddRest(0, c.first, c.firstDuration, c.firstCode);
        rests.AddRest(c.staff, c.second, c.duration, c.code);
        EXPECT_EQ(rests.GetCount(), c.count) << c.name;
        EXPECT_EQ(rests.GetAt(0).rect, c.merged) << c.name;
    }
}

TEST(RestManager, DotsAreCountedUpToThree)
{
    LocMgrPage page({ 100 });
    // A rest ending at x 120, at the staff's top line (100) or below the staff; dots 4 px wide each
    // a little right of the last.
    const struct
    {
        const char* name;
        int restTop;
        std::vector<int> dotXs;
        TRectXYWH column;
        int dots, searches, columnSearches;
        int dotSize = 4;
        int throwAtSearch = -1;
    } cases[] = {
        { "three dots, no fourth looked for", 100, { 125, 135, 145, 155 }, { 0, 0, 0, 0 }, 3, 3, 0 },
        { "two dots, the third search misses", 100, { 125, 135 }, { 0, 0, 0, 0 }, 2, 3, 0 },
        { "a dot too far right is not found", 100, { 140 }, { 0, 0, 0, 0 }, 0, 1, 1 },
        { "without a dot the dot column counts as one", 100, {}, { 122, 110, 4, 10 }, 1, 1, 1 },
        { "a column beside a rest below the staff", 160, {}, { 122, 170, 4, 4 }, 1, 1, 1 },
        { "a column above the rest's rows is not its dot", 160, {}, { 122, 150, 4, 4 }, 0, 1, 1 },
        // Spacing 12: a dot measures 2 to 8 pixels.
        { "a dot of a fifth of a space counts", 100, { 125 }, { 0, 0, 0, 0 }, 1, 2, 0, 2 },
        { "a speck under a fifth of a space is no dot", 100, { 125 }, { 0, 0, 0, 0 }, 0, 1, 1, 1 },
        { "a blot over 0.7 spaces is no dot", 100, { 125 }, { 0, 0, 0, 0 }, 0, 1, 1, 9 },
        { "a failing search keeps the dots found before it", 100, { 125, 135, 145 }, { 0, 0, 0, 0 }, 2, 3, 0,
            4, 2 },
    };
    for (const auto& c : cases) {
        ScriptedRests rests(&page.located);
        for (int x : c.dotXs)
            rests.dots.push_back(TRectXYWH { x, c.restTop + 10, c.dotSize, c.dotSize });
        rests.column = c.column;
        rests.throwAtSearch = c.throwAtSearch;
        rests.AddRest(0, CRect(110, c.restTop, 120, c.restTop + 30), 4, 0);
        LocMgrRecorder builder;
        rests.TransferToScore(builder, 0);
        EXPECT_EQ(
            builder.calls, (std::vector<std::string> { "staff 0", "rest 110 4 " + std::to_string(c.dots) }))
            << c.name;
        EXPECT_EQ(rests.searches, c.searches) << c.name;
        EXPECT_EQ(rests.columnSearches, c.columnSearches) << c.name;
    }

    // The search reaches up to the staff's top line (100, spacing 12), but no more than a space
    // above the rest's top: beside a rest below the staff, a dot higher up is another voice's.
    const struct
    {
        const char* name;
        std::vector<int> dotYs;
        int dots;
    } besideALowRest[] = {
        { "another voice's dot high above the rest", { 110 }, 0 },
        { "the rest's own dot under another voice's", { 110, 170 }, 1 },
        { "a dot a space above the rest's top", { 150 }, 1 },
    };
    for (const auto& c : besideALowRest) {
        ScriptedRests rests(&page.located);
        for (int y : c.dotYs)
            rests.dots.push_back(TRectXYWH { 125, y, 4, 4 });
        rests.AddRest(0, CRect(110, 160, 120, 190), 4, 0);
        LocMgrRecorder builder;
        rests.TransferToScore(builder, 0);
        EXPECT_EQ(
            builder.calls, (std::vector<std::string> { "staff 0", "rest 110 4 " + std::to_string(c.dots) }))
            << c.name;
    }

    // A dot is round: a mark a third taller or wider than round (a flag's piece the search cut
    // off beside the rest) is none.
    const struct
    {
        const char* name;
        int width, height, dots;
    } shapes[] = {
        { "a quarter taller than wide", 4, 5, 1 },
        { "half again as tall as wide", 4, 6, 0 },
        { "half again as wide as tall", 6, 4, 0 },
    };
    for (const auto& c : shapes) {
        ScriptedRests rests(&page.located);
        rests.dots.push_back(TRectXYWH { 125, 110, c.width, c.height });
        rests.AddRest(0, CRect(110, 100, 120, 130), 4, 0);
        LocMgrRecorder builder;
        rests.TransferToScore(builder, 0);
        EXPECT_EQ(
            builder.calls, (std::vector<std::string> { "staff 0", "rest 110 4 " + std::to_string(c.dots) }))
            << c.name;
    }

    // A fermata found over a rest, grown by half its size each way, holds the points asked for.
    ScriptedRests rests(&page.located);
    rests.fermata = CRect(100, 60, 120, 70);
    rests.AddRest(0, CRect(110, 100, 120, 130), 4, 0);
    EXPECT_FALSE(rests.FermataCovers(CPoint(95, 58), CPoint(125, 72)));
    LocMgrRecorder builder;
    rests.TransferToScore(builder, 0);
    EXPECT_TRUE(rests.FermataCovers(CPoint(95, 58), CPoint(125, 72)));
    EXPECT_FALSE(rests.FermataCovers(CPoint(95, 58), CPoint(131, 72)));
}

TEST(RestManager, AFermataFoundAboveOrBelowReachesTheRest)
{
    for (const int side : { 4, 8 }) {
        TStaffParamTable table {};
        table.nStaves = 1;
        table.aStaff[0] = test::MakeStaffTrace(300, 20, 100, 2300);
        CStandaloneScoreDocument document;
        CScore score;
        score.SetOwner(&document);
        document.SetScore(&score);
        CPageScoreBuilder builder(&score);
        builder.NewPart();
        CPageTemplate page;
        page.m_nWidth = 77724;
        page.m_nHeight = 100584;
        builder.BeginPage(nullptr, 1, page, 300);
        builder.BuildSystems(table);
        CLocPage set(nullptr, nullptr, nullptr);
        set.GetOrCreateStave(0)->Params().trace = &table.aStaff[0];

        ScriptedRests rests(&set);
        rests.fermata = side == 4 ? CRect(990, 250, 1020, 270) : CRect(990, 400, 1020, 420);
        rests.fermataSide = side;
        rests.AddRest(0, CRect(1000, 330, 1012, 370), 4, 0);
        rests.TransferToScore(builder, 0);

        std::vector<int> fermatas;
        CSystemManager& manager = *builder.GetPart()->GetSystemManager();
        for (int s = 0; s < manager.GetSystemCount(); ++s) {
            for (const CMeasureChunk* pChunk : manager.GetSystem(s)->GetMeasure(0)->GetChunks()) {
                const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
                if (!pEvent)
                    continue;
                std::vector<CDurationChunk*> voices;
                pEvent->CollectVoices(voices);
                for (const CDurationChunk* pVoice : voices)
                    if (dynamic_cast<const CRestChunk*>(pVoice))
                        fermatas.push_back(pVoice->GetFermata());
            }
        }
        // The chunk keeps the fermata as a signed byte: 255 (above) reads back as -1.
        EXPECT_EQ(fermatas, (std::vector<int> { side == 4 ? -1 : 1 })) << side;
        EXPECT_EQ(rests.GetRest(0).fermata, rests.fermata);
    }
}

TLocKeySign KeyRecord(int kind, const std::vector<int>& xs, int width = 8)
{
    TLocKeySign record;
    record.Init(0, kind);
    for (int x : xs)
        record.Append(TRectXYWH { x, 100, width, 30 });
    return record;
}

TEST(KeySignatureManager, DuplicateRecordsOfTheRecognisers)
{
    LocMgrPage page({ 100 });
    const struct
    {
        const char* name;
        TLocKeySign first, second;
        std::vector<int> kept; // groups of the surviving records
    } cases[] = {
        { "two recognisers report the same three flats", KeyRecord(1, { 100, 110, 120 }),
            KeyRecord(1, { 100, 110, 120 }), { 3 } },
        // Boxes 100 .. 129 and 124 .. 140: 6 of the narrower 17 columns overlap.
        { "of three and two flats overlapping by 35 % the three stay", KeyRecord(1, { 100, 110, 120 }, 10),
            KeyRecord(1, { 124, 133 }), { 1 } },
        // 2 of 17 columns.
        { "at 12 % both stay", KeyRecord(1, { 100, 110, 120 }, 10), KeyRecord(1, { 128, 137 }), { 1, 3 } },
        // The two flats span 20 columns, so each column they share is 5 %.
        { "at 20 % the three stay", KeyRecord(1, { 100, 110, 120 }, 10), KeyRecord(1, { 126, 136 }, 10),
            { 1 } },
        { "at exactly 15 % the three stay", KeyRecord(1, { 100, 110, 120 }, 10),
            KeyRecord(1, { 127, 137 }, 10), { 1 } },
        { "at exactly 10 % both stay", KeyRecord(1, { 100, 110, 120 }, 10), KeyRecord(1, { 128, 138 }, 10),
            { 1, 3 } },
    };
    for (const auto& c : cases) {
        std::vector<std::vector<TLocKeySign>> groups(6);
        groups[1].push_back(c.first);
        groups[3].push_back(c.second);
        CLocMgrKeySign::RemoveDuplicateRecords(groups);
        std::vector<int> kept;
        for (int g = 0; g < 6; ++g) {
            for (std::size_t k = 0; k < groups[std::size_t(g)].size(); ++k)
                kept.push_back(g);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST(KeySignatureManager, RecognisedGroupsAgainstATracedSignature)
{
    const auto traced = [](CLocMgrKeySign& keys, const std::vector<int>& xs) {
        std::vector<TShortRect> boxes;
        for (int x : xs) {
            TShortRect r;
            r.Set(x, 100, x + 10, 130);
            boxes.push_back(r);
        }
        keys.AddFromTracing(0, 0, int(boxes.size()), boxes.data());
    };
    const auto recognised = [](CLocMgrKeySign& keys, const std::vector<int>& xs, int flat) {
        std::vector<TRectXYWH> boxes;
        for (int x : xs)
            boxes.push_back(TRectXYWH { x, 100, 10, 30 });
        keys.AddRecognised(0, flat, int(boxes.size()), boxes.data());
    };
    // Spacing 12: the traced signatures are sharps.
    const struct
    {
        const char* name;
        std::vector<int> tracedXs, recognisedXs;
        int flat, recognisedFlag, count;
    } cases[] = {
        { "two sharps over four traced ones are dropped", { 100, 114, 128, 142 }, { 100, 114 }, 0, 0, 4 },
        { "three sharps over four evenly spaced ones are dropped", { 100, 114, 128, 142 }, { 100, 114, 128 },
            0, 0, 4 },
        { "three sharps replace four whose fourth stands apart", { 100, 114, 128, 160 }, { 100, 114, 128 }, 0,
            1, 3 },
        { "the same count is dropped", { 100, 114, 128 }, { 101, 115, 129 }, 0, 0, 3 },
        { "more sharps replace fewer", { 100, 114 }, { 100, 114, 128 }, 0, 1, 3 },
        // A sharp's bars read as flats one over another.
        { "three flats crowded into two sharps are dropped", { 100, 114 }, { 104, 108, 112 }, 1, 0, 2 },
        { "three flats side by side replace two sharps", { 100, 114 }, { 100, 112, 124 }, 1, 1, 3 },
    };
    for (const auto& c : cases) {
        LocMgrPage page({ 100 });
        CLocMgrKeySign& keys = page.located.m_mgrKeySign;
        traced(keys, c.tracedXs);
        recognised(keys, c.recognisedXs, c.flat);
        ASSERT_EQ(keys.GetCount(), 1) << c.name;
        EXPECT_EQ(keys.GetItem(0).nRecognised, c.recognisedFlag) << c.name;
        EXPECT_EQ(keys.GetItem(0).nCount, c.count) << c.name;
    }

    // More than eight traced boxes keep the first eight.
    LocMgrPage page({ 100 });
    traced(page.located.m_mgrKeySign, { 0, 20, 40, 60, 80, 100, 120, 140, 160 });
    EXPECT_EQ(page.located.m_mgrKeySign.GetItem(0).nCount, 8);
    EXPECT_EQ(page.located.m_mgrKeySign.GetItem(0).rect, CRect(0, 100, 150, 130));
}

TEST(KeySignatureManager, NaturalsJoinTheSignatureTheyStandBefore)
{
    // Spacing 12: D, three spaces, is 36.
    LocMgrPage page({ 100 });
    CLocMgrKeySign& keys = page.located.m_mgrKeySign;
    TShortRect sharps[2];
    sharps[0].Set(200, 100, 210, 130);
    sharps[1].Set(214, 100, 224, 130);
    keys.AddFromTracing(0, 0, 2, sharps);

    // Just left of it: joins it, and the signature is inserted 5 px right of the natural.
    EXPECT_TRUE(keys.AddNaturals(KeyRecord(2, { 180 })));
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(keys.GetItem(0).nNaturals, 1);
    // Far left: a signature of naturals alone, inserted with no accidentals.
    EXPECT_TRUE(keys.AddNaturals(KeyRecord(3, { 20 })));
    ASSERT_EQ(keys.GetCount(), 2);
    LocMgrRecorder builder;
    keys.TransferToScore(builder, 0);
    EXPECT_EQ(builder.calls, (std::vector<std::string> { "staff 0", "key 193 128 2", "key 33 32 0" }));
    std::vector<CRect> mask;
    keys.AddRectsTo(mask);
    EXPECT_EQ(mask.size(), 4u);
}

TEST(KeySignatureManager, NaturalsOverASignatureJoinOnlyATracedOne)
{
    // As after a line's closing double barline: five naturals cancel the old key before three
    // sharps, and the tracing there took the second natural for a sharp. The naturals join the
    // traced item, which keeps its count, and the stems of the naturals go with them.
    const std::vector<int> naturals { 100, 114, 128, 142, 156 };
    for (const bool recognised : { false, true }) {
        SCOPED_TRACE(recognised ? "a recognised sharp" : "a traced sharp");
        LocMgrPage page({ 100 });
        CLocMgrKeySign& keys = page.located.m_mgrKeySign;
        if (recognised) {
            const TRectXYWH sharp { 114, 100, 8, 30 };
            keys.AddRecognised(0, 0, 1, &sharp);
        } else {
            TShortRect sharp;
            sharp.Set(114, 100, 122, 130);
            keys.AddFromTracing(0, 0, 1, &sharp);
        }
        EXPECT_EQ(keys.AddNaturals(KeyRecord(2, naturals)), !recognised);
        ASSERT_EQ(keys.GetCount(), 1);
        EXPECT_EQ(keys.GetItem(0).nCount, 1);
        EXPECT_EQ(keys.GetItem(0).nNaturals, recognised ? 0 : 5);
    }
}

TEST(KeySignatureManager, NaturalsTheTracingReadAsSharpsCancelTheKeyToC)
{
    // Three naturals cancel a key of sharps to C in mid-line, and the tracing there read a sharp
    // on every natural: the signature is one of no accidentals. Sharps the tracing read beside the
    // naturals, or fewer than there are naturals, keep their count, and so do flats that a blurred
    // page let the natural recogniser find again.
    const std::vector<int> naturals { 100, 114, 128 };
    const struct
    {
        const char* name;
        std::vector<int> accidentals;
        int flat;
        int count;
    } cases[] = {
        { "a sharp on every natural", { 101, 115, 129 }, 0, 0 },
        { "one sharp on the second natural", { 115 }, 0, 1 },
        { "three sharps after the naturals", { 142, 156, 170 }, 0, 3 },
        { "a flat on every natural", { 101, 115, 129 }, 1, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocMgrPage page({ 100 });
        CLocMgrKeySign& keys = page.located.m_mgrKeySign;
        std::vector<TShortRect> boxes(c.accidentals.size());
        for (std::size_t k = 0; k < boxes.size(); ++k)
            boxes[k].Set(c.accidentals[k], 100, c.accidentals[k] + 8, 130);
        keys.AddFromTracing(0, c.flat, int(boxes.size()), boxes.data());
        EXPECT_TRUE(keys.AddNaturals(KeyRecord(2, naturals)));
        ASSERT_EQ(keys.GetCount(), 1);
        EXPECT_EQ(keys.GetItem(0).nCount, c.count);
        EXPECT_EQ(keys.GetItem(0).nNaturals, 3);
    }
}

TEST(KeySignatureManager, StemsOnAccidentalsAndWeakSignaturesBesideStems)
{
    LocMgrPage page({ 100 });
    CLocPage& set = page.located;
    // A stroke through the second sharp goes; a stem beside the signature stays.
    page.AddStem(0, CRect(300, 80, 302, 140));
    page.AddStem(0, CRect(216, 95, 218, 135));
    TShortRect sharps[2];
    sharps[0].Set(200, 100, 210, 130);
    sharps[1].Set(214, 100, 224, 130);
    set.m_mgrKeySign.AddFromTracing(0, 0, 2, sharps);
    set.m_mgrKeySign.RemoveStemsOnAccidentals();
    ASSERT_EQ(set.GetStave(0)->GetStemCount(), 1);
    EXPECT_EQ(set.GetStave(0)->GetStem(0).m_stem.left, 300);

    // A single flat whose box, widened by a line space, reaches a stem: the recognised one goes,
    // the traced one stays.
    LocMgrPage near({ 100 });
    near.AddStem(0, CRect(115, 90, 117, 140));
    const TRectXYWH flat { 100, 100, 8, 20 };
    near.located.m_mgrKeySign.AddRecognised(0, 1, 1, &flat);
    TShortRect traced;
    traced.Set(100, 100, 108, 120);
    near.located.m_mgrKeySign.AddFromTracing(0, 1, 1, &traced);
    near.located.m_mgrKeySign.RemoveStemsNearSignatures();
    ASSERT_EQ(near.located.m_mgrKeySign.GetCount(), 1);
    EXPECT_EQ(near.located.m_mgrKeySign.GetItem(0).nRecognised, 0);
}

// A note's stem beside its accidental, read as a one-flat signature (line spacing 12): a bar
// reaching more than one and a half spaces out of the signature is a stem and stays; one that
// stays closer is a stroke of the flat and goes.
TEST(KeySignatureManager, StemsReachingFarOutOfASignatureAreNotItsStrokes)
{
    struct Case
    {
        const char* what;
        int top, bottom; // the bar's rows; the flat's box spans rows 100 .. 130
        bool kept;
    };
    const Case cases[] = {
        { "stroke of the flat", 96, 130, false },
        { "bar one and a half spaces above the flat", 82, 130, false },
        { "stem rising past that", 81, 130, true },
        { "stem hanging three spaces below the flat", 104, 166, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocMgrPage page({ 100 });
        page.AddStem(0, CRect(201, c.top, 203, c.bottom));
        const TRectXYWH flat { 200, 100, 10, 30 };
        page.located.m_mgrKeySign.AddRecognised(0, 1, 1, &flat);
        page.located.m_mgrKeySign.RemoveStemsOnAccidentals();
        EXPECT_EQ(page.located.GetStave(0)->GetStemCount(), c.kept ? 1 : 0);
    }
}

TEST(LocationSet, ResetEmptiesEverythingAndClearsTheThinStemFlag)
{
    LocMgrPage page({ 100, 300 });
    CLocPage& set = page.located;
    std::vector<CLocMgr*> managers = { &set.m_mgrTrash, &set.m_mgrGuitar, &set.m_mgrGuitarChord,
        &set.m_mgrText, &set.m_mgrClef, &set.m_mgrKeySign, &set.m_mgrTimeSign, &set.m_mgrRest,
        &set.m_mgrJumps, &set.m_mgrMultiRest, &set.m_mgrGraceNotes, &set.m_mgrOssia, &set.m_mgrMeasureRepeat,
        &set.m_mgrTrill, &set.m_mgrFingering, &set.m_mgrLongPedal, &set.m_mgrPedalPed, &set.m_mgrPedalStar };
    for (CLocMgr& dynamic : set.m_aDynamics)
        managers.push_back(&dynamic);
    for (CLocMgr* pMgr : managers)
        pMgr->Add(1, CRect(0, 0, 10, 10), 1);
    set.m_mgrBarline.AddSorted(0, CRect(0, 0, 2, 50), 0, 1, 1);
    set.m_mgrBeam.Add(TLocBeam {});
    set.m_locatedObjects.push_back(TLocatedObject { { 0, 0, 5, 5 }, 3 });
    page.AddStem(0, CRect(50, 50, 52, 100));
    set.UpdateThinStemFlag();
    ASSERT_TRUE(set.IsThinStemPage());
    *set.GetStaveBeamPair(3) = 7;

    for (int round = 0; round < 2; ++round) {
        set.Reset();
        for (CLocMgr* pMgr : managers)
            EXPECT_EQ(pMgr->GetCount(), 0) << pMgr->GetKind();
        EXPECT_EQ(set.m_mgrBarline.GetCount(), 0);
        EXPECT_EQ(set.m_mgrBeam.GetCount(), 0);
        EXPECT_TRUE(set.m_locatedObjects.empty());
        EXPECT_EQ(set.GetStaveCount(), 0);
        for (int n = 0; n < CLocPage::kMaxStaves; ++n)
            EXPECT_EQ(set.GetStave(n), nullptr);
        EXPECT_EQ(*set.GetStaveBeamPair(3), 1);
        EXPECT_EQ(set.GetSnapshot(), nullptr);
        EXPECT_FALSE(set.IsThinStemPage());
    }

    // A page without staves resets as well.
    CLocPage bare(nullptr, nullptr, nullptr);
    bare.Reset();
    EXPECT_EQ(bare.GetStaveCount(), 0);
}

TEST(LocationPasses, ThinStemFlag)
{
    const struct
    {
        int wide, narrow;
        bool thin;
    } cases[] = {
        { 0, 6, true },
        { 10, 4, false },
        { 10, 5, true },
        { 0, 0, true },
    };
    for (const auto& c : cases) {
        LocMgrPage page({ 100 });
        for (int k = 0; k < c.wide + c.narrow; ++k)
            page.AddStem(0, CRect(900 - 20 * k, 80, 900 - 20 * k + (k < c.wide ? 4 : 2), 140));
        page.located.UpdateThinStemFlag();
        EXPECT_EQ(page.located.IsThinStemPage(), c.thin) << c.wide << " " << c.narrow;
    }
    // Without staves the flag is set too.
    LocMgrPage empty({});
    empty.located.UpdateThinStemFlag();
    EXPECT_TRUE(empty.located.IsThinStemPage());
}

TEST(LocationPasses, StaffLineCheckDropsOnlyHeadlessStrokesWithinTheLines)
{
    // The staff's lines run from row 100 to row 148, a space of 12; stems right to left.
    LocMgrPage page({ 100 });
    page.AddStem(0, CRect(500, 80, 502, 90)); // short and headless, above the staff: kept
    page.AddStem(0, CRect(400, 110, 402, 121), { CRect(390, 112, 400, 120) }); // holds a head: kept
    page.AddStem(0, CRect(300, 110, 302, 123)); // one row taller than a space: kept
    page.AddStem(0, CRect(200, 110, 202, 122)); // a space tall within the lines: dropped
    page.AddStem(0, CRect(100, 99, 102, 111)); // from the top line's row: dropped
    page.located.CheckStaffLines();
    const CLocStave& stave = *page.located.GetStave(0);
    std::vector<int> lefts;
    for (int k = 0; k < stave.GetStemCount(); ++k)
        lefts.push_back(page.located.GetStaveStem(0, k)->m_stem.left);
    EXPECT_EQ(lefts, (std::vector<int> { 500, 400, 300 }));
}

TEST(LocationPasses, StemCandidatesOfAStaveThatCannotTakeThem)
{
    // A stave whose parameters were never set up refuses the bars; the pass ends for that stave
    // alone, and a stave never made is passed over.
    LocMgrPage page({ 100 });
    page.located.m_stemFinder.Add(TVerticalBar { 200, 90, 202, 150 });
    page.located.m_slotFinder.Add(TVerticalBar { 300, 90, 304, 150 });
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers] = {};
    EXPECT_NO_THROW(page.located.TakeStemCandidates(0, buffers));
    EXPECT_EQ(page.located.GetStave(0)->GetStemCount(), 0);
    EXPECT_NO_THROW(page.located.TakeStemCandidates(5, buffers));
}

TEST(LocationPasses, GraceNotesTakeTheHeadsTheyCover)
{
    const struct
    {
        CRect grace;
        int heads; // left on the stem, -1 when the stem went
    } cases[] = {
        // A head of 17 × 53 = 901 px under larger grace boxes: 11 × 41 = 451 px of it is 500 per
        // mille, 9 × 50 = 450 px is 499.
        { CRect(106, 112, 130, 153), -1 },
        { CRect(108, 103, 130, 153), 1 },
    };
    for (const auto& c : cases) {
        LocMgrPage page({ 100 });
        page.AddStem(0, CRect(117, 60, 119, 153), { CRect(100, 100, 117, 153) });
        // A stem elsewhere on the stave keeps going whatever heads it has.
        page.AddStem(0, CRect(20, 60, 22, 153));
        ASSERT_TRUE(page.located.m_mgrGraceNotes.AddUnlessCovered(0, c.grace));
        page.located.FindGraceNotes();
        EXPECT_EQ(page.located.GetStave(0)->GetStemCount(), c.heads < 0 ? 1 : 2);
        if (c.heads >= 0) {
            EXPECT_EQ(page.located.GetStave(0)->GetStem(0).GetNoteCount(), c.heads);
        }
    }
}

TEST(LocationPasses, DynamicsThatAreLettersOfWords)
{
    const auto word = [](const char* text, const CRect& rect) {
        TOcrSymbol symbol;
        symbol.Recognized = text;
        symbol.Rect = rect;
        return symbol;
    };
    LocMgrPage page({ 100 });
    CLocPage& set = page.located;
    CLocMgr& pppp = set.m_aDynamics[LOCMGR_DYN_PPPP - LOCMGR_DYN_PPPP];
    CLocMgr& pp = set.m_aDynamics[LOCMGR_DYN_PP - LOCMGR_DYN_PPPP];
    CLocMgr& p = set.m_aDynamics[LOCMGR_DYN_P - LOCMGR_DYN_PPPP];
    CLocMgr& fp = set.m_aDynamics[LOCMGR_DYN_FP - LOCMGR_DYN_PPPP];
    pppp.Add(0, CRect(100, 200, 140, 215), 0);
    pp.Add(0, CRect(300, 200, 320, 215), 0);
    p.Add(0, CRect(305, 200, 312, 215), 0);
    fp.Add(0, CRect(500, 200, 520, 215), 0);
    set.SuppressDynamicsInWords({ word("Dolce", CRect(90, 195, 150, 215)),
        word("un", CRect(300, 200, 315, 215)), word("fpfp", CRect(500, 200, 520, 215)) });
    EXPECT_EQ(pppp.GetCount(), 0);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(pp.GetCount(), 1);
    EXPECT_EQ(fp.GetCount(), 1);

    // The mark a word took stands for the word in the tests that follow: an f beside the p the
    // word met goes too, though the word itself does not reach it.
    CLocMgr& f = set.m_aDynamics[LOCMGR_DYN_F - LOCMGR_DYN_PPPP];
    p.Add(0, CRect(700, 200, 720, 215), 0);
    f.Add(0, CRect(720, 200, 730, 215), 0);
    f.Add(0, CRect(900, 200, 910, 215), 0);
    set.SuppressDynamicsInWords({ word("it", CRect(690, 200, 705, 215)) });
    EXPECT_EQ(p.GetCount(), 0);
    ASSERT_EQ(f.GetCount(), 1);
    EXPECT_EQ(f.GetAt(0).rect.left, 900);
}

TEST(LocationPasses, RemovingAStemOfAStaveNeverMadeThrows)
{
    LocMgrPage page({ 100 });
    page.AddStem(0, CRect(200, 60, 202, 120));
    try {
        page.located.RemoveStem(3, 0);
        ADD_FAILURE() << "no exception";
    } catch (const CLocExc_BadNumStave& e) {
        EXPECT_EQ(CString(e.GetDescription()), CString("CLocExc_BadNumStave(3)"));
    }
    page.located.RemoveStem(0, 0);
    EXPECT_EQ(page.located.GetStave(0)->GetStemCount(), 0);
}

TEST(LocationPasses, FingeringsFromLocatedDigits)
{
    for (const bool suppressed : { false, true }) {
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(8391, false, suppressed);
        SetSettingsApp(&owner);
        LocMgrPage page({ 100, 300 });
        for (int k = 0; k < 9; ++k)
            page.located.m_locatedObjects.push_back(
                TLocatedObject { { 100 + 20 * k, 280, 8, 12 }, k % 3 + 1 });
        page.located.CollectFingerings();
        SetSettingsApp(nullptr);
        EXPECT_EQ(page.located.m_mgrFingering.GetCount(), suppressed ? 0 : 9);
        if (!suppressed) {
            EXPECT_EQ(page.located.m_mgrFingering.GetAt(0).nStaff, 1);
            page.located.SeparateFingeringsFromTuplets();
            EXPECT_EQ(page.located.m_mgrFingering.GetCount(), 9);
        }
    }
}

TEST(LocationPasses, LineProfileOfAStave)
{
    test::TestPage drawn(600, 400);
    drawn.DrawStaff(50, 550, 100, 12, 2);
    test::EncodedPage encoded(drawn);
    CLocPage set(encoded.rle.get(), nullptr, nullptr);
    // Each box is a line space wide and holds the line's two rows and blank rows.
    EXPECT_EQ(set.MeasureLineProfile(0, test::MakeStaffTrace(100, 12, 50, 550)), 12);
    // A stave past the page's bottom edge has no box inside the page.
    EXPECT_EQ(set.MeasureLineProfile(0, test::MakeStaffTrace(390, 12, 50, 550)), 0);
}

// A page score of one system of two staves (staff 0 top line at 300, staff 1 at 500, spacing
// 20, columns 100 .. 2300) built through a real builder.
TEST(LocationSet, ClefsRestsAndKeySignaturesReachTheScore)
{
    TStaffParamTable table {};
    table.nStaves = 2;
    for (int t = 0; t < 2; ++t)
        table.aStaff[t] = test::MakeStaffTrace(300 + 200 * t, 20, 100, 2300);
    table.aStaff[0].nLeftFlags = STAFF_JOINED_NEXT;

    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    CPageScoreBuilder builder(&score);
    builder.NewPart();
    CPageTemplate page;
    page.m_nWidth = 77724;
    page.m_nHeight = 100584;
    builder.BeginPage(nullptr, 1, page, 300);
    builder.BuildSystems(table);

    CLocPage set(nullptr, nullptr, nullptr);
    for (int t = 0; t < 2; ++t)
        set.GetOrCreateStave(t)->Params().trace = &table.aStaff[t];
    set.m_mgrClef.Add(1, CRect(150, 490, 190, 590), CClefChunk::KIND_BASS);
    TShortRect sharp;
    sharp.Set(220, 290, 232, 330);
    set.m_mgrKeySign.AddFromTracing(0, 0, 1, &sharp);
    set.m_mgrRest.AddRest(0, CRect(1000, 330, 1012, 370), 4, 0);
    // A rest on a staff the page does not have is left out.
    set.m_mgrRest.AddRest(5, CRect(1400, 330, 1412, 370), 4, 0);
    set.TransferToScore(builder, 0);

    CSystemManager& manager = *builder.GetPart()->GetSystemManager();
    CMeasure* pFirst = manager.GetSystem(0)->GetMeasure(0);
    CMeasure* pSecond = manager.GetSystem(0)->GetMeasure(1);
    const auto* pClef = dynamic_cast<CClefChunk*>(pSecond->GetFirstChunk(CClefChunk::TAG));
    ASSERT_TRUE(pClef);
    EXPECT_EQ(pClef->GetKind(), CClefChunk::KIND_BASS);
    ASSERT_TRUE(pFirst->GetKeySignature());
    int rests = 0;
    for (int s = 0; s < manager.GetSystemCount(); ++s) {
        for (int staff = 0; staff < 2; ++staff) {
            for (const CMeasureChunk* pChunk : manager.GetSystem(s)->GetMeasure(staff)->GetChunks()) {
                const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
                if (!pEvent)
                    continue;
                std::vector<CDurationChunk*> voices;
                pEvent->CollectVoices(voices);
                for (const CDurationChunk* pVoice : voices)
                    rests += dynamic_cast<const CRestChunk*>(pVoice) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(rests, 1);
}

// The clefs the clef search finds on an engraved piano page reach the recognised score: the treble
// and the bass staff begin with their clefs, and every clef of a staff is of its kind (the page
// changes no clef).
TEST(LocationSet, EngravedPianoClefsReachTheRecognisedScore)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    CRecogList list;
    CRecogManager manager(&score, &list, 0);
    manager.SetFailureQuestion([](const CString&) { return IDOK; });
    list.AddTail(new CRecogItem(
        CString(test::testDataPath("analysis/tests/data/engraved/piano.tif").toUtf8().constData()), 1));
    manager.SetThreadCount(1);
    ASSERT_EQ(manager.Run(nullptr), 1);
    ASSERT_EQ(score.GetPartCount(), 1);
    const std::vector<CStaff*>& staves = score.GetPart(0)->GetSystemManager()->GetStaves();
    ASSERT_EQ(staves.size(), 2u);
    for (std::size_t k = 0; k < staves.size(); ++k) {
        const int expected = k == 0 ? CClefChunk::KIND_TREBLE : CClefChunk::KIND_BASS;
        ASSERT_GT(staves[k]->GetMeasureCount(), 0);
        EXPECT_TRUE(staves[k]->GetMeasure(0)->GetFirstChunk(CClefChunk::TAG)) << "staff " << k;
        for (int bar = 0; bar < staves[k]->GetMeasureCount(); ++bar) {
            for (const CMeasureChunk* pChunk : staves[k]->GetMeasure(bar)->GetChunks()) {
                if (const auto* pClef = dynamic_cast<const CClefChunk*>(pChunk)) {
                    EXPECT_EQ(pClef->GetKind(), expected) << "staff " << k << " bar " << bar;
                }
            }
        }
    }
}

} // namespace
} // namespace qm
