// The engine factory, the dummy engine, the result records and the result-list operations the
// Tesseract engine runs on each block it reads.
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/tesseractocr.h"
#include "recognition/ocr/textocr.h"

#include "framework/core/logging.h"
#include "settings/propertiesowner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qm {
namespace {

// An application settings owner holding setting 8359 when a value is given, with the log of the
// factory call captured.
class OcrFactoryTest : public ::testing::Test
{
protected:
    // The settings global holds a plain pointer to the fixture's owner, so it is cleared here,
    // before the fixture's members are destroyed and the pointer would dangle.
    void TearDown() override { SetSettingsApp(nullptr); }

    // Builds a new settings owner, so no value of 8359 carries over from the previous case, then
    // runs the factory between InitLogging and ShutdownLogging and leaves what was logged in log.
    // Without an engine value the property is not added at all, which is a separate case from any
    // stored number.
    std::unique_ptr<CTextOcr> Create(std::optional<int> engine)
    {
        owner = std::make_unique<IPropertiesOwner>();
        owner->CreateHiddenProperties(true);
        if (engine) {
            owner->AddInt(8359, false, 0);
            EXPECT_TRUE(owner->SetHiddenInt(8359, *engine));
        }
        SetSettingsApp(owner.get());
        LoggingSettings logging;
        logging.bDebugOutput = false;
        logging.logFilePath = folder.filePath("ocr.log");
        // Several calls in one test write to the same path; replacing the file keeps an earlier
        // case's warning out of the next case's log.
        logging.bReplaceExistingFile = true;
        EXPECT_TRUE(InitLogging(logging));
        std::unique_ptr<CTextOcr> ocr = CreateTextOcr(nullptr, nullptr);
        // Logging is shut down before the file is read back, so the text compared is what the
        // factory call wrote and later engine calls add nothing to it.
        ShutdownLogging();
        QFile file(folder.filePath("ocr.log"));
        // A log that cannot be opened gives an empty string, not the text left from the previous
        // call.
        log = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
        return ocr;
    }

    QTemporaryDir folder;
    // Has to outlive the factory call and the test's use of the engine, since SetSettingsApp
    // receives only the raw pointer.
    std::unique_ptr<IPropertiesOwner> owner;
    std::string log;
};

TEST_F(OcrFactoryTest, SettingChoosesTheEngine)
{
    enum Kind { Own, Tesseract, Dummy };
    struct Case
    {
        std::optional<int> setting;
        Kind kind;
        bool bDefaultEngine;
        const char* warning;
    };
    // Settings 1 and 2 give the same class and differ in UsesDefaultEngine. An unknown number and
    // a missing setting both end at the own engine; the warning shows the number itself, or -1
    // when there is no setting.
    const Case cases[] = {
        { 0, Own, false, nullptr },
        { 1, Tesseract, false, nullptr },
        { 2, Tesseract, true, nullptr },
        { 3, Dummy, false, nullptr },
        { 7, Own, false, "unknown OCR engine option: 7" },
        { std::nullopt, Own, false, "unknown OCR engine option: -1" },
    };
    for (const Case& c : cases) {
        // A missing setting is traced as -1, the same number its warning carries.
        SCOPED_TRACE(c.setting ? *c.setting : -1);
        std::unique_ptr<CTextOcr> ocr = Create(c.setting);
        ASSERT_TRUE(ocr);
        switch (c.kind) {
        case Own:
            EXPECT_TRUE(dynamic_cast<CQMOcr*>(ocr.get()));
            break;
        case Tesseract: {
            auto* pTess = dynamic_cast<CTesseractOcr*>(ocr.get());
            ASSERT_TRUE(pTess);
            EXPECT_EQ(pTess->UsesDefaultEngine(), c.bDefaultEngine);
            // The system's language data lacks the legacy model: both settings read text.
            EXPECT_TRUE(pTess->IsReady());
            break;
        }
        case Dummy:
            EXPECT_TRUE(dynamic_cast<DummyOcr*>(ocr.get()));
            break;
        }
        const std::string unknown = "unknown OCR engine option";
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
            // The first and last occurrence being at the same position means the text is there
            // once; the check above has already shown that it is there.
            EXPECT_EQ(log.find(unknown), log.rfind(unknown)) << "one warning";
        } else {
            EXPECT_EQ(log.find(unknown), std::string::npos) << log;
        }
    }
}

TEST(DummyOcrTest, ReadsNothingAndDumpsEmptyLists)
{
    DummyOcr ocr;
    const CRect rect(0, 0, 40, 20);
    ocr.RecognizeRegion({}, rect);
    ocr.RecognizeWord({}, rect);
    // -1 stands for "no number read", so that a real 0 stays distinguishable.
    EXPECT_EQ(ocr.RecognizeNumber({}, rect), -1);
    EXPECT_TRUE(ocr.GetSymbols().empty());
    EXPECT_TRUE(ocr.GetLines().empty());
    EXPECT_TRUE(ocr.GetWords().empty());
    // The headers are written even for empty lists, with a count of 0, and the dump ends in a
    // blank line.
    EXPECT_EQ(CString(ocr.Dump()), CString("Lines info[0]:\nLines results[0]:\nSymbols results[0]:\n\n"));
    EXPECT_EQ(ocr.GetScoreBuilder(), nullptr);
}

TEST(OcrRecordsTest, DefaultSymbolIsUnread)
{
    const TOcrSymbol s;
    EXPECT_EQ(s.Rect, CRect(0, 0, 0, 0));
    EXPECT_EQ(s.Recognized, CString("*"));
    EXPECT_EQ(s.Alternative, CString(""));
    EXPECT_EQ(s.Group, -1);
    EXPECT_EQ(s.Line, 0);
    EXPECT_EQ(s.sLine, 0);
    EXPECT_EQ(s.iItalic, 0);
    EXPECT_EQ(s.countBlack, -1);
    EXPECT_EQ(s.Umlaut, -1);
    EXPECT_FALSE(s.bInserted);
    const TOcrLineInfo info;
    EXPECT_EQ(info.group, -1);
    EXPECT_EQ(info.AnchorPoint, CPoint(-1, -1));
}

// Makes a symbol or word record for the list tests. The group defaults to 1, not to the record's
// own -1, and sLine stays 0 until a list operation or the test sets it.
TOcrSymbol Sym(const char* text, int line, CRect rect, int group = 1)
{
    TOcrSymbol s;
    s.Recognized = text;
    s.Line = line;
    s.Rect = rect;
    s.Group = group;
    return s;
}

TEST(OcrResultsTest, BlockListsAndLineNumbering)
{
    // Two library lines, one empty symbol, a word whose line has no symbols and line 2 listed first.
    TOcrResults r;
    r.symbols = { Sym("b", 2, CRect(10, 60, 20, 80)), Sym("a", 1, CRect(30, 10, 40, 30)),
        Sym(" ", 1, CRect(40, 10, 40, 30)), Sym("A", 1, CRect(10, 10, 25, 30)) };
    r.words = { Sym("b", 2, CRect(10, 60, 20, 80)), Sym("Aa", 1, CRect(10, 10, 40, 30)),
        Sym("ghost", 5, CRect(0, 0, 5, 5)) };
    TOcrResults::DropEmptySymbols(r.symbols);
    r.DropOrphanWords();
    r.SortSymbols();
    r.SortWords();
    r.RebuildLineInfos();
    r.DropOverlapped();
    r.BuildLineListsUnsorted();

    ASSERT_EQ(r.symbols.size(), 3u);
    EXPECT_EQ(r.symbols[0].Recognized, CString("A"));
    EXPECT_EQ(r.symbols[2].Recognized, CString("b"));
    EXPECT_EQ(r.symbols[0].sLine, 101);
    EXPECT_EQ(r.symbols[2].sLine, 102);
    ASSERT_EQ(r.lineInfos.size(), 2u);
    EXPECT_EQ(r.lineInfos[0].nLine, 1);
    EXPECT_EQ(r.lineInfos[0].nChar, 2);
    EXPECT_EQ(r.lineInfos[1].nChar, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].front().Recognized, CString("Aa"));
    EXPECT_EQ(r.lines[1].front().Recognized, CString("b"));
    EXPECT_EQ(r.MaxLine(), 2);

    // A later block continues the numbering after the highest line stored.
    TOcrResults engine;
    engine.Append(r);
    TOcrResults next = r;
    next.ShiftLines(engine.MaxLine());
    engine.Append(next);
    EXPECT_EQ(engine.MaxLine(), 4);
    EXPECT_EQ(engine.words.back().Line, 4);
    EXPECT_EQ(engine.words[2].Line, 3);
    EXPECT_EQ(engine.lines.size(), 4u);
    // The shift reaches the records inside the line lists too, not just the symbols and words.
    EXPECT_EQ(engine.lines[3].front().Line, 4);
    EXPECT_EQ(TOcrResults().MaxLine(), -1);
}

TEST(OcrResultsTest, ReadOnlyViewsOfTheLists)
{
    // The anchor falls back to the line box's top-left only when its x is negative.
    TOcrLineInfo info;
    info.rcLine = CRect(10, 20, 50, 40);
    const struct
    {
        // The x alone decides: (-1, 33) loses its usable y as well, while (0, -1) is kept although
        // its y is negative.
        CPoint anchor, expected;
    } anchors[] = { { CPoint(-1, -1), CPoint(10, 20) }, { CPoint(-1, 33), CPoint(10, 20) },
        { CPoint(12, 30), CPoint(12, 30) }, { CPoint(0, -1), CPoint(0, -1) } };
    for (const auto& c : anchors) {
        info.AnchorPoint = c.anchor;
        EXPECT_EQ(info.GetAnchor(), c.expected) << c.anchor.x << " " << c.anchor.y;
    }

    TOcrResults r;
    r.symbols = { Sym("a", 1, CRect(0, 0, 5, 5)), Sym("x", 2, CRect(0, 10, 5, 15)),
        Sym("b", 1, CRect(6, 0, 9, 5)), Sym("c", 1, CRect(10, 0, 15, 5)) };
    const std::vector<TOcrSymbol*> one = r.SymbolsOfLine(1);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0], &r.symbols[0]);
    EXPECT_EQ(one[1], &r.symbols[2]);
    EXPECT_EQ(one[2], &r.symbols[3]);
    EXPECT_TRUE(r.SymbolsOfLine(3).empty());

    // Texts are joined without a separator, from a list of pointers or of records alike.
    EXPECT_EQ(JoinTexts(one), CString("abc"));
    EXPECT_EQ(JoinTexts(r.symbols), CString("axbc"));
    EXPECT_EQ(JoinTexts(std::vector<TOcrSymbol*>()), CString(""));
    EXPECT_EQ(JoinTexts(std::vector<TOcrSymbol>()), CString(""));
}

// A line keeps no anchor only while every symbol after its first is punctuation: a second letter
// anchors it, whatever the first symbol was.
TEST(OcrResultsTest, OnlyPunctuationLeavesALineWithoutAnchor)
{
    const struct
    {
        std::vector<const char*> texts;
        // Applies to the first symbol only; the later ones get group 1. A lone "r" is anchored
        // with group 1 but not with -1, while "t", "r" is anchored despite -1 because of its
        // second letter.
        int firstGroup;
        bool anchored;
    } cases[] = {
        { { ".", "-", ",", "_" }, 1, false },
        { { "r" }, -1, false },
        { { "*", "." }, 1, false },
        { { "t", "r" }, -1, true },
        { { "*", "C" }, 1, true },
        { { ".", "C", "." }, 1, true },
        { { "r" }, 1, true },
    };
    for (const auto& c : cases) {
        TOcrResults r;
        // Boxes are 10 wide and start 12 apart (10 to 20, 22 to 32), so they do not overlap.
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            r.symbols.push_back(Sym(
                c.texts[i], 1, CRect(10 + 12 * int(i), 10, 20 + 12 * int(i), 30), i == 0 ? c.firstGroup : 1));
        r.RebuildLineInfos();
        ASSERT_EQ(r.lineInfos.size(), 1u);
        // A negative x marks a missing anchor, the same test GetAnchor uses for its fallback.
        EXPECT_EQ(r.lineInfos[0].AnchorPoint.x >= 0, c.anchored) << c.texts[0] << " " << c.texts.size();
    }
}

TEST(OcrResultsTest, OverlappedPiecesGiveWayToTheRereadGlyph)
{
    TOcrResults r;
    // The group 3 symbols win over the group 1 symbols they overlap, whichever comes first: m (0
    // to 20) covers n (5 to 15), and y (34 to 50) shares 34 to 40 with x, which is listed before
    // it.
    r.symbols = { Sym("m", 1, CRect(0, 0, 20, 20), 3), Sym("n", 1, CRect(5, 0, 15, 20)),
        Sym("x", 1, CRect(30, 0, 40, 20)), Sym("y", 1, CRect(34, 0, 50, 20), 3) };
    r.RebuildLineInfos();
    r.DropOverlapped();
    ASSERT_EQ(r.symbols.size(), 2u);
    EXPECT_EQ(r.symbols[0].Recognized, CString("m"));
    EXPECT_EQ(r.symbols[1].Recognized, CString("y"));
}

TEST(OcrRecordsTest, TextFormsIndentAndSeparateEveryField)
{
    TOcrSymbol a = Sym("a", 1, CRect(10, 20, 18, 32));
    a.sLine = 101;
    a.countBlack = 40;
    a.bInserted = true;
    const TOcrSymbol b = Sym("b", 1, CRect(20, 18, 28, 32));
    TOcrLineInfo info;
    info.nLine = 1;
    info.nChar = 2;
    info.rcLine = CRect(10, 18, 28, 32);
    info.group = 1;
    info.AnchorPoint = CPoint(10, 20);
    info.lineHeight = 14;

    // Boxes are printed as left, top, width and height, so (10, 20, 18, 32) reads 10 20 8 12. In
    // the blank form a space follows every field, the last one included.
    const CString aBlank("Rect: [10 20 8 12] Recognized: a Alternative:  Group: 1 Line: 1 sLine: 101 "
                         "iItalic: 0 countBlack: 40 Umlaut: -1 bInserted: true ");
    // In the line form each field gets its own line, with one tab for each indent level.
    const CString bTabbed("\tRect: [20 18 8 14]\n\tRecognized: b\n\tAlternative: \n\tGroup: 1\n\tLine: 1\n"
                          "\tsLine: 0\n\tiItalic: 0\n\tcountBlack: -1\n\tUmlaut: -1\n\tbInserted: false\n");
    struct Case
    {
        const char* what;
        std::function<void(CString&)> format;
        CString expected;
    };
    const Case cases[] = {
        { "symbol, blanks", [&](CString& t) { a.Format(t, 0, false); }, aBlank },
        { "symbol, lines", [&](CString& t) { b.Format(t, 1, true); }, bTabbed },
        { "line info", [&](CString& t) { info.Format(t, 0, false); },
            CString(
                "nLine: 1 rcLine: [10 18 18 14] nChar: 2 group: 1 lineHeight: 14 AnchorPoint: [10 20] ") },
        { "default line info, lines", [&](CString& t) { TOcrLineInfo().Format(t, 2, true); },
            CString("\t\tnLine: 0\n\t\trcLine: [0 0 0 0]\n\t\tnChar: 0\n\t\tgroup: -1\n"
                    "\t\tlineHeight: 0\n\t\tAnchorPoint: [-1 -1]\n") },
        { "line",
            [&](CString& t) {
                // The header box is the union of both symbols: left 10, top 18, right 28, bottom
                // 32, printed as 10 18 18 14. The symbols are indented one level deeper than the
                // line, and no line break follows the last one.
                FormatLine({ a, b }, t, 0, false);
            },
            CString("Rect: [10 18 18 14]\n"
                    "\tRect: [10 20 8 12] \tRecognized: a \tAlternative:  \tGroup: 1 \tLine: 1 \tsLine: 101 "
                    "\tiItalic: 0 \tcountBlack: 40 \tUmlaut: -1 \tbInserted: true \n"
                    "\tRect: [20 18 8 14] \tRecognized: b \tAlternative:  \tGroup: 1 \tLine: 1 \tsLine: 0 "
                    "\tiItalic: 0 \tcountBlack: -1 \tUmlaut: -1 \tbInserted: false ") },
        { "empty line", [&](CString& t) { FormatLine({}, t, 1, true); }, CString("\tRect: [0 0 0 0]\n") },
    };
    for (const Case& c : cases) {
        // The leading ">" must survive, which shows that the formatters append to the text and do
        // not replace it.
        CString text(">");
        c.format(text);
        EXPECT_EQ(text, CString(">") + c.expected) << c.what;
    }

    // The dump puts the three lists under their headers, one record a line.
    struct FilledOcr : DummyOcr
    {
        using DummyOcr::m_results;
    } ocr;
    // The lists are filled directly and need not agree with each other: the line holds b while the
    // symbol list holds a, so each section of the dump can be told apart.
    ocr.m_results.lineInfos = { info };
    ocr.m_results.lines = { { b } };
    ocr.m_results.symbols = { a };
    EXPECT_EQ(ocr.Dump(),
        CString("Lines info[1]:\n  linfo: nLine: 1 rcLine: [10 18 18 14] nChar: 2 group: 1 lineHeight: 14 "
                "AnchorPoint: [10 20] \n"
                "Lines results[1]:\n  0 lres: Rect: [20 18 8 14]\n"
                "\tRect: [20 18 8 14] \tRecognized: b \tAlternative:  \tGroup: 1 \tLine: 1 \tsLine: 0 "
                "\tiItalic: 0 \tcountBlack: -1 \tUmlaut: -1 \tbInserted: false \n"
                "Symbols results[1]:\n  symb: ")
            + aBlank + "\n\n");
}

TEST(TesseractLinesTest, LinesWhoseCentresMeetAreMerged)
{
    using tesseract_ocr::TBox;
    // By their tops, the box at 10 comes first. It spans 10 to 30 with its centre at 20, and the
    // next spans 15 to 35 with its centre at 25, so they merge into x 0 to 65 and y 10 to 35. The
    // box at 100 stays a line of its own.
    const std::vector<TBox> merged
        = tesseract_ocr::MergeTextLines({ { 0, 100, 50, 20 }, { 5, 15, 60, 20 }, { 0, 10, 40, 20 } });
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].x, 0);
    EXPECT_EQ(merged[0].y, 10);
    EXPECT_EQ(merged[0].width, 65);
    EXPECT_EQ(merged[0].height, 25);
    EXPECT_EQ(merged[1].y, 100);
    EXPECT_TRUE(tesseract_ocr::MergeTextLines({}).empty());
}

} // namespace
} // namespace qm
