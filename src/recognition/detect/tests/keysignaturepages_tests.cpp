// The key-signature recognisers on the engraved pages, clean and degraded, with the oracle symbol
// net: the engraved places of every key's accidentals, the share of engraved signatures the family
// finds with the right kind, count and stave, and the shared band ink against direct reading.
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/keysignature.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/naturalsignature.h"
#include "recognition/detect/sharpsignature.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include "detectionharness.h"
#include "engravedtruth.h"
#include "keysignaturefamily.h"
#include "oracleprodigy.h"
#include "pagetestutil.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace qm {
namespace {

const char* const kKeyPages[] = { "keysharps", "keyflats", "clefs", "piano", "melody", "repeats" };

std::string KeyPagePath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

// One engraved signature: its staff, kind, clef and the boxes of its accidentals left to right.
struct TTruthKey
{
    int staff = 0;
    int kind = 0;
    int clef = SIGCLEF_NONE;
    CRect box;
    std::vector<CRect> glyphs;
};

// The signature clef of a clef item: the C clefs by the line their middle stands on.
int SignatureClefOf(const test::TTruthItem& clef, const test::TTruthItem& staff)
{
    const std::string glyph = clef.values.count("glyph") ? clef.values.at("glyph") : "";
    if (glyph.rfind("clefs.G", 0) == 0)
        return SIGCLEF_TREBLE;
    if (glyph.rfind("clefs.F", 0) == 0)
        return SIGCLEF_BASS;
    if (glyph.rfind("clefs.C", 0) != 0)
        return SIGCLEF_NONE;
    const std::vector<double> rows = staff.Rows();
    if (rows.size() < 5)
        return SIGCLEF_NONE;
    const double middle = (clef.box.top + clef.box.bottom) / 2.0;
    int line = 0;
    for (int k = 1; k < 5; ++k)
        if (std::fabs(rows[std::size_t(k)] - middle) < std::fabs(rows[std::size_t(line)] - middle))
            line = k;
    switch (line) {
    case 1:
        return SIGCLEF_TENOR;
    case 2:
        return SIGCLEF_ALTO;
    case 4:
        return SIGCLEF_SOPRANO;
    default:
        return SIGCLEF_NONE; // mezzo-soprano and baritone: no recogniser of their own
    }
}

std::vector<TTruthKey> TruthKeys(const test::TEngravedTruth& truth)
{
    const auto staves = truth.OfKind("staff");
    std::vector<TTruthKey> keys;
    for (const test::TTruthItem& item : truth.items) {
        if (item.kind != "key" && item.kind != "keycancel")
            continue;
        TTruthKey key;
        key.staff = item.Int("staff", -1);
        key.box = item.box;
        const double alter = item.values.count("alter") ? std::atof(item.values.at("alter").c_str()) : 0.0;
        key.kind = item.kind == "keycancel" ? KEYSIGN_NATURALS : (alter > 0 ? KEYSIGN_SHARPS : KEYSIGN_FLATS);
        for (const test::TTruthItem& glyph : truth.items)
            if (glyph.kind == "keyglyph" && glyph.Int("staff", -2) == key.staff
                && item.box.PtInRect(glyph.Centre()))
                key.glyphs.push_back(glyph.box);
        std::sort(key.glyphs.begin(), key.glyphs.end(),
            [](const CRect& a, const CRect& b) { return a.left < b.left; });
        int clefX = -1;
        for (const test::TTruthItem* clef : truth.OfKind("clef"))
            if (clef->Int("staff", -1) == key.staff && clef->box.left < item.box.left
                && clef->box.left > clefX && key.staff >= 0 && key.staff < int(staves.size())) {
                clefX = clef->box.left;
                key.clef = SignatureClefOf(*clef, *staves[std::size_t(key.staff)]);
            }
        if (!key.glyphs.empty())
            keys.push_back(key);
    }
    return keys;
}

// The staff position nearest to where an accidental glyph marks its note: the middle of a sharp or
// a natural, the middle of a flat's bowl (a spacing above its lowest row).
int EngravedPosition(const CRect& glyph, int kind, const test::TTruthItem& staff)
{
    const std::vector<double> rows = staff.Rows();
    const double sp = (rows.back() - rows.front()) / (rows.size() - 1);
    const double y = kind == KEYSIGN_FLATS ? glyph.bottom - 0.55 * sp : (glyph.top + glyph.bottom) / 2.0;
    return int(std::lround((y - rows.front()) / (sp / 2)));
}

// The record box stands where the engraved accidental does: its centre column within the tolerance
// of the glyph's and its middle row inside the glyph.
bool KeyBoxMatches(const TRectXYWH& box, const CRect& glyph, double tolerance)
{
    const double dx = (box.x + box.width / 2.0) - (glyph.left + glyph.right) / 2.0;
    const int my = box.y + box.height / 2;
    return std::fabs(dx) <= tolerance && my >= glyph.top && my < glyph.bottom;
}

bool KeyRecordMatches(const TLocKeySign& r, const TTruthKey& key, double tolerance)
{
    if (r.stave != key.staff || r.kind != key.kind || r.count != int(key.glyphs.size()))
        return false;
    for (int k = 0; k < r.count; ++k)
        if (!KeyBoxMatches(r.boxes[k], key.glyphs[std::size_t(k)], tolerance))
            return false;
    return true;
}

// A cancellation the natural rows can find: its naturals stand at the first places of one of the
// rows (not the soprano places, nor a cancellation of only the later accidentals of a key).
bool NaturalsStartARow(const TTruthKey& key, const test::TTruthItem& staff)
{
    for (int row = 0; row < NaturalSignatureRecognizer::kRows; ++row) {
        bool same = true;
        for (std::size_t k = 0; k < key.glyphs.size() && same; ++k)
            same = EngravedPosition(key.glyphs[k], KEYSIGN_NATURALS, staff)
                == NaturalSignatureRecognizer::RowPositions(row)[k];
        if (same)
            return true;
    }
    return false;
}

struct TKeyFamilyPage
{
    std::unique_ptr<test::BarPassRun> run;
    std::vector<test::TKeyFamilyBlock> blocks;
    long long columnReads = 0;
    long long imageReads = 0;
};

TKeyFamilyPage RunKeyFamily(const test::TestBitmap& bitmap, const test::TEngravedTruth& truth, bool bCached)
{
    TKeyFamilyPage result;
    result.run = test::RunBarPass(bitmap);
    CRecogPage& page = result.run->Page();
    CLocPage& located = page.m_locPage;
    test::OracleProdigy nets(truth);
    located.SetNets(&nets);
    test::SetUpLocatedStaves(page);
    test::FillStemCandidatesFromStrokes(located);
    CKeySignatureInk ink(located.GetRleImage(), bCached);
    result.blocks = test::RunKeySignatureFamily(located, &ink);
    result.columnReads = ink.ColumnReads();
    result.imageReads = ink.ImageReads();
    located.SetNets(nullptr);
    return result;
}

TEST(KeySignaturePages, PositionTablesAgreeWithTheEngravedKeys)
{
    // Every table of places (sharps and flats per clef, the natural rows) against the accidentals
    // LilyPond engraved.
    int checked = 0;
    for (const char* name : { "keysharps", "keyflats" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(KeyPagePath(name, "truth")));
        const auto staves = truth.OfKind("staff");
        for (const TTruthKey& key : TruthKeys(truth)) {
            if (key.kind == KEYSIGN_NATURALS || key.clef == SIGCLEF_NONE)
                continue;
            int positions[7] = { -100, -100, -100, -100, -100, -100, -100 };
            if (key.kind == KEYSIGN_SHARPS && key.clef == SIGCLEF_TREBLE)
                TrebleSharpSignatureRecognizer(nullptr).SetupExpectedPositions(positions);
            else if (key.kind == KEYSIGN_SHARPS && key.clef == SIGCLEF_BASS)
                BassSharpSignatureRecognizer(nullptr).SetupExpectedPositions(positions);
            else
                GetKeyPositions(key.kind, key.clef, positions);
            // The natural rows repeat the sharp and flat places of the four clefs they cover.
            const int row
                = key.clef == SIGCLEF_SOPRANO ? -1 : 2 * key.clef + (key.kind == KEYSIGN_FLATS ? 1 : 0);
            for (std::size_t k = 0; k < key.glyphs.size(); ++k) {
                const int engraved
                    = EngravedPosition(key.glyphs[k], key.kind, *staves[std::size_t(key.staff)]);
                EXPECT_EQ(positions[k], engraved) << name << " staff " << key.staff << " clef " << key.clef
                                                  << " kind " << key.kind << " accidental " << k + 1;
                if (row >= 0) {
                    EXPECT_EQ(NaturalSignatureRecognizer::RowPositions(row)[k], engraved)
                        << name << " natural row " << row + 1 << " accidental " << k + 1;
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

struct TKeyPageVariant
{
    const char* name;
    test::PageDegradation degradation;
    double rotation;
    // The page holder turns a page by shears of whole pixels and the turned truth follows the exact
    // turn: on a turned page the truth's own play (up to 2.5 pixels, as for its staff rows) is added.
    double tolerance;
};

TEST(KeySignaturePages, FamilyFindsTheEngravedSignaturesOnCleanAndDegradedPages)
{
    const TKeyPageVariant variants[] = {
        { "clean", test::PageDegradation::None, 0.0, 2.0 },
        { "turned 0.5", test::PageDegradation::Rotate05, 0.5, 4.5 },
        { "noise", test::PageDegradation::SaltAndPepper, 0.0, 2.0 },
        { "blurred", test::PageDegradation::BlurThreshold, 0.0, 2.0 },
    };
    const char* const clefNames[] = { "treble", "bass", "tenor", "alto", "none", "soprano" };
    const char* const kindNames[] = { "sharps", "flats", "naturals" };
    for (const TKeyPageVariant& variant : variants) {
        // With few pages, a degraded variant runs a few pages: they reach its code, and the floors
        // hold over all pages in the full run.
        const bool allPages = variant.degradation == test::PageDegradation::None || !test::fewPages();
        // Per clef and kind: found and engraved signatures of each count.
        std::map<std::string, std::pair<int, int>> table;
        int found = 0;
        int total = 0;
        int naturalsFound = 0;
        int naturals = 0;
        for (const char* name : kKeyPages) {
            if (!allPages && !test::pageRuns(name))
                continue;
            test::TEngravedTruth truth;
            ASSERT_TRUE(truth.Load(KeyPagePath(name, "truth")));
            // Which cancellations the rows can find is read on the unturned page.
            const std::vector<TTruthKey> cleanKeys = TruthKeys(truth);
            const auto cleanStaves = truth.OfKind("staff");
            std::vector<bool> reachableKeys;
            for (const TTruthKey& key : cleanKeys)
                reachableKeys.push_back(key.kind != KEYSIGN_NATURALS
                    || (key.staff >= 0 && NaturalsStartARow(key, *cleanStaves[std::size_t(key.staff)])));
            const test::TestBitmap clean = test::LoadTestBitmap(KeyPagePath(name, "tif"));
            const test::TestBitmap bitmap = test::DegradePage(clean, variant.degradation);
            if (variant.rotation != 0.0)
                truth = truth.Rotated(variant.rotation, bitmap.header.biWidth, bitmap.header.biHeight);
            const TKeyFamilyPage page = RunKeyFamily(bitmap, truth, true);
            int records = 0;
            for (const auto& block : page.blocks) {
                records += int(block.records.size());
                EXPECT_LE(block.records.size(), std::size_t(kKeySignBlockSize));
            }
            const std::vector<TTruthKey> keys = TruthKeys(truth);
            ASSERT_EQ(keys.size(), cleanKeys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const TTruthKey& key = keys[i];
                const bool cancel = key.kind == KEYSIGN_NATURALS;
                if (key.glyphs.size() < 2 || (!cancel && key.clef == SIGCLEF_NONE))
                    continue;
                const bool reachable = reachableKeys[i];
                bool hit = false;
                for (const auto& block : page.blocks)
                    for (const TLocKeySign& r : block.records)
                        hit = hit || KeyRecordMatches(r, key, variant.tolerance);
                const std::string row = (cancel ? std::string(reachable ? "" : "other ")
                                                : std::string(clefNames[key.clef]) + " ")
                    + kindNames[key.kind] + " " + std::to_string(key.glyphs.size());
                table[row].first += hit ? 1 : 0;
                table[row].second += 1;
                if (cancel) {
                    naturals += reachable ? 1 : 0;
                    naturalsFound += reachable && hit ? 1 : 0;
                } else {
                    total += 1;
                    found += hit ? 1 : 0;
                }
                if ((!hit && std::getenv("QM_KEY_DEBUG")) || std::getenv("QM_KEY_DEBUG_ALL")) {
                    std::printf("missed %s %s staff %d at %d,%d\n", name, row.c_str(), key.staff,
                        int(key.box.left), int(key.box.top));
                    for (const CRect& g : key.glyphs)
                        std::printf("   glyph %d..%d x %d..%d\n", int(g.left), int(g.right), int(g.top),
                            int(g.bottom));
                    for (const auto& block : page.blocks)
                        for (const TLocKeySign& r : block.records) {
                            const TRectXYWH b = r.GetBounds();
                            if (r.stave != key.staff || b.x > key.box.right || b.x + b.width < key.box.left)
                                continue;
                            std::printf("   %s kind %d count %d:", block.name.c_str(), r.kind, r.count);
                            for (int k = 0; k < r.count; ++k)
                                std::printf(" [%d %d %d %d]", r.boxes[k].x, r.boxes[k].y, r.boxes[k].width,
                                    r.boxes[k].height);
                            std::printf("\n");
                        }
                }
            }
            std::printf("[ keys     ] %-10s %-10s %d records in %zu blocks\n", variant.name, name, records,
                page.blocks.size());
        }
        for (const auto& entry : table)
            std::printf("[ keys     ] %-10s %-20s %d / %d\n", variant.name, entry.first.c_str(),
                entry.second.first, entry.second.second);
        std::printf("[ keys     ] %-10s signatures %d / %d, cancelling naturals %d / %d\n", variant.name,
            found, total, naturalsFound, naturals);
        const double least = variant.degradation == test::PageDegradation::None ? 0.97 : 0.95;
        if (allPages) {
            EXPECT_GE(found, least * total) << variant.name;
            EXPECT_GE(naturalsFound, 0.95 * naturals) << variant.name;
        }
    }
}

TEST(KeySignaturePages, SharedBandInkGivesTheRecordsOfDirectReading)
{
    for (const char* name : { "keysharps", "keyflats" }) {
        test::TEngravedTruth truth;
        ASSERT_TRUE(truth.Load(KeyPagePath(name, "truth")));
        const test::TestBitmap bitmap = test::LoadTestBitmap(KeyPagePath(name, "tif"));
        const TKeyFamilyPage cached = RunKeyFamily(bitmap, truth, true);
        const TKeyFamilyPage direct = RunKeyFamily(bitmap, truth, false);
        ASSERT_EQ(cached.blocks.size(), direct.blocks.size());
        for (std::size_t b = 0; b < cached.blocks.size(); ++b) {
            const auto& x = cached.blocks[b].records;
            const auto& y = direct.blocks[b].records;
            ASSERT_EQ(x.size(), y.size()) << name << " " << cached.blocks[b].name;
            for (std::size_t i = 0; i < x.size(); ++i) {
                EXPECT_EQ(x[i].stave, y[i].stave);
                EXPECT_EQ(x[i].kind, y[i].kind);
                ASSERT_EQ(x[i].count, y[i].count);
                for (int k = 0; k < x[i].count; ++k) {
                    EXPECT_EQ(x[i].boxes[k].x, y[i].boxes[k].x);
                    EXPECT_EQ(x[i].boxes[k].y, y[i].boxes[k].y);
                    EXPECT_EQ(x[i].boxes[k].width, y[i].boxes[k].width);
                    EXPECT_EQ(x[i].boxes[k].height, y[i].boxes[k].height);
                }
            }
        }
        std::printf("[ keys     ] %-10s image reads: %lld direct, %lld cached (+ %lld band columns)\n", name,
            direct.imageReads, cached.imageReads, cached.columnReads);
        EXPECT_LT(cached.imageReads, direct.imageReads / 10);
    }
}

} // namespace
} // namespace qm
