// The own text engine: glyph reading of single blobs, merging with the character net's readings,
// stray dots, and whole pages and regions of rendered text; the word-level reading of both engines
// on musical direction words in the font families the classifier was not trained on.
#include "framework/progress/progressinterface.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/learnednet.h"
#include "recognition/classify/prodigy.h"
#include "recognition/ocr/blobextractor.h"
#include "recognition/ocr/ocrtextassembler.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/tesseractocr.h"
#include "recognition/ocr/tests/ocrrendering.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::RenderBothPages;
using test::TRenderedText;

TOcrSymbol OwnSym(const char* text, int left, int top, int right, int bottom, int group = 1)
{
    TOcrSymbol s;
    s.Recognized = text;
    s.Rect = CRect(left, top, right, bottom);
    s.Group = group;
    return s;
}

std::shared_ptr<prodigy::ComplexSymbolData> Net(
    int x, int y, int w, int h, int code, float score, float runnerUp = 0.0f)
{
    auto net = std::make_shared<prodigy::ComplexSymbolData>(prodigy::TRect { x, y, w, h }, 2);
    net->candidates[0].code = code;
    net->candidates[0].score = score;
    net->candidates[1].code = 0;
    net->candidates[1].score = runnerUp;
    return net;
}

std::string Utf8(const CString& text)
{
    return OcrTextToUtf8(text, true).GetString();
}

CImage Filled(int w, int h)
{
    CImage image(w, h);
    image.Fill(1);
    return image;
}

TEST(QMOcrNetMergeTest, NetReadingsConfirmCorrectAndAdd)
{
    struct Case
    {
        const char* name;
        std::vector<TOcrSymbol> symbols;
        std::shared_ptr<prodigy::ComplexSymbolData> net;
        std::vector<std::string> texts;
        int group; // of the first symbol
        bool bNetBox; // the first symbol took the net's box
    };
    TOcrSymbol rejected = OwnSym("*", 10, 10, 30, 40, -1);
    rejected.Alternative = "_A";
    TOcrSymbol rejectedB = rejected;
    rejectedB.Alternative = "_B";
    const Case cases[] = {
        // Two pieces under a sure "i" (code 74): the dot goes, the stem becomes the "i".
        { "i over two pieces", { OwnSym("l", 10, 14, 14, 40), OwnSym(".", 10, 2, 14, 7) },
            Net(9, 1, 7, 40, 74, 0.95f), { "i" }, 1, true },
        { "x confirmed at 0.5 only", { OwnSym("x", 10, 20, 25, 40) }, Net(9, 19, 17, 22, 89, 0.5f), { "x" },
            1, false },
        { "rejected A read by the net", { rejected }, Net(10, 10, 20, 30, 34, 0.85f), { "A" }, 1, true },
        { "e dropped below 0.03", { OwnSym("e", 10, 20, 25, 40) }, Net(9, 19, 17, 22, 70, 0.02f), { "*" }, -1,
            false },
        { "net reading added at 0.5", { OwnSym("a", 10, 20, 25, 40) }, Net(100, 20, 15, 20, 66, 0.5f),
            { "a", "a" }, 1, false },
        { "not added at 0.44", { OwnSym("a", 10, 20, 25, 40) }, Net(100, 20, 15, 20, 66, 0.44f), { "a" }, 1,
            false },
        // An asterisk (code 11) takes no part, however sure.
        { "asterisk not added", { OwnSym("a", 10, 20, 25, 40) }, Net(100, 20, 15, 20, 11, 0.99f), { "a" }, 1,
            false },
        // An unsure net symbol over two pieces finds the first and removes nothing.
        { "unsure i over two pieces", { OwnSym("l", 10, 14, 14, 40), OwnSym(".", 10, 2, 14, 7) },
            Net(9, 1, 7, 40, 74, 0.1f), { "l", "." }, 1, false },
        // A rejected reading other than the net's is taken by the rejected pair: above 0.87 with a
        // runner-up below 0.02.
        { "rejected B read as A by the pair", { rejectedB }, Net(9, 9, 22, 32, 34, 0.9f, 0.01f), { "A" }, 1,
            true },
        { "runner-up too strong", { rejectedB }, Net(9, 9, 22, 32, 34, 0.9f, 0.05f), { "*" }, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQMOcr ocr(nullptr, nullptr);
        ocr.Symbols() = c.symbols;
        ocr.NetSymbols().push_back(c.net);
        ocr.MergeNetSymbols();
        std::vector<std::string> texts;
        for (const TOcrSymbol& s : ocr.GetSymbols())
            texts.emplace_back(s.Recognized.GetString());
        EXPECT_EQ(texts, c.texts);
        ASSERT_FALSE(ocr.GetSymbols().empty());
        const TOcrSymbol& first = ocr.GetSymbols().front();
        EXPECT_EQ(first.Group, c.group);
        EXPECT_EQ(first.Rect == CRect(c.net->x, c.net->y, c.net->x + c.net->width, c.net->y + c.net->height),
            c.bNetBox);
    }
    // The dropped reading is kept as the alternative; a net reading clears the rejected one's.
    CQMOcr ocr(nullptr, nullptr);
    ocr.Symbols() = { OwnSym("e", 10, 20, 25, 40) };
    ocr.NetSymbols().push_back(Net(10, 20, 15, 20, 70, 0.02f));
    ocr.MergeNetSymbols();
    EXPECT_EQ(std::string(ocr.GetSymbols()[0].Alternative.GetString()), "e");
    CQMOcr netRead(nullptr, nullptr);
    netRead.Symbols() = { rejected };
    netRead.NetSymbols().push_back(Net(10, 10, 20, 30, 34, 0.85f));
    netRead.MergeNetSymbols();
    EXPECT_EQ(std::string(netRead.GetSymbols()[0].Alternative.GetString()), "");
}

TEST(QMOcrTest, StrayDotsNumbersAndCodes)
{
    CQMOcr ocr(nullptr, nullptr);
    ocr.Symbols()
        = { OwnSym("j", 10, 10, 20, 50), OwnSym(".", 12, 12, 16, 16), OwnSym(".", 170, 40, 175, 45) };
    ocr.DropStrayDots();
    EXPECT_EQ(ocr.GetSymbols().size(), 2u);
    EXPECT_EQ(ocr.GetSymbols()[1].Rect.left, 170);

    TOcrPageImages none;
    EXPECT_EQ(ocr.RecognizeNumber(none, CRect(300, 10, 340, 50)), -1);
    EXPECT_EQ(ocr.GetSymbols().back().Rect, CRect(300, 10, 340, 50));
    EXPECT_EQ(ocr.GetSymbols().back().Group, -1);

    const std::pair<const char*, int> labels[] = { { "A", 34 }, { "a", 66 }, { "7", 24 }, { ",", 13 },
        { "_", 64 }, { "_Q", 50 }, { "sh", 120 }, { "se", 2 }, { "+", 0 }, { "abc", 0 } };
    for (const auto& [label, code] : labels)
        EXPECT_EQ(CodeFromLabel(label), code) << label;
    EXPECT_EQ(std::string(CharacterFromCode(0).GetString()), "X");
    EXPECT_EQ(std::string(CharacterFromCode(34).GetString()), "A");
    EXPECT_TRUE(CharacterFromCode(96).IsEmpty());
}

// A trace of five lines spacing 10 apart from column x0 to x1, its last sample rise rows lower.
TStaffTrace RegionStaff(int top, int x0, int x1, int rise = 0)
{
    TStaffTrace trace {};
    trace.nSpacing = 10;
    trace.nSamples = 2;
    for (int s = 0; s < 2; ++s) {
        TStaffLineSample& sample = trace.aSample[s];
        sample.nX = s == 0 ? x0 : x1;
        sample.nLines = 5;
        for (int k = 0; k < 5; ++k)
            sample.anY[k] = top + s * rise + 10 * k;
    }
    return trace;
}

// The text regions: the page above the first staff, the gaps between staves over the columns
// either staff spans, and the page below the last staff, clipped to the page.
TEST(QMOcrTest, RegionsAboveBetweenAndBelowTheStaves)
{
    CQMOcr ocr(nullptr, nullptr);
    const TStaffTrace staves[]
        = { RegionStaff(100, 50, 950, 4), RegionStaff(300, 40, 960), RegionStaff(500, -10, 1010) };
    ocr.BuildRegions(1000, 800, staves, 3);
    EXPECT_EQ(ocr.GetRegions(),
        (std::vector<CRect> { CRect(0, 0, 1000, 104), CRect(40, 140, 960, 300), CRect(0, 340, 1000, 500),
            CRect(0, 540, 1000, 800) }));
    ocr.BuildRegions(1000, 800, staves, 0);
    EXPECT_TRUE(ocr.GetRegions().empty());
}

// A character net that answers every character with one code and confidence.
class ScriptedCharacterNet : public prodigy::Prodigy
{
public:
    ScriptedCharacterNet(int nCode, float fConfidence)
        : m_nCode(nCode)
        , m_fConfidence(fConfidence)
    {
    }
    prodigy::SharedSymbolData ClassifyCharacter(const prodigy::TRect&) override
    {
        auto data = std::make_shared<prodigy::SymbolData>();
        data->code = m_nCode;
        data->confidence = m_fConfidence;
        return data;
    }

private:
    int m_nCode;
    float m_fConfidence;
};

// A word read alone takes the net's digit when the net is sure (above 0.9) or the glyph reading was
// not sure; a letter from the net, or an unsure digit over a sure reading, leaves the reading.
TEST(QMOcrTest, AWordReadAloneTakesTheNetsSureDigit)
{
    // Code 18 is "1", code 34 "A"; a negative code: no net.
    const auto read = [](const test::TRenderedPage& page, const CRect& word, int nCode, float fConfidence,
                          int* pGroup = nullptr) {
        ScriptedCharacterNet nets(nCode, fConfidence);
        CQMOcr ocr(nCode >= 0 ? &nets : nullptr, nullptr);
        ocr.RecognizeWord(page.Images(), word);
        if (ocr.GetSymbols().empty())
            return std::string("(none)");
        if (pGroup)
            *pGroup = ocr.GetSymbols().front().Group;
        return Utf8(ocr.GetSymbols().front().Recognized);
    };
    // The 7 inks columns 104 .. 130 and rows 76 .. 118.
    const auto page = RenderBothPages(300, 200, { { "7", 100, 60, 16 } });
    const CRect whole(96, 68, 138, 126);
    int nGroup = 0;
    ASSERT_EQ(read(page, whole, -1, 0.0f, &nGroup), "7");
    ASSERT_EQ(nGroup, 1);
    EXPECT_EQ(read(page, whole, 18, 0.95f), "1") << "a sure 1 from the net";
    EXPECT_EQ(read(page, whole, 18, 0.5f), "7") << "an unsure digit over a sure reading";
    EXPECT_EQ(read(page, whole, 34, 0.95f), "7") << "a letter from the net";
    // A larger 7 of which the rectangle keeps only the left part is read as nothing sure: the
    // net's digit is taken even unsure.
    const auto large = RenderBothPages(300, 200, { { "7", 100, 60, 28 } });
    const CRect cut(90, 50, 117, 110);
    ASSERT_NE(read(large, cut, -1, 0.0f, &nGroup), "(none)");
    ASSERT_NE(nGroup, 1);
    EXPECT_EQ(read(large, cut, 18, 0.5f), "1");
}

TEST(OcrRecognizerTest, DotsBarsAndSizeLimits)
{
    struct Case
    {
        const char* name;
        int w;
        int h;
        int umlaut;
        double score;
        const char* text; // of the one symbol entered; null for none
        bool classified; // whether the character classifier measured the glyph
    };
    const Case cases[] = {
        { "umlaut dots", 9, 9, 0, -1.0, nullptr, false },
        { "square dot", 9, 9, -1, 0.25, ".", false },
        { "bar", 20, 6, -1, 0.25, "-", false },
        { "too wide", 400, 20, -1, 0.0, "*", false },
    };
    // The classifier's features stay all zero until it measures a glyph.
    const auto measured = [](const COcrRecognizer& recognizer) {
        const CVector& features = recognizer.Classifier().Features();
        for (int i = 0; i < features.GetCount(); ++i)
            if (features[i] != 0.0)
                return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COcrRecognizer recognizer;
        const CImage blob = Filled(c.w, c.h);
        TOcrSymbol symbol;
        symbol.Umlaut = c.umlaut;
        symbol.countBlack = c.w * c.h;
        EXPECT_DOUBLE_EQ(recognizer.ReadBlob(blob, CRect(5, 5, 5 + c.w, 5 + c.h), symbol, true), c.score);
        EXPECT_EQ(measured(recognizer), c.classified);
        const std::vector<TOcrSymbol>& entered = recognizer.Results().symbols;
        if (!c.text) {
            EXPECT_TRUE(entered.empty());
            continue;
        }
        ASSERT_EQ(entered.size(), 1u);
        EXPECT_EQ(std::string(entered[0].Recognized.GetString()), c.text);
        EXPECT_EQ(entered[0].Rect, CRect(5, 5, 5 + c.w, 5 + c.h));
        EXPECT_EQ(entered[0].Group, c.score > 0 ? 1 : -1);
    }

    // A bar as tall as a letter is no dash by its size: the classifier reads it.
    {
        COcrRecognizer recognizer;
        TOcrSymbol symbol;
        symbol.countBlack = 20 * 13;
        recognizer.ReadBlob(Filled(20, 13), CRect(5, 5, 25, 18), symbol, true);
        EXPECT_TRUE(measured(recognizer));
    }

    // Pieces with one left edge enter in the order they were read; the region origin moves them.
    COcrRecognizer ordered;
    ordered.SetRegion(nullptr, 100, 200);
    for (int y : { 40, 10 }) {
        TOcrSymbol dot;
        ordered.ReadBlob(Filled(9, 9), CRect(10, y, 19, y + 9), dot, true);
    }
    ASSERT_EQ(ordered.Results().symbols.size(), 2u);
    EXPECT_EQ(ordered.Results().symbols[0].Rect.top, 240);
    EXPECT_EQ(ordered.Results().symbols[1].Rect.top, 210);
}

TEST(OcrRecognizerTest, UmlautMarkTurnsTheLetter)
{
    auto page = RenderBothPages(200, 200, { { "o", 60, 40, 20 } });
    CBlobExtractor extractor;
    extractor.SetImage(std::make_unique<CImage>(page.ink.Crop(CRect())));
    extractor.Extract();
    ASSERT_EQ(extractor.GetLines().size(), 1u);
    const CBlob& blob = extractor.GetLines()[0].blobs.at(0);
    const CImage glyph = blob.InkGlyph();
    COcrRecognizer recognizer;
    TOcrSymbol symbol;
    symbol.countBlack = blob.inkCount;
    symbol.Umlaut = 3;
    recognizer.ReadBlob(glyph, blob.GetRect(), symbol, true);
    ASSERT_EQ(recognizer.Results().symbols.size(), 1u);
    EXPECT_EQ(recognizer.Results().symbols[0].Recognized, CString(char(0x9A)));
}

// A blob with umlaut dots that is read in pieces still enters as one letter, the whole blob's
// box: kept from two pieces (with the last piece's Group), unread (Group -1) from eight.
TEST(OcrRecognizerTest, UmlautLetterReadInPiecesEntersWhole)
{
    const struct
    {
        int letters;
        int group;
    } cases[] = { { 2, 1 }, { 8, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        std::vector<TRenderedText> texts;
        for (int i = 0; i < c.letters; ++i)
            texts.push_back({ "o", 60 + 30 * i, 40, 20 });
        auto page = RenderBothPages(400, 200, texts);
        CBlobExtractor extractor;
        extractor.SetImage(std::make_unique<CImage>(page.ink.Crop(CRect())));
        extractor.Extract();
        ASSERT_EQ(extractor.GetLines().size(), 1u);
        ASSERT_EQ(extractor.GetLines()[0].blobs.size(), 1u);
        const CBlob& blob = extractor.GetLines()[0].blobs[0];
        const CImage glyph = blob.InkGlyph();
        COcrRecognizer recognizer;
        recognizer.SetRegion(&page.ink, 0, 0);
        TOcrSymbol symbol;
        symbol.countBlack = blob.inkCount;
        symbol.Umlaut = 3;
        recognizer.ReadBlob(glyph, blob.GetRect(), symbol, true);
        const std::vector<TOcrSymbol>& read = recognizer.Results().symbols;
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].Recognized, CString(char(0x9A)));
        EXPECT_EQ(read[0].Rect, blob.GetRect());
        EXPECT_EQ(read[0].Group, c.group);
    }
}

// An unread symbol enters at its box's place in the list, keeps its text and drops the pieces a
// previous reading left in the work list.
TEST(OcrRecognizerTest, UnreadSymbolEntersAloneAtItsPlace)
{
    auto page = RenderBothPages(200, 200, { { "o", 60, 40, 20 } });
    CBlobExtractor extractor;
    extractor.SetImage(std::make_unique<CImage>(page.ink.Crop(CRect())));
    extractor.Extract();
    ASSERT_EQ(extractor.GetLines().size(), 1u);
    const CBlob& blob = extractor.GetLines()[0].blobs.at(0);
    COcrRecognizer recognizer;
    recognizer.SetRegion(&page.ink, 5, 7);
    TOcrSymbol read;
    read.countBlack = blob.inkCount;
    recognizer.ReadBlob(blob.InkGlyph(), blob.GetRect(), read, true);
    std::vector<TOcrSymbol>& symbols = recognizer.Results().symbols;
    ASSERT_EQ(symbols.size(), 1u);
    symbols.insert(symbols.begin(), OwnSym("a", 0, 0, 10, 10));
    symbols.push_back(OwnSym("b", 300, 0, 310, 10));
    const std::size_t before = symbols.size();

    const CRect box(120, 20, 140, 50);
    TOcrSymbol number = OwnSym("7", 0, 0, 0, 0);
    recognizer.AddUnreadSymbol(box, number);
    ASSERT_EQ(symbols.size(), before + 1);
    const TOcrSymbol& entered = symbols[before - 1];
    EXPECT_EQ(entered.Rect, box);
    EXPECT_EQ(entered.Recognized, CString("7"));
    EXPECT_EQ(entered.Group, -1);
    EXPECT_EQ(symbols.back().Recognized, CString("b"));

    TOcrSymbol blank = OwnSym("", 0, 0, 0, 0);
    recognizer.AddUnreadSymbol(CRect(1, 0, 4, 4), blank);
    EXPECT_EQ(symbols[1].Recognized, CString("*"));
    EXPECT_EQ(symbols[1].Rect, CRect(1, 0, 4, 4));
}

// Letters printed into each other: the classifier rejects the run, its halves are read down to
// single letters. Two pieces are kept; a blob that falls into eight is entered as one unread symbol.
TEST(OcrRecognizerTest, TouchingLettersReadInPiecesKeptUpToSix)
{
    for (const int letters : { 2, 8 }) {
        SCOPED_TRACE(letters);
        std::vector<TRenderedText> texts;
        for (int i = 0; i < letters; ++i)
            texts.push_back({ "o", 60 + 30 * i, 40, 20 });
        auto page = RenderBothPages(400, 200, texts);
        CBlobExtractor extractor;
        extractor.SetImage(std::make_unique<CImage>(page.ink.Crop(CRect())));
        extractor.Extract();
        ASSERT_EQ(extractor.GetLines().size(), 1u);
        ASSERT_EQ(extractor.GetLines()[0].blobs.size(), 1u);
        const CBlob& blob = extractor.GetLines()[0].blobs[0];
        const CImage glyph = blob.InkGlyph();
        COcrRecognizer recognizer;
        recognizer.SetRegion(&page.ink, 0, 0);
        TOcrSymbol symbol;
        symbol.countBlack = blob.inkCount;
        const double score = recognizer.ReadBlob(glyph, blob.GetRect(), symbol, true);
        EXPECT_DOUBLE_EQ(score, 1.0);
        const std::vector<TOcrSymbol>& read = recognizer.Results().symbols;
        if (letters == 2) {
            EXPECT_EQ(std::string(symbol.Recognized.GetString()), "*");
            ASSERT_EQ(read.size(), 2u);
            for (const TOcrSymbol& s : read) {
                EXPECT_EQ(std::string(s.Recognized.GetString()), "o");
                EXPECT_EQ(s.Group, 1);
            }
            EXPECT_EQ(read[0].Rect.left, blob.x);
            EXPECT_EQ(read[0].Rect.right, read[1].Rect.left);
            EXPECT_EQ(read[1].Rect.right, blob.x + blob.width);
        } else {
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read[0].Group, -1);
            EXPECT_EQ(read[0].Rect, blob.GetRect());
        }
    }
}

// Two unread pieces of one glyph, 3 pixels apart, read again as their union.
TEST(OcrRecognizerTest, BrokenGlyphReadAgainWhole)
{
    auto page = RenderBothPages(300, 200, { { "m", 60, 40, 20 } });
    CBlobExtractor extractor;
    extractor.SetImage(std::make_unique<CImage>(page.ink.Crop(CRect())));
    extractor.Extract();
    ASSERT_EQ(extractor.GetLines().size(), 1u);
    const CRect m = extractor.GetLines()[0].blobs.at(0).GetRect();
    const int cut = m.left + m.Width() / 2;
    COcrRecognizer recognizer;
    recognizer.SetRegion(&page.ink, 0, 0);
    TOcrResults& r = recognizer.Results();
    r.symbols = { OwnSym("*", m.left, m.top, cut - 1, m.bottom, -1),
        OwnSym("*", cut + 2, m.top, m.right, m.bottom, -1) };
    for (TOcrSymbol& s : r.symbols)
        s.Line = 1;
    COcrTextAssembler assembler(&recognizer);
    assembler.LineRecords().push_back(TOcrLineStats::FromSymbol(r.symbols[0]));
    assembler.LineRecords().back().nLine = 1;
    assembler.MergePieces();
    ASSERT_EQ(r.symbols.size(), 1u);
    EXPECT_EQ(std::string(r.symbols[0].Recognized.GetString()), "m");
    EXPECT_EQ(r.symbols[0].Group, 1);
    EXPECT_EQ(r.symbols[0].Rect, CRect(m.left, m.top, m.right, m.bottom));
}

// One staff near the bottom of the page: the text above it is the page's first region.
TStaffTrace StaffAt(int top, int left, int right)
{
    TStaffTrace staff {};
    staff.nSamples = 2;
    staff.aSample[0].nX = left;
    staff.aSample[1].nX = right;
    for (TStaffLineSample& s : staff.aSample) {
        s.nLines = 5;
        for (int k = 0; k < 5; ++k)
            s.anY[k] = top + 20 * k;
    }
    return staff;
}

TEST(QMOcrTest, PageWithUmlautsAndAWideRule)
{
    // The page as drawn (ink set) and as the program keeps its pages (paper set).
    for (bool bPaperSet : { false, true }) {
        SCOPED_TRACE(bPaperSet ? "paper set" : "ink set");
        auto page = RenderBothPages(1400, 700, { { "mäßig", 100, 150 } });
        // A rule at least half as wide as the page is never read.
        for (int x = 100; x < 900; ++x)
            for (int y = 60; y < 66; ++y)
                page.ink.SetPixel(x, y, 1);
        if (bPaperSet)
            for (int y = 0; y < 700; ++y)
                for (int x = 0; x < 1400; ++x)
                    page.ink.SetPixel(x, y, !page.ink.GetPixel(x, y));
        const TStaffTrace staff = StaffAt(500, 100, 1300);
        CQMOcr ocr(nullptr, nullptr);
        // The page's steps: one per blob line and per region, and five more, each made once.
        CProgressInterface progress;
        ocr.RecognizePage(page.Images(), &staff, 1, &progress);
        EXPECT_EQ(progress.GetLevelDepth(), 0u);
        EXPECT_NEAR(progress.GetShownPosition(), 1.0, 1e-9) << "the last step shown ends the page";
        ASSERT_EQ(ocr.GetWords().size(), 1u);
        const CString word = ocr.GetWords()[0].Recognized;
        EXPECT_EQ(word, CString("m\x8A\xA7ig")) << Utf8(word);
        EXPECT_TRUE(ocr.TextsAreMacRoman());
        EXPECT_EQ(Utf8(word), "mäßig");
        ASSERT_EQ(ocr.GetRegions().size(), 2u);
        EXPECT_EQ(ocr.GetRegions()[0], CRect(0, 0, 1400, 500));
        for (const TOcrSymbol& s : ocr.GetSymbols())
            EXPECT_GT(s.Rect.top, 100);
    }
}

// The engine the settings choose: 0 the own engine, 2 Tesseract, 3 the dummy.
std::unique_ptr<CTextOcr> EngineOfSetting(int nEngine)
{
    IPropertiesOwner settings;
    settings.CreateHiddenProperties(true);
    settings.AddInt(8359, false, 0);
    EXPECT_TRUE(settings.SetHiddenInt(8359, nEngine));
    SetSettingsApp(&settings);
    std::unique_ptr<CTextOcr> ocr = CreateTextOcr(nullptr, nullptr);
    SetSettingsApp(nullptr);
    return ocr;
}

std::vector<std::string> WordTexts(const CTextOcr& ocr, const std::vector<TOcrSymbol>& words)
{
    std::vector<std::string> texts;
    for (const TOcrSymbol& w : words)
        texts.emplace_back(OcrTextToUtf8(w.Recognized, ocr.TextsAreMacRoman()).GetString());
    return texts;
}

// A page's engine reads the page text, then rectangles of the page for the detectors: each
// rectangle gives the words wholly inside it and nothing of earlier readings, however often it is
// asked, and the page's own words stay as they were.
TEST(OcrRectReadingTest, RectanglesGiveTheirOwnWordsAndThePageKeepsItsText)
{
    auto page = RenderBothPages(
        1400, 800, { { "Allegro", 100, 150, 16 }, { "dolce", 800, 150, 16 }, { "12", 400, 640, 16 } });
    const TStaffTrace staff = StaffAt(450, 100, 1300);
    const CRect dolce(780, 130, 1000, 210);
    const CRect twelve(380, 620, 470, 700);
    for (const int nEngine : { 0, 2 }) {
        SCOPED_TRACE(nEngine);
        std::unique_ptr<CTextOcr> ocr = EngineOfSetting(nEngine);
        // No page yet: nothing is read.
        EXPECT_TRUE(ocr->ReadWordsIn(dolce).empty());
        ocr->SetPageImages(page.Images());
        ocr->RecognizePage(ocr->GetPageImages(), &staff, 1, nullptr);
        const std::vector<std::string> pageWords = WordTexts(*ocr, ocr->GetWords());
        ASSERT_EQ(pageWords.size(), 3u);
        EXPECT_EQ(pageWords[1], "dolce");
        EXPECT_EQ(pageWords[2], "12");
        for (int round = 0; round < 2; ++round) {
            for (const auto& [rect, text] : { std::pair { dolce, "dolce" }, std::pair { twelve, "12" } }) {
                const std::vector<TOcrSymbol> words = ocr->ReadWordsIn(rect);
                EXPECT_EQ(WordTexts(*ocr, words), std::vector<std::string> { text }) << round;
                for (const TOcrSymbol& w : words) {
                    CRect inside;
                    inside.IntersectRect(&w.Rect, &rect);
                    EXPECT_EQ(inside, w.Rect);
                }
            }
            // A rectangle with no ink, and an empty one.
            EXPECT_TRUE(ocr->ReadWordsIn(CRect(100, 300, 600, 400)).empty());
            EXPECT_TRUE(ocr->ReadWordsIn(CRect(700, 130, 700, 210)).empty());
        }
        EXPECT_EQ(WordTexts(*ocr, ocr->GetWords()), pageWords);
        // ReadRect leaves the rectangle's words in the word list.
        ocr->ReadRect(twelve);
        EXPECT_EQ(WordTexts(*ocr, ocr->GetWords()), std::vector<std::string> { "12" });
    }
    std::unique_ptr<CTextOcr> dummy = EngineOfSetting(3);
    dummy->SetPageImages(page.Images());
    EXPECT_TRUE(dummy->ReadWordsIn(dolce).empty());
}

// Musical direction words and phrases, UTF-8.
const char* const kDirectionWords[] = { "Allegro", "Andante", "Adagio", "Largo", "Presto", "Vivace",
    "Moderato", "Lento", "Grave", "Allegretto", "Andantino", "Larghetto", "Allegro moderato",
    "Allegro ma non troppo", "a tempo", "Tempo I", "poco rit.", "rit.", "rall.", "accel.", "cresc.", "dim.",
    "decresc.", "dolce", "espressivo", "cantabile", "legato", "staccato", "marcato", "sostenuto", "leggiero",
    "sempre", "poco a poco", "molto", "meno mosso", "D.C. al Fine", "D.S. al Coda", "Fine", "Coda", "simile",
    "morendo", "smorzando", "con moto", "con brio", "agitato", "maestoso", "tranquillo", "giocoso", "rubato",
    "subito", "sotto voce", "mäßig", "langsam", "schnell", "lebhaft", "ruhig", "etwas langsamer",
    "mit Ausdruck", "fröhlich", "bewegt", "Trio", "rinf." };

struct TWordScore
{
    int read = 0;
    int total = 0;
    std::vector<std::string> misses;
};

// The words of each phrase read exactly, by the phrase whose line holds their centre.
void ScoreWords(const std::vector<TOcrSymbol>& words, bool bMacRoman, int top, int pitch, TWordScore& score)
{
    const int n = int(std::size(kDirectionWords));
    std::vector<std::vector<std::string>> read(static_cast<std::size_t>(n));
    for (const TOcrSymbol& w : words) {
        const int line = ((w.Rect.top + w.Rect.bottom) / 2 - top) / pitch;
        if (line >= 0 && line < n)
            read[std::size_t(line)].emplace_back(OcrTextToUtf8(w.Recognized, bMacRoman).GetString());
    }
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> got = read[std::size_t(i)];
        const QStringList expected = QString::fromUtf8(kDirectionWords[i]).split(' ');
        for (const QString& e : expected) {
            ++score.total;
            const auto it = std::find(got.begin(), got.end(), e.toStdString());
            if (it != got.end()) {
                ++score.read;
                got.erase(it);
            } else {
                std::string line;
                for (const std::string& r : read[std::size_t(i)])
                    line += (line.empty() ? "" : " ") + r;
                score.misses.push_back(e.toStdString() + " (read \"" + line + "\")");
            }
        }
    }
}

// Every phrase on its own line, in the two held-out families, upright and italic; both engines
// read the page above one staff.
TWordScore ReadDirectionWords(bool bTesseract)
{
    constexpr int kTop = 60;
    constexpr int kPitch = 110;
    const int n = int(std::size(kDirectionWords));
    const int height = kTop + n * kPitch + 300;
    const TStaffTrace staff = StaffAt(height - 200, 100, 1500);
    TWordScore score;
    for (const char* family : { "Liberation Serif", "FreeSans" }) {
        for (bool bItalic : { false, true }) {
            std::vector<TRenderedText> texts;
            for (int i = 0; i < n; ++i)
                texts.push_back({ kDirectionWords[i], 80, kTop + i * kPitch + 20, 14, bItalic, family });
            auto page = RenderBothPages(1600, height, texts);
            std::unique_ptr<CTextOcr> ocr = EngineOfSetting(bTesseract ? 2 : 0);
            EXPECT_EQ(dynamic_cast<CTesseractOcr*>(ocr.get()) != nullptr, bTesseract);
            ocr->RecognizePage(page.Images(), &staff, 1, nullptr);
            TWordScore one;
            ScoreWords(ocr->GetWords(), ocr->TextsAreMacRoman(), kTop, kPitch, one);
            score.read += one.read;
            score.total += one.total;
            for (const std::string& miss : one.misses)
                score.misses.push_back(std::string(family) + (bItalic ? " italic: " : ": ") + miss);
        }
    }
    std::printf("%s engine: %d of %d words read exactly (%.1f %%)\n", bTesseract ? "Tesseract" : "own",
        score.read, score.total, 100.0 * score.read / score.total);
    for (const std::string& miss : score.misses)
        std::printf("  missed %s\n", miss.c_str());
    return score;
}

TEST(OcrWordLevelTest, OwnEngineReadsDirectionWords)
{
    // With the classifier data of resources/ocr the engine reads 96 %; "Grave" reads "GraVe" on
    // purpose (a line with one capital and no tall letter counts as capital height).
    const TWordScore score = ReadDirectionWords(false);
    EXPECT_GE(score.read * 100, 90 * score.total);
}

TEST(OcrWordLevelTest, TesseractEngineReadsDirectionWords)
{
    const TWordScore score = ReadDirectionWords(true);
    EXPECT_GE(score.read * 100, 95 * score.total);
}

} // namespace
} // namespace qm
