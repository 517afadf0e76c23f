// Header positions on the engraved pages, clean and degraded, with the truth's clefs: key
// signatures after the clef and after barlines with their cancelling naturals, and time
// signatures after the clef and at the line ends, against what LilyPond engraved.
#include "recognition/analysis/accidentals.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/run/recogpage.h"
#include "scorefile/oldzav/zavimporter.h"

#include "engravedtruth.h"
#include "pagetestutil.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qm {
namespace {

// The two-argument arg fills both markers in one pass, so "keysharps" with "truth" gives
// analysis/tests/data/engraved/keysharps.truth, and with "tif" the page image beside it. The tests
// rely on the two files sharing a base name.
std::string HeaderPagePath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

// The clef code of an engraved clef: 1 treble, 2 bass, the C clefs 3 (second line), 4 (middle
// line), 5 (fourth line); 0 for the others.
int HeaderClefCode(const test::TTruthItem& clef, const test::TTruthItem& staff)
{
    // A clef without a glyph value gets an empty name, matches none of the prefixes and ends as 0.
    // Searching backwards from position 0 can match at the start alone, so rfind works here as a
    // starts-with test and lets suffixed glyph names through.
    const std::string glyph = clef.values.count("glyph") ? clef.values.at("glyph") : "";
    if (glyph.rfind("clefs.G", 0) == 0)
        return 1;
    if (glyph.rfind("clefs.F", 0) == 0)
        return 2;
    if (glyph.rfind("clefs.C", 0) != 0)
        return 0;
    // A C clef is told by the staff line nearest the middle of its box, because the same glyph
    // serves every C clef. On a tie the strict comparison keeps the upper line.
    const std::vector<double> rows = staff.Rows();
    const double middle = (clef.box.top + clef.box.bottom) / 2.0;
    int line = 0;
    for (int k = 1; k < int(rows.size()); ++k)
        if (std::fabs(rows[std::size_t(k)] - middle) < std::fabs(rows[std::size_t(line)] - middle))
            line = k;
    // The rows run from the top down while clef lines are counted from the bottom, so index 3 is
    // the second line (code 3), index 2 the middle line (code 4) and index 1 the fourth line (code
    // 5). Indexes 0 and 4, the outer lines, give 0, and callers must be ready for that.
    return line == 3 ? 3 : (line == 2 ? 4 : (line == 1 ? 5 : 0));
}

// The clef in force at x on the staff, with its box.
const test::TTruthItem* ClefBefore(const test::TEngravedTruth& truth, int staff, int x)
{
    // The rightmost clef starting strictly left of x wins, whatever order the truth lists them in.
    // The result is null when the staff has no clef before x, so callers check it before reading
    // the box.
    const test::TTruthItem* best = nullptr;
    for (const test::TTruthItem* clef : truth.OfKind("clef"))
        if (clef->Int("staff", -1) == staff && clef->box.left < x
            && (!best || clef->box.left > best->box.left))
            best = clef;
    return best;
}

// The detected staff whose top line lies within a few rows of the engraved one.
int DetectedStaff(const TStaffParamTable& table, const test::TTruthItem& staff)
{
    // Just the top line's row in the staff's first sample is compared, and the first staff less
    // than 4 rows away is taken. A result of -1 means the staff was not detected; the tests below
    // mostly skip such a staff, but the barline column test counts its system as wrong.
    const double top = staff.Rows().front();
    for (int g = 0; g < table.StaffCount(); ++g)
        if (std::fabs(table.aStaff[g].aSample[0].anY[0] - top) < 4)
            return g;
    return -1;
}

// The engraved key in force before x (count with its kind, 0 for none).
int TruthKeyBefore(const test::TEngravedTruth& truth, int staff, int x)
{
    // The items need not be in order: at remembers the left edge of the latest signature accepted
    // so far, and anything further left is passed over. An item starting exactly at x is excluded,
    // so a caller can pass an item's own left edge and get the key in force before it.
    int code = 0;
    int at = -1;
    for (const test::TTruthItem& item : truth.items) {
        if ((item.kind != "key" && item.kind != "keycancel") || item.Int("staff", -1) != staff)
            continue;
        if (item.box.left >= x || item.box.left < at)
            continue;
        at = item.box.left;
        // What matters here is the sign. A fraction such as 1/2 would be read by atof as 1, and
        // -1/2 as -1, which still separates sharps from flats.
        const double alter = item.values.count("alter") ? std::atof(item.values.at("alter").c_str()) : 0.0;
        // Cancelling naturals reset the key to 0, so a new key engraved after them must lie
        // further right to take over. Otherwise the code is the count added to the constant of its
        // kind: three sharps give KEY_SHARPS + 3.
        code = item.kind == "keycancel" ? 0 : item.Int("count") + (alter > 0 ? KEY_SHARPS : KEY_FLATS);
    }
    return code;
}

// Vertical strokes at least minRun tall in the rectangle, as candidate boxes sorted by left edge.
std::vector<TShortRect> PageStrokes(const test::TestBitmap& bitmap, int l, int t, int r, int b, int minRun)
{
    // For each column the longest unbroken run of ink is measured, and neighbouring columns that
    // reach minRun are merged into one box. The left-to-right scan is what leaves the result
    // sorted. The right and bottom limits of the search rectangle are exclusive.
    std::vector<TShortRect> out;
    bool open = false;
    for (int x = l; x < r; ++x) {
        int best = 0, bestTop = 0, run = 0;
        for (int y = t; y < b; ++y) {
            run = bitmap.Ink(x, y) ? run + 1 : 0;
            if (run > best) {
                best = run;
                // The run's first row is worked back from its last: a run of 10 ending at row 14
                // starts at 14 - 10 + 1 = 5. The box then spans 5 to 15, its bottom edge being one
                // past the ink.
                bestTop = y - run + 1;
            }
        }
        if (best >= minRun) {
            if (!open) {
                TShortRect s;
                s.Set(x, bestTop, x + 1, bestTop + best);
                out.push_back(s);
                open = true;
            } else {
                // The box grows to the union of the columns' runs without checking that their rows
                // overlap. Two strokes in touching columns therefore become one box, even at
                // different heights.
                TShortRect& s = out.back();
                s.Set(s.left, std::min<int>(s.top, bestTop), x + 1, std::max<int>(s.bottom, bestTop + best));
            }
        } else {
            // One column below minRun closes the box, so the next tall column starts a new stroke.
            open = false;
        }
    }
    return out;
}

// A tally of hits over cases. The tests hold two of each, index 0 for the clean page and index 1
// for the degraded copies.
struct TShare
{
    int right = 0;
    int all = 0;
    // With no cases the share reads as 100, so a floor on the percentage passes even when nothing
    // was measured. That is why the tests also assert that a clean tally is above zero.
    double Percent() const { return all ? 100.0 * right / all : 100.0; }
};

// None selects the clean tally and the other two degradations are pooled in one, so a degraded
// floor is a mean over both: a weak result in one can be offset by the other.
const test::PageDegradation kHeaderDegradations[] = { test::PageDegradation::None,
    test::PageDegradation::SaltAndPepper, test::PageDegradation::BlurThreshold };

// Checks the KeyPattern table against the engraving alone, without running recognition: every
// accidental of a key is turned into a staff position code and compared with the table's entry for
// that clef and place in the signature.
TEST(HeaderPages, KeyPatternsAreTheEngravedPlaces)
{
    int checked = 0;
    for (const char* name : { "keysharps", "keyflats" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(HeaderPagePath(name, "truth")));
        const auto staves = truth.OfKind("staff");
        for (const test::TTruthItem* key : truth.OfKind("key")) {
            const int s = key->Int("staff", -1);
            const test::TTruthItem* clef = ClefBefore(truth, s, key->box.left);
            if (s < 0 || s >= int(staves.size()) || !clef)
                continue;
            const int clefCode = HeaderClefCode(*clef, *staves[std::size_t(s)]);
            const bool flats = std::atof(key->values.at("alter").c_str()) < 0;
            const int* pattern = KeyPattern(clefCode, flats);
            if (!pattern)
                continue;
            // Glyphs belong to the key whose box contains their centre. They are sorted by left
            // edge because the pattern is indexed in reading order, the first accidental at 0.
            std::vector<const test::TTruthItem*> glyphs;
            for (const test::TTruthItem* gl : truth.OfKind("keyglyph"))
                if (gl->Int("staff", -1) == s && key->box.PtInRect(gl->Centre()))
                    glyphs.push_back(gl);
            std::sort(glyphs.begin(), glyphs.end(),
                [](const auto* a, const auto* b) { return a->box.left < b->box.left; });
            const std::vector<double> rows = staves[std::size_t(s)]->Rows();
            const double sp = (rows.back() - rows.front()) / 4;
            for (std::size_t k = 0; k < glyphs.size() && k < 7; ++k) {
                // The middle of a sharp, the middle of a flat's bowl.
                const CRect& b = glyphs[k]->box;
                const double y = flats ? b.bottom - 0.55 * sp : (b.top + b.bottom) / 2.0;
                // Position codes count half spaces, with 136 on the top line and 128 on the bottom
                // one. With a spacing of 20, an accidental centred 30 rows below the top line is
                // 30 / 10 = 3 steps down, code 133; one centred 10 rows above it gives 137.
                // Rounding absorbs offsets of less than a quarter space.
                const int code = 136 - int(std::lround((y - rows.front()) / (sp / 2)));
                EXPECT_EQ(pattern[k], code) << name << " clef " << clefCode << " accidental " << k;
                ++checked;
            }
        }
    }
    // The loops skip keys without a clef or a pattern, so this guards against a test that passes
    // because it compared nothing.
    EXPECT_GT(checked, 0);
}

// Each engraved key or cancellation takes one of two routes: a key right after the opening clef
// goes through FindKeySignature, the others through DetectHeaderChange from the barline before
// them. The three tallies are starts for the key codes, boxes for the accidental rectangles and
// changes for the barline route.
TEST(HeaderPages, KeySignaturesAndChangesOfTheKeyPages)
{
    TShare starts[2], boxes[2], changes[2];
    for (const char* name : { "keysharps", "keyflats" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(HeaderPagePath(name, "truth")));
        const test::TestBitmap clean = test::LoadTestBitmap(HeaderPagePath(name, "tif"));
        ASSERT_GT(clean.header.biWidth, 0);
        const auto staves = truth.OfKind("staff");
        for (const test::PageDegradation d : kHeaderDegradations) {
            const int q = d == test::PageDegradation::None ? 0 : 1;
            const auto run = test::RunBarPass(test::DegradePage(clean, d));
            CRecogPage& page = run->Page();
            TStaffParamTable& table = *page.m_pStaffParams;
            for (const test::TTruthItem& item : truth.items) {
                if (item.kind != "key" && item.kind != "keycancel")
                    continue;
                const int s = item.Int("staff", -1);
                if (s < 0 || s >= int(staves.size()))
                    continue;
                const test::TTruthItem* clef = ClefBefore(truth, s, item.box.left);
                const int g = DetectedStaff(table, *staves[std::size_t(s)]);
                if (!clef || g < 0)
                    continue;
                const int clefCode = HeaderClefCode(*clef, *staves[std::size_t(s)]);
                if (clefCode == 0)
                    continue; // the soprano clef has no key pattern
                // The staff table keeps a current staff and its neighbours as state, so it is
                // moved to the staff under test before the page's search methods are called.
                table.SetCurrentWithNeighbours(g);
                const TStaffTrace& trace = table.aStaff[g];
                const double alter
                    = item.values.count("alter") ? std::atof(item.values.at("alter").c_str()) : 0.0;
                const int count = item.Int("count");
                // A start signature is a key, not naturals, less than 40 pixels right of its clef,
                // with no key in force before that clef. The limit of 400 below also requires the
                // clef to stand near the left of the page, so a key after a clef change further
                // along takes the barline route.
                const bool atStart = item.box.left - clef->box.right < 40 && item.kind == "key"
                    && TruthKeyBefore(truth, s, clef->box.left) == 0;
                if (atStart && clef->box.left < 400) {
                    // The array serves both directions. The clef's box goes in as record 0, and
                    // when the key is found the test reads the accidentals' boxes from record 0
                    // upwards, so the clef is not expected to survive the call. Eight records
                    // leave room for a full signature of seven.
                    TShortRect rec[8] {};
                    rec[0].Set(clef->box.left, clef->box.top, clef->box.right, clef->box.bottom);
                    const int key = page.FindKeySignature(1, clefCode, rec, trace);
                    const int expected = count + (alter > 0 ? KEY_SHARPS : KEY_FLATS);
                    ++starts[q].all;
                    if (key == expected) {
                        ++starts[q].right;
                        std::vector<const test::TTruthItem*> glyphs;
                        for (const test::TTruthItem* gl : truth.OfKind("keyglyph"))
                            if (gl->Int("staff", -1) == s && item.box.PtInRect(gl->Centre()))
                                glyphs.push_back(gl);
                        std::sort(glyphs.begin(), glyphs.end(),
                            [](const auto* a, const auto* b) { return a->box.left < b->box.left; });
                        // Boxes are judged just for keys that were recognised correctly, so this
                        // share is relative to starts[q].right and not to all keys. One missing
                        // glyph or one edge more than 2 pixels off fails the whole signature.
                        bool within = glyphs.size() == std::size_t(count);
                        for (int k = 0; k < count && within; ++k)
                            within = std::abs(rec[k].left - glyphs[std::size_t(k)]->box.left) <= 2
                                && std::abs(rec[k].right - glyphs[std::size_t(k)]->box.right) <= 2;
                        ++boxes[q].all;
                        boxes[q].right += within ? 1 : 0;
                    } else if (q == 0) {
                        std::printf(
                            "  %s staff %d clef %d: key %x, engraved %x\n", name, s, clefCode, key, expected);
                    }
                    continue;
                }
                // A change after a barline: the header from the barline before it.
                int barX = -1;
                // The nearest barline that ends at or before the signature is used, measured by
                // its right edge. A signature more than 60 pixels beyond it is not treated as a
                // header change and is left out of the tally.
                for (const test::TTruthItem* bar : truth.OfKind("barline"))
                    if (bar->Int("staff", -1) == s && bar->box.right <= item.box.left)
                        barX = std::max(barX, int(bar->box.right));
                if (barX < 0 || item.box.left - barX > 60)
                    continue;
                // The key being replaced is handed to the detector as its starting state, and it
                // also tells a real new key from a repeated one in the expectation below.
                const int previous = TruthKeyBefore(truth, s, item.box.left);
                int expected = 0;
                if (item.kind == "keycancel") {
                    // Naturals, perhaps followed by a new key.
                    const int next = TruthKeyBefore(truth, s, item.box.right + 60);
                    // The lookup 60 pixels past the naturals returns 0 if nothing follows them,
                    // since the cancellation itself resets the key. So three naturals alone are
                    // expected as -3, while three naturals followed by two flats are expected as
                    // KEY_FLATS + 2.
                    expected = next != 0 && next != previous ? next : -count;
                } else {
                    // A key preceded by naturals after the same barline was already expected as
                    // the result of that cancellation; counting it here again would weigh one
                    // header twice.
                    bool cancelled = false;
                    for (const test::TTruthItem* c : truth.OfKind("keycancel"))
                        cancelled = cancelled
                            || (c->Int("staff", -1) == s && c->box.right <= item.box.left
                                && c->box.left > barX);
                    if (cancelled)
                        continue; // counted with its naturals
                    expected = count + (alter > 0 ? KEY_SHARPS : KEY_FLATS);
                }
                const int sp = trace.nSpacing;
                const int top = trace.aSample[0].anY[0];
                // The window starts 2 pixels past the barline so that its own ink is not taken as
                // a stroke, and runs 12 spacings to the right. The staff is four spacings tall, so
                // the rows from -3 to +7 leave three spacings above and below it. Strokes must
                // reach two spacings, 40 rows at a spacing of 20.
                const std::vector<TShortRect> strokes
                    = PageStrokes(run->bitmap, barX + 2, top - 3 * sp, barX + 12 * sp, top + 7 * sp, 2 * sp);
                // The column has a slot for each detected staff, but just staff g is filled in.
                // The keys slot is input and output at once: it holds the previous key before the
                // call and is compared with the expected change after it.
                THeaderColumn column(table.StaffCount());
                column.clefs[std::size_t(g)] = std::int16_t(clefCode);
                column.keys[std::size_t(g)] = std::int16_t(previous);
                page.DetectHeaderChange(g, barX, column.clefs.data(), column.keys.data(), column.times.data(),
                    column.rects.data(), trace, strokes);
                ++changes[q].all;
                if (column.keys[std::size_t(g)] == expected)
                    ++changes[q].right;
                else if (q == 0)
                    std::printf("  %s staff %d at %d clef %d: change %d, engraved %d (from %d)\n", name, s,
                        barX, clefCode, column.keys[std::size_t(g)], expected, previous);
            }
        }
    }
    // The percentages are printed before the checks, so the figures are there to read even when a
    // floor fails.
    for (int q = 0; q < 2; ++q)
        std::printf(
            "%s: keys after the clef %.1f%% (%d/%d), boxes within 2 px %.1f%% (%d/%d), changes at barlines "
            "%.1f%% (%d/%d)\n",
            q ? "degraded" : "clean", starts[q].Percent(), starts[q].right, starts[q].all, boxes[q].Percent(),
            boxes[q].right, boxes[q].all, changes[q].Percent(), changes[q].right, changes[q].all);
    ASSERT_GT(starts[0].all, 0);
    EXPECT_GE(starts[0].Percent(), 98.0);
    EXPECT_GE(starts[1].Percent(), 96.0);
    // The one miss: seven naturals engraved touching, whose strokes join across neighbours.
    EXPECT_GE(changes[0].Percent(), 95.0);
    EXPECT_GE(changes[1].Percent(), 95.0);
    EXPECT_GE(boxes[0].Percent(), 98.0);
    EXPECT_GE(boxes[1].Percent(), 96.0);
}

// Asks FindTimeSignature for each engraved time signature, starting from the symbol it follows,
// and compares the packed fraction it returns.
TEST(HeaderPages, TimeSignaturesOfTheSignaturePage)
{
    TShare share[2];
    test::TEngravedTruth truth;
    ASSERT_TRUE(truth.Load(HeaderPagePath("signatures", "truth")));
    const test::TestBitmap clean = test::LoadTestBitmap(HeaderPagePath("signatures", "tif"));
    const auto staves = truth.OfKind("staff");
    for (const test::PageDegradation d : kHeaderDegradations) {
        const int q = d == test::PageDegradation::None ? 0 : 1;
        const auto run = test::RunBarPass(test::DegradePage(clean, d));
        CRecogPage& page = run->Page();
        TStaffParamTable& table = *page.m_pStaffParams;
        for (const test::TTruthItem* time : truth.OfKind("time")) {
            const int s = time->Int("staff", -1);
            if (s < 0 || s >= int(staves.size()))
                continue;
            const int g = DetectedStaff(table, *staves[std::size_t(s)]);
            const test::TTruthItem* clef = ClefBefore(truth, s, time->box.left);
            if (g < 0 || !clef)
                continue;
            table.SetCurrentWithNeighbours(g);
            // After the clef at the start, else after the barline before it.
            TShortRect from;
            // The search starts from a rectangle: the clef's box if the time signature begins
            // within 60 pixels of it, otherwise a rectangle of zero width at the right edge of the
            // last barline before it. The clef's rows are kept in both cases.
            from.Set(clef->box.left, clef->box.top, clef->box.right, clef->box.bottom);
            if (time->box.left - clef->box.right > 60) {
                int barX = -1;
                for (const test::TTruthItem* bar : truth.OfKind("barline"))
                    if (bar->Int("staff", -1) == s && bar->box.right <= time->box.left)
                        barX = std::max(barX, int(bar->box.right));
                from.Set(barX, clef->box.top, barX, clef->box.bottom);
            }
            const std::string fraction = time->values.count("fraction") ? time->values.at("fraction") : "";
            const int n = std::atoi(fraction.c_str());
            const int dd = std::atoi(fraction.substr(fraction.find('/') + 1).c_str());
            // The numerator goes into the high byte and the denominator into the low one: 3/4 is 3
            // * 256 + 4 = 772, or 304 in the hexadecimal of the printed misses, and 12/8 prints as
            // c08.
            const int expected = n * 256 + dd;
            const int code = page.FindTimeSignature(from, table.aStaff[g]);
            ++share[q].all;
            if (code == expected)
                ++share[q].right;
            else if (q == 0)
                std::printf(
                    "  staff %d at %d: time %x, engraved %x\n", s, int(time->box.left), code, expected);
        }
    }
    std::printf("time signatures: clean %.1f%% (%d/%d), degraded %.1f%% (%d/%d)\n", share[0].Percent(),
        share[0].right, share[0].all, share[1].Percent(), share[1].right, share[1].all);
    ASSERT_GT(share[0].all, 0);
    EXPECT_GE(share[0].Percent(), 99.0);
    EXPECT_GE(share[1].Percent(), 97.0);
}

// The accidentals in front of the engraved heads, asked for the heads of each chord as the stem
// analysis asks (the heads standing at one column of a staff).
TEST(HeaderPages, AccidentalsInFrontOfEngravedHeads)
{
    TShare right[2];
    for (const char* name : { "cclefs", "choir", "clefs", "quartet", "voices", "keysharps", "keyflats" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(HeaderPagePath(name, "truth"))) << name;
        const test::TestBitmap clean = test::LoadTestBitmap(HeaderPagePath(name, "tif"));
        const auto staves = truth.OfKind("staff");
        const auto heads = truth.OfKind("head");
        for (const test::PageDegradation d : kHeaderDegradations) {
            const int q = d == test::PageDegradation::None ? 0 : 1;
            // Clean pages always run. The degraded copies run just for the pages pageRuns selects,
            // which is why their floors at the end depend on fewPages.
            if (q == 1 && !test::pageRuns(name))
                continue;
            const auto run = test::RunBarPass(test::DegradePage(clean, d));
            CRecogPage& page = run->Page();
            TStaffParamTable& table = *page.m_pStaffParams;
            for (const test::TTruthItem* acc : truth.OfKind("accidental")) {
                const int s = acc->Int("staff", -1);
                if (s < 0 || s >= int(staves.size()))
                    continue;
                const int g = DetectedStaff(table, *staves[std::size_t(s)]);
                // The head the accidental stands before: right of it at its rows, the nearest
                // column first, then the centre row nearest the accidental's (a second's two heads
                // share the column).
                const test::TTruthItem* head = nullptr;
                // Twice the distance between the two centre rows. Comparing the sums of top and
                // bottom avoids halving them, and the order of the distances stays the same.
                const auto rowOff = [&](const test::TTruthItem* h) {
                    return std::abs((h->box.top + h->box.bottom) - (acc->box.top + acc->box.bottom));
                };
                // A head qualifies if it overlaps the accidental's rows and starts no more than 2
                // pixels inside its right edge. Columns count as equal within 3 pixels; a head
                // further left than that replaces the present choice, and within one column the
                // closer centre row decides.
                for (const test::TTruthItem* h : heads)
                    if (h->Int("staff", -1) == s && h->box.left >= acc->box.right - 2
                        && h->box.top < acc->box.bottom && h->box.bottom > acc->box.top
                        && (!head || h->box.left < head->box.left - 3
                            || (std::abs(h->box.left - head->box.left) <= 3 && rowOff(h) < rowOff(head))))
                        head = h;
                if (g < 0 || !head)
                    continue;
                std::vector<const test::TTruthItem*> chord;
                for (const test::TTruthItem* h : heads)
                    if (h->Int("staff", -1) == s && std::abs(h->box.left - head->box.left) <= 3)
                        chord.push_back(h);
                // The chord is passed from the lowest head to the highest. Sorting moves the
                // heads, so mine records where the wanted one ends up.
                std::sort(chord.begin(), chord.end(),
                    [](const auto* a, const auto* b) { return a->box.top > b->box.top; });
                std::vector<TShortRect> boxes(chord.size());
                std::vector<int> codes(chord.size());
                std::size_t mine = 0;
                for (std::size_t k = 0; k < chord.size(); ++k) {
                    // The truth's right and bottom edges lie one past the glyph, while these boxes
                    // carry the last column and row inside it, hence the -1 on both.
                    boxes[k].Set(chord[k]->box.left, chord[k]->box.top, chord[k]->box.right - 1,
                        chord[k]->box.bottom - 1);
                    // The codes array is overwritten in place: it carries the heads' position
                    // codes into FindAccidentals and is read afterwards as accidental codes, each
                    // at its head's index.
                    codes[k] = chord[k]->Int("code");
                    if (chord[k] == head)
                        mine = k;
                }
                // Scratch space whose size follows the line spacing: at a spacing of 20 it is 4 *
                // (80 + 16) + 64 = 448 entries.
                std::vector<std::int16_t> work(std::size_t(4 * (table.aStaff[g].nSpacing * 4 + 16) + 64));
                page.FindAccidentals(
                    boxes.data(), codes.data(), int(chord.size()), work.data(), table.aStaff[g]);
                const std::string alter = acc->values.count("alter") ? acc->values.at("alter") : "0";
                // The alteration is compared as text, a sharp being 1/2 and a flat -1/2. Any other
                // value expects -1, yet it still adds to the total, so such accidentals can lower
                // the share.
                const int expected = alter == "0"
                    ? ACC_NATURAL
                    : (alter == "1/2" ? ACC_SHARP : (alter == "-1/2" ? ACC_FLAT : -1));
                ++right[q].all;
                if (codes[mine] == expected)
                    ++right[q].right;
                else if (q == 0)
                    std::printf("  %s staff %d at %ld: accidental %d, engraved %d\n", name, s,
                        long(acc->box.left), codes[mine], expected);
            }
        }
    }
    std::printf("accidentals in front of heads with the engraved code: clean %.1f%% (%d/%d), degraded %.1f%% "
                "(%d/%d)\n",
        right[0].Percent(), right[0].right, right[0].all, right[1].Percent(), right[1].right, right[1].all);
    ASSERT_GT(right[0].all, 0);
    EXPECT_GE(right[0].Percent(), 95.0);
    // The degraded copies' floors hold over all pages (with few pages, a few ran).
    if (!test::fewPages()) {
        EXPECT_GE(right[1].Percent(), 95.0);
    }
}

// Collects the strokes of all measures of a staff and then checks that the engraved stems and
// barlines are among them. A stem must be hit by a stroke, while a barline may instead be held by
// the barline table.
TEST(HeaderPages, MeasureStrokesCoverStemsAndBarlines)
{
    TShare covered[2];
    TShare stems[2];
    TShare bars[2];
    TShare barsInTable[2];
    for (const char* name : { "piano", "choir", "quartet", "duet", "melody", "voices", "signatures" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(HeaderPagePath(name, "truth"))) << name;
        const test::TestBitmap clean = test::LoadTestBitmap(HeaderPagePath(name, "tif"));
        const auto staves = truth.OfKind("staff");
        for (const test::PageDegradation d : kHeaderDegradations) {
            const int q = d == test::PageDegradation::None ? 0 : 1;
            if (q == 1 && !test::pageRuns(name))
                continue;
            const auto run = test::RunBarPass(test::DegradePage(clean, d));
            CRecogPage& page = run->Page();
            TStaffParamTable& table = *page.m_pStaffParams;
            // The barlines are aligned before anything is read from the table, because the measure
            // limits used below come from its entries.
            page.AlignSystemBarlines(&table, page.m_pBarTable);
            const int U = std::max<int>(page.m_nUnit, 1);
            for (int s = 0; s < int(staves.size()); ++s) {
                const int g = DetectedStaff(table, *staves[std::size_t(s)]);
                if (g < 0)
                    continue;
                table.SetCurrentWithNeighbours(g);
                // The measure bands depend on the staves above and below, so the neighbours are
                // passed along; a negative index becomes null at the top or bottom of the page.
                TNeighbourStaves n;
                n.pCurrent = &table.aStaff[g];
                n.pPrevious = table.nPrevious >= 0 ? &table.aStaff[table.nPrevious] : nullptr;
                n.pNext = table.nNext >= 0 ? &table.aStaff[table.nNext] : nullptr;
                // The table is one flat array with kBarEntriesPerStaff entries for each staff.
                // Entry 0 is a header in which nRight and nLeft are the first and last index to
                // visit; in the later entries the same fields are pixel columns.
                const TBarEntry* block = page.m_pBarTable + g * kBarEntriesPerStaff;
                // One work object serves the whole staff, so the strokes of successive measures
                // gather in it. Declaring it inside the measure loop would leave just the last
                // measure's strokes for the check.
                TMeasureStrokeWork work;
                for (int k = block[0].nRight; k <= block[0].nLeft && k < kBarEntriesPerStaff; ++k) {
                    TMeasureBands bands;
                    TStaffLineSample L {}, R {};
                    if (page.GetMeasureBands(k, n, L, R, bands, block))
                        page.FindMeasureStrokes(table.aStaff[g], work, bands);
                }
                // Unbeamed stems and barlines of the staff, each covered by a stroke at its columns.
                for (const test::TTruthItem& item : truth.items) {
                    if (item.Int("staff", -1) != s)
                        continue;
                    // Beamed stems, those with a beam count on either side, and grace note stems
                    // are left out of the measurement.
                    const bool stem = item.kind == "stem" && item.Int("left") == 0 && item.Int("right") == 0
                        && item.Int("grace") == 0;
                    if (!stem && item.kind != "barline")
                        continue;
                    bool hit = false;
                    for (int i = 4; i < work.measure.End() && !hit; i += 4) {
                        const std::int16_t* e = work.measure.Entry(i);
                        // A stroke is four numbers: left column, width, height and centre row. For
                        // 100, 3, 60, 200 the columns are 100 to 103 and the rows 200 - 30 = 170
                        // to 230. Columns may miss the engraved box by U, but the rows must really
                        // overlap. The scan starts at 4, past the first group.
                        hit = e[0] <= item.box.right + U && e[0] + e[1] >= item.box.left - U
                            && e[3] - e[2] / 2 < item.box.bottom && e[3] - e[2] / 2 + e[2] > item.box.top;
                    }
                    // A barline the staff's barline table holds separates two measures and lies in
                    // neither: that entry is its stroke. One the table lacks must be a measure's stroke.
                    bool inTable = false;
                    // The search is switched off for stems, so a stem lying close to a table entry
                    // cannot count as covered through it.
                    for (int k = 1; !stem && k <= block[0].nLeft && k < kBarEntriesPerStaff && !inTable; ++k)
                        inTable = block[k].nKind != 0 && block[k].nLeft <= item.box.right + U
                            && block[k].nRight >= item.box.left - U;
                    ++covered[q].all;
                    covered[q].right += hit || inTable ? 1 : 0;
                    if (stem) {
                        ++stems[q].all;
                        stems[q].right += hit ? 1 : 0;
                    } else {
                        ++bars[q].all;
                        bars[q].right += hit ? 1 : 0;
                        barsInTable[q].right += inTable ? 1 : 0;
                    }
                }
            }
        }
    }
    std::printf("unbeamed stems and barlines covered by a measure stroke or the barline table: clean %.1f%% "
                "(%d/%d), degraded %.1f%% (%d/%d)\n",
        covered[0].Percent(), covered[0].right, covered[0].all, covered[1].Percent(), covered[1].right,
        covered[1].all);
    std::printf("  stems under measure strokes: clean %.1f%% (%d/%d), degraded %.1f%% (%d/%d)\n",
        stems[0].Percent(), stems[0].right, stems[0].all, stems[1].Percent(), stems[1].right, stems[1].all);
    std::printf(
        "  barlines under measure strokes: clean %d/%d, degraded %d/%d; in the barline table: clean %d/%d, "
        "degraded %d/%d\n",
        bars[0].right, bars[0].all, bars[1].right, bars[1].all, barsInTable[0].right, bars[0].all,
        barsInTable[1].right, bars[1].all);
    // The separate barline figures are printed without a floor of their own; barlines are held to
    // a limit through the combined share.
    ASSERT_GT(stems[0].all, 0);
    EXPECT_GE(covered[0].Percent(), 97.0);
    EXPECT_GE(stems[0].Percent(), 97.0);
    if (!test::fewPages()) {
        EXPECT_GE(covered[1].Percent(), 97.0);
        EXPECT_GE(stems[1].Percent(), 97.0);
    }
}

// The barline kind of an engraved barline glyph.
int EngravedBarKind(const test::TTruthItem& bar)
{
    // A barline without a glyph value counts as a plain one, and so does any glyph not listed
    // below: both give kind 1.
    const std::string glyph = bar.values.count("glyph") ? bar.values.at("glyph") : "|";
    if (glyph == "||")
        return 2;
    if (glyph == "|.")
        return 3;
    if (glyph == ".|:")
        return 4;
    if (glyph == ":|.")
        return 5;
    return 1;
}

// Compares whole systems: a system counts as right when each of its staves was matched to an
// engraved one and has the same barlines in the same places. The kinds are measured separately,
// from the page's barline manager.
TEST(HeaderPages, BarlineColumnsOfTheSystems)
{
    TShare systems[2], kinds[2];
    for (const char* name : { "piano", "choir", "quartet", "duet", "repeats", "melody", "voices", "curves",
             "signatures", "clefs" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(HeaderPagePath(name, "truth"))) << name;
        const test::TestBitmap clean = test::LoadTestBitmap(HeaderPagePath(name, "tif"));
        const auto staves = truth.OfKind("staff");
        for (const test::PageDegradation d : kHeaderDegradations) {
            const int q = d == test::PageDegradation::None ? 0 : 1;
            if (q == 1 && !test::pageRuns(name))
                continue;
            const auto run = test::RunBarPass(test::DegradePage(clean, d));
            CRecogPage& page = run->Page();
            TStaffParamTable& table = *page.m_pStaffParams;
            page.AlignSystemBarlines(&table, page.m_pBarTable);
            const int U = std::max<int>(page.m_nUnit, 1);
            // The engraved staff of each detected one.
            std::vector<int> engraved(std::size_t(table.StaffCount()), -1);
            for (int s = 0; s < int(staves.size()); ++s) {
                const int g = DetectedStaff(table, *staves[std::size_t(s)]);
                if (g >= 0)
                    engraved[std::size_t(g)] = s;
            }
            int h = 0;
            // The sizes split the detected staves into consecutive systems, with h as the first
            // staff of the present one. It must advance by size on each turn, or the later systems
            // would be compared with the wrong staves.
            for (const int size : page.HeaderSystemSizes()) {
                bool all = true;
                for (int g = h; g < h + size && g < table.StaffCount(); ++g) {
                    const int s = engraved[std::size_t(g)];
                    // A detected staff without an engraved partner fails its system, but the loop
                    // goes on so that mismatches on the remaining staves are still printed.
                    if (s < 0) {
                        all = false;
                        continue;
                    }
                    // Engraved boxes hold a repeat's dots and a double barline's strokes.
                    std::vector<std::pair<int, int>> truthX;
                    for (const test::TTruthItem* bar : truth.OfKind("barline"))
                        if (bar->Int("staff", -1) == s)
                            truthX.emplace_back(bar->box.left, bar->box.right);
                    std::sort(truthX.begin(), truthX.end());
                    const TBarEntry* b = page.m_pBarTable + g * kBarEntriesPerStaff;
                    const int startX = table.aStaff[g].aSample[0].nX;
                    std::vector<int> found;
                    // Entries within 4 units of the staff's left end are dropped as the opening of
                    // the line, and the entry at the header's last index is not visited either.
                    for (int j = 1; j < b[0].nLeft; ++j)
                        if (b[j].nLeft > startX + 4 * U)
                            found.push_back(b[j].nLeft);
                    // The counts must agree first, which also keeps the pairwise comparison inside
                    // both lists. With U = 3, an engraved box from 500 to 506 accepts a found
                    // column from 491 to 515.
                    bool same = found.size() == truthX.size();
                    for (std::size_t k = 0; k < found.size() && same; ++k)
                        same = found[k] >= truthX[k].first - 3 * U && found[k] <= truthX[k].second + 3 * U;
                    if (!same && q == 0) {
                        std::printf("  %s staff %d:", name, s);
                        for (const int x : found)
                            std::printf(" %d", x);
                        std::printf("  engraved:");
                        for (const auto& x : truthX)
                            std::printf(" %d-%d", x.first, x.second);
                        std::printf("\n");
                    }
                    all = all && same;
                }
                ++systems[q].all;
                systems[q].right += all ? 1 : 0;
                h += size;
            }
            // The kinds reported for the systems' first staves.
            const CLocMgrBarline& mgr = page.m_locPage.m_mgrBarline;
            // Each reported barline is compared with the first engraved one on its staff that lies
            // within 2 units of it. One without such a partner is not counted here, so this share
            // measures the kind alone; missing or extra barlines show up in the systems' share.
            for (int i = 0; i < mgr.GetCount(); ++i) {
                const TBarlineData& found = mgr.GetBarline(i);
                const int s = found.nStaff < int(engraved.size()) ? engraved[std::size_t(found.nStaff)] : -1;
                for (const test::TTruthItem* bar : truth.OfKind("barline"))
                    if (bar->Int("staff", -1) == s && bar->box.left <= found.rect.right + 2 * U
                        && found.rect.left <= bar->box.right + 2 * U) {
                        ++kinds[q].all;
                        kinds[q].right += found.nValue == EngravedBarKind(*bar) ? 1 : 0;
                        break;
                    }
            }
        }
    }
    std::printf(
        "barline columns: systems clean %.1f%% (%d/%d), degraded %.1f%% (%d/%d); kinds clean %.1f%% (%d/%d), "
        "degraded %.1f%% (%d/%d)\n",
        systems[0].Percent(), systems[0].right, systems[0].all, systems[1].Percent(), systems[1].right,
        systems[1].all, kinds[0].Percent(), kinds[0].right, kinds[0].all, kinds[1].Percent(), kinds[1].right,
        kinds[1].all);
    ASSERT_GT(systems[0].all, 0);
    // Systems are judged as a whole, so a single wrong barline on one staff costs the entire
    // system, while the kinds' share is counted by barline.
    EXPECT_GE(systems[0].Percent(), 98.0);
    EXPECT_GE(kinds[0].Percent(), 95.0);
    if (!test::fewPages()) {
        EXPECT_GE(systems[1].Percent(), 96.0);
        EXPECT_GE(kinds[1].Percent(), 95.0);
    }
}

} // namespace
} // namespace qm
