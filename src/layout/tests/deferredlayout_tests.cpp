// Pages whose layout pass waits until they are first asked for: the result, in whatever order the
// pages are visited, is the one the immediate pass gives, also after an edit, and the saved file
// does not depend on it; only the pages asked for are laid out.
#include "editing/edittransaction.h"
#include "editing/tests/editingfixtures.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/layoutpools.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr int kDeferredStaves = 3;
constexpr int kDeferredBars = 72;

// A third part of three staves with two chords a bar, ties over the line ends and slurs across
// lines, long enough for several pages.
struct CDeferredLayoutFixture : test::CEditContext
{
    CDeferredLayoutFixture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        pPart = test::AddFixturePart(Score(), kDeferredStaves, kDeferredBars);
        CSystemManager& manager = *pPart->GetSystemManager();
        for (CSystem* pBar : manager.GetSystems())
            pBar->SetWidth(10668);
        for (int s = 0; s < kDeferredStaves; ++s)
            for (int b = 0; b < kDeferredBars; ++b) {
                CMeasure* pMeasure = manager.GetStaff(s)->GetMeasure(b);
                for (int c = 0; c < 2; ++c) {
                    auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
                    pEvent->SetPositionDirect(4000 + 16000 * c);
                    pMeasure->AddChunk(pEvent);
                    auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
                    pStem->SetVoiceDirect(0);
                    pStem->AttachToVerticalEvent(pEvent);
                    pStem->CreateNote(transaction.NewObjectId())
                        ->SetParam(CNoteChunk::PARAM_CODE, 0x88000 + (b + s + c) % 7);
                    stems.push_back(pStem);
                }
                pMeasure->ApplyContext();
            }
        CEditGroup group(&transaction, 44001);
        for (int b = 5; b + 1 < kDeferredBars; b += 6) {
            stems[std::size_t(b * 2 + 1)]->GetNotes()[0]->InsertTieToNext(&transaction, false);
            CSlurChunkData::Create(&transaction, manager.GetStaff(1)->GetMeasure(b - 1), 4000,
                manager.GetStaff(1)->GetMeasure(b + 2), 20000);
        }
    }
    ~CDeferredLayoutFixture() { QLoggingCategory::setFilterRules(QString()); }

    static void Describe(std::vector<std::string>& out, const CZAVStaff& staff)
    {
        CDrawnObjectPool* pPool = staff.GetDrawnObjectPool();
        for (const std::vector<int>* pList :
            { &staff.GetDrawnObjects(), &staff.GetWideObjects(), &staff.GetStaffObjects() }) {
            for (int nIndex : *pList) {
                const CDrawnObject* pObject = pPool->Get(nIndex);
                const CChunk* pChunk = pObject->GetChunk();
                out.push_back("  object " + std::to_string(pChunk ? pChunk->GetTag() : 0) + " "
                    + std::to_string(pChunk ? pChunk->GetId() : 0) + " " + std::to_string(pObject->GetLeft())
                    + "," + std::to_string(pObject->GetTop()) + "," + std::to_string(pObject->GetRight())
                    + "," + std::to_string(pObject->GetBottom()));
            }
            out.push_back("  --");
        }
        for (int nIndex : staff.GetAnchors()) {
            const CChunkAnchor* pAnchor = staff.GetAnchorPool()->Get(nIndex);
            out.push_back("  anchor " + std::to_string(pAnchor->GetX()) + ","
                + std::to_string(pAnchor->GetY()) + " " + std::to_string(pAnchor->GetHandleId()));
        }
    }

    // Every page's lines, bars, staves, drawn objects and anchors, the pages visited in the order.
    std::vector<std::string> Describe(const std::vector<int>& order) const
    {
        std::vector<std::string> out(pPart->GetPages().size());
        for (int p : order) {
            std::vector<std::string> page;
            const CZAVPage& laidOut = *pPart->GetPages()[std::size_t(p)];
            for (int l = 0; l < laidOut.GetLineCount(); ++l) {
                const CZAVSystem* pLine = laidOut.GetLine(l);
                page.push_back("line " + std::to_string(pLine->GetFirstBar()->GetIndex()) + "+"
                    + std::to_string(pLine->GetBarCount()) + " top " + std::to_string(pLine->GetTop()));
                for (int s = 0; s < pLine->GetStaffCount(); ++s)
                    Describe(page, *pLine->GetStaff(s));
            }
            std::string text;
            for (const std::string& row : page)
                text += row + "\n";
            out[std::size_t(p)] = text;
        }
        return out;
    }
    std::vector<int> AllPages(bool bReversed) const
    {
        std::vector<int> order;
        for (int p = 0; p < pPart->GetPageCount(); ++p)
            order.insert(bReversed ? order.begin() : order.end(), p);
        return order;
    }
    std::vector<bool> Pending() const
    {
        std::vector<bool> pending;
        for (const auto& pPage : pPart->GetPages())
            pending.push_back(pPage->IsLayoutPending());
        return pending;
    }

    CPart* pPart = nullptr;
    std::vector<CStemChunk*> stems;
};

TEST(DeferredLayoutTest, PagesLaidOutWhenAskedForEqualTheImmediatePassInAnyOrder)
{
    CDeferredLayoutFixture f;
    f.pPart->Reformat();
    const int nPages = f.pPart->GetPageCount();
    ASSERT_GE(nPages, 3);
    const std::vector<std::string> immediate = f.Describe(f.AllPages(false));

    f.pPart->Reformat(true);
    EXPECT_EQ(f.Pending(), std::vector<bool>(std::size_t(nPages), true));
    // Asking one page for a line lays out that page only.
    ASSERT_NE(f.pPart->GetPages().back()->GetLine(0), nullptr);
    std::vector<bool> expected(std::size_t(nPages), true);
    expected.back() = false;
    EXPECT_EQ(f.Pending(), expected);
    EXPECT_EQ(f.Describe(f.AllPages(true)), immediate);
    EXPECT_EQ(f.Pending(), std::vector<bool>(std::size_t(nPages), false));
}

TEST(DeferredLayoutTest, AnEditLaidOutPageByPageEqualsTheSameEditLaidOutAtOnce)
{
    struct
    {
        const char* what;
        std::size_t nStem; // the chord that gets a note
        std::vector<int> firstPages; // visited first, the rest after in reverse
    } const cases[] = {
        { "on the first page, first page shown", 2, { 0 } },
        { "before a tie at a line end, a later page shown", 11, { 2, 1 } },
        { "on the last line, the middle page shown", 2 * 3 * kDeferredBars - 3, { 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDeferredLayoutFixture f;
        f.pPart->Reformat();
        {
            CEditGroup group(&f.transaction, 44001);
            ASSERT_NE(CNoteChunk::Insert(&f.transaction, f.stems[c.nStem], 0x88006), nullptr);
        }
        f.pPart->Reformat(true);
        // The layout pass leaves the score as it was: a file saved before any page was laid out
        // is the one saved after the immediate pass.
        const std::vector<BYTE> savedDeferred = f.Save();
        std::vector<int> order = c.firstPages;
        for (int p : f.AllPages(true))
            if (std::find(order.begin(), order.end(), p) == order.end())
                order.push_back(p);
        const std::vector<std::string> deferred = f.Describe(order);
        f.pPart->Reformat();
        EXPECT_EQ(deferred, f.Describe(f.AllPages(false)));
        EXPECT_EQ(savedDeferred, f.Save());
    }
}

} // namespace
} // namespace qm
