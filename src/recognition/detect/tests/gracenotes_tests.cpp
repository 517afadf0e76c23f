// The linear glyph classifiers' decision, the grace-note box fit, the grace-note manager's
// overlap rule and erasing a stem's parts.
#include "recognition/detect/linearglyphclassifier.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/detect/tests/wholenotetestutil.h"
#include "recognition/locate/locmgrgracenotes.h"

#include "imaging/image.h"
#include "imaging/imagelib.h"
#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm {
namespace {

struct ScriptedModel
{
    std::vector<double> scale = std::vector<double>(183, 1.0);
    std::vector<double> offset = std::vector<double>(183, 0.0);
    std::vector<double> weight = std::vector<double>(183 * 3, 0.0);
    double bias[3] = {};
    TLinearGlyphModel Model(const char* letters, char none) const
    {
        TLinearGlyphModel m { scale.data(), offset.data(), bias, weight.data(), {}, none };
        for (int i = 0; i < 3; ++i)
            m.aLetters[i] = letters[i];
        return m;
    }
};

TEST(LinearGlyphClassifier, DecisionsAndNoClassAnswers)
{
    struct Case
    {
        double d[3]; // decision values for raw feature 0 = 1
        char grace;
        char letter;
        int runnerUp;
    };
    const Case cases[] = {
        { { 0, -1, -2 }, ' ', '0', -1 },
        { { 2, 2, 1 }, '0', 'C', 1 }, // a tie keeps the earlier class
        { { -1, 1.5, 0 }, '1', 'S', -1 },
        { { 0.5, 1, 3 }, '2', '0', 1 },
    };
    for (const Case& c : cases) {
        ScriptedModel script;
        for (int j = 0; j < 3; ++j)
            script.weight[std::size_t(j)] = c.d[j];
        const TLinearGlyphModel grace = script.Model("012", ' ');
        const TLinearGlyphModel letter = script.Model("CS0", '0');
        CVector raw(183);
        raw.Set(0, 1.0);
        CLinearGlyphClassifier a(grace);
        CLinearGlyphClassifier b(letter);
        EXPECT_EQ(a.Decide(raw), c.grace);
        EXPECT_EQ(b.Decide(raw), c.letter);
        EXPECT_EQ(a.GetRunnerUp(), c.runnerUp);
    }
    // The compiled-in models keep the fixed first scale and offset and classify a real glyph.
    EXPECT_DOUBLE_EQ(CLinearGlyphClassifier::GraceNoteModel().pScale[0], 0.043478);
    EXPECT_DOUBLE_EQ(CLinearGlyphClassifier::GraceNoteModel().pOffset[0], -0.47826);
    EXPECT_DOUBLE_EQ(CLinearGlyphClassifier::TimeLetterModel().pScale[0], 0.010417);
    EXPECT_DOUBLE_EQ(CLinearGlyphClassifier::TimeLetterModel().pOffset[0], -0.03125);
    EXPECT_EQ(std::string(CLinearGlyphClassifier::GraceNoteModel().aLetters, 3), "012");
    EXPECT_EQ(CLinearGlyphClassifier::GraceNoteModel().cNoClass, ' ');
    EXPECT_EQ(std::string(CLinearGlyphClassifier::TimeLetterModel().aLetters, 3), "CS0");
    EXPECT_EQ(CLinearGlyphClassifier::TimeLetterModel().cNoClass, '0');
    CImage glyph(20, 30);
    glyph.Fill(0);
    for (int y = 0; y < 30; ++y)
        glyph.SetPixel(15, y, 1);
    const auto pLetters = CLinearGlyphClassifier::MakeTimeLetterClassifier();
    const char answer = pLetters->ClassifyTimeLetter(glyph);
    EXPECT_TRUE(answer == 'C' || answer == 'S' || answer == '0');
    EXPECT_GT(pLetters->GetRawFeatures()[0] + pLetters->GetRawFeatures()[1], 0.0);
    const char grace = CLinearGlyphClassifier::MakeGraceNoteClassifier()->ClassifyGraceNote(glyph);
    EXPECT_NE(std::string("012 ").find(grace), std::string::npos) << grace;
}

// The trained models are complete (every feature scaled, every class weighted) and tell glyphs of
// the music font apart, cut the way their callers cut them: a grace note's strip one head wide
// around its stem, a jump sign's own box.
TEST(LinearGlyphClassifier, TrainedModelsTellMusicFontGlyphsApart)
{
    for (const TLinearGlyphModel* pModel :
        { &CLinearGlyphClassifier::GraceNoteModel(), &CLinearGlyphClassifier::TimeLetterModel() }) {
        int scaled = 0;
        for (int k = 0; k < CLinearGlyphClassifier::kFeatures; ++k)
            scaled += pModel->pScale[k] != 0.0 ? 1 : 0;
        EXPECT_GT(scaled, CLinearGlyphClassifier::kFeatures / 2);
        for (int j = 0; j < CLinearGlyphClassifier::kClasses; ++j) {
            double sum = 0.0;
            for (int k = 0; k < CLinearGlyphClassifier::kFeatures; ++k)
                sum += std::fabs(pModel->pWeight[k * CLinearGlyphClassifier::kClasses + j]);
            EXPECT_GT(sum, 1.0) << pModel->aLetters << " class " << j;
        }
    }

    constexpr int S = 24;
    enum Cut { kStrip, kOwnBox };
    struct Case
    {
        const char* what;
        std::vector<int> glyphs; // drawn at one place; 0x5B is followed by a stem
        Cut cut;
        bool letterModel;
        std::string answers; // any of these
    };
    const Case cases[] = {
        { "slashed grace note", { 0x5B, 0x3A }, kStrip, false, "12" },
        { "grace note with a beam", { 0x5B }, kStrip, false, "12" },
        { "sharp", { 0x72 }, kStrip, false, "0 " },
        { "flat", { 0x74 }, kStrip, false, "0 " },
        { "natural", { 0x76 }, kStrip, false, "0 " },
        { "coda", { 0x7D }, kOwnBox, true, "C" },
        { "segno", { 0x7E }, kOwnBox, true, "S" },
        { "fermata", { 0x7C }, kOwnBox, true, "0" },
        { "sharp as a jump sign", { 0x72 }, kOwnBox, true, "0" },
    };
    for (const Case& c : cases) {
        test::TestPage page(12 * S, 12 * S);
        const int x = 5 * S;
        const int baseline = 6 * S;
        for (int code : c.glyphs) {
            const bool big = code == 0x7D || code == 0x7E;
            if (code == 0x3A)
                test::DrawMusicGlyph(page, code, x + S, baseline - 2 * S, S);
            else
                test::DrawMusicGlyph(page, code, x, baseline, big ? S * 576 / 440 : S);
            if (code == 0x5B) {
                // The stem rises from the head's right edge; without a flag a beam leaves it.
                int right = 0;
                for (int yy = 0; yy < page.Height(); ++yy)
                    for (int xx = 0; xx < page.Width(); ++xx)
                        if (page.Ink(xx, yy))
                            right = std::max(right, xx);
                page.FillRect(right - 2, baseline - 2 * S - S / 4, right + 1, baseline - S / 4);
                if (c.glyphs.size() == 1)
                    page.FillRect(right - 2, baseline - 2 * S - S / 4, right + S, baseline - 2 * S + S / 8);
            }
        }
        CRect box(page.Width(), page.Height(), 0, 0);
        std::vector<int> columns(std::size_t(page.Width()), 0);
        for (int yy = 0; yy < page.Height(); ++yy)
            for (int xx = 0; xx < page.Width(); ++xx)
                if (page.Ink(xx, yy)) {
                    ++columns[std::size_t(xx)];
                    box = CRect(std::min<int>(box.left, xx), std::min<int>(box.top, yy),
                        std::max<int>(box.right, xx + 1), std::max<int>(box.bottom, yy + 1));
                }
        if (c.cut == kStrip) {
            // The tallest column's longest run, one head (1.25 spaces) wide.
            const int column = int(std::max_element(columns.begin(), columns.end()) - columns.begin());
            int bestTop = 0;
            int bestLength = 0;
            for (int yy = 0; yy < page.Height();) {
                if (!page.Ink(column, yy)) {
                    ++yy;
                    continue;
                }
                int end = yy;
                while (end < page.Height() && page.Ink(column, end))
                    ++end;
                if (end - yy > bestLength) {
                    bestLength = end - yy;
                    bestTop = yy;
                }
                yy = end;
            }
            const int w = S * 5 / 4;
            box = CRect(column - w / 2, bestTop, column - w / 2 + w, bestTop + bestLength);
        }
        CImage glyph(box.Width(), box.Height());
        glyph.Fill(0);
        for (int yy = 0; yy < box.Height(); ++yy)
            for (int xx = 0; xx < box.Width(); ++xx)
                glyph.SetPixel(xx, yy, page.Ink(box.left + xx, box.top + yy) ? 1 : 0);
        CLinearGlyphClassifier classifier(c.letterModel ? CLinearGlyphClassifier::TimeLetterModel()
                                                        : CLinearGlyphClassifier::GraceNoteModel());
        const char answer = classifier.Classify(glyph);
        EXPECT_NE(c.answers.find(answer), std::string::npos) << c.what << ": '" << answer << "'";
    }
}

// The drawn stave's page as the eraser takes it (the caller frees it).
TImage* PageImageOf(const test::WholeNoteStave& f)
{
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = 900;
    header.biHeight = 600;
    header.biPlanes = 1;
    header.biBitCount = 1;
    RGBQUAD palette[2] = {};
    return ImgFromDib(&header, palette, f.run->bits.data());
}

TEST(GraceNotes, TheBoxFitsStrokesOfOneAndAHalfToThreeSpacings)
{
    using test::WholeNoteStave;
    constexpr int S = WholeNoteStave::S;
    struct Case
    {
        int height; // stroke and head together
        bool accepted;
    };
    const Case cases[] = { { 28, false }, { 40, true }, { 64, false } };
    for (const Case& c : cases) {
        WholeNoteStave f;
        const int top = WholeNoteStave::LineRow(0) + 3;
        const int bottom = top + c.height;
        f.page.FillRect(300, top, 302, bottom);
        f.page.FillEllipse(295, bottom - 5, 12, 10);
        f.Run();
        f.Params().nHollowHeadWidth.Seed(S);
        CLocStem stem(&f.Located(), true);
        CRect box(270, top, 330, bottom);
        box.top = std::min(int(box.top), WholeNoteStave::LineRow(0));
        box.bottom = std::max(int(box.bottom), WholeNoteStave::LineRow(4) + 2);
        EXPECT_EQ(stem.FitGraceBox(box, f.Params()), c.accepted ? 1 : 0) << c.height;
        if (c.accepted) {
            EXPECT_NEAR(box.top, top, 1);
            EXPECT_NEAR(box.bottom, bottom, 1);
        }
    }
}

TEST(GraceNotes, AnItemCoveringHalfTheSmallerBoxIsNotAddedTwice)
{
    CLocMgrGraceNotes graces { nullptr };
    ASSERT_NE(graces.AddUnlessCovered(0, CRect(100, 100, 120, 140)), nullptr);
    EXPECT_EQ(graces.AddUnlessCovered(0, CRect(110, 100, 130, 140)), nullptr); // exactly half
    EXPECT_NE(graces.AddUnlessCovered(0, CRect(111, 100, 131, 140)), nullptr);
    EXPECT_EQ(graces.GetItemCount(), 2);
    EXPECT_EQ(graces.GetCount(), 2);
    graces.RemoveAll();
    EXPECT_EQ(graces.GetItemCount(), 0);
}

TEST(GraceNotes, ErasingOnlyAccidentalsLeavesTheStemAndHeads)
{
    using test::WholeNoteStave;
    WholeNoteStave f;
    f.page.FillRect(400, 150, 403, 235); // stem
    f.page.FillEllipse(390, 232, 22, 16); // head
    f.page.FillRect(360, 220, 366, 245); // accidental
    f.Run();
    TImage* image = PageImageOf(f);
    CPageEraser& eraser = f.Located().GetEraser();
    ASSERT_TRUE(eraser.Prepare(image, *f.run->Page().m_pStaffParams, 3));
    CLocStem stem(&f.Located(), true);
    test::SetStemRect(stem, 400, 150, 403, 235);
    stem.AddNote(133, CRect(379, 224, 401, 240));
    stem.m_stem = CRect(400, 150, 403, 235);
    stem.GetNote(0).nAccidental = 1;
    stem.GetNote(0).nAccidentalDetail = 1;
    stem.GetNote(0).accidental = CRect(360, 220, 367, 246);
    auto ink = [&](int x, int y) {
        const BYTE* row = ImgGetRow(image, y);
        return !((row[x >> 3] >> (7 - (x & 7))) & 1);
    };
    stem.EraseParts(eraser, true, f.Params());
    EXPECT_FALSE(ink(362, 230));
    EXPECT_TRUE(ink(401, 170));
    EXPECT_TRUE(ink(390, 232));
    stem.EraseParts(eraser, false, f.Params());
    EXPECT_FALSE(ink(401, 170));
    EXPECT_FALSE(ink(385, 233));
    EXPECT_TRUE(ink(385, WholeNoteStave::LineRow(2))); // the staff line stays
    eraser.Clear();
    ImgFree(image);
}

// A head's rectangle is erased grown by a quarter of its height, but cut back to a staff line less
// than a quarter space inside the grown edge: ink just beyond the line, another symbol's, stays.
TEST(GraceNotes, AHeadEndingJustPastAStaffLineIsErasedOnlyToTheLine)
{
    using test::WholeNoteStave;
    const struct
    {
        int below; // rows of the head below the line
        bool kept;
    } cases[] = { { 1, true }, { 2, true }, { 3, false } };
    for (const auto& c : cases) {
        WholeNoteStave f;
        const int line = WholeNoteStave::LineRow(2);
        const CRect head(380, line + c.below - 9, 400, line + c.below);
        f.page.FillRect(head.left, head.top, head.right, head.bottom);
        f.page.FillRect(380, head.bottom + 1, 400, head.bottom + 2); // the neighbour
        f.Run();
        TImage* image = PageImageOf(f);
        CPageEraser& eraser = f.Located().GetEraser();
        ASSERT_TRUE(eraser.Prepare(image, *f.run->Page().m_pStaffParams, 3));
        CLocStem stem(&f.Located(), true);
        stem.AddNote(130, head);
        stem.m_stem = CRect(400, 150, 403, head.bottom);
        const auto ink = [&](int x, int y) {
            const BYTE* row = ImgGetRow(image, y);
            return !((row[x >> 3] >> (7 - (x & 7))) & 1);
        };
        stem.EraseParts(eraser, false, f.Params());
        EXPECT_FALSE(ink(390, line - 3)) << c.below;
        EXPECT_TRUE(ink(390, line)) << c.below;
        EXPECT_EQ(ink(390, head.bottom + 1), c.kept) << c.below;
        eraser.Clear();
        ImgFree(image);
    }
}

// A grace head's position from its row: lines at even codes from 128 (bottom) to 136 (top), spaces
// between, and beyond the staff a code per half space.
TEST(GraceNotes, HeadPositionsOnAFiveLineStaff)
{
    const TStaffTrace trace = test::MakeStaffTrace(200, 20, 20, 880);
    const TStaffLineSample& lines = trace.aSample[0];
    const struct
    {
        int y;
        int code;
    } cases[] = {
        { 280, 128 },
        { 270, 129 },
        { 260, 130 },
        { 250, 131 },
        { 240, 132 },
        { 220, 134 },
        { 200, 136 },
        { 189, 137 }, // just above the top line
        { 180, 138 },
        { 160, 140 },
        { 291, 127 }, // just below the bottom line
        { 300, 126 },
        { 320, 124 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLocStem::GraceHeadPosition(lines, c.y, 20), c.code) << c.y;
}

// What sticks out of the staff is brought back from the snapshot: the stem above the top line and
// a head above it, grown by a quarter of its height; ink inside the staff stays erased.
TEST(GraceNotes, CopyingOutsideTheStaffRestoresOnlyWhatSticksOut)
{
    using test::WholeNoteStave;
    WholeNoteStave f;
    f.page.FillRect(400, 140, 403, 235); // the stem, from above the staff to its third line
    f.page.FillRect(380, 150, 400, 166); // a head above the staff
    f.page.FillRect(380, 224, 400, 240); // a head inside it
    f.Run();
    TImage* image = PageImageOf(f);
    CPageEraser& eraser = f.Located().GetEraser();
    ASSERT_TRUE(eraser.Prepare(image, *f.run->Page().m_pStaffParams, 3));
    BITMAPINFOHEADER* snapshot = eraser.CopyImage();
    ASSERT_NE(snapshot, nullptr);
    CLocStem stem(&f.Located(), true);
    stem.AddNote(140, CRect(380, 150, 400, 166));
    stem.AddNote(133, CRect(380, 224, 400, 240));
    stem.m_stem = CRect(400, 140, 403, 235);
    const auto ink = [&](int x, int y) {
        const BYTE* row = ImgGetRow(image, y);
        return !((row[x >> 3] >> (7 - (x & 7))) & 1);
    };
    stem.EraseParts(eraser, false, f.Params());
    ASSERT_FALSE(ink(401, 170));
    ASSERT_FALSE(ink(390, 158));
    stem.CopyOutsideStaff(eraser, snapshot, f.Params());
    EXPECT_TRUE(ink(401, 145)); // the stem above the staff
    EXPECT_TRUE(ink(390, 158)); // the head above the staff
    EXPECT_FALSE(ink(401, 215)); // the stem inside the staff
    EXPECT_FALSE(ink(390, 232)); // the head inside the staff
    std::free(snapshot);
    eraser.Clear();
    ImgFree(image);
}

// A slashed grace note left of a quarter note's stem is found whether or not the page eraser holds
// the page image (the whole page run reaches the grace notes before any erase cycle); the same
// stroke taken by the stem search as a regular stem with a head is a regular note.
TEST(GraceNotes, FoundBesideAStemWithAndWithoutThePageImage)
{
    using test::WholeNoteStave;
    constexpr int S = WholeNoteStave::S;
    struct Case
    {
        bool prepared;
        bool strokeIsStem; // the stave's stems hold the grace note's stroke with a head
        int graces;
    };
    for (const Case c : { Case { true, false, 1 }, Case { false, false, 1 }, Case { false, true, 0 } }) {
        const bool prepared = c.prepared;
        WholeNoteStave f;
        const int mainY = WholeNoteStave::LineRow(3) + 1; // the head on the fourth line
        f.page.FillEllipse(400, mainY, 22, 16);
        f.page.FillRect(409, mainY - 3 * S, 412, mainY);
        // The grace note: a small head on the fourth line, its stem and slashed flag.
        const int graceX = 355;
        test::DrawMusicGlyph(f.page, 0x5B, graceX, mainY, S * 5 / 4);
        int right = 0;
        for (int y = mainY - S; y < mainY + S; ++y)
            for (int x = graceX - S; x < 378; ++x)
                if (f.page.Ink(x, y) && (y - WholeNoteStave::kTop) % S > 2)
                    right = std::max(right, x);
        f.page.FillRect(right - 3, mainY - 2 * S - S / 2, right + 1, mainY - S / 4);
        test::DrawMusicGlyph(f.page, 0x3A, graceX + S, mainY - 2 * S, S * 5 / 4);
        f.Run();
        TImage* image = prepared ? PageImageOf(f) : nullptr;
        CPageEraser& eraser = f.Located().GetEraser();
        if (prepared) {
            ASSERT_TRUE(eraser.Prepare(image, *f.run->Page().m_pStaffParams, 3));
        }
        CLocStem stem(&f.Located(), true);
        test::SetStemRect(stem, 409, mainY - 3 * S, 412, mainY + 8);
        stem.AddNote(134, CRect(389, mainY - 8, 411, mainY + 8));
        stem.m_stem = CRect(409, mainY - 3 * S, 412, mainY);
        if (c.strokeIsStem) {
            CLocStem taken(&f.Located(), true);
            test::SetStemRect(taken, right - 3, mainY - 2 * S - S / 2, right + 1, mainY + 4);
            taken.AddNote(134, CRect(graceX, mainY - 6, right + 1, mainY + 6));
            taken.m_stem = CRect(right - 3, mainY - 2 * S - S / 2, right + 1, mainY - S / 4);
            f.pStave->AddStemSorted(taken);
            f.pStave->GetStem(0).m_nAddedByPosition = 0; // a stem of the stem search
        }
        CLocMgrGraceNotes& graces = f.Located().m_mgrGraceNotes;
        EXPECT_EQ(stem.FindGraceNote(graces, f.Params()), c.graces) << prepared << c.strokeIsStem;
        EXPECT_EQ(graces.GetCount(), c.graces) << prepared << c.strokeIsStem;
        if (c.graces == 1 && graces.GetCount() == 1) {
            const CRect found = graces.GetAt(0).rect;
            EXPECT_LE(found.left, right) << prepared;
            EXPECT_GE(found.right, right) << prepared;
            // One note, accidental code 255.
            ASSERT_EQ(graces.GetItem(0).stems.size(), 1u);
            const CLocStem& grace = *graces.GetItem(0).stems[0];
            ASSERT_EQ(grace.GetNoteCount(), 1);
            // Read at the box's bottom less a quarter head: the fourth line or the space above.
            EXPECT_GE(grace.GetNote(0).nPosition, 130) << prepared;
            EXPECT_LE(grace.GetNote(0).nPosition, 131) << prepared;
            EXPECT_EQ(grace.GetNote(0).nAccidental, 255) << prepared;
        }
        eraser.Clear();
        if (image)
            ImgFree(image);
    }
}

// The grace note's distance from its main note and the stave's head means: the near box reaches
// one and a half hollow heads, a further box two and a half of the wider head mean; a stroke the
// stem search took with a cue-sized head is still a grace note, and the main note's own stem in
// the stave's list hides nothing.
TEST(GraceNotes, FoundUpToTwoAndAHalfHeadsFromTheMainNote)
{
    using test::WholeNoteStave;
    constexpr int S = WholeNoteStave::S;
    struct Case
    {
        const char* what;
        int shift; // columns the grace note stands further left than beside the head
        int hollow; // the stave's hollow-head mean (the filled one is 5S/4)
        int takenHead; // 0: the stroke is no stem of the stave; else the width of its head
        bool mainListed; // the main note's stem stands in the stave's list
        int graces;
    };
    const Case cases[] = {
        { "beside the head", 0, S, 0, false, 1 },
        { "one head further", 5 * S / 4, S, 0, false, 1 },
        { "one head further, short hollow mean", 5 * S / 4, 3 * S / 4, 0, false, 1 },
        { "three heads further", 15 * S / 4, S, 0, false, 0 },
        { "taken as a stem with a cue-sized head", 0, S, 3 * S / 4, false, 1 },
        { "taken as a stem with a full head", 0, S, 5 * S / 4, false, 0 },
        { "main stem listed, wide hollow mean", 0, 3 * S / 2, 0, true, 1 },
    };
    for (const Case& c : cases) {
        WholeNoteStave f;
        const int mainY = WholeNoteStave::LineRow(3) + 1;
        f.page.FillEllipse(400, mainY, 22, 16);
        f.page.FillRect(409, mainY - 3 * S, 412, mainY);
        const int graceX = 355 - c.shift;
        test::DrawMusicGlyph(f.page, 0x5B, graceX, mainY, S * 5 / 4);
        int right = 0;
        for (int y = mainY - S; y < mainY + S; ++y)
            for (int x = graceX - S; x < 378 - c.shift; ++x)
                if (f.page.Ink(x, y) && (y - WholeNoteStave::kTop) % S > 2)
                    right = std::max(right, x);
        f.page.FillRect(right - 3, mainY - 2 * S - S / 2, right + 1, mainY - S / 4);
        test::DrawMusicGlyph(f.page, 0x3A, graceX + S, mainY - 2 * S, S * 5 / 4);
        f.Run();
        f.Params().nHollowHeadWidth.Seed(c.hollow);
        f.Params().nSolidHeadWidth.Seed(5 * S / 4);
        CLocStem stem(&f.Located(), true);
        test::SetStemRect(stem, 409, mainY - 3 * S, 412, mainY + 8);
        stem.AddNote(134, CRect(389, mainY - 8, 411, mainY + 8));
        stem.m_stem = CRect(409, mainY - 3 * S, 412, mainY);
        if (c.mainListed) {
            f.pStave->AddStemSorted(stem);
            f.pStave->GetStem(0).m_nAddedByPosition = 0;
        }
        if (c.takenHead) {
            CLocStem taken(&f.Located(), true);
            test::SetStemRect(taken, right - 3, mainY - 2 * S - S / 2, right + 1, mainY + 4);
            taken.AddNote(134, CRect(right + 1 - c.takenHead, mainY - 6, right + 1, mainY + 6));
            taken.m_stem = CRect(right - 3, mainY - 2 * S - S / 2, right + 1, mainY - S / 4);
            f.pStave->AddStemSorted(taken);
            for (int k = 0; k < f.pStave->GetStemCount(); ++k)
                f.pStave->GetStem(k).m_nAddedByPosition = 0;
        }
        CLocStem copy(&f.Located(), true);
        copy.CopyFrom(stem);
        CLocMgrGraceNotes& graces = f.Located().m_mgrGraceNotes;
        EXPECT_EQ(copy.FindGraceNote(graces, f.Params()), c.graces) << c.what;
        if (c.graces == 1 && graces.GetCount() == 1) {
            const CRect found = graces.GetAt(0).rect;
            EXPECT_LE(found.left, right) << c.what;
            EXPECT_GE(found.right, right) << c.what;
        }
    }
}

} // namespace
} // namespace qm
