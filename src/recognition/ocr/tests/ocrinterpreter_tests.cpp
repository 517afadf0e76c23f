// The keyword interpreter: the look-up's two passes, phrases of several words, the gap-separated
// pass, and words marked only when their keyword made something.
#include "recognition/ocr/ocrinterpreter.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/qmocr.h"

#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/trillchunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

// An engine whose lines are given by the test.
template <typename Engine> class ScriptedLines : public Engine
{
public:
    using Engine::Engine;
    // One line of words at row y, each 40 px wide with a 10 px gap (or at the given lefts).
    void AddLine(const std::vector<const char*>& words, int y, std::vector<int> lefts = {}, int nWidth = 40)
    {
        TOcrTextLine line;
        const int n = int(this->m_results.lines.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            TOcrSymbol w;
            const int left = lefts.empty() ? 400 + 50 * int(i) : lefts[i];
            w.Rect = CRect(left, y, left + nWidth, y + 20);
            w.Recognized = words[i];
            w.Line = n;
            line.push_back(w);
        }
        this->m_results.lines.push_back(line);
        TOcrLineInfo info;
        info.nLine = n;
        info.AnchorPoint = CPoint(400, y + 20);
        this->m_results.lineInfos.push_back(info);
    }
};

class ScriptedOcr : public ScriptedLines<DummyOcr>
{
public:
    explicit ScriptedOcr(CPageScoreBuilder* pBuilder) { m_pBuilder = pBuilder; }
};

// One system of one five-line staff (top line at row 300, spacing 20, columns 100 .. 2300), or a
// page without staves.
struct InterpretedPage
{
    CStandaloneScoreDocument document;
    CScore score;
    std::unique_ptr<CPageScoreBuilder> pBuilder;
    std::unique_ptr<ScriptedOcr> pOcr;
    std::unique_ptr<CLocPage> pLocated;

    explicit InterpretedPage(bool bStaff = true)
    {
        score.SetOwner(&document);
        document.SetScore(&score);
        pBuilder = std::make_unique<CPageScoreBuilder>(&score);
        pBuilder->SetStavesAtBottom(true);
        pBuilder->NewPart();
        CPageTemplate page;
        page.m_nWidth = 77724;
        page.m_nHeight = 100584;
        pBuilder->BeginPage(nullptr, 1, page, 300);
        TStaffParamTable table {};
        TStaffTrace& trace = table.aStaff[0];
        trace.nSpacing = 20;
        trace.nSamples = 2;
        for (int s = 0; s < 2; ++s) {
            trace.aSample[s].nX = s == 0 ? 100 : 2300;
            trace.aSample[s].nLines = 5;
            for (int l = 0; l < 5; ++l)
                trace.aSample[s].anY[l] = 300 + 20 * l;
        }
        table.nStaves = bStaff ? 1 : 0;
        pBuilder->BuildSystems(table);
        pOcr = std::make_unique<ScriptedOcr>(pBuilder.get());
        pLocated = std::make_unique<CLocPage>(nullptr, nullptr, nullptr);
    }
    int Count(DWORD tag)
    {
        int n = 0;
        CMeasure* pMeasure = pBuilder->GetPart()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
            n += pChunk->GetTag() == tag ? 1 : 0;
        return n;
    }
    // The directions of the built measure, one text each: "dynamic 5", "tempo 5",
    // "crescendo 1 cresc.", "accelerando 9" (spanners by their start).
    std::vector<std::string> Directions()
    {
        std::vector<std::string> found;
        CMeasure* pMeasure = pBuilder->GetPart()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (const auto* pDynamic = dynamic_cast<const CDynaSymbolChunk*>(pChunk))
                found.push_back("dynamic " + std::to_string(pDynamic->GetKind()));
            if (const auto* pTempo = dynamic_cast<const CTempoSymbolChunk*>(pChunk))
                found.push_back("tempo " + std::to_string(pTempo->GetKind()));
            const auto* pEnd = dynamic_cast<const CLongChunkEnd*>(pChunk);
            if (!pEnd || !pEnd->GetPartner() || pEnd->GetPartner()->GetStart() != pEnd)
                continue;
            std::string text;
            if (const auto* pCresc = dynamic_cast<const CCrescendoChunkData*>(pEnd->GetPartner()))
                text = "crescendo " + std::to_string(pCresc->GetKind());
            else if (const auto* pAccel = dynamic_cast<const CAccelerandoChunkData*>(pEnd->GetPartner()))
                text = "accelerando " + std::to_string(pAccel->GetKind());
            else if (dynamic_cast<const CTrillChunkData*>(pEnd->GetPartner()))
                text = "trill";
            const CString name = pEnd->GetPartner()->GetUncommonName();
            if (!name.IsEmpty())
                text += " " + std::string(static_cast<const char*>(name));
            found.push_back(text);
        }
        return found;
    }
    int Jumps()
    {
        CSystem* pSystem = pBuilder->GetPart()->GetSystemManager()->GetSystem(0);
        int n = 0;
        for (CBarlineChunk* pBar : { pSystem->GetStartBarline(), pSystem->GetEndBarline() })
            for (int kind = 0; kind < 16 && pBar; ++kind)
                n += pBar->HasJump(kind) ? 1 : 0;
        return n;
    }
    bool Marked(int line, int word)
    {
        return pOcr->GetLines()[std::size_t(line)][std::size_t(word)].bInserted;
    }
    void Run() { COcrInterpreter(pOcr.get()).Interpret(*pLocated); }
};

TEST(OcrInterpreterTest, LookupPassesAndCase)
{
    const struct
    {
        const char* phrase;
        bool found;
        std::uint32_t kind;
        int subtype;
    } cases[] = {
        { "D. C. al Coda", true, OCR_KEY_REPEAT, 1 },
        { "  P ", true, OCR_KEY_DYNAMIC, 5 },
        { "F", false, 0, 0 },
        { "f", true, OCR_KEY_DYNAMIC, 8 },
        { "rit...", true, OCR_KEY_ACCELERANDO, 9 },
        { "cresc f", false, 0, 0 },
        { "Allegro moderato", false, 0, 0 },
        { "a~ tempo", true, OCR_KEY_TEMPO, 9 },
        { "8vb", true, OCR_KEY_OCTAVE, 6 },
        { "", false, 0, 0 },
    };
    for (const auto& c : cases) {
        std::uint32_t kind = 0;
        int subtype = -1;
        EXPECT_EQ(LookupKeyword(CString(c.phrase), &kind, &subtype, nullptr, nullptr), c.found) << c.phrase;
        if (c.found) {
            EXPECT_EQ(kind, c.kind) << c.phrase;
            EXPECT_EQ(subtype, c.subtype) << c.phrase;
        }
    }
    CString text;
    ASSERT_TRUE(LookupKeyword(CString("cresc"), nullptr, nullptr, &text, nullptr));
    EXPECT_EQ(CString(text), CString("cresc."));
}

TEST(OcrInterpreterTest, LinesBecomeDirections)
{
    InterpretedPage page;
    page.pOcr->AddLine({ "D.", "C.", "al", "Coda" }, 250);
    page.pOcr->AddLine({ "cresc", "f" }, 420);
    page.pOcr->AddLine({ "Allegro", "moderato" }, 250);
    page.pOcr->AddLine({ "F" }, 420, { 900 });
    page.Run();
    EXPECT_EQ(page.Jumps(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(page.Marked(0, i));
    EXPECT_TRUE(page.Marked(1, 0));
    EXPECT_TRUE(page.Marked(1, 1));
    EXPECT_TRUE(page.Marked(2, 0));
    EXPECT_FALSE(page.Marked(2, 1));
    EXPECT_FALSE(page.Marked(3, 0));
    EXPECT_EQ(page.Count(CDynaSymbolChunk::TAG), 1); // the f; "F" is no dynamic
}

// Each kind of direction word ends in the built score as its own chunk: the own engine's
// InterpretTexts hands its lines to its interpreter, which inserts through the page's builder.
TEST(OcrInterpreterTest, WordsBecomeDirectionsOfTheirKindInTheScore)
{
    const struct
    {
        std::vector<const char*> words;
        int y;
        std::vector<std::string> directions;
    } cases[] = {
        { { "cresc." }, 420, { "crescendo 1 cresc." } },
        { { "dim" }, 420, { "crescendo 2 dim." } },
        { { "rit." }, 250, { "accelerando 9" } },
        { { "poco", "rit." }, 250, { "accelerando 9 poco rit." } },
        { { "Allegro" }, 250, { "tempo 5" } },
        { { "P" }, 420, { "dynamic 5" } },
        { { "mf" }, 420, { "dynamic 7" } },
        { { "Allegro", "ma", "non", "troppo" }, 250, { "tempo 5" } },
    };
    for (const auto& c : cases) {
        InterpretedPage page;
        ScriptedLines<CQMOcr> engine(nullptr, page.pBuilder.get());
        engine.AddLine(c.words, c.y);
        engine.InterpretTexts(*page.pLocated);
        EXPECT_EQ(page.Directions(), c.directions) << c.words[0];
    }
}

TEST(OcrInterpreterTest, WordsAreMarkedOnlyWhenSomethingWasMade)
{
    {
        // Without a staff no maker places anything: the words stay free.
        InterpretedPage bare(false);
        bare.pOcr->AddLine({ "P", "Allegro" }, 420);
        bare.Run();
        EXPECT_FALSE(bare.Marked(0, 0));
        EXPECT_FALSE(bare.Marked(0, 1));
    }
    // Over a located dynamic the words count as used without a second dynamic.
    InterpretedPage page;
    page.pLocated->Dynamic(LOCMGR_DYN_P).Add(0, CRect(1000, 410, 1040, 450), 0);
    page.pOcr->AddLine({ "p" }, 420, { 1005 });
    page.Run();
    EXPECT_TRUE(page.Marked(0, 0));
    EXPECT_EQ(page.Count(CDynaSymbolChunk::TAG), 0);
}

// A "tr" where the page already located a trill is that trill: the word is used, no second one.
TEST(OcrInterpreterTest, ATrillWordOverALocatedTrillMakesNoSecond)
{
    for (const bool located : { false, true }) {
        InterpretedPage page;
        if (located)
            page.pLocated->m_mgrTrill.AddRectOnly(0, CRect(410, 255, 430, 275));
        page.pOcr->AddLine({ "tr" }, 250);
        page.Run();
        EXPECT_TRUE(page.Marked(0, 0)) << located;
        EXPECT_EQ(
            page.Directions(), located ? std::vector<std::string> {} : std::vector<std::string> { "trill" })
            << located;
    }
}

// A dynamics word whose box is far wider than its letters (a hairpin or a line read as "p") makes
// no mark; one of its letters' width does.
TEST(OcrInterpreterTest, DynamicsWordsWiderThanTheirLettersMakeNothing)
{
    for (const auto& [width, made] : { std::pair { 40, 1 }, std::pair { 41, 0 }, std::pair { 150, 0 } }) {
        InterpretedPage page;
        page.pOcr->AddLine({ "p" }, 420, {}, width);
        page.Run();
        EXPECT_EQ(page.Count(CDynaSymbolChunk::TAG), made) << width;
    }
    InterpretedPage page;
    page.pOcr->AddLine({ "mf" }, 420, {}, 80);
    page.Run();
    EXPECT_EQ(page.Count(CDynaSymbolChunk::TAG), 1);
}

} // namespace
} // namespace qm
