// The recall and precision of the mark recogniser per kind, printed: dynamics drawn with
// LilyPond's own Emmentaler glyphs and pedal marks drawn with the music font, at three staff
// sizes, each offered as a loose candidate box below a staff, beside note-like shapes that are
// no marks; and the marks of a page LilyPond engraved, found by whole page runs.
#include "recognition/locate/markrecognizer.h"

#include "engravedtruth.h"
#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/netimage.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/tests/nettestutil.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogmanager.h"
#include "recognition/run/recogpage.h"
#include "settings/propertiesowner.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// Feeds the mark recogniser along two paths and tallies what comes back by kind. For drawn marks,
// each RecogniseDrawnMark call builds a fresh page, staff table and nets, offers one box and reads
// which kind's manager holds an item, so no mark carries over between calls. For engraved pages, a
// whole page run does the work, an observer copies the located marks out, and they are matched box
// by box with the truth file. Tests that expect pedal marks first install a settings owner with
// that option on. This constant is the row of the drawn staff's top line.
constexpr int kQualityTop = 100;

// LilyPond's glyph font at its installed place; empty when it is not installed.
QString EmmentalerFamily()
{
    // Both statics last for the whole process: the font is registered once, and a failed attempt
    // is remembered too, so later calls return the empty name without trying again.
    static QString family;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const QString path = "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf";
        if (QFile::exists(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).front();
        }
    }
    return family;
}

// Draws the text in the font with its baseline at y; answers the ink box.
CRect DrawQualityText(test::TestPage& page, const QFont& font, const QString& text, int x, int baseline)
{
    // The text goes onto a white canvas of its own and only its dark pixels are copied over. Ink
    // already on the page stays, and the box covers the text alone, not the staff.
    QImage image(page.Width(), page.Height(), QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, baseline), text);
    }
    // Starts inside out, so the first dark pixel sets all four edges. Right and bottom lie one
    // past the last ink; text without ink leaves the box inverted.
    CRect box(page.Width(), page.Height(), 0, 0);
    for (int y = 0; y < page.Height(); ++y)
        for (int xx = 0; xx < page.Width(); ++xx)
            if (qGray(image.pixel(xx, y)) < 128) {
                page.Set(xx, y);
                box = CRect(std::min<int>(box.left, xx), std::min<int>(box.top, y),
                    std::max<int>(box.right, xx + 1), std::max<int>(box.bottom, y + 1));
            }
    return box;
}

// The ink box of an area of the page, with right and bottom one past the last ink. An area without
// ink gives the inverted starting box, not an empty one at zero.
CRect QualityInkBox(const test::TestPage& page, const CRect& area)
{
    CRect box(area.right, area.bottom, area.left, area.top);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (page.Ink(x, y))
                box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                    std::max<int>(box.right, x + 1), std::max<int>(box.bottom, y + 1));
    return box;
}

// Tally for one mark name over all staff sizes. A mark that was not found adds to drawn alone, so
// the misses are drawn - right - wrong.
struct QualityCount
{
    int drawn = 0;
    int right = 0;
    int wrong = 0; // found as another kind
};

// One glyph on a staff of spacing sp, offered in a loose box; answers the kind found (-1 none).
int RecogniseDrawnMark(int sp, const std::function<CRect(test::TestPage&, int, int)>& draw)
{
    test::TestPage page(900, 500);
    page.DrawStaff(0, 899, kQualityTop, sp, std::max(1, sp / 10));
    // Four spaces down to the staff's bottom line and four more to the baseline: at spacing 20 the
    // bottom line is row 180 and the baseline row 260.
    const int baseline = kQualityTop + 4 * sp + 4 * sp;
    // The returned box is not used, so a drawing function may answer an empty CRect; the ink is
    // measured from the page itself.
    draw(page, 300, baseline);
    // The search starts four rows below the bottom line, past its thickness of at most 2 rows at
    // these sizes; otherwise the staff line would stretch the box to the full page width.
    const CRect ink = QualityInkBox(page, CRect(0, kQualityTop + 4 * sp + 4, 900, 500));
    test::EncodedPage encoded(page);
    CLocPage located(encoded.rle.get(), nullptr, nullptr);
    TStaffParamTable table {};
    table.nStaves = 1;
    table.aStaff[0] = test::MakeStaffTrace(kQualityTop, sp, 0, 899);
    // Five times the thickness of one line: at spacing 26 each line is 2 rows thick, which gives
    // 10.
    table.aStaff[0].nLineThickness = 5 * std::max(1, sp / 10);
    prodigy::Prodigy nets;
    // The nets see the same ink as the run-length image. They must be loaded and attached before
    // the candidate is offered, because a Ped. that passes the shape tests is kept only if the
    // pedal net agrees.
    nets.SetImage(test::MakeGreyPageImage(
        page.Width(), page.Height(), [&page](int x, int y) { return page.Ink(x, y); }));
    nets.LoadAll();
    located.SetNets(&nets);
    // The recogniser works in this buffer through a raw pointer, so the vector must outlive it.
    std::vector<std::int16_t> profile(std::size_t(page.Width()) + 16, 0);
    CMarkRecognizer marks(encoded.rle.get(), &table, profile.data(), &located);
    // The margins differ from side to side, so the recogniser has to fit the box to the ink itself
    // before its size and features can match.
    const CRect loose(ink.left - 3, ink.top - 2, ink.right + 2, ink.bottom + 3);
    marks.RecognizeCandidate(loose, 0);
    // Relies on the dynamics' kinds being consecutive numbers from PPPP to SFZ. The page held no
    // marks before the one candidate, so an item here comes from it; dynamics are looked up before
    // pedal marks.
    for (int k = LOCMGR_DYN_PPPP; k <= LOCMGR_DYN_SFZ; ++k)
        if (located.Dynamic(k).GetCount())
            return k;
    if (located.m_mgrPedalPed.GetCount())
        return LOCMGR_PEDAL_PED;
    if (located.m_mgrPedalStar.GetCount())
        return LOCMGR_PEDAL_STAR;
    return -1;
}

TEST(MarkQuality, DynamicsAndPedalMarksPerKind)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    // The last argument is the option's value. With it off the recogniser never yields a pedal
    // mark, and the checks on Ped. and the star below would fail.
    owner.AddBool(CMarkRecognizer::kPedalMarksSetting, false, true);
    SetSettingsApp(&owner);
    const QString lily = EmmentalerFamily();
    struct Mark
    {
        const char* name;
        int kind;
        QString text;
        bool musicFont;
    };
    // The pedal marks need only the music font, so they are measured on every machine: 2 marks at
    // 3 sizes give 6 drawings, or 33 once the nine dynamics are added.
    std::vector<Mark> marks = { { "Ped.", LOCMGR_PEDAL_PED, QString(QChar(0x4B)), true },
        { "*", LOCMGR_PEDAL_STAR, QString(QChar(0x59)), true } };
    if (!lily.isEmpty()) {
        // The name serves both as the label of the count and as the text to draw.
        for (const auto& d : std::vector<std::pair<const char*, int>> { { "p", LOCMGR_DYN_P },
                 { "pp", LOCMGR_DYN_PP }, { "mp", LOCMGR_DYN_MP }, { "mf", LOCMGR_DYN_MF },
                 { "f", LOCMGR_DYN_F }, { "ff", LOCMGR_DYN_FF }, { "fp", LOCMGR_DYN_FP },
                 { "sf", LOCMGR_DYN_SF }, { "sfz", LOCMGR_DYN_SFZ } })
            marks.push_back({ d.first, d.second, QString::fromLatin1(d.first), false });
    }
    std::map<std::string, QualityCount> counts;
    int falseMarks = 0;
    int others = 0;
    for (int sp : { 14, 20, 26 }) {
        for (const Mark& m : marks) {
            const int found = RecogniseDrawnMark(sp, [&](test::TestPage& page, int x, int baseline) {
                if (m.musicFont) {
                    test::DrawMusicGlyph(page, m.text.at(0).unicode(), x, baseline, sp);
                    return CRect();
                }
                QFont font(lily);
                // An em of four spaces, the height of the staff, keeps the glyphs in proportion to
                // it: 56 pixels at spacing 14, 104 at spacing 26.
                font.setPixelSize(4 * sp);
                return DrawQualityText(page, font, m.text, x, baseline);
            });
            QualityCount& c = counts[m.name];
            ++c.drawn;
            // An answer of -1 raises neither count, so a missed mark and a misread one stay apart.
            c.right += found == m.kind ? 1 : 0;
            c.wrong += found >= 0 && found != m.kind ? 1 : 0;
        }
        // Shapes that are no marks: a filled and a hollow head, a short slur-like bar, a digit.
        const std::vector<std::function<CRect(test::TestPage&, int, int)>> shapes = {
            [&](test::TestPage& p, int x, int y) {
                p.FillEllipse(x + sp / 2, y - sp / 2, sp + sp / 3, sp);
                return CRect();
            },
            [&](test::TestPage& p, int x, int y) {
                p.FillEllipse(x + sp / 2, y - sp / 2, sp + sp / 3, sp, 2);
                return CRect();
            },
            [&](test::TestPage& p, int x, int y) {
                // Only 3 rows high, far less than the one space of height that fitting a box
                // demands.
                p.FillRect(x, y - 3, x + 3 * sp, y);
                return CRect();
            },
            [&](test::TestPage& p, int x, int y) {
                test::DrawMusicGlyph(p, 0x33, x, y, sp);
                return CRect();
            },
        };
        for (const auto& shape : shapes) {
            ++others;
            // Any kind at all counts as false here, dynamics and pedal marks alike. Four shapes at
            // three sizes make 12 trials.
            falseMarks += RecogniseDrawnMark(sp, shape) >= 0 ? 1 : 0;
        }
    }
    // The owner is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    SetSettingsApp(nullptr);
    int drawn = 0;
    int right = 0;
    int wrong = 0;
    for (const auto& [name, c] : counts) {
        std::printf("%-5s right kind %d/%d, other kind %d\n", name.c_str(), c.right, c.drawn, c.wrong);
        drawn += c.drawn;
        right += c.right;
        wrong += c.wrong;
    }
    std::printf("all   right kind %d/%d (%.1f %%), other kind %d, marks on %d shapes that are none: %d\n",
        right, drawn, 100.0 * right / std::max(drawn, 1), wrong, others, falseMarks);
    if (lily.isEmpty())
        std::printf("(LilyPond's Emmentaler font is not installed: dynamics not measured)\n");
    // Holds even without LilyPond's font, thanks to the pedal marks. Missed or misread dynamics
    // are only printed in this test; its checks cover the pedal marks and the false marks.
    EXPECT_GT(drawn, 0);
    // The music font's own pedal marks are read at every size; nothing that is no mark is taken.
    EXPECT_EQ(counts["Ped."].right, counts["Ped."].drawn);
    EXPECT_EQ(counts["*"].right, counts["*"].drawn);
    EXPECT_EQ(falseMarks, 0);
}

// LilyPond's mf, ff and sfz below a staff: the mark recogniser finds each as its own kind, and
// that kind's recogniser answers the fitted box by itself, while the f's does not.
TEST(MarkQuality, EngravedMfFfAndSfzAnswerTheirOwnRecognisers)
{
    const QString lily = EmmentalerFamily();
    if (lily.isEmpty())
        GTEST_SKIP() << "LilyPond's Emmentaler font is not installed";
    const std::pair<const char*, int> words[]
        = { { "mf", LOCMGR_DYN_MF }, { "ff", LOCMGR_DYN_FF }, { "sfz", LOCMGR_DYN_SFZ } };
    for (const int sp : { 14, 20, 26 }) {
        for (const auto& [word, kind] : words) {
            SCOPED_TRACE(std::string(word) + " at spacing " + std::to_string(sp));
            EXPECT_EQ(RecogniseDrawnMark(sp,
                          [&](test::TestPage& page, int x, int baseline) {
                              QFont font(lily);
                              font.setPixelSize(4 * sp);
                              return DrawQualityText(page, font, QString::fromLatin1(word), x, baseline);
                          }),
                kind);
            // The helper keeps its page to itself, so the word is drawn again at the same place to
            // put its exact ink box to single recognisers.
            test::TestPage page(900, 500);
            page.DrawStaff(0, 899, kQualityTop, sp, std::max(1, sp / 10));
            QFont font(lily);
            font.setPixelSize(4 * sp);
            const CRect box
                = DrawQualityText(page, font, QString::fromLatin1(word), 300, kQualityTop + 8 * sp);
            test::EncodedPage encoded(page);
            CLocPage located(encoded.rle.get(), nullptr, nullptr);
            TStaffParamTable table {};
            table.nStaves = 1;
            table.aStaff[0] = test::MakeStaffTrace(kQualityTop, sp, 0, 899);
            std::vector<std::int16_t> profile(std::size_t(page.Width()) + 16, 0);
            CMarkRecognizer marks(encoded.rle.get(), &table, profile.data(), &located);
            // Has to come before Recognize, which takes the box's features from the mark
            // recogniser passed to it.
            marks.ComputeFeatures(box);
            // An answer of 0 or more is the distance to the kind's reference, and -1 is a
            // rejection.
            EXPECT_GE(located.Dynamic(kind).Recognize(box, 0, &marks), 0);
            EXPECT_EQ(located.Dynamic(LOCMGR_DYN_F).Recognize(box, 0, &marks), -1);
        }
    }
}

// The page's marks by their engraved text: kind, box.
std::vector<std::pair<std::string, CRect>> LocatedMarks(const CLocPage& located)
{
    // The names must equal the text values in the truth files, since the two are compared as
    // strings. Their order also sets the order of the found marks, and so which of two marks over
    // the same truth item claims it first.
    static const std::pair<int, const char*> names[] = { { LOCMGR_DYN_PPPP, "pppp" },
        { LOCMGR_DYN_PPP, "ppp" }, { LOCMGR_DYN_PP, "pp" }, { LOCMGR_DYN_P, "p" }, { LOCMGR_DYN_MP, "mp" },
        { LOCMGR_DYN_FP, "fp" }, { LOCMGR_DYN_MF, "mf" }, { LOCMGR_DYN_F, "f" }, { LOCMGR_DYN_FF, "ff" },
        { LOCMGR_DYN_FFF, "fff" }, { LOCMGR_DYN_FFFF, "ffff" }, { LOCMGR_DYN_SF, "sf" },
        { LOCMGR_DYN_SFZ, "sfz" } };
    std::vector<std::pair<std::string, CRect>> marks;
    for (const auto& [kind, name] : names)
        for (int i = 0; i < located.Dynamic(kind).GetCount(); ++i)
            marks.emplace_back(name, located.Dynamic(kind).GetAt(i).rect);
    for (int i = 0; i < located.m_mgrPedalPed.GetCount(); ++i)
        marks.emplace_back("Ped.", located.m_mgrPedalPed.GetAt(i).rect);
    for (int i = 0; i < located.m_mgrPedalStar.GetCount(); ++i)
        marks.emplace_back("*", located.m_mgrPedalStar.GetAt(i).rect);
    return marks;
}

// Boxes sharing at least half of the smaller one.
bool MarkBoxesMeet(const CRect& a, const CRect& b)
{
    // Negative when the boxes lie apart. Both signs are tested below because two negative sides
    // would multiply to a positive area.
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Measuring against the smaller box lets a small mark inside a wide one count as meeting it.
    // With boxes of 20 x 30 and 40 x 30, an overlap 10 wide just meets (600 >= 600) and one 9 wide
    // does not (540).
    const int smaller = std::min(a.Width() * a.Height(), b.Width() * b.Height());
    return w > 0 && h > 0 && 2 * w * h >= smaller;
}

// Recall is right / truth and precision is right / found. A mark found as the wrong kind raises
// found for the kind it was read as and truth for the kind it is.
struct EngravedMarkCount
{
    int truth = 0;
    int found = 0; // marks of this kind found
    int right = 0; // found over a truth mark of this kind
};

// Whole page runs over pages LilyPond engraved, not used in training (a page of every marking
// and the melody page), clean and degraded: per kind, the truth marks, the marks found and those
// found right. Reported; at most one found mark in twenty is false (target), and nothing is found
// as another kind over a mark.
TEST(MarkQuality, EngravedPagesDynamicsAndPedalMarks)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    owner.AddBool(CMarkRecognizer::kPedalMarksSetting, false, true);
    SetSettingsApp(&owner);
    std::map<std::string, EngravedMarkCount> all;
    int allFound = 0;
    int allRight = 0;
    int allTruth = 0;
    // Kept in a variable because the loop compares pointers, not text, to pick out this page.
    const char* const marksPage = "locate/tests/data/marks/marks";
    for (const char* file : { marksPage, "analysis/tests/data/engraved/melody" }) {
        // With few pages, the page of every marking alone: it reaches the code of every kind.
        if (test::fewPages() && file != marksPage)
            continue;
        const std::string base = test::testDataPath(file).toStdString();
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(base + ".truth")) << file;
        const test::TestBitmap original = test::LoadTestBitmap(base + ".tif");
        for (const test::PageDegradation d : { test::PageDegradation::None, test::PageDegradation::Rotate05,
                 test::PageDegradation::SaltAndPepper, test::PageDegradation::BlurThreshold }) {
            const std::string what
                = std::string(file).substr(std::string(file).rfind('/') + 1) + " " + test::DegradationName(d);
            // The truth boxes have to turn with the page, or the found marks would no longer meet
            // them; the other degradations use the boxes as they are. The height is taken without
            // its sign, as a bitmap header may store it negative.
            const test::TEngravedTruth pageTruth = d == test::PageDegradation::Rotate05
                ? truth.Rotated(0.5, original.header.biWidth, std::abs(original.header.biHeight))
                : truth;
            std::vector<test::TTruthItem> expected;
            for (const char* kind : { "dynamic", "pedal" })
                for (const test::TTruthItem* pItem : pageTruth.OfKind(kind))
                    expected.push_back(*pItem);
            ASSERT_FALSE(expected.empty()) << what;
            test::WholePageRun run(test::DegradePage(original, d));
            CRecogPage& page = run.Page();
            std::vector<std::pair<std::string, CRect>> found;
            // Set before the run, and copies the marks at the moment TransferToScore is reported,
            // so nothing done later to the page changes them. If that call is never reported,
            // found stays empty.
            page.SetPipelineObserver([&](const char* call, int) {
                if (std::strcmp(call, "TransferToScore") == 0)
                    found = LocatedMarks(page.m_locPage);
            });
            EXPECT_EQ(run.Run(), 1) << what;
            std::map<std::string, EngravedMarkCount> counts;
            // Each truth mark can be claimed once. A second find over the same mark, meeting no
            // other, counts as found but not right, and so as false.
            std::vector<bool> taken(expected.size(), false);
            int otherKind = 0;
            for (const test::TTruthItem& mark : expected)
                ++counts[mark.values.at("text")].truth;
            for (const auto& [kind, box] : found) {
                ++counts[kind].found;
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    if (taken[k] || !MarkBoxesMeet(box, expected[k].box))
                        continue;
                    // Claimed even when the kind is wrong. An f found over a true mf raises
                    // otherKind, and a later mf over the same place finds nothing left to match.
                    taken[k] = true;
                    if (expected[k].values.at("text") == kind)
                        ++counts[kind].right;
                    else
                        ++otherKind;
                    break;
                }
            }
            std::printf("%-16s", what.c_str());
            int right = 0;
            for (const auto& [kind, c] : counts) {
                std::printf(" %s %d/%d (%d found)", kind.c_str(), c.right, c.truth, c.found);
                right += c.right;
                all[kind].truth += c.truth;
                all[kind].found += c.found;
                all[kind].right += c.right;
            }
            std::printf("; right kind %d/%d, %d found, %d of another kind\n", right, int(expected.size()),
                int(found.size()), otherKind);
            allTruth += int(expected.size());
            allFound += int(found.size());
            allRight += right;
            // Checked for each page and degradation, so one misread mark fails the test whatever
            // the totals say.
            EXPECT_EQ(otherKind, 0) << what;
        }
    }
    for (const auto& [kind, c] : all)
        std::printf("engraved %-5s recall %3d/%3d (%5.1f %%), precision %3d/%3d (%5.1f %%)\n", kind.c_str(),
            c.right, c.truth, 100.0 * c.right / std::max(c.truth, 1), c.right, c.found,
            100.0 * c.right / std::max(c.found, 1));
    // False marks are all those found but not right, including those read as another kind.
    std::printf("engraved all   right kind %d/%d (%.1f %%), false %d of %d found (%.1f %%)\n", allRight,
        allTruth, 100.0 * allRight / std::max(allTruth, 1), allFound - allRight, allFound,
        100.0 * (allFound - allRight) / std::max(allFound, 1));
    // The target holds over both pages.
    if (!test::fewPages()) {
        // One in twenty in whole numbers: with 40 found, 2 false pass (40 <= 40) and 3 fail (60 >
        // 40). Recall is printed but not checked.
        EXPECT_LE(20 * (allFound - allRight), allFound);
    }
    SetSettingsApp(nullptr);
}

} // namespace
} // namespace qm
