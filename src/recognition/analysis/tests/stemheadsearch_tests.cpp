// The head search along a stem: which positions are tried (end zones, candidates, ledger lines),
// which candidates are not measured, the heads of a stacked chord, the limit of 16 heads, and the
// staff and page conditions.
#include "recognition/analysis/stemheadsearch.h"

#include "engravedtruth.h"
#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/tests/nettestutil.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/tests/loctestutil.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// Every stem-note question answered with class 169.
class ConfirmingStemNoteNet : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifyStemNoteOnLine(const prodigy::TRect&) override { return Answer(); }
    prodigy::SymbolData ClassifyStemNoteInSpace(const prodigy::TRect&) override { return Answer(); }
    int calls = 0;

private:
    prodigy::SymbolData Answer()
    {
        ++calls;
        prodigy::SymbolData d;
        d.code = 169;
        return d;
    }
};

// A head is found wherever one is looked for; the tried position codes and ledger requests are
// recorded.
class RecordingHeadSearch : public CStemHeadSearch
{
public:
    using CStemHeadSearch::CStemHeadSearch;
    std::vector<int> measuredCodes;
    std::vector<CRect> measuredRects;
    int ledgerRequests = 0;
    std::vector<TLedgerGroup> ledgerGroups;

protected:
    int MeasureHead(TLocNote& note, int nSide, int nCode, const CRect& rect) override
    {
        measuredCodes.push_back(nCode);
        measuredRects.push_back(rect);
        note.nTaken = 1;
        note.nLeftOfStem = nSide;
        note.head = rect;
        return 1;
    }
    void CollectLedgerGroups(int, int, bool, std::vector<TLedgerGroup>& groups) override
    {
        ++ledgerRequests;
        groups.insert(groups.end(), ledgerGroups.begin(), ledgerGroups.end());
        ledgerGroups.clear();
    }
};

// A 1000 x 700 page with a staff (spacing 20, top line at 300); a stem of the page's location set.
struct StemPage
{
    static constexpr int kSpacing = 20;
    static constexpr int kTop = 300;

    explicit StemPage(int lines = 5, const std::function<void(test::TestPage&)>& draw = {})
        : page(1000, 700)
        , trace(test::MakeStaffTrace(kTop, kSpacing, 20, 980))
    {
        page.DrawStaff(20, 980, kTop, kSpacing, 2);
        if (draw)
            draw(page);
        run = test::RunFirstPass(page, 300);
        run->Page().m_locPage.SetNets(&nets);
        for (int s = 0; s < trace.nSamples; ++s)
            trace.aSample[s].nLines = lines;
        params.Setup(&trace, &run->Page().m_bitmapInfo, 24, 26, 3);
        stem = std::make_unique<CLocStem>(&run->Page().m_locPage, true);
    }
    void SetStem(int x, int top, int bottom) { test::SetStemRect(*stem, x, top, x + 3, bottom); }
    THeadSlot Candidate(int p, int side)
    {
        THeadSlot c;
        const int y = kTop + p * kSpacing / 2;
        const int x = stem->m_stem.left;
        c.rect = side == 0 ? CRect(x - 24, y - 10, x, y + 10) : CRect(x + 3, y - 10, x + 27, y + 10);
        c.nSide = side;
        c.nPosition = kPositionCodeBase - p;
        return c;
    }

    test::TestPage page;
    TStaffTrace trace;
    TLocStaveParams params;
    ConfirmingStemNoteNet nets;
    std::unique_ptr<test::FirstPassRun> run;
    std::unique_ptr<CLocStem> stem;
};

std::set<int> Positions(const std::vector<int>& codes)
{
    std::set<int> positions;
    for (int code : codes)
        positions.insert(kPositionCodeBase - code);
    return positions;
}

TEST(StemHeadSearch, PositionsTriedAlongTheStem)
{
    // A stem from position 0 to 8 with one candidate at position 4; the stem span reaches half a
    // space beyond each end (position 9 lies just past it).
    const struct
    {
        const char* name;
        bool topZone; // an end segment marks rows 300 .. 315 at the top
        std::set<int> positions;
    } cases[] = {
        { "no end zones", false, { -1, 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "top zone covers positions -1 .. 2", true, { 3, 4, 5, 6, 7, 8 } },
    };
    for (const auto& c : cases) {
        StemPage f;
        f.SetStem(500, 300, 380);
        if (c.topZone) {
            TLocBeamLine& seg = f.stem->EndSegment(0);
            seg.m_nValid = 1;
            seg.m_start = CPoint(500, 300);
            seg.m_end = CPoint(530, 300);
            seg.m_nThickness = 15;
        }
        const THeadSlot candidates[] = { f.Candidate(4, 0) };
        RecordingHeadSearch search(*f.stem, candidates, candidates + 1, f.params);
        TFoundHeads found;
        search.Run(found);
        EXPECT_EQ(Positions(search.measuredCodes), c.positions) << c.name;
        EXPECT_EQ(found.nCount, std::min<int>(16, int(search.measuredCodes.size()))) << c.name;
    }
}

TEST(StemHeadSearch, CandidatesNotMeasured)
{
    // Candidate boxes overlapping a note of the stem by more than a fifth of the smaller area, at a
    // position the stem already has, or leaving the page are not measured.
    const struct
    {
        const char* name;
        CRect candidate;
        int code;
        bool measured;
    } cases[] = {
        { "overlap 200 per mille", CRect(476, 330, 500, 350), 130, false },
        { "overlap 150 per mille", CRect(476, 331, 500, 351), 130, true },
        { "same position as a note", CRect(476, 400, 500, 420), 132, false },
        { "outside the page", CRect(-5, 330, 19, 350), 130, false },
    };
    for (const auto& c : cases) {
        StemPage f;
        f.SetStem(500, 300, 380);
        // A note 20 x 20 at rows 314 .. 334: the first case's box shares 4 of its 20 rows.
        f.stem->AddNote(132, CRect(476, 314, 500, 334));
        THeadSlot candidate;
        candidate.rect = c.candidate;
        candidate.nSide = 0;
        candidate.nPosition = c.code;
        RecordingHeadSearch search(*f.stem, &candidate, &candidate + 1, f.params);
        TLocNote work(&f.run->Page().m_locPage);
        TFoundHeads found;
        EXPECT_EQ(search.TryCandidate(candidate, work, found), c.measured) << c.name;
        EXPECT_EQ(search.measuredCodes.size(), c.measured ? 1u : 0u) << c.name;
    }
}

// A box beside the stem that leaves the page is tried again moved onto the stem: near the page's
// right edge the right box (977 .. 1001) is outside, the one moved to the stem's left edge inside.
TEST(StemHeadSearch, ABoxOffThePageIsTriedAgainOnTheStem)
{
    StemPage f;
    f.SetStem(974, 300, 380);
    const THeadSlot candidates[] = { f.Candidate(4, 0) };
    RecordingHeadSearch search(*f.stem, candidates, candidates + 1, f.params);
    TStemExtents ext;
    search.MeasureExtents(ext);
    TFoundHeads found;
    search.TryPosition(2, StemPage::kTop + StemPage::kSpacing, ext, found);
    ASSERT_EQ(search.measuredRects.size(), 2u);
    EXPECT_EQ(search.measuredRects[0], CRect(950, 310, 974, 330)) << "left of the stem";
    EXPECT_EQ(search.measuredRects[1], CRect(974, 310, 998, 330)) << "moved onto the stem";
    // The net's region around the moved head reaches past the page's edge: only the left head is
    // asked about and confirmed.
    EXPECT_EQ(f.nets.calls, 1);
    ASSERT_EQ(found.nCount, 1);
    EXPECT_EQ(found.aHeads[0].nSide, 0);
    EXPECT_EQ(found.aHeads[0].nCode, kPositionCodeBase - 2);
}

TEST(StemHeadSearch, StackedChordHeadsAskedBesideAConfirmedHeadAThirdAway)
{
    // Heads left of the stem at the given positions are inked on the page; the measurement takes
    // those of "taken" and refuses the others (as it refuses a head of a chord stacked in thirds,
    // whose ink runs on into its neighbours'), having measured them at the given width. It finds
    // no head where none is inked.
    class StackMeasuringSearch : public CStemHeadSearch
    {
    public:
        StackMeasuringSearch(CLocStem& stem, const THeadSlot* pFirst, const THeadSlot* pEnd,
            const TLocStaveParams& params, std::set<int> inked, std::set<int> taken, int width)
            : CStemHeadSearch(stem, pFirst, pEnd, params)
            , m_inked(std::move(inked))
            , m_taken(std::move(taken))
            , m_width(width)
        {
        }

    protected:
        int MeasureHead(TLocNote& note, int nSide, int nCode, const CRect& rect) override
        {
            if (nSide != 1 || !m_inked.count(kPositionCodeBase - nCode))
                return 0;
            note.nLeftOfStem = 1;
            note.head = CRect(rect.right - m_width, rect.top, rect.right, rect.bottom);
            note.nTaken = m_taken.count(kPositionCodeBase - nCode) ? 1 : 0;
            return note.nTaken;
        }
        void CollectLedgerGroups(int, int, bool, std::vector<TLedgerGroup>&) override { }

    private:
        std::set<int> m_inked;
        std::set<int> m_taken;
        int m_width;
    };
    const struct
    {
        const char* name;
        int stemTop;
        int stemWidth;
        std::set<int> inked;
        std::set<int> taken;
        int width; // as measured
        std::set<int> found;
    } cases[] = {
        { "two heads a third above the taken one, one after the other", 220, 3, { 4, 6, 8 }, { 8 }, 24,
            { 4, 6, 8 } },
        { "a refused head with no confirmed head a third away", 220, 3, { 2, 6 }, { 6 }, 24, { 6 } },
        { "a stem too short to reach past a stack", 322, 3, { 4, 6, 8 }, { 8 }, 24, { 8 } },
        { "a stroke too thick for a stem", 220, 7, { 4, 6, 8 }, { 8 }, 24, { 8 } },
        { "measured at half a head's width", 220, 3, { 4, 6, 8 }, { 8 }, 12, { 8 } },
    };
    for (const auto& c : cases) {
        StemPage f(5, [&](test::TestPage& page) {
            for (const int p : c.inked)
                page.FillEllipse(500 - 12, StemPage::kTop + p * StemPage::kSpacing / 2, 24, 20);
        });
        test::SetStemRect(*f.stem, 500, c.stemTop, 500 + c.stemWidth, 390);
        const THeadSlot candidates[] = { f.Candidate(8, 0) };
        StackMeasuringSearch search(*f.stem, candidates, candidates + 1, f.params, c.inked, c.taken, c.width);
        TFoundHeads found;
        search.Run(found);
        std::set<int> positions;
        for (int k = 0; k < found.nCount; ++k)
            positions.insert(kPositionCodeBase - found.aHeads[k].nCode);
        EXPECT_EQ(positions, c.found) << c.name;
    }
}

TEST(StemHeadSearch, FoundHeadsKeepTheirScoreSoTheBestCentredNeighbourStays)
{
    // One head measured from several neighbouring positions scores best where it is centred
    // (position 5); the found heads carry the scores and the stem's consolidation keeps that one
    // of its neighbours instead of the first found.
    class ScoredHeadSearch : public RecordingHeadSearch
    {
    public:
        using RecordingHeadSearch::RecordingHeadSearch;

    protected:
        int MeasureHead(TLocNote& note, int nSide, int nCode, const CRect& rect) override
        {
            RecordingHeadSearch::MeasureHead(note, nSide, nCode, rect);
            note.dScore = 1.0 - 0.1 * std::abs(kPositionCodeBase - nCode - 5);
            return 1;
        }
    };
    StemPage f;
    f.SetStem(500, 330, 380);
    const THeadSlot candidates[] = { f.Candidate(4, 0), f.Candidate(5, 0), f.Candidate(6, 0) };
    ScoredHeadSearch search(*f.stem, candidates, candidates + 3, f.params);
    TFoundHeads found;
    search.Run(found);
    for (int k = 0; k < found.nCount; ++k) {
        const TFoundHead& head = found.aHeads[k];
        EXPECT_DOUBLE_EQ(head.dScore, 1.0 - 0.1 * std::abs(kPositionCodeBase - head.nCode - 5));
        if (head.nSide == 1 || std::abs(kPositionCodeBase - head.nCode - 5) > 1)
            continue;
        f.stem->AddNote(head.nCode, head.rect);
        TLocNote& note = f.stem->GetNote(f.stem->GetNoteCount() - 1);
        note.nLeftOfStem = 1;
        note.dScore = head.dScore;
    }
    ASSERT_EQ(f.stem->GetNoteCount(), 3);
    f.stem->ConsolidateNotes(f.params);
    ASSERT_EQ(f.stem->GetNoteCount(), 1);
    EXPECT_EQ(f.stem->GetNote(0).nPosition, kPositionCodeBase - 5);
}

TEST(StemHeadSearch, SeventeenthHeadDropped)
{
    // Every position of a long stem on both sides: more than 16 confirmed heads, 16 kept.
    StemPage f;
    f.SetStem(500, 290, 395);
    const THeadSlot candidates[] = { f.Candidate(4, 0) };
    RecordingHeadSearch search(*f.stem, candidates, candidates + 1, f.params);
    TFoundHeads found;
    search.Run(found);
    EXPECT_GT(f.nets.calls, 16);
    EXPECT_EQ(found.nCount, 16);
}

TEST(StemHeadSearch, StaffAndPageConditions)
{
    // A four-line staff gets no position search but its ledger lines are searched; a stem closer
    // to the page's left edge than one and a half spaces gets no ledger search.
    const struct
    {
        const char* name;
        int lines;
        int stemX;
        int ledgerRequests;
        std::set<int> positions;
    } cases[] = {
        { "five lines", 5, 500, 1, { -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5 } },
        { "four lines", 4, 500, 1, { -5, -4, -3, -2 } },
        { "page edge", 5, 25, 0, { -1, 0, 1, 2, 3, 4, 5 } },
    };
    for (const auto& c : cases) {
        StemPage f(c.lines);
        f.SetStem(c.stemX, 240, 350); // from above the staff into it
        const THeadSlot candidates[] = { f.Candidate(6, 1) };
        RecordingHeadSearch search(*f.stem, candidates, candidates + 1, f.params);
        // Two ledger lines above the staff, at rows 280 and 260.
        search.ledgerGroups = { TLedgerGroup {
            TRectXYWH { c.stemX - 20, 279, 40, 2 }, TRectXYWH { c.stemX - 20, 259, 40, 2 } } };
        TFoundHeads found;
        search.Run(found);
        EXPECT_EQ(search.ledgerRequests, c.ledgerRequests) << c.name;
        std::set<int> positions = Positions(search.measuredCodes);
        positions.erase(6); // the candidate itself
        EXPECT_EQ(positions, c.positions) << c.name;
    }
}

// The trained stem-note nets on the engraved pages: a head's own net (lines or spaces) confirms
// the region the search cuts around it, and the other net refuses the regions cut one staff position
// above and below it, where a search along its stem tries the neighbouring positions.
TEST(StemHeadSearch, TrainedNetsConfirmCentredHeadsAndRefuseThemHalfASpaceOff)
{
    const QString folder = test::testDataPath("analysis/tests/data/engraved");
    const QStringList files = QDir(folder).entryList(QStringList { "*.tif" }, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    struct Tally
    {
        int tried = 0;
        int right = 0;
    };
    Tally centred[2]; // [on a line]
    Tally offCentre[2];
    for (const QString& file : files) {
        if (!test::pageRuns(QFileInfo(file).baseName()))
            continue;
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load((folder + "/" + QString(file).replace(".tif", ".truth")).toStdString()));
        const test::TestBitmap bitmap = test::LoadTestBitmap((folder + "/" + file).toStdString());
        const int width = int(bitmap.header.biWidth);
        const int height = int(std::abs(bitmap.header.biHeight));
        prodigy::Prodigy nets;
        nets.SetImage(
            test::MakeGreyPageImage(width, height, [&bitmap](int x, int y) { return bitmap.Ink(x, y); }));
        nets.LoadAll();
        std::map<std::string, int> spacing; // per staff
        for (const test::TTruthItem* pStaff : truth.OfKind("staff")) {
            const std::vector<double> rows = pStaff->Rows();
            if (rows.size() == 5)
                spacing[pStaff->values.at("staff")] = int((rows[4] - rows[0]) / 4.0 + 0.5);
        }
        for (const test::TTruthItem* pHead : truth.OfKind("head")) {
            const auto staff = spacing.find(pHead->values.count("staff") ? pHead->values.at("staff") : "");
            if (pHead->Int("grace") != 0 || pHead->Int("dur", 2) < 1 || staff == spacing.end())
                continue;
            const int sp = staff->second;
            const bool onLine = (pHead->Int("pos") & 1) == 0;
            const CRect& box = pHead->box;
            const auto classify = [&](bool bLineNet, int dy) {
                const TRectXYWH square = SquareAroundRect(
                    TRectXYWH { (box.left + box.right) / 2 - sp / 2, box.top + dy, sp, box.Height() }, sp);
                const prodigy::TRect region { square.x, square.y, square.width, square.height };
                return bLineNet ? nets.ClassifyStemNoteOnLine(region).code
                                : nets.ClassifyStemNoteInSpace(region).code;
            };
            Tally& c = centred[onLine];
            ++c.tried;
            c.right += classify(onLine, 0) == 169 ? 1 : 0;
            for (const int dy : { -sp / 2, sp / 2 }) {
                Tally& o = offCentre[!onLine];
                ++o.tried;
                o.right += classify(!onLine, dy) == 171 ? 1 : 0;
            }
        }
    }
    for (const bool onLine : { false, true }) {
        const char* net = onLine ? "line net" : "space net";
        ASSERT_GT(centred[onLine].tried, 0) << net;
        std::printf(
            "[ stem notes ] %s: %d/%d centred heads confirmed, %d/%d regions half a space off refused\n", net,
            centred[onLine].right, centred[onLine].tried, offCentre[onLine].right, offCentre[onLine].tried);
        // The floors hold over every page; a few pages reach the same code.
        if (test::fewPages())
            continue;
        EXPECT_GE(centred[onLine].right * 10, centred[onLine].tried * 9)
            << net << ": " << centred[onLine].right << " of " << centred[onLine].tried << " centred heads";
        EXPECT_GE(offCentre[onLine].right * 10, offCentre[onLine].tried * 9)
            << net << ": " << offCentre[onLine].right << " of " << offCentre[onLine].tried
            << " regions half a space off refused";
    }
}

} // namespace
} // namespace qm
