// The recognition run: page jobs and their merge, the page recogniser, and the manager with its
// workers over the page list.
#include "engravedtruth.h"
#include "notescorer.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/run/pagejoblist.h"
#include "recognition/run/pagepreparation.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"
#include "recognition/run/recogpage.h"

#include "framework/core/globals.h"
#include "framework/progress/progressinterface.h"
#include "imaging/gear.h"
#include "imaging/imagelib.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "settings/propertiesowner.h"

#include "testappservices.h"
#include "testdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace qm {
namespace {

// ---- Page system list ----

TEST(PageSystems, PositionsAndStaffQueries)
{
    TPageSystemList list;
    EXPECT_EQ(FindNearestStaff(list, 50), 0);
    EXPECT_EQ(StaffBelow(list, 50), 0);
    TPageSystem* s1 = AddSystem(list);
    TPageStaff* a = AddStaff(*s1, { 10, 100, 500, 180 }, 7, 0, 5, 20);
    AddStaff(*s1, { 5, 220, 490, 300 }, 8, 1, 5, 20); // an ossia
    AddSystem(list); // a system without staves is passed over
    TPageSystem* s3 = AddSystem(list);
    AddStaff(*s3, { 10, 400, 500, 480 }, 9, 0, 5, 20);
    InsertStaff(*s3, 0, { 10, 340, 500, 380 }, 10, 0, 1, 20);

    EXPECT_EQ(s1->nLeft, 5); // the box widens to every staff
    EXPECT_EQ(s1->nBottom, 300);
    EXPECT_EQ(CountStaves(list), 4);
    EXPECT_EQ(StaffAt(list, 2)->nNumber, 10); // inserted before staff 9
    EXPECT_EQ(StaffAt(list, 4), nullptr);

    struct Case
    {
        int y;
        int nearest;
        int below;
    };
    const Case cases[] = {
        { 0, 7, 7 }, { 200, 7, 10 }, // centres 140 and 260 at equal distance: the first; the ossia is skipped
        { 350, 10, 10 }, { 900, 9, 9 }, // below everything: the last staff
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNearestStaff(list, c.y), c.nearest) << c.y;
        EXPECT_EQ(StaffBelow(list, c.y), c.below) << c.y;
    }

    struct Position
    {
        int top, bottom, lines, space, y, expected;
    };
    const Position positions[] = {
        { 100, 180, 5, 20, 120, 0x800400 + 512 }, // one staff space above the middle
        { 100, 180, 5, 20, 140, 0x800400 },
        { 100, 180, 5, 20, 180, 0x800400 - 1024 },
        { 100, 120, 1, 20, 90, 0x800400 + 512 }, // one line: by the staff space
        { 100, 120, 0, 20, 130, 0x800400 - 512 },
    };
    for (const Position& p : positions) {
        a->nTop = std::int16_t(p.top);
        a->nBottom = std::int16_t(p.bottom);
        a->nLines = p.lines;
        a->nSpace = p.space;
        EXPECT_EQ(a->GetPosition(p.y), p.expected) << p.top << ".." << p.bottom << " at " << p.y;
    }
}

// ---- Page jobs ----

// A staff table of systems of the given staff counts, one above the other.
TStaffParamTable StaffTable(const std::vector<int>& systems)
{
    TStaffParamTable table {};
    int t = 0;
    int y = 100;
    for (int staves : systems) {
        for (int k = 0; k < staves; ++k, ++t) {
            TStaffTrace& trace = table.aStaff[t];
            trace.nSpacing = 20;
            trace.nSamples = 2;
            trace.nLeftFlags = k + 1 < staves ? STAFF_JOINED_NEXT : 0;
            for (int s = 0; s < 2; ++s) {
                trace.aSample[s].nX = s == 0 ? 100 : 2300;
                trace.aSample[s].nLines = 5;
                for (int l = 0; l < 5; ++l)
                    trace.aSample[s].anY[l] = y + 20 * l;
            }
            y += 200;
        }
    }
    table.nStaves = t;
    return table;
}

struct JobFixture
{
    CStandaloneScoreDocument document;
    CScore main;
    CPageJobList jobs { &main, 0 };

    JobFixture()
    {
        main.SetOwner(&document);
        document.SetScore(&main);
    }

    CPageScoreBuilder* AddPage(const std::vector<int>& systems, bool bNewPart)
    {
        CPageScoreBuilder* pJob = jobs.AddJob();
        pJob->NewPart();
        pJob->SetNewPart(bNewPart);
        pJob->SetRunPage(jobs.GetCount());
        pJob->BeginPage(nullptr, 1, CPageTemplate(), 300);
        pJob->BuildSystems(StaffTable(systems));
        pJob->FinishPage();
        pJob->Clear();
        return pJob;
    }
};

TEST(PageJobs, BuildSystemsMakesBarColumnsStavesAndStatistics)
{
    JobFixture f;
    CPageScoreBuilder* pJob = f.jobs.AddJob();
    EXPECT_EQ(pJob->GetState(), CPageScoreBuilder::STATE_NONE);
    EXPECT_EQ(pJob->GetPageCounter(), -1);
    CPart* pPart = pJob->NewPart();
    ASSERT_NE(pPart, nullptr);
    EXPECT_EQ(pJob->GetState(), CPageScoreBuilder::STATE_PART);
    pJob->BeginPage(nullptr, 1, CPageTemplate(), 300);
    EXPECT_EQ(pJob->GetState(), CPageScoreBuilder::STATE_PAGE);
    pJob->BuildSystems(StaffTable({ 2, 3, 3 }));
    EXPECT_EQ(pJob->GetState(), CPageScoreBuilder::STATE_SYSTEMS);
    ASSERT_EQ(pJob->GetSystemCount(), 3);
    EXPECT_EQ(pJob->GetSystemStaffCount(1), 3);
    CSystemManager& manager = *pPart->GetSystemManager();
    EXPECT_EQ(manager.GetSystemCount(), 3); // the part's initial bar is the first system's
    EXPECT_EQ(manager.GetMainStaffCount(), 3);
    EXPECT_EQ(manager.GetSystem(0)->GetWidth(), 2200 * 9144 / 300);
    // The two-staff system shows two of the part's three staves.
    int visible = 0;
    for (int r = 0; r < 3; ++r)
        visible += manager.GetSystem(0)->GetMeasure(r)->IsVisible() ? 1 : 0;
    EXPECT_EQ(visible, 2);
    pJob->FinishPage();
    EXPECT_EQ(pJob->GetPageSystems(), nullptr);
    EXPECT_EQ(pPart->GetPageTemplates().GetPageCount(), 1);
    EXPECT_EQ(pJob->GetStat(CPageScoreBuilder::STAT_SYSTEMS), 3);
    EXPECT_EQ(pJob->GetStat(CPageScoreBuilder::STAT_MOST), 3);
    EXPECT_EQ(pJob->GetStat(CPageScoreBuilder::STAT_MOST_COUNT), 2);
    EXPECT_EQ(pJob->GetStat(CPageScoreBuilder::STAT_FEWEST), 2);
    EXPECT_EQ(pJob->GetStat(CPageScoreBuilder::STAT_FEWEST_COUNT), 1);
    EXPECT_EQ(pJob->GetStat(CPageScoreBuilder::STAT_PAGES), 1);
}

TEST(PageJobs, MergeContinuesOrStartsPartsAndSummarises)
{
    struct Page
    {
        std::vector<int> systems;
        bool bNewPart;
    };
    struct Case
    {
        const char* name;
        std::vector<Page> pages;
        int parts;
        std::vector<int> columnsPerPart;
        TRecogSummary summary;
    };
    const Case cases[] = {
        { "pages 1 and 2 of one group, a group before page 3",
            { { { 2, 2 }, true }, { { 2 }, false }, { { 1 }, true } }, 2, { 3, 1 },
            { 4, 3, 2, 3, 1, 1, 1, 3 } },
        { "a first page that continues still makes the first part", { { { 3 }, false } }, 1, { 1 },
            { 1, 1, 3, 1, 1, 3, 1, 1 } },
        { "largest systems of 3 and 5: page 2's count and page", { { { 3 }, true }, { { 5, 5 }, false } }, 1,
            { 3 }, { 3, 2, 5, 2, 2, 3, 1, 1 } },
        { "largest systems of 5 and 5: the counts add", { { { 5 }, true }, { { 5 }, false } }, 1, { 2 },
            { 2, 2, 5, 2, 1, 5, 2, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture f;
        for (const Page& page : c.pages)
            f.AddPage(page.systems, page.bNewPart);
        TRecogSummary s;
        ASSERT_TRUE(f.jobs.GetSummary(&s));
        EXPECT_EQ(s.nSystems, c.summary.nSystems);
        EXPECT_EQ(s.nPages, c.summary.nPages);
        EXPECT_EQ(s.nMostParts, c.summary.nMostParts);
        EXPECT_EQ(s.nSystemsWithMost, c.summary.nSystemsWithMost);
        EXPECT_EQ(s.nPageOfMost, c.summary.nPageOfMost);
        EXPECT_EQ(s.nFewestParts, c.summary.nFewestParts);
        EXPECT_EQ(s.nSystemsWithFewest, c.summary.nSystemsWithFewest);
        EXPECT_EQ(s.nPageOfFewest, c.summary.nPageOfFewest);
        ASSERT_TRUE(f.jobs.MergeIntoScore());
        ASSERT_EQ(f.main.GetPartCount(), c.parts);
        for (int i = 0; i < c.parts; ++i)
            EXPECT_EQ(
                f.main.GetPart(i)->GetSystemManager()->GetSystemCount(), c.columnsPerPart[std::size_t(i)]);
        for (CPageScoreBuilder* pJob : f.jobs.GetJobs())
            EXPECT_EQ(pJob->GetScore()->GetPartCount(), 0);
        // Fresh ids: every object of the merged score has its own.
        CScoreObjectList objects;
        f.main.CollectObjects(objects);
        std::set<DWORD> ids;
        for (CScoreObject* pObject : objects)
            EXPECT_TRUE(ids.insert(pObject->GetObjectId()).second);
    }
    JobFixture empty;
    TRecogSummary s;
    ASSERT_TRUE(empty.jobs.GetSummary(&s));
    EXPECT_EQ(s.nFewestParts, 2147483647u);
    EXPECT_EQ(s.nSystems, 0u);
    EXPECT_FALSE(empty.jobs.MergeIntoScore());
}

TEST(PageJobs, RemovedJobLeavesNothing)
{
    JobFixture f;
    CPageScoreBuilder* pKept = f.AddPage({ 2 }, true);
    CPageScoreBuilder* pFailed = f.AddPage({ 3 }, false);
    EXPECT_TRUE(f.jobs.RemoveJob(pFailed));
    ASSERT_EQ(f.jobs.GetCount(), 1);
    EXPECT_EQ(f.jobs.GetJobs().front(), pKept);
}

// ---- Page recogniser ----

TEST(PageRecogniser, BarlinesOfBothTablesAreHandedOver)
{
    CRecogPage page;
    page.SetResolution(300); // unit 4: within 8 pixels
    TStaffParamTable table {};
    table.nStaves = 2;
    std::vector<TBarEntry> a(kBarEntriesPerStaff * kMaxStaves), b(a.size());
    page.m_pStaffParams = &table;
    page.m_pBarTable = a.data();
    page.m_pBarTable2 = b.data();
    auto block = [](std::vector<TBarEntry>& t, int i) { return &t[std::size_t(i * kBarEntriesPerStaff)]; };
    // Staff 0: bars at 100 and 300 in A; B holds 95, 250 and 302 (250 lies past A's entries in A).
    TBarEntry* a0 = block(a, 0);
    a0[0].nLeft = 3;
    a0[1] = { 100, 0, 103, 50, 2 };
    a0[2] = { 300, 0, 303, 50, 2 };
    TBarEntry* b0 = block(b, 0);
    b0[0].nLeft = 4;
    b0[1] = { 95, 0, 97, 50, 2 };
    b0[2] = { 250, 0, 252, 50, 2 };
    b0[3] = { 302, 0, 304, 50, 2 };
    // Staff 1: count 1, no entries.
    block(a, 1)[0].nLeft = 1;
    block(b, 1)[0].nLeft = 1;
    page.HandOverBarlines();
    const CLocMgrBarline& bars = page.m_locPage.m_mgrBarline;
    // In staff and x order, each a box of the page analysis: flag 1, value 1.
    ASSERT_EQ(bars.GetCount(), 4);
    EXPECT_EQ(bars.GetAt(0).rect.left, 95);
    EXPECT_EQ(bars.GetAt(1).rect.left, 100);
    EXPECT_EQ(bars.GetAt(2).rect.left, 300);
    EXPECT_EQ(bars.GetAt(3).rect.left, 302);
    for (int i = 0; i < bars.GetCount(); ++i) {
        EXPECT_EQ(bars.GetBarline(i).nStaff, 0);
        EXPECT_EQ(bars.GetBarline(i).nFlag, 1);
        EXPECT_EQ(bars.GetBarline(i).nValue, 1);
    }
    page.m_pStaffParams = nullptr;
    page.m_pBarTable = page.m_pBarTable2 = nullptr;
}

// A page entry whose images are in memory: a blank 1-bit page of the size and resolution.
CRecogItem* BlankItem(const char* name, int width, int height, int dpi)
{
    auto* pItem = new CRecogItem(name, 1);
    TImage* pImage = ImgNewBlank(height, width);
    ImgSetDpiX(pImage, dpi);
    ImgSetDpiY(pImage, dpi);
    pItem->m_gearBits.SetImage(pImage);
    pItem->m_gearNets.SetImage(pImage);
    GearToGray(&pItem->m_gearNets.m_pPage);
    pItem->m_pix.SetFromImage(pItem->m_gearNets.m_pPage);
    ImgFree(pImage);
    return pItem;
}

CString EngravedPath(const char* name)
{
    return CString(test::testDataPath(QString("analysis/tests/data/engraved/") + name).toUtf8().constData());
}

TEST(PageRecogniser, PagesSucceedFailOrAskToBeTurned)
{
    struct Case
    {
        const char* name;
        bool engraved;
        double turn;
        bool allowRotate;
        int result;
        bool skewReported;
        int systems;
    };
    const Case cases[] = {
        { "piano.tif", true, 0.0, true, 1, false, 4 },
        { "blank", false, 0.0, true, 0, false, 0 }, // no staves: the page fails, no job page
        { "melody.tif", true, 1.0, true, 0, true, 0 }, // turned by 1 degree: asks to be turned
        { "melody.tif", true, 1.0, false, 1, false, 6 }, // the retry does not ask again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.allowRotate ? "" : " retry"));
        std::unique_ptr<CRecogItem> pEntry(
            c.engraved ? new CRecogItem(EngravedPath(c.name), 1) : BlankItem(c.name, 800, 1000, 300));
        ASSERT_TRUE(pEntry->LoadImages(true));
        if (c.turn != 0.0)
            pEntry->m_gearBits.Rotate(c.turn, 0);
        JobFixture f;
        CRecogThread worker(nullptr, 0);
        worker.m_pJob = f.jobs.AddJob();
        worker.m_pJob->NewPart();
        TRecogPageItem item {};
        item.pItem = pEntry.get();
        item.nPage = 1;
        item.pDib = ImgGetHeader(pEntry->m_gearBits.m_pPage);
        item.bAllowRotate = c.allowRotate ? 1 : 0;
        EXPECT_EQ(worker.m_pPage->RecognizePage(&item, nullptr), c.result);
        EXPECT_EQ(item.nSkewSlope != 0, c.skewReported);
        EXPECT_EQ(worker.m_pJob->GetStat(CPageScoreBuilder::STAT_SYSTEMS), c.systems);
        EXPECT_EQ(worker.m_pPage->m_pStaffParams, nullptr); // the page's blocks are freed
        EXPECT_EQ(worker.m_pPage->m_pBarTable, nullptr);
        EXPECT_EQ(worker.m_pJob->GetPageSystems(), nullptr);
    }
}

// The ossia search inserts the small staff's trace after the page's staves were built: the page
// score gets it as an ossia staff over the staff it belongs to, and every staff keeps its own trace.
TEST(PageRecogniser, AnOssiaFoundOnThePageBecomesAnOssiaStaff)
{
    int columnsWithout = -1;
    for (const bool ossias : { false, true }) {
        SCOPED_TRACE(ossias ? "search on" : "search off");
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(529, false, ossias); // search for ossias
        SetSettingsApp(&owner);
        std::unique_ptr<CRecogItem> pEntry(new CRecogItem(EngravedPath("ossia.tif"), 1));
        ASSERT_TRUE(pEntry->LoadImages(true));
        JobFixture f;
        CRecogThread worker(nullptr, 0);
        worker.m_pJob = f.jobs.AddJob();
        worker.m_pJob->NewPart();
        TRecogPageItem item {};
        item.pItem = pEntry.get();
        item.nPage = 1;
        item.pDib = ImgGetHeader(pEntry->m_gearBits.m_pPage);
        EXPECT_EQ(worker.m_pPage->RecognizePage(&item, nullptr), 1);
        SetSettingsApp(nullptr);
        CSystemManager& manager = *worker.m_pJob->GetPart()->GetSystemManager();
        int ossiaStaves = 0;
        for (int s = 0; s < manager.GetStaffCount(); ++s)
            ossiaStaves += manager.GetStaff(s)->IsOssia() ? 1 : 0;
        EXPECT_EQ(ossiaStaves, ossias ? 1 : 0);
        EXPECT_EQ(manager.GetStaffCount() - ossiaStaves, 1);
        EXPECT_EQ(worker.m_pJob->GetStat(CPageScoreBuilder::STAT_SYSTEMS), 5);
        // The barlines found before the search stay on their own staves: the ossia adds no bar.
        if (!ossias)
            columnsWithout = manager.GetSystemCount();
        else
            EXPECT_EQ(manager.GetSystemCount(), columnsWithout);
    }
}

// What the late passes of the page run add to a page score, on an engraved page: the 8va line
// over bars 9 and 10 becomes one octave line above its staff, the page's words become directions
// in the bars they stand in when the page text is read (cresc. and rit.), and the staccato dots
// of bars 1 and 11 reach their stems.
TEST(PageRecogniser, OctaveLinesWordsAndMarksReachThePageScore)
{
    struct TScoreParts
    {
        std::vector<int> octaveLineBars; // the bar each octave line starts in
        std::vector<int> octaveLineKinds;
        int tempos = 0;
        std::vector<std::string> spanners; // "crescendo" or "accelerando" and their bar
        std::vector<int> staccatoBars;
    };
    const auto recognise = [](bool bReadText) {
        IPropertiesOwner owner;
        owner.CreateHiddenProperties(false);
        owner.AddBool(515, false, bReadText); // read the page text
        owner.AddInt(8359, false, 0); // with the program's own text engine
        SetSettingsApp(&owner);
        const CString path(test::testDataPath("run/tests/data/pagewords/pagewords.tif").toUtf8().constData());
        std::unique_ptr<CRecogItem> pEntry(new CRecogItem(path, 1));
        TScoreParts parts;
        EXPECT_TRUE(pEntry->LoadImages(true));
        JobFixture f;
        CRecogThread worker(nullptr, 0);
        worker.m_pJob = f.jobs.AddJob();
        worker.m_pJob->NewPart();
        TRecogPageItem item {};
        item.pItem = pEntry.get();
        item.nPage = 1;
        item.pDib = ImgGetHeader(pEntry->m_gearBits.m_pPage);
        item.pPix = pEntry->m_pix.Get();
        EXPECT_EQ(worker.m_pPage->RecognizePage(&item, nullptr), 1);
        SetSettingsApp(nullptr);
        CSystemManager& manager = *worker.m_pJob->GetPart()->GetSystemManager();
        for (int bar = 0; bar < manager.GetSystemCount(); ++bar) {
            const CMeasure* pMeasure = manager.GetSystem(bar)->GetMeasure(0);
            if (!pMeasure)
                continue;
            for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                if (dynamic_cast<const CTempoSymbolChunk*>(pChunk))
                    ++parts.tempos;
                if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
                    for (const CDurationChunk* pVoice = pEvent->NextVoiceChunk(nullptr); pVoice;
                         pVoice = pEvent->NextVoiceChunk(pVoice))
                        if (const CStemChunk* pStem = pVoice->AsStem())
                            if (pStem->GetArticulations().Get(TArticulations::STACCATO) != 0)
                                parts.staccatoBars.push_back(bar);
                const auto* pEnd = dynamic_cast<const CLongChunkEnd*>(pChunk);
                if (!pEnd || !pEnd->GetPartner() || pEnd->GetPartner()->GetStart() != pEnd)
                    continue;
                if (const auto* pOctave = dynamic_cast<const CAll8ChunkData*>(pEnd->GetPartner())) {
                    parts.octaveLineBars.push_back(bar);
                    parts.octaveLineKinds.push_back(pOctave->GetKind());
                } else if (dynamic_cast<const CCrescendoChunkData*>(pEnd->GetPartner())) {
                    parts.spanners.push_back("crescendo " + std::to_string(bar));
                } else if (dynamic_cast<const CAccelerandoChunkData*>(pEnd->GetPartner())) {
                    parts.spanners.push_back("accelerando " + std::to_string(bar));
                }
            }
        }
        return parts;
    };
    for (const bool bReadText : { false, true }) {
        SCOPED_TRACE(bReadText ? "page text read" : "page text not read");
        const TScoreParts parts = recognise(bReadText);
        EXPECT_EQ(parts.octaveLineBars, std::vector<int>({ 8 }));
        for (const int kind : parts.octaveLineKinds)
            EXPECT_NE(kind, CAll8ChunkData::KIND_BASSO);
        // The words stand in the first and the second bar of their systems: placed before the
        // transfer made the bar columns, both went to the first.
        EXPECT_EQ(parts.spanners,
            bReadText ? std::vector<std::string>({ "crescendo 4", "accelerando 13" })
                      : std::vector<std::string>());
        // The bold tempo word reads as "AIIegro", which names no tempo.
        EXPECT_EQ(parts.tempos, 0);
        // Seven of the eight dots: the one under the last head of bar 11 stays unread.
        EXPECT_EQ(parts.staccatoBars, std::vector<int>({ 0, 0, 0, 0, 10, 10, 10 }));
    }
}

// ---- Manager ----

// A score in its document, and the list of pages to recognise into it.
struct ScoreAndPages
{
    CStandaloneScoreDocument document;
    CScore main;
    CRecogList list;

    ScoreAndPages()
    {
        main.SetOwner(&document);
        document.SetScore(&main);
    }
};

struct RunFixture : ScoreAndPages
{
    CRecogManager manager { &main, &list, 0 };
    std::vector<TRecogPageItem> seen; // under the manager's lock
    std::vector<CString> questions;

    RunFixture()
    {
        manager.SetFailureQuestion([this](const CString& text) {
            questions.push_back(text);
            return IDOK;
        });
    }

    // Records the work records; every page succeeds with a system of one staff.
    void RecordPages(std::function<int(TRecogPageItem&)> result = nullptr)
    {
        manager.SetPageRecognizer([this, result](CRecogThread& thread, TRecogPageItem& item) {
            {
                manager.GetLock().Lock();
                seen.push_back(item);
                manager.GetLock().Unlock();
            }
            const int ok = result ? result(item) : 1;
            thread.m_pJob->BeginPage(item.pItem, int(item.nPage), CPageTemplate(), 300);
            thread.m_pJob->BuildSystems(StaffTable({ 1 }));
            thread.m_pJob->FinishPage();
            return ok;
        });
    }
};

TEST(RecogManager, PagesArePreparedFromTheList)
{
    struct Case
    {
        const char* name;
        int width, height, dpi;
        int expectedDpi;
    };
    const Case cases[] = {
        { "150 dpi, 12 inches wide: repaired to 225", 1800, 2400, 150, 225 },
        { "150 dpi, 8 inches wide: kept", 1200, 2400, 150, 0 },
        { "300 dpi: kept", 2400, 3300, 300, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        f.list.AddTail(BlankItem("a.tif", c.width, c.height, c.dpi));
        f.list.ResetIteration();
        const CRecogItem* pEntry = f.list.GetAt(0);
        const LONG stored = ImgGetHeader(pEntry->m_gearBits.m_pPage)->biXPelsPerMeter;
        const LONG expected = c.expectedDpi ? LONG(c.expectedDpi / 0.0254) : stored; // 0: kept
        TRecogPageItem item {};
        ASSERT_TRUE(f.manager.NextPage(&item, nullptr, false));
        for (const CGear* pGear : { &pEntry->m_gearBits, &pEntry->m_gearNets }) {
            const BITMAPINFOHEADER* h = ImgGetHeader(pGear->m_pPage);
            EXPECT_EQ(h->biXPelsPerMeter, expected);
            EXPECT_EQ(h->biYPelsPerMeter, expected);
        }
        EXPECT_EQ(item.nMode, 4u);
        EXPECT_EQ(item.bAllowRotate, 1u);
        EXPECT_EQ(std::string(item.szFile), "a.tif");
    }

    struct Paper
    {
        double width, height;
        int kind;
        int landscape;
    };
    const Paper papers[] = {
        { 11.0, 8.5, 0, 1 },
        { 8.27, 11.69, 1, 0 },
        { 8.5, 14.0, 2, 0 },
        { 11.0, 17.0, 3, 0 },
        { 0, 0, 0, 0 },
    };
    for (const Paper& p : papers) {
        RunFixture f;
        f.list.m_dMaxWidth = p.width;
        f.list.m_dMaxHeight = p.height;
        f.list.AddTail(BlankItem("a.tif", 100, 100, 300));
        f.list.ResetIteration();
        TRecogPageItem item {};
        ASSERT_TRUE(f.manager.NextPage(&item, nullptr, false));
        EXPECT_EQ(item.nPaperKind, p.kind) << p.width << " x " << p.height;
        EXPECT_EQ(item.bLandscape, p.landscape) << p.width << " x " << p.height;
    }
}

TEST(RecogManager, ReleasingAPageFreesItsImagesOnlyWhenAllThreeAreHeld)
{
    struct Case
    {
        const char* name;
        void (*damage)(CRecogItem&);
        bool released;
    };
    const Case cases[] = {
        { "all three held", [](CRecogItem&) {}, true },
        { "no 1-bit image", [](CRecogItem& e) { e.m_gearBits.FreeImages(); }, false },
        { "no nets image", [](CRecogItem& e) { e.m_gearNets.FreeImages(); }, false },
        { "no text image", [](CRecogItem& e) { e.m_pix.Free(); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        f.list.AddTail(BlankItem("a.tif", 100, 100, 300));
        f.list.ResetIteration();
        TRecogPageItem item {};
        ASSERT_TRUE(f.manager.NextPage(&item, nullptr, false));
        CRecogItem& entry = *f.list.GetAt(0);
        c.damage(entry);
        const bool bitsBefore = entry.m_gearBits.m_pPage != nullptr;
        EXPECT_EQ(f.manager.ReleasePage(&item), c.released);
        EXPECT_EQ(item.pItem == nullptr, c.released);
        if (c.released)
            EXPECT_EQ(entry.m_gearBits.m_pPage, nullptr);
        else
            EXPECT_EQ(entry.m_gearBits.m_pPage != nullptr, bitsBefore) << "nothing is freed";
    }
    TRecogPageItem none {};
    RunFixture f;
    EXPECT_FALSE(f.manager.ReleasePage(&none));
    EXPECT_FALSE(f.manager.ReleasePage(nullptr));
}

// The file names of each part's page images, part by part.
std::vector<std::vector<std::string>> PartPageFiles(const CScore& score)
{
    std::vector<std::vector<std::string>> parts;
    for (int i = 0; i < score.GetPartCount(); ++i) {
        parts.emplace_back();
        for (int n = 0; n < score.GetPart(i)->GetPageImages().GetCount(); ++n) {
            CString path;
            int nPage = -1;
            score.GetPart(i)->GetImage(n, path, nPage);
            parts.back().push_back(QFileInfo(QString::fromUtf8(path.GetString())).fileName().toStdString());
        }
    }
    return parts;
}

TEST(RecogManager, GroupEntriesStartNewParts)
{
    // With several workers the pages are read at once, and the part breaks still follow the list.
    for (int threads : { 1, 4 }) {
        SCOPED_TRACE(threads);
        RunFixture f;
        f.list.AddTail(new CRecogItem("Group 1", 0, new CRecogList));
        f.list.AddTail(BlankItem("p1.tif", 100, 100, 300));
        f.list.AddTail(BlankItem("p2.tif", 100, 100, 300));
        f.list.AddTail(new CRecogItem("Group 2", 0, new CRecogList));
        f.list.AddTail(new CRecogItem("Group 3", 0, new CRecogList));
        f.list.AddTail(BlankItem("p3.tif", 100, 100, 300));
        f.list.AddTail(new CRecogItem("missing.tif", 1)); // cannot be loaded: like a group entry
        f.list.AddTail(BlankItem("p4.tif", 100, 100, 300));
        f.RecordPages();
        f.manager.SetThreadCount(threads);
        ASSERT_EQ(f.manager.Run(nullptr), 1);
        EXPECT_EQ(PartPageFiles(f.main),
            (std::vector<std::vector<std::string>> { { "p1.tif", "p2.tif" }, { "p3.tif" }, { "p4.tif" } }));
        EXPECT_TRUE(f.questions.empty());
    }
}

// The largest page files are taken first, so that no long page is left for the end of a run; the
// pages still merge in the list's order, and its group entries and unreadable pages break the
// parts where they stand, also when such an entry is reached after the pages that follow it.
TEST(RecogManager, LargestPagesAreTakenFirstAndMergeInListOrder)
{
    QTemporaryDir dir;
    const auto page = [&dir](const char* name, int nBytes) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(nBytes, 'x'));
        return BlankItem(path.toUtf8().constData(), 100, 100, 300);
    };
    for (int threads : { 1, 4 }) {
        SCOPED_TRACE(threads);
        RunFixture f;
        f.list.AddTail(new CRecogItem("Group 1", 0, new CRecogList));
        f.list.AddTail(page("p1.tif", 100));
        f.list.AddTail(page("p2.tif", 5000));
        f.list.AddTail(new CRecogItem("Group 2", 0, new CRecogList));
        f.list.AddTail(page("p3.tif", 1000));
        f.list.AddTail(new CRecogItem(dir.filePath("missing.tif").toUtf8().constData(), 1));
        f.list.AddTail(page("p4.tif", 9000));
        f.RecordPages();
        f.manager.SetThreadCount(threads);
        ASSERT_EQ(f.manager.Run(nullptr), 1);
        if (threads == 1) {
            std::vector<std::string> taken;
            for (const TRecogPageItem& item : f.seen)
                taken.push_back(QFileInfo(QString::fromUtf8(item.szFile)).fileName().toStdString());
            EXPECT_EQ(taken, (std::vector<std::string> { "p4.tif", "p2.tif", "p3.tif", "p1.tif" }));
        }
        EXPECT_EQ(PartPageFiles(f.main),
            (std::vector<std::vector<std::string>> { { "p1.tif", "p2.tif" }, { "p3.tif" }, { "p4.tif" } }));
        std::vector<int> runPages;
        for (const CPageScoreBuilder* pJob : f.manager.GetJobs().GetJobs())
            runPages.push_back(pJob->GetRunPage());
        EXPECT_EQ(runPages, (std::vector<int> { 1, 2, 3, 4 }));
        EXPECT_TRUE(f.questions.empty());
    }
}

TEST(RecogManager, EmptyListAndFailedPages)
{
    {
        RunFixture f;
        f.RecordPages();
        f.manager.SetThreadCount(4);
        EXPECT_EQ(f.manager.Run(nullptr), 0); // nothing to merge
        EXPECT_EQ(f.main.GetParam(0), 0);
    }
    struct Case
    {
        const char* name;
        int answer;
        int threads;
        int run;
        int parts;
    };
    const Case cases[] = {
        { "OK goes on", IDOK, 1, 1, 1 },
        { "OK goes on with four workers", IDOK, 4, 1, 1 },
        { "Cancel stops the run", IDCANCEL, 1, 0, 0 },
        { "Cancel stops four workers", IDCANCEL, 4, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        for (int i = 1; i <= 6; ++i)
            f.list.AddTail(BlankItem(i == 3 ? "bad.tif" : "good.tif", 100, 100, 300));
        f.RecordPages([](TRecogPageItem& item) { return std::strcmp(item.szFile, "bad.tif") == 0 ? 0 : 1; });
        f.manager.SetFailureQuestion([&](const CString& text) {
            f.questions.push_back(text);
            return c.answer;
        });
        f.manager.SetThreadCount(c.threads);
        EXPECT_EQ(f.manager.Run(nullptr), c.run);
        ASSERT_EQ(f.questions.size(), 1u);
        EXPECT_STREQ(f.questions[0].GetString(), "Recognition failed for page bad.tif, p. 1");
        EXPECT_EQ(f.main.GetPartCount(), c.parts);
        EXPECT_EQ(f.main.GetParam(0), c.run) << "only a finished run flags the score";
        if (c.run) {
            EXPECT_EQ(f.manager.GetJobs().GetCount(), 5);
        }
    }
    // Every page fails and OK is answered each time: no job is left to merge.
    for (int threads : { 1, 4 }) {
        SCOPED_TRACE(threads);
        RunFixture f;
        for (int i = 0; i < 3; ++i)
            f.list.AddTail(BlankItem("bad.tif", 100, 100, 300));
        f.RecordPages([](TRecogPageItem&) { return 0; });
        f.manager.SetThreadCount(threads);
        EXPECT_EQ(f.manager.Run(nullptr), 0);
        EXPECT_EQ(f.questions.size(), 3u);
        EXPECT_EQ(f.manager.GetJobs().GetCount(), 0);
        EXPECT_EQ(f.main.GetPartCount(), 0);
        EXPECT_EQ(f.main.GetParam(0), 0);
    }
}

TEST(RecogManager, ProgressBarCountsFinishedPagesThenFillsForPostProcessing)
{
    RunFixture f;
    for (int i = 0; i < 4; ++i)
        f.list.AddTail(BlankItem("p.tif", 100, 100, 300));
    CMultithreadProgressInterface progress(1, 4, nullptr, nullptr);
    std::vector<double> atPageStart;
    f.RecordPages([&](TRecogPageItem&) {
        atPageStart.push_back(progress.ComputePosition());
        return 1;
    });
    f.manager.SetThreadCount(1);
    ASSERT_EQ(f.manager.Run(&progress), 1);
    // Each page starts where the pages before it left the bar; no page is counted twice.
    EXPECT_EQ(atPageStart, (std::vector<double> { 0.0, 0.25, 0.5, 0.75 }));
    EXPECT_DOUBLE_EQ(progress.ComputePosition(), 1.0); // post-processing, finished
}

// The application as the run's default failure question sees it: records each box and cancels.
class FailureBoxRecorder : public test::CTestAppServices
{
public:
    FailureBoxRecorder()
        : test::CTestAppServices("RecognitionRunTests")
    {
    }
    int DoMessageBoxWithCaption(const char* lpszPrompt, const char* lpszCaption, UINT nType) override
    {
        boxes.push_back({ lpszPrompt, lpszCaption, nType });
        return IDCANCEL;
    }
    std::vector<std::tuple<std::string, std::string, UINT>> boxes;
};

// Runs the manager on a thread of its own, as the program does, while this thread serves the
// questions its workers ask.
int RunOffTheGuiThread(CRecogManager& manager)
{
    std::atomic<int> result { -1 };
    std::thread run([&] { result = manager.Run(nullptr); });
    while (result.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    run.join();
    return result.load();
}

TEST(RecogManager, FailedPageIsAskedAboutUnderTheWarningCaption)
{
    FailureBoxRecorder app;
    ScoreAndPages f;
    f.list.AddTail(BlankItem("bad.tif", 100, 100, 300));
    CRecogManager manager(&f.main, &f.list, 0);
    manager.SetPageRecognizer([](CRecogThread&, TRecogPageItem&) { return 0; });
    manager.SetThreadCount(1);
    EXPECT_EQ(RunOffTheGuiThread(manager), 0); // Cancel stops the run
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(std::get<0>(app.boxes[0]), "Recognition failed for page bad.tif, p. 1");
    EXPECT_EQ(std::get<1>(app.boxes[0]), "WARNING");
    EXPECT_EQ(std::get<2>(app.boxes[0]) & MB_TYPEMASK, UINT(MB_OKCANCEL));
}

TEST(RecogManager, PageAnalysisTellsTheUserWhyAPageFailed)
{
    FailureBoxRecorder app;
    ScoreAndPages f;
    f.list.AddTail(BlankItem("wide.tif", kRecogMaxPageSide + 1, 8, 300));
    CRecogManager manager(&f.main, &f.list, 0);
    manager.SetThreadCount(1);
    EXPECT_EQ(RunOffTheGuiThread(manager), 0);
    ASSERT_EQ(app.boxes.size(), 2u);
    EXPECT_EQ(std::get<0>(app.boxes[0]), "The page is too large to recognise: 32768 x 8 pixels.");
    EXPECT_EQ(std::get<1>(app.boxes[0]), "ERROR");
    EXPECT_EQ(std::get<0>(app.boxes[1]), "Recognition failed for page wide.tif, p. 1");
}

TEST(RecogManager, ThrowingPageIsAFailedPageAndHangsNothing)
{
    RunFixture f;
    for (int i = 0; i < 8; ++i)
        f.list.AddTail(BlankItem(i == 5 ? "throws.tif" : "good.tif", 100, 100, 300));
    f.RecordPages([](TRecogPageItem& item) -> int {
        if (std::strcmp(item.szFile, "throws.tif") == 0)
            throw std::runtime_error("page analysis failed");
        return 1;
    });
    f.manager.SetThreadCount(4);
    EXPECT_EQ(f.manager.Run(nullptr), 1);
    EXPECT_EQ(f.questions.size(), 1u);
    EXPECT_EQ(f.manager.GetJobs().GetCount(), 7);
}

TEST(RecogManager, SkewedPageIsTurnedOnce)
{
    RunFixture f;
    f.list.AddTail(BlankItem("skewed.tif", 400, 400, 300));
    int attempts = 0;
    f.RecordPages([&](TRecogPageItem& item) {
        ++attempts;
        // Every attempt reports a skew; only the first may ask for a turn.
        if (item.bAllowRotate) {
            item.nSkewSlope = 57;
            return 0;
        }
        return 1;
    });
    f.manager.SetThreadCount(2);
    EXPECT_EQ(f.manager.Run(nullptr), 1);
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[0].bAllowRotate, 1u);
    EXPECT_EQ(f.seen[1].bAllowRotate, 0u);
    EXPECT_TRUE(f.questions.empty());

    // The text engines' copy of an engraved page is the turned page, pixel for pixel.
    RunFixture turned;
    turned.list.AddTail(new CRecogItem(EngravedPath("melody.tif"), 1));
    long long checked = -1;
    turned.RecordPages([&](TRecogPageItem& item) {
        if (item.bAllowRotate) {
            item.nSkewSlope = 57;
            return 0;
        }
        TOcrPageImages bits;
        bits.pImage = item.pItem->m_gearBits.m_pPage;
        const CImage ink = OcrPageInkImage(bits);
        if (!item.pPix || item.pPix != item.pItem->m_pix.Get() || ink.IsEmpty()
            || int(pixGetWidth(item.pPix)) != ink.GetWidth()
            || int(pixGetHeight(item.pPix)) != ink.GetHeight())
            return 1;
        checked = 0;
        for (int y = 0; y < ink.GetHeight(); ++y)
            for (int x = 0; x < ink.GetWidth(); ++x) {
                l_uint32 v = 0;
                pixGetPixel(item.pPix, x, y, &v);
                checked += (v != 0) != (ink.GetPixel(x, y) != 0) ? 1 : 0;
            }
        return 1;
    });
    EXPECT_EQ(turned.manager.Run(nullptr), 1);
    EXPECT_EQ(checked, 0) << "pixels that differ; -1: no page of the turned page's size";
}

// A page item holding a drawn page as it was scanned, not prepared: ink as 1 in the Leptonica page.
CRecogItem* InkItem(const char* name, Pix* pInk, int dpi)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    TImage* pImage = ImgNewBlank(h, w);
    ImgSetDpiX(pImage, dpi);
    ImgSetDpiY(pImage, dpi);
    const bool bInkIsSet = ImgGetRow(pImage, 0)[0] == 0;
    for (int y = 0; y < h; ++y) {
        BYTE* row = ImgGetRow(pImage, y);
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pInk, x, y, &v);
            if ((v != 0) == bInkIsSet)
                row[x >> 3] |= BYTE(0x80 >> (x & 7));
            else
                row[x >> 3] &= BYTE(~(0x80 >> (x & 7)));
        }
    }
    auto* pItem = new CRecogItem(name, 1);
    pItem->m_gearBits.SetImage(pImage);
    pItem->m_gearNets.SetImage(pImage);
    GearToGray(&pItem->m_gearNets.m_pPage);
    pItem->m_pix.Reset(pixClone(pInk));
    ImgFree(pImage);
    return pItem;
}

// Four level staves of five lines on a 1600 x 1200 page, ink as 1.
Pix* LevelStavesPix()
{
    Pix* pLevel = pixCreate(1600, 1200, 1);
    for (int staff = 0; staff < 4; ++staff)
        for (int line = 0; line < 5; ++line) {
            const int y = 150 + staff * 250 + line * 20;
            pixRenderLine(pLevel, 100, y, 1500, y, 2, L_SET_PIXELS);
        }
    return pLevel;
}

TEST(RecogManager, PageRejectedWithoutStavesIsTurnedByItsImageAndTriedAgain)
{
    // Staves turned 2 degrees clockwise: a first attempt finds no staves and reports no skew.
    Pix* pLevel = LevelStavesPix();
    Pix* pTurned = pixRotate(pLevel, float(2.0 * M_PI / 180.0), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    pixDestroy(&pLevel);
    ASSERT_NE(pTurned, nullptr);

    RunFixture f;
    f.list.AddTail(InkItem("turned.tif", pTurned, 300));
    f.list.AddTail(BlankItem("blank.tif", 400, 400, 300));
    pixDestroy(&pTurned);
    std::vector<double> skews, netsSkews;
    f.RecordPages([&](TRecogPageItem& item) {
        Pix* pInk = InkPixFromPage(item.pItem->m_gearBits.m_pPage);
        skews.push_back(MeasurePageSkew(pInk, 5.0));
        pixDestroy(&pInk);
        // The nets' grey page, its ink bright, turns with it.
        QMPix nets;
        nets.SetFromImage(item.pItem->m_gearNets.m_pPage);
        Pix* pNetsInk = nets.IsValid() ? pixThresholdToBinary(nets.Get(), 128) : nullptr;
        if (pNetsInk)
            pixInvert(pNetsInk, pNetsInk);
        netsSkews.push_back(pNetsInk ? MeasurePageSkew(pNetsInk, 5.0) : 99.0);
        pixDestroy(&pNetsInk);
        // Both pages fail their first attempt; only a turned attempt succeeds.
        return item.bAllowRotate ? 0 : 1;
    });
    f.manager.SetThreadCount(1);
    EXPECT_EQ(f.manager.Run(nullptr), 1);
    // The turned page: two attempts, the second on the levelled page and images. The blank page:
    // one attempt, and nothing shows how to turn it, so its failure is reported.
    ASSERT_EQ(f.seen.size(), 3u);
    EXPECT_STREQ(f.seen[0].szFile, "turned.tif");
    EXPECT_NEAR(skews[0], 2.0, 0.1);
    EXPECT_STREQ(f.seen[1].szFile, "turned.tif");
    EXPECT_EQ(f.seen[1].bAllowRotate, 0u);
    EXPECT_NEAR(skews[1], 0.0, 0.1);
    EXPECT_NEAR(netsSkews[0], 2.0, 0.1);
    EXPECT_NEAR(netsSkews[1], 0.0, 0.1);
    EXPECT_STREQ(f.seen[2].szFile, "blank.tif");
    ASSERT_EQ(f.questions.size(), 1u);
    EXPECT_STREQ(f.questions[0].GetString(), "Recognition failed for page blank.tif, p. 1");
    // The retried page's job is the only one left: the failed attempt's job went.
    EXPECT_EQ(f.manager.GetJobs().GetCount(), 1);
}

// A skew slope s reported by the first attempt turns the page by atan(1 / s) degrees the other way
// before the one retry.
TEST(RecogManager, AReportedSkewSlopeTurnsThePageByItsCotangent)
{
    Pix* pLevel = LevelStavesPix();
    for (const int slope : { 30, -45 }) {
        SCOPED_TRACE(slope);
        RunFixture f;
        f.list.AddTail(InkItem("level.tif", pLevel, 300));
        std::vector<double> skews;
        f.RecordPages([&](TRecogPageItem& item) {
            Pix* pInk = InkPixFromPage(item.pItem->m_gearBits.m_pPage);
            skews.push_back(MeasurePageSkew(pInk, 5.0));
            pixDestroy(&pInk);
            if (item.bAllowRotate) {
                item.nSkewSlope = slope;
                return 0;
            }
            return 1;
        });
        f.manager.SetThreadCount(1);
        EXPECT_EQ(f.manager.Run(nullptr), 1);
        ASSERT_EQ(skews.size(), 2u);
        EXPECT_NEAR(skews[0], 0.0, 0.1);
        EXPECT_NEAR(skews[1], -std::atan(1.0 / slope) * 180.0 / M_PI, 0.1);
    }
    pixDestroy(&pLevel);
}

// Six engraved pages recognised by 1, 2 and 4 workers give the same score, in page order, also
// when every worker's text engine reads the page text.
TEST(RecogManager, EngravedPagesMergeAlikeForAnyWorkerCount)
{
    const char* pages[] = { "melody.tif", "piano.tif", "quartet.tif", "duet.tif", "choir.tif", "piano.tif" };
    QTemporaryDir dir;
    for (const int nTextEngine : { -1, 0 }) {
        SCOPED_TRACE(nTextEngine);
        IPropertiesOwner settings;
        struct TSettingsReset
        {
            ~TSettingsReset() { SetSettingsApp(nullptr); }
        } settingsReset;
        if (nTextEngine >= 0) {
            settings.CreateHiddenProperties(false);
            settings.AddBool(515, false, true); // read the page text
            settings.AddInt(8359, false, nTextEngine);
            SetSettingsApp(&settings);
        }
        QByteArray first;
        // With few pages (the thread checker's run), only the runs whose workers share the job: the
        // release build compares them with one worker's too.
        const std::vector<int> workerCounts
            = test::fewPages() ? std::vector<int> { 2, 4 } : std::vector<int> { 1, 2, 4 };
        for (int threads : workerCounts) {
            SCOPED_TRACE(threads);
            RunFixture f;
            for (const char* page : pages)
                f.list.AddTail(new CRecogItem(EngravedPath(page), 1));
            f.manager.SetThreadCount(threads);
            ASSERT_EQ(f.manager.Run(nullptr), 1);
            EXPECT_TRUE(f.questions.empty());
            // Page 1 starts the part and the others continue it: 6 + 4 + 2 + 5 + 2 + 4 lines; the
            // barlines make one bar column per engraved measure, 48 + 32 + 8 + 40 + 8 + 32; a bar
            // whose notes were not read keeps its column.
            ASSERT_EQ(f.main.GetPartCount(), 1);
            CSystemManager& manager = *f.main.GetPart(0)->GetSystemManager();
            EXPECT_EQ(manager.GetSystemCount(), 168);
            EXPECT_EQ(manager.GetMainStaffCount(), 6);
            EXPECT_EQ(f.main.GetPart(0)->GetPageImages().GetCount(), 6);
            for (int i = 0; i < 6; ++i) {
                CString path;
                int page = -1;
                ASSERT_TRUE(f.main.GetPart(0)->GetImage(i, path, page));
                EXPECT_TRUE(QString(path.GetString()).endsWith(pages[i])) << i;
            }
            TRecogSummary s;
            ASSERT_TRUE(f.manager.GetSummary(&s));
            EXPECT_EQ(s.nSystems, 23u);
            EXPECT_EQ(s.nPages, 6u);
            EXPECT_EQ(s.nMostParts, 6u);
            EXPECT_EQ(s.nPageOfMost, 5u);
            EXPECT_EQ(s.nFewestParts, 1u);
            EXPECT_EQ(s.nSystemsWithFewest, 6u);
            const QString path = dir.filePath(QString("run%1-%2.zav").arg(threads).arg(nTextEngine));
            ASSERT_TRUE(f.main.SaveToFile(path.toUtf8().constData()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            if (first.isEmpty())
                first = bytes;
            else if (bytes != first) {
                int at = 0;
                while (at < std::min(bytes.size(), first.size()) && bytes[at] == first[at])
                    ++at;
                ADD_FAILURE() << "the saved score differs with " << threads << " workers from byte " << at;
            }
        }
        // The file read back and laid out as a reading does saves the same bytes again.
        CStandaloneScoreDocument document;
        std::unique_ptr<CScore> pRead
            = test::LoadScoreBytes(std::vector<BYTE>(first.begin(), first.end()), document);
        ASSERT_TRUE(pRead);
        pRead->LayOutAfterLoading();
        const std::vector<BYTE> again = test::SaveScoreBytes(*pRead);
        EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(again.data()), int(again.size())) == first);
    }
}

// A page recognised again in the same process, after another page's run, saves the same score:
// nothing of a run is left over for the next.
TEST(RecogManager, APageRecognisedAgainSavesTheSameScore)
{
    QTemporaryDir dir;
    std::vector<QByteArray> saved;
    for (const char* page : { "piano.tif", "melody.tif", "piano.tif" }) {
        SCOPED_TRACE(page);
        RunFixture f;
        f.list.AddTail(new CRecogItem(EngravedPath(page), 1));
        f.manager.SetThreadCount(1);
        ASSERT_EQ(f.manager.Run(nullptr), 1);
        const QString path = dir.filePath(QString("run%1.zav").arg(saved.size()));
        ASSERT_TRUE(f.main.SaveToFile(path.toUtf8().constData()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        saved.push_back(file.readAll());
    }
    EXPECT_FALSE(saved[0].isEmpty());
    EXPECT_TRUE(saved[0] == saved[2]);
    EXPECT_FALSE(saved[0] == saved[1]);
}

// The note scorer pairs exact notes first, then names each other difference by its kind; a head
// found at its pitch whose onset and duration are both misread is a rhythm miss, neither a missing
// nor an extra head.
TEST(NoteScorer, PairsNotesAndSortsTheMisses)
{
    const long long q = omr::kWholeNoteTicks / 4;
    const std::vector<omr::TScoredNote> expected
        = { { 0, 0, q, 60 }, { 0, q, q, 62 }, { 0, 2 * q, q, 64 }, { 1, 0, 2 * q, 48 }, { 1, 2 * q, q, 50 } };
    struct Case
    {
        const char* what;
        std::vector<omr::TScoredNote> recognised;
        // expected, recognised, matched, pitch, onset, duration, rhythm, missing, extra
        std::vector<int> want;
    };
    const Case cases[] = {
        { "all right", expected, { 5, 5, 5, 0, 0, 0, 0, 0, 0 } },
        { "a pitch, an onset and a duration",
            { { 0, 0, q, 59 }, { 0, q, q, 62 }, { 0, 3 * q, q, 64 }, { 1, 0, q, 48 }, { 1, 2 * q, q, 50 } },
            { 5, 5, 2, 1, 1, 1, 0, 0, 0 } },
        { "a note on the other staff, one left out, one added",
            { { 0, 0, q, 60 }, { 0, q, q, 62 }, { 0, 2 * q, q, 64 }, { 0, 2 * q, q, 50 },
                { 0, 3 * q, q, 67 } },
            { 5, 5, 3, 0, 0, 0, 0, 2, 2 } },
        { "a long note shifts the next ones; a head misread in pitch and rhythm",
            { { 0, 0, 2 * q, 60 }, { 0, 2 * q, 2 * q, 62 }, { 0, 3 * q, q, 64 }, { 1, 0, 2 * q, 48 },
                { 1, 3 * q, 2 * q, 52 } },
            { 5, 5, 1, 0, 1, 1, 1, 1, 1 } },
        { "nothing recognised", {}, { 5, 0, 0, 0, 0, 0, 0, 5, 0 } },
    };
    for (const Case& c : cases) {
        const omr::TNoteScore s = omr::ScoreNotes(expected, c.recognised);
        EXPECT_EQ(std::vector<int>({ s.expected, s.recognised, s.matched, s.pitch, s.onset, s.duration,
                      s.rhythm, s.missing, s.extra }),
            c.want)
            << c.what;
    }
    EXPECT_DOUBLE_EQ(omr::ScoreNotes(expected, cases[1].recognised).Accuracy(), 0.4);

    // The expected notes file: fractions of a whole note; a malformed line is refused.
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.notes.tsv").toStdString();
    const std::string bad = dir.filePath("bad.notes.tsv").toStdString();
    std::ofstream(good) << "# staff onset duration pitch\n0\t0\t1/4\t60\n1\t3/8\t3/16\t43\n";
    std::ofstream(bad) << "0\t1/5\t1/4\t60\n";
    std::vector<omr::TScoredNote> notes;
    ASSERT_TRUE(omr::LoadExpectedNotes(good, notes));
    EXPECT_EQ(notes, (std::vector<omr::TScoredNote> { { 0, 0, q, 60 }, { 1, 3 * q / 2, 3 * q / 4, 43 } }));
    std::string error;
    EXPECT_FALSE(omr::LoadExpectedNotes(bad, notes, &error));
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
    EXPECT_FALSE(omr::LoadExpectedNotes(dir.filePath("none.tsv").toStdString(), notes));
}

// Every engraved page recognised through the whole run by one worker, its notes scored against
// the engraved ones and printed with the run's time; the two piano pages read nine notes in ten.
TEST(RecogManager, EngravedPagesNoteAccuracy)
{
    const QString folder = test::testDataPath("analysis/tests/data/engraved");
    const QStringList files = QDir(folder).entryList(QStringList { "*.notes.tsv" }, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        const QString page = QString(file).replace(".notes.tsv", "");
        SCOPED_TRACE(page.toStdString());
        std::vector<omr::TScoredNote> expected;
        std::string error;
        ASSERT_TRUE(omr::LoadExpectedNotes((folder + "/" + file).toStdString(), expected, &error)) << error;
        RunFixture f;
        f.list.AddTail(new CRecogItem(EngravedPath((page + ".tif").toUtf8().constData()), 1));
        f.manager.SetThreadCount(1);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(f.manager.Run(nullptr), 1);
        const double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const omr::TNoteScore score = omr::ScoreNotes(expected, omr::CollectScoreNotes(f.main));
        std::printf(
            "[ notes ] %-10s %s; the run %.0f ms\n", page.toUtf8().constData(), score.Summary().c_str(), ms);
        if (page == "piano" || page == "sonatina") {
            EXPECT_GE(score.Accuracy(), 0.9) << score.Summary();
        }
    }
}

// The run loads the trained nets and hands them the page: the time signatures of engraved
// one-staff pages reach the score's bar columns with their values, in order, those that begin a
// line and those inside one; the courtesy signatures at the lines' ends do not.
TEST(RecogManager, TimeSignaturesAreReadByTheLoadedNets)
{
    for (const char* name : { "signatures", "clefs", "melody" }) {
        SCOPED_TRACE(name);
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(
            test::testDataPath(QString("analysis/tests/data/engraved/%1.truth").arg(name)).toStdString()));
        std::vector<std::tuple<int, int, std::string>> engraved; // staff, x, value
        for (const test::TTruthItem* sign : truth.OfKind("time"))
            for (const test::TTruthItem* staff : truth.OfKind("staff")) {
                if (staff->Int("staff", -1) != sign->Int("staff", -2))
                    continue;
                if (sign->box.left < staff->box.left + 300 || sign->box.right + 15 < staff->box.right)
                    engraved.emplace_back(
                        staff->Int("staff", -1), sign->box.left, sign->values.at("fraction"));
            }
        std::sort(engraved.begin(), engraved.end());
        std::vector<std::string> want;
        for (const auto& sign : engraved)
            want.push_back(std::get<2>(sign));

        RunFixture f;
        f.list.AddTail(new CRecogItem(EngravedPath((std::string(name) + ".tif").c_str()), 1));
        f.manager.SetThreadCount(1);
        ASSERT_EQ(f.manager.Run(nullptr), 1);
        ASSERT_EQ(f.main.GetPartCount(), 1);
        // Every line shows the signature in force: compared are the changes, runs of one value.
        std::vector<std::string> read;
        const CSystemManager& manager = *f.main.GetPart(0)->GetSystemManager();
        for (int i = 0; i < manager.GetSystemCount(); ++i) {
            const CTimeSignatureChunk* pTime = manager.GetSystem(i)->GetTimeSignature();
            if (!pTime)
                continue;
            int n = 0;
            int d = 0;
            pTime->GetFraction(n, d);
            read.push_back(std::to_string(n) + "/" + std::to_string(d));
        }
        read.erase(std::unique(read.begin(), read.end()), read.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        std::printf("[ time sig ] %-10s %s\n", name, read == want ? "as engraved" : "differ");
        EXPECT_EQ(read, want);
    }
}

} // namespace
} // namespace qm
