// Rests, fingerings and arpeggios on the engraved pages, clean and degraded: every truth symbol's
// box grown by 2 pixels (staff lines intact) is a leftover candidate of its staff, asked of the
// rest tracer (shape tests, then the rest net) and the fingering finder with oracle nets and an
// empty word list; the arpeggios become segments attached to chords made from the truth's heads.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "testdata.h"

#include "recognition/detect/fingeringfinder.h"
#include "recognition/detect/locarpeggioset.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/resttracer.h"
#include "recognition/locate/locmgrrest.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qm {
namespace {

// Each name needs both a .truth and a .tif file in the engraved folder: the runs below load the
// two as a pair. The clean condition and the pass test go through the whole list, so a page added
// here changes the shares that both of them check.
const char* const kLeftoverPages[]
    = { "melody", "piano", "quartet", "duet", "choir", "repeats", "signatures", "voices", "clefs", "curves",
          "keyflats", "keysharps", "rests", "jumps", "graces", "ossia", "sonatina", "twovoices", "cclefs" };

std::string LeftoverPagePath(const std::string& name, const char* extension)
{
    // For "melody" and "tif" this gives the test data path of
    // analysis/tests/data/engraved/melody.tif.
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

// The rest kind of a truth rest's duration log (0 whole .. 5 32nd).
int KindOfDuration(int dur)
{
    // Adding the log works only while the REST_ kinds are consecutive from whole to 32nd: 0 gives
    // REST_WHOLE and 5 the sixth kind. A missing duration, read as -1 by the callers, and a 64th
    // (6) both give REST_NONE.
    return dur >= 0 && dur <= 5 ? REST_WHOLE + dur : REST_NONE;
}

// The counts of one page, or of several once summed by Add. Each "right" count is a part of the
// count named beside it, and Share turns the two into a proportion.
struct TLeftoverFigures
{
    int rests = 0;
    int restsRight = 0;
    int restsByShape = 0; // found by the shape tests, before the rest net
    // Boxes of symbols that are not rests, fingerings included, so a fingering taken for a rest
    // shows up in othersAsRests.
    int others = 0;
    int othersAsRests = 0;
    int fingerings = 0;
    int fingeringsRight = 0;
    // Counts staves and not arpeggios: one that spans staves 0 to 1 adds two.
    int arpeggioStaves = 0;
    int arpeggioStavesRight = 0;
    // Time spent in the rest tests over all candidates, whether or not they are rests; the
    // fingering finder is outside it.
    double restMicroseconds = 0.0;
    std::map<int, std::pair<double, int>> microsecondsByKind; // truth kind: total, count

    // Sums member by member, so a new counter has to be added here too or it stays at its initial
    // value in the totals of a condition.
    void Add(const TLeftoverFigures& o)
    {
        rests += o.rests;
        restsRight += o.restsRight;
        restsByShape += o.restsByShape;
        others += o.others;
        othersAsRests += o.othersAsRests;
        fingerings += o.fingerings;
        fingeringsRight += o.fingeringsRight;
        arpeggioStaves += o.arpeggioStaves;
        arpeggioStavesRight += o.arpeggioStavesRight;
        restMicroseconds += o.restMicroseconds;
        // operator[] starts a kind not seen before at a zero pair, so kinds that occur on only
        // some pages add up correctly.
        for (const auto& k : o.microsecondsByKind) {
            microsecondsByKind[k.first].first += k.second.first;
            microsecondsByKind[k.first].second += k.second.second;
        }
    }
    // With nothing to count the share is 1.0, so a set of pages without a given symbol passes its
    // floor instead of dividing by zero.
    static double Share(int a, int b) { return b ? double(a) / b : 1.0; }
};

// A score builder of one system holding every staff of the page, whose chords are the truth's
// heads grouped by their stem's columns; it records the arpeggios made.
class TruthChords : public IArpeggioTarget
{
public:
    // One call of AddArpeggio: the staff and chord it was for, the arpeggio it continues (null if
    // none) and the handle that was returned for it.
    struct TMade
    {
        int staff;
        CRect event;
        CArpeggioChunk* pPrevious;
        CArpeggioChunk* pMade;
    };

    // At least one staff is kept, so m_events is not empty even when no staff was located. Heads
    // whose truth staff number lies beyond the located count are dropped, as are grace heads,
    // which therefore cannot be the chord an arpeggio is expected at.
    TruthChords(const test::TEngravedTruth& truth, int staves)
        : m_staves(std::max(staves, 1))
        , m_events(std::size_t(m_staves))
    {
        for (const test::TTruthItem* pHead : truth.OfKind("head")) {
            const int staff = pHead->Int("staff", -1);
            if (staff < 0 || staff >= m_staves || pHead->Int("grace"))
                continue;
            std::vector<CRect>& chords = m_events[std::size_t(staff)];
            // A head joins a chord whose left edge is at most 3 pixels away, measured against the
            // union built so far. With a chord at 100, a head at 102 joins it and one at 104
            // starts a new chord.
            auto it = std::find_if(chords.begin(), chords.end(),
                [&](const CRect& c) { return std::abs(c.left - pHead->box.left) <= 3; });
            if (it == chords.end())
                chords.push_back(pHead->box);
            else
                it->UnionRect(&*it, &pHead->box);
        }
        // Left to right order matters twice: the scoring takes the first chord right of an
        // arpeggio, and the event handles are made from positions in this list, so it must not be
        // reordered after this.
        for (auto& chords : m_events)
            std::sort(
                chords.begin(), chords.end(), [](const CRect& a, const CRect& b) { return a.left < b.left; });
    }
    const std::vector<CRect>& Chords(int staff) const { return m_events[std::size_t(staff)]; }

    // With a single system holding every staff, an arpeggio across several staves stays within one
    // system.
    int GetSystemCount() const override { return 1; }
    bool SetSystemCursor(int, int n) override { return n == 0; }
    int GetCursorStaffCount(int) const override { return m_staves; }
    bool SetStaffCursor(int, int n) override
    {
        // The cursor is stored even when it is out of range. GetStaffEvents and AddArpeggio index
        // with it unchecked, so the caller has to stop when this returns false.
        m_staff = n;
        return n >= 0 && n < m_staves;
    }
    std::vector<TArpeggioEvent> GetStaffEvents(int) override
    {
        // The event pointers are made-up handles that this class does not dereference. Chord i
        // gets 8 * (i + 1), so chord 0 is 8 and not null, and chord 2 is 24; AddArpeggio turns
        // them back into an index.
        std::vector<TArpeggioEvent> events;
        const std::vector<CRect>& chords = m_events[std::size_t(m_staff)];
        for (std::size_t i = 0; i < chords.size(); ++i)
            events.push_back(
                TArpeggioEvent { reinterpret_cast<CVerticalEventChunk*>(8 * (i + 1)), chords[i] });
        return events;
    }
    CArpeggioChunk* AddArpeggio(
        int, CVerticalEventChunk* pEvent, const CRect&, CArpeggioChunk* pPrevious) override
    {
        // Another made-up handle: 16 for the first arpeggio, 32 for the second. It must not be
        // null, because the scoring reads a non-null pPrevious as a continued arpeggio.
        auto* pMade = reinterpret_cast<CArpeggioChunk*>(std::uintptr_t(16 * (made.size() + 1)));
        // Undoes the numbering of GetStaffEvents: 24 / 8 - 1 = 2. The index is valid only for the
        // staff the cursor stood on when the events were handed out, so the cursor must not have
        // moved since.
        const std::size_t index = reinterpret_cast<std::uintptr_t>(pEvent) / 8 - 1;
        made.push_back(TMade { m_staff, m_events[std::size_t(m_staff)][index], pPrevious, pMade });
        return pMade;
    }
    std::vector<TMade> made;

private:
    // Must stay declared before m_events, whose size is taken from it during construction.
    int m_staves;
    std::vector<std::vector<CRect>> m_events;
    int m_staff = 0;
};

class EmptyWords : public DummyOcr
{
};

// The located staff of each truth staff: the one whose middle line passes within a quarter of its
// height of the truth staff's middle; -1 for a staff the page's staff table does not hold (a small
// ossia staff), so the numbers of the staves below it do not shift.
std::vector<int> LocatedStaffOfTruth(const test::TEngravedTruth& truth, CLocPage& located)
{
    // Indexed by the truth's staff number and filled with -1 wherever a number is skipped or finds
    // no located staff.
    std::vector<int> map;
    for (const test::TTruthItem* pStaff : truth.OfKind("staff")) {
        const int n = pStaff->Int("staff", -1);
        if (n < 0)
            continue;
        if (int(map.size()) <= n)
            map.resize(std::size_t(n) + 1, -1);
        const CPoint c = pStaff->Centre();
        for (int k = 0; k < located.GetStaveCount(); ++k) {
            // The lines are sampled at the truth staff's own centre column, so on a turned page
            // both heights are compared at the same place. Without lines there is no first or last
            // line to measure.
            const TStaffLineSample lines = located.GetStave(k)->LinesAt(c.x);
            if (lines.nLines <= 0)
                continue;
            const int middle = lines.GetLineY(lines.nLines / 2);
            const int height = lines.GetLineY(lines.nLines - 1) - lines.GetLineY(0);
            // The quarter is tested without a division: for a staff 80 pixels high, a distance of
            // 20 passes and 21 does not. The search does not stop at a match, so the last located
            // staff that passes is kept.
            if (4 * std::abs(middle - c.y) <= height)
                map[std::size_t(n)] = k;
        }
    }
    return map;
}

// Runs one page under one condition and returns its counts. The work happens in a pass that the
// harness calls with the located page; the pass writes to figures by reference, so the counts are
// complete only after RunPage. Failures use EXPECT because the fatal ASSERT macros need a function
// returning void.
TLeftoverFigures RunLeftoverPage(const std::string& name, test::PageDegradation degradation)
{
    test::TEngravedTruth truth;
    std::string error;
    EXPECT_TRUE(truth.Load(LeftoverPagePath(name, "truth"), &error)) << error;
    const test::TestBitmap clean = test::LoadTestBitmap(LeftoverPagePath(name, "tif"));
    const test::TestBitmap bitmap = test::DegradePage(clean, degradation);
    // The truth has to turn with the pixels, or the boxes would miss their symbols. The height of
    // a bitmap header is negative for rows stored top-down, hence the absolute value.
    if (degradation == test::PageDegradation::Rotate05)
        truth = truth.Rotated(0.5, clean.header.biWidth, std::abs(clean.header.biHeight));
    TLeftoverFigures figures;
    test::CDetectionHarness harness;
    harness.AddPass("leftovers", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy& nets) {
        located.SetNets(&nets);
        EmptyWords words;
        page.m_pOcr = &words;
        const int staves = located.GetStaveCount();
        // One buffer per staff and buffer number in a flat list: buffer b of staff n is at n *
        // kTraceBuffers + b. The outer vector is not resized after the pointers are taken, so they
        // stay valid for the whole pass.
        std::vector<std::vector<std::int16_t>> storage(std::size_t(staves) * TLocStaveParams::kTraceBuffers);
        std::vector<std::int16_t*> buffers(storage.size());
        for (std::size_t i = 0; i < storage.size(); ++i) {
            storage[i].assign(TLocStaveParams::kTraceBufferLength, 0);
            buffers[i] = storage[i].data();
        }
        for (int n = 0; n < staves; ++n)
            located.GetStave(n)->Params().traceBuffers
                = &buffers[std::size_t(n) * TLocStaveParams::kTraceBuffers];
        // Long enough for the longer side of the page, with 16 entries to spare. The tracer
        // receives a raw pointer to it, so the vector is declared first and outlives the tracer.
        std::vector<std::int16_t> profile(
            std::size_t(std::max(located.GetPageWidth(), located.GetPageHeight()) + 16));
        CRestTracer tracer(
            &located, located.GetRleImage(), nullptr, page.m_pStaffParams, nullptr, profile.data());
        const std::vector<int> staffOf = LocatedStaffOfTruth(truth, located);
        for (const test::TTruthItem& item : truth.items) {
            const int n = item.Int("staff", -1);
            // Symbols on a staff that was not located get -1 and are skipped below, so they count
            // neither as hits nor as misses.
            const int staff = n >= 0 && n < int(staffOf.size()) ? staffOf[std::size_t(n)] : -1;
            if (item.kind == "staff" || item.kind == "#" || staff < 0)
                continue;
            // A rest shorter than a 32nd has no kind of the recogniser: it is neither scored as a rest
            // nor as another symbol.
            if (item.kind == "rest" && KindOfDuration(item.Int("dur", -1)) == REST_NONE)
                continue;
            // Growing a box at the page edge could push it outside the page, so it is clipped
            // afterwards.
            CRect candidate = item.box;
            candidate.InflateRect(2, 2);
            located.ClipCRect(candidate);
            const auto start = std::chrono::steady_clock::now();
            int kind = 0;
            int score = 0;
            // The tracer works on a copy, so the fallback and the fingering finder still see the
            // candidate's own bounds.
            CRect r = candidate;
            const bool byShape = tracer.RecognizeRest(r, staff, kind, score);
            // The net is asked only when the shape tests find nothing; both report through kind,
            // and restsByShape keeps the two ways apart.
            if (!byShape) {
                tracer.FindRestInBox(
                    TRectXYWH { candidate.left, candidate.top, candidate.Width(), candidate.Height() },
                    *located.GetStave(staff), kind);
            }
            const double us
                = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            figures.restMicroseconds += us;
            // A range test, which again relies on the rest kinds being consecutive.
            const bool isRest = kind >= REST_WHOLE && kind <= REST_THIRTY_SECOND;
            if (item.kind == "rest") {
                const int expected = KindOfDuration(item.Int("dur", -1));
                ++figures.rests;
                // Only the exact kind counts: a quarter rest read as an eighth is a miss, and it
                // is printed with its place.
                figures.restsRight += kind == expected ? 1 : 0;
                figures.restsByShape += byShape && kind == expected ? 1 : 0;
                figures.microsecondsByKind[expected].first += us;
                ++figures.microsecondsByKind[expected].second;
                if (kind != expected)
                    std::printf("  %s: rest of kind %d at %d,%d taken as %d\n", name.c_str(), expected,
                        int(item.box.left), int(item.box.top), kind);
            } else {
                ++figures.others;
                figures.othersAsRests += isRest ? 1 : 0;
            }
            // Only boxes not taken as rests go on to the fingering finder. A fingering read as a
            // rest is therefore scored in othersAsRests alone, while a rest that was missed is
            // still offered as a fingering.
            if (isRest)
                continue;
            const TRectXYWH box { candidate.left, candidate.top, candidate.Width(), candidate.Height() };
            // The finder's hits pile up over the page, so the size before the call is the index of
            // the hit this candidate may add. It is read only if the candidate was taken, as no
            // such entry need exist otherwise.
            const std::size_t before = located.m_fingeringFinder.GetHits().size();
            const bool taken
                = located.m_fingeringFinder.TestCandidate(box, staff, located.GetStave(staff)->Params());
            if (item.kind == "fingering") {
                ++figures.fingerings;
                const int finger
                    = std::atoi(item.values.count("text") ? item.values.at("text").c_str() : "0");
                figures.fingeringsRight
                    += taken && located.m_fingeringFinder.GetHits()[before].nFinger == finger ? 1 : 0;
            }
        }
        // The arpeggios, each handed over as two pieces.
        located.m_arpeggios.Clear();
        const std::vector<const test::TTruthItem*> arpeggios = truth.OfKind("arpeggio");
        for (const test::TTruthItem* pArpeggio : arpeggios) {
            CRect box = pArpeggio->box;
            box.InflateRect(2, 2);
            // The two pieces meet at the middle row: a box from 100 to 200 becomes 100..150 and
            // 150..200. The set has to join them again, or each half would be scored as an
            // arpeggio of its own.
            const int middle = (box.top + box.bottom) / 2;
            const int staff = pArpeggio->Int("staff", 0);
            located.m_arpeggios.AddSegment(CRect(box.left, box.top, box.right, middle), staff);
            located.m_arpeggios.AddSegment(CRect(box.left, middle, box.right, box.bottom), staff);
        }
        TruthChords chords(truth, staves);
        // Boxes and staff spans are copied before the transfer, so the scoring does not depend on
        // what the transfer leaves in the set.
        std::vector<CRect> candidates;
        std::vector<std::pair<int, int>> spans;
        for (int k = 0; k < located.m_arpeggios.GetCount(); ++k) {
            candidates.push_back(located.m_arpeggios.GetRect(k));
            spans.emplace_back(located.m_arpeggios.topStaves[k], located.m_arpeggios.bottomStaves[k]);
        }
        located.m_arpeggios.TransferToScore(chords, 0);
        // Every staff a truth arpeggio spans gets one arpeggio at the first chord right of it.
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            // Every staff of the span is scored separately, so an arpeggio over two staves that is
            // attached on only one of them is half right.
            for (int staff = spans[k].first; staff <= spans[k].second; ++staff) {
                ++figures.arpeggioStaves;
                const CRect& c = candidates[k];
                const std::vector<CRect>& list = chords.Chords(staff);
                // The expected chord starts at or beyond the arpeggio's right edge and shares rows
                // with it; chords entirely above or below are passed over.
                const auto next = std::find_if(list.begin(), list.end(), [&](const CRect& e) {
                    return e.left >= c.right && e.top <= c.bottom && e.bottom >= c.top;
                });
                // The arpeggio must have been made at exactly that chord. Below the top staff of
                // the span it must also continue an earlier one: for staves 0 to 1, staff 0 may
                // have a null pPrevious but staff 1 may not.
                const bool attached = next != list.end()
                    && std::any_of(chords.made.begin(), chords.made.end(), [&](const TruthChords::TMade& m) {
                           return m.staff == staff && m.event == *next
                               && (staff == spans[k].first || m.pPrevious != nullptr);
                       });
                figures.arpeggioStavesRight += attached ? 1 : 0;
            }
        }
        // The word list, the trace buffers and the pointers to them are locals of this pass, so
        // the page must let go of them before they are destroyed.
        page.m_pOcr = nullptr;
        for (int n = 0; n < staves; ++n)
            located.GetStave(n)->Params().traceBuffers = nullptr;
        located.SetNets(nullptr);
    });
    const test::TPageRun run = harness.RunPage(name, bitmap, truth);
    EXPECT_TRUE(run.ok) << name << ": " << run.failure;
    return figures;
}

// Sums the pages of each condition and prints the figures. The floors apply to those sums, so a
// weak page can be made up for by others, and they are checked only when every page was run.
TEST(LeftoverPages, RestsFingeringsAndArpeggiosOnEngravedPages)
{
    const struct
    {
        test::PageDegradation degradation;
        double rests; // the acceptance levels
        double fingerings;
        double arpeggios;
    } conditions[] = {
        { test::PageDegradation::None, 0.97, 0.95, 0.95 },
        { test::PageDegradation::SaltAndPepper, 0.95, 0.95, 0.95 },
        { test::PageDegradation::BlurThreshold, 0.95, 0.95, 0.95 },
        { test::PageDegradation::Rotate05, 0.95, 0.95, 0.95 },
    };
    for (const auto& c : conditions) {
        // With few pages, a degraded condition runs a few pages: they reach its code, and the floors
        // hold over all pages in the full run.
        const bool allPages = c.degradation == test::PageDegradation::None || !test::fewPages();
        TLeftoverFigures all;
        int pages = 0;
        for (const char* name : kLeftoverPages) {
            if (!allPages && !test::pageRuns(name))
                continue;
            all.Add(RunLeftoverPage(name, c.degradation));
            ++pages;
        }
        std::printf("%-14s rests %d/%d right (%.1f%%, %d by shape), other boxes as rests %d/%d (%.2f%%), "
                    "fingerings %d/%d, "
                    "arpeggio staves %d/%d; rest tests %.2f ms per page, %.1f us per candidate\n",
            test::DegradationName(c.degradation), all.restsRight, all.rests,
            100 * TLeftoverFigures::Share(all.restsRight, all.rests), all.restsByShape, all.othersAsRests,
            all.others, 100.0 * all.othersAsRests / std::max(all.others, 1), all.fingeringsRight,
            all.fingerings, all.arpeggioStavesRight, all.arpeggioStaves, all.restMicroseconds / 1000 / pages,
            all.restMicroseconds / std::max(all.rests + all.others, 1));
        for (const auto& k : all.microsecondsByKind)
            std::printf("    rest kind %d: %.1f us per candidate (%d)\n", k.first,
                k.second.first / std::max(k.second.second, 1), k.second.second);
        if (allPages) {
            EXPECT_GE(TLeftoverFigures::Share(all.restsRight, all.rests), c.rests);
            // Integer division makes this strict on small sets: 250 other boxes allow 2 false
            // rests, and fewer than 100 allow none.
            EXPECT_LE(all.othersAsRests, all.others / 100);
            EXPECT_GE(TLeftoverFigures::Share(all.fingeringsRight, all.fingerings), c.fingerings);
            EXPECT_GE(TLeftoverFigures::Share(all.arpeggioStavesRight, all.arpeggioStaves), c.arpeggios);
        }
    }
}

// The location set's leftover-candidate pass over the same candidates: the rests reach the rest
// manager with their kinds, the fingerings the finder, and the candidates taken leave the list.
TEST(LeftoverPages, ThePassFillsTheRestManager)
{
    // Totals over all pages. restItems counts what the rest manager holds, and falseRests the part
    // of it that matches no truth rest.
    int rests = 0, restsPlaced = 0, restItems = 0, falseRests = 0, fingerings = 0, fingeringsTaken = 0;
    int placedButLeft = 0;
    for (const char* name : kLeftoverPages) {
        test::TEngravedTruth truth;
        std::string error;
        ASSERT_TRUE(truth.Load(LeftoverPagePath(name, "truth"), &error)) << error;
        const test::TestBitmap bitmap = test::LoadTestBitmap(LeftoverPagePath(name, "tif"));
        test::CDetectionHarness harness;
        harness.AddPass("leftovers", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy& nets) {
            located.SetNets(&nets);
            EmptyWords words;
            page.m_pOcr = &words;
            const int staves = located.GetStaveCount();
            // Unlike in RunLeftoverPage, one set of buffers is cut from a single block and shared
            // by all staves, so what one staff writes is not kept apart from the next.
            std::vector<std::int16_t> storage(
                std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength, 0);
            std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
            for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
                buffers[k] = storage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
            for (int n = 0; n < staves; ++n)
                located.GetStave(n)->Params().traceBuffers = buffers;
            // Both lists grow together, so candidate i belongs to items[i]. Rests shorter than a
            // 32nd are handed over too: they are not counted as rests below, but an item the
            // manager makes of one adds to falseRests.
            std::vector<TLeftoverCandidate> candidates;
            std::vector<const test::TTruthItem*> items;
            const std::vector<int> staffOf = LocatedStaffOfTruth(truth, located);
            for (const test::TTruthItem& item : truth.items) {
                const int n = item.Int("staff", -1);
                const int staff = n >= 0 && n < int(staffOf.size()) ? staffOf[std::size_t(n)] : -1;
                if (item.kind == "staff" || item.kind == "#" || staff < 0)
                    continue;
                CRect box = item.box;
                box.InflateRect(2, 2);
                located.ClipCRect(box);
                candidates.push_back(TLeftoverCandidate { box, staff });
                items.push_back(&item);
            }
            // The pass removes what it takes from the list and so shifts the positions; this copy
            // keeps the box and staff of each item by its original index.
            const std::vector<TLeftoverCandidate> before = candidates;
            located.RunLeftoverCandidates(candidates, LEFTOVER_RESTS | LEFTOVER_FINGERINGS);
            const CLocMgrRest& mgr = located.m_mgrRest;
            restItems += mgr.GetCount();
            std::vector<bool> used(std::size_t(mgr.GetCount()), false);
            for (std::size_t i = 0; i < items.size(); ++i) {
                const test::TTruthItem& item = *items[i];
                // The box is looked up by its coordinates because positions no longer match after
                // removals. Two candidates with identical boxes cannot be told apart: if one
                // remains, both count as left.
                const bool left = std::any_of(candidates.begin(), candidates.end(),
                    [&](const TLeftoverCandidate& c) { return c.rect == before[i].rect; });
                if (item.kind == "rest" && KindOfDuration(item.Int("dur", -1)) != REST_NONE) {
                    ++rests;
                    const int kind = KindOfDuration(item.Int("dur", -1));
                    bool placed = false;
                    for (int r = 0; r < mgr.GetCount(); ++r) {
                        const TLocRest& rest = mgr.GetRest(r);
                        CRect meet;
                        // A placed rest must have the right staff and value and overlap the truth
                        // box as engraved, without the 2 pixels added to the candidate. The
                        // overlap can be small, since the manager's box need not equal the
                        // candidate.
                        if (rest.nStaff == before[i].nStave && rest.nValue == kind
                            && meet.IntersectRect(&rest.rect, &item.box)) {
                            ++restsPlaced;
                            used[std::size_t(r)] = true;
                            placed = true;
                            break;
                        }
                    }
                    // A rest that was placed must also have left the list; otherwise a later user
                    // of the list would meet the same symbol again.
                    placedButLeft += placed && left ? 1 : 0;
                    if (!placed)
                        std::printf("  %s: rest of kind %d at %d,%d not placed\n", name, kind,
                            int(item.box.left), int(item.box.top));
                } else if (item.kind == "fingering") {
                    ++fingerings;
                    // Leaving the list is all that is asked here. The finger number is not
                    // compared, and a fingering taken as a rest would count as well; the test
                    // above checks the numbers.
                    fingeringsTaken += left ? 0 : 1;
                }
            }
            // Items left unmarked matched no truth rest in staff, value and place, so a rest
            // placed with the wrong value counts here as well as being missed.
            falseRests += int(std::count(used.begin(), used.end(), false));
            page.m_pOcr = nullptr;
            for (int n = 0; n < staves; ++n)
                located.GetStave(n)->Params().traceBuffers = nullptr;
            located.SetNets(nullptr);
        });
        const test::TPageRun run = harness.RunPage(name, bitmap, truth);
        EXPECT_TRUE(run.ok) << name << ": " << run.failure;
    }
    std::printf("rests placed %d/%d (%d items, %d matching no rest), placed but left in the list %d, "
                "fingerings taken %d/%d\n",
        restsPlaced, rests, restItems, falseRests, placedButLeft, fingeringsTaken, fingerings);
    // The integer floors round down in the test's favour: 250 rests need 242 placed, as 24250 /
    // 100 drops the half.
    EXPECT_GE(restsPlaced, rests * 97 / 100);
    // One false rest is allowed however few rests there are; 350 rests allow 3.
    EXPECT_LE(falseRests, std::max(1, rests / 100));
    EXPECT_EQ(placedButLeft, 0);
    EXPECT_GE(fingeringsTaken, fingerings * 95 / 100);
}

} // namespace
} // namespace qm
