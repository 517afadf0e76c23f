/*
 * Takes groups of stemless heads from a tracer, keeps them per stave in m_stems, and turns them
 * into stems of the page. AddHeads fills the records during tracing; Commit then runs each stave
 * through SplitVoices and each record through RefineRecord, which hands the survivors to
 * InsertIntoStave. Commit swaps the page eraser's image for the snapshot during this work and puts
 * it back on the way out, also when an exception passes. Records stay in m_stems after Commit, so
 * a second call would process them again.
 */
#include "recognition/detect/stemlessnotes.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/ledgerlines.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/notetracer.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qm {

namespace {

Q_LOGGING_CATEGORY(lcStemlessNotes, "qm.recognition.stemless")

// Adds a head unless the record is full (the head is then dropped).
bool StemlessAddHead(CLocStem& record, int nPosition, const CRect& head)
{
    // False tells AddHeads to leave the record's ledger count and extent alone, since the head is
    // not part of it.
    if (record.GetNoteCount() >= CLocStem::kMaxNotes) {
        qCDebug(lcStemlessNotes) << "a stemless chord holds" << CLocStem::kMaxNotes << "heads: head at"
                                 << nPosition << "dropped";
        return false;
    }
    record.AddNote(nPosition, head);
    return true;
}

} // namespace

TLocStemlessNotes::TLocStemlessNotes(CRecogPage* pOwner, CLocPage* pPage)
    : m_pOwner(pOwner)
    , m_pPage(pPage)
{
    // Without a page there are no staves, so m_stems stays empty and both AddHeads and Commit
    // answer false at once. The clamp keeps a negative count from turning into a huge size.
    const int n = pPage ? pPage->GetStaveCount() : 0;
    m_stems.resize(std::size_t(std::max(n, 0)));
}

// Defined here, where CLocStem is complete: the header only declares it, and unique_ptr needs the
// full type to delete a record.
TLocStemlessNotes::~TLocStemlessNotes() = default;

bool TLocStemlessNotes::AddHeads(int n, const CNoteTracer& tracer)
{
    const int c = tracer.GetCount();
    if (c < 1 || m_stems.empty() || n < 0 || n >= int(m_stems.size()))
        return false;
    auto& records = m_stems[std::size_t(n)];
    const CRect& first = tracer.GetCandidate(0);
    // Two widths of the first head are the joining distance between centres: with a head 20 wide,
    // a record whose centre is 39 away takes the heads and one 40 away does not. The first record
    // near enough wins.
    const int w = 2 * first.Width();
    const int mx = (first.left + first.right) / 2;
    for (auto& pRecord : records) {
        const int cx = (pRecord->m_overall.left + pRecord->m_overall.right) / 2;
        if (std::abs(cx - mx) >= w)
            continue;
        for (int i = 0; i < c; ++i) {
            const int nPosition = tracer.GetCandidatePosition(i);
            if (pRecord->HasNoteAt(nPosition))
                continue;
            CRect head = tracer.GetCandidate(i);
            if (!StemlessAddHead(*pRecord, nPosition, head))
                continue;
            // CountLedgerLines reshapes the rectangle it is given, so it works on a copy and the
            // head itself stays usable for the ledger extent.
            CRect window = head;
            pRecord->m_nLedgers = std::max(pRecord->m_nLedgers, CountLedgerLines(nPosition, window, n));
            if (pRecord->m_ledgerExtent.IsRectEmpty())
                pRecord->m_ledgerExtent = head;
        }
        return true;
    }
    auto pRecord = std::make_unique<CLocStem>(m_pPage, true);
    int nHighest = 0;
    for (int i = 0; i < c; ++i) {
        const int nPosition = tracer.GetCandidatePosition(i);
        const CRect head = tracer.GetCandidate(i);
        if (!StemlessAddHead(*pRecord, nPosition, head))
            continue;
        nHighest = i == 0 ? nPosition : std::max(nHighest, nPosition);
        CRect window = head;
        pRecord->m_nLedgers = CountLedgerLines(nHighest, window, n);
        pRecord->m_ledgerExtent = head;
    }
    records.push_back(std::move(pRecord));
    return true;
}

void TLocStemlessNotes::SplitVoices(int n)
{
    auto& records = m_stems[std::size_t(n)];
    // The count is taken before the loop because splitting appends records; the new columns are
    // not examined again.
    const std::size_t count = records.size();
    for (std::size_t r = 0; r < count; ++r) {
        CLocStem& record = *records[r];
        const int c = record.GetNoteCount();
        if (c < 2)
            continue;
        int left = record.GetNote(0).head.left;
        for (int i = 1; i < c; ++i)
            left = std::min(left, int(record.GetNote(i).head.left));
        // A head whose left edge lies half its width or more right of the leftmost one is displaced.
        std::vector<bool> right(std::size_t(c), false);
        for (int i = 0; i < c; ++i) {
            const CRect& head = record.GetNote(i).head;
            // With the leftmost edge at 100 and a head 20 wide, a left edge at 110 counts as
            // displaced and one at 109 does not.
            right[std::size_t(i)] = 2 * (head.left - left) >= head.Width();
        }
        bool lowerRight = false;
        bool higherRight = false;
        for (int i = 0; i < c; ++i) {
            for (int j = 0; j < c; ++j) {
                if (right[std::size_t(i)] || !right[std::size_t(j)])
                    continue;
                // Positions grow upwards, so d is -1 when the displaced head is one step below a
                // left-hand one: 132 on the right against 133 on the left marks two voices, 134 on
                // the right an ordinary chord.
                const int d = record.GetNote(j).nPosition - record.GetNote(i).nPosition;
                lowerRight = lowerRight || d == -1;
                higherRight = higherRight || d == 1;
            }
        }
        if (!lowerRight || higherRight)
            continue;
        std::unique_ptr<CLocStem> columns[2]
            = { std::make_unique<CLocStem>(m_pPage, true), std::make_unique<CLocStem>(m_pPage, true) };
        for (int i = 0; i < c; ++i) {
            CLocStem& into = *columns[right[std::size_t(i)] ? 1 : 0];
            const TLocNote& note = record.GetNote(i);
            CRect window = note.head;
            // Ledger lines are counted afresh for each head, since the old record's count covered
            // both columns together.
            const int ledgers = CountLedgerLines(note.nPosition, window, n);
            if (into.GetNoteCount() == 0)
                into.m_ledgerExtent = note.head;
            into.m_nLedgers = std::max(into.m_nLedgers, ledgers);
            into.AddNote(note.nPosition, note.head);
        }
        qCDebug(lcStemlessNotes) << "two voices a second apart at" << left << "on stave" << n;
        // This assignment destroys the old record, so `record` must not be used from here on.
        records[r] = std::move(columns[0]);
        records.push_back(std::move(columns[1]));
    }
}

int TLocStemlessNotes::CountLedgerLines(int g, CRect& rect, int n) const
{
    // 128 and 136 are the outer staff lines; heads on or between them need no ledger lines.
    if (g >= 128 && g <= 136)
        return 0;
    const CLocStave* pStave = m_pPage ? m_pPage->GetStave(n) : nullptr;
    if (!pStave || !pStave->Params().trace || !m_pPage->GetRleImage())
        return 0;
    const TLocStaveParams& params = pStave->Params();
    const bool bAbove = g > 136;
    const int b = bAbove ? g - 136 : 128 - g;
    TStaffLineSample lines = pStave->LinesAt((rect.left + rect.right) / 2);
    // The clamp keeps the index of the bottom line, nLines - 1, inside the array even for an odd
    // sample.
    const int nLines = std::max(1, std::min(int(lines.nLines), kMaxStaffLines));
    rect.left -= int(0.1 * rect.Width());
    rect.right += int(0.1 * rect.Width());
    const double S = params.LineSpacing();
    if (bAbove) {
        // The window ends half a space short of the outer staff line, so that line is not taken
        // for a ledger line: with S = 20 and the top line at 200, the bottom is 190.
        rect.bottom = int(lines.anY[0] - 0.5 * S);
        rect.top += int(0.3 * S);
    } else {
        rect.top = int(lines.anY[nLines - 1] + 0.5 * S);
        rect.bottom -= int(0.3 * S);
    }
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return 0;
    TLedgerLines found;
    // A head b steps outside needs about b / 2 ledger lines, and two more are allowed for:
    // position 140 gives b = 4 and passes 4. The value is capped at 20.
    return FindLedgerLines(
        rect, lines, params, *m_pPage->GetRleImage(), CRect(), std::min(b / 2 + 2, 20), found);
}

void TLocStemlessNotes::InsertIntoStave(int n, const CLocStem& record)
{
    try {
        CLocStave* pStave = m_pPage->GetOrCreateStave(n);
        if (pStave->GetStemCount() >= CLocStave::kMaxStems)
            throw CLocExc_NoEmptyStem();
        int k = 0;
        // Stems run from right to left, and a record goes behind those with an equal left edge:
        // among 300, 200, 100, a record at 200 gets index 2.
        while (k < pStave->GetStemCount() && pStave->GetStem(k).m_stem.left >= record.m_stem.left)
            ++k;
        pStave->InsertStemAt(k, record);
        // Beams refer to stems by index, so those from k on must move up with the insertion, or
        // beams would point at the wrong stems.
        m_pPage->m_mgrBeam.ShiftStemIndices(n, k);
    } catch (const CLocExc&) {
    }
}

void TLocStemlessNotes::RefineRecord(int n, CLocStem& record)
{
    CLocStave* pStave = m_pPage->GetOrCreateStave(n);
    const TLocStaveParams& params = pStave->Params();
    // a-b. Of two heads a second apart and aligned, the one on a line goes.
    record.SortNotes();
    for (int d = 0; d < record.GetNoteCount(); ++d) {
        for (int i = d + 1; i < record.GetNoteCount();) {
            const TLocNote& a = record.GetNote(d);
            const TLocNote& b = record.GetNote(i);
            if (std::abs(a.nPosition - b.nPosition) == 1
                && std::abs(a.head.left - b.head.left) < 0.25 * a.head.Width()) {
                // Even positions are lines. When head d goes, the next one takes its index, so the
                // comparison restarts at d + 1; when head i goes, i stays for the same reason.
                if (a.nPosition % 2 == 0) {
                    record.RemoveNote(d, true);
                    i = d + 1;
                    continue;
                }
                record.RemoveNote(i, true);
                continue;
            }
            ++i;
        }
    }
    // c. Not over a time signature.
    CRect box = record.m_overall;
    // Returning here leaves the record out of the stave altogether.
    if (m_pPage->FindTimeSignatureAt(box))
        return;
    // d.
    record.SortNotes();
    record.FindAccidentals(params, 0);
    record.FindArticulations(params);
    // e. Up to three dots right of the heads.
    const int S = params.LineSpacing();
    if (m_pOwner && S > 0) {
        // With S = 20 the first search starts 6 right of the heads and is 18 wide, reaching from 6
        // above them down to their bottom edge.
        TRectXYWH search { record.m_overall.right + int(0.3 * S), record.m_overall.top - int(0.3 * S),
            int(1.2 * S) - int(0.3 * S), record.m_overall.bottom - (record.m_overall.top - int(0.3 * S)) };
        // A whole note's dot is sized by the staff space alone.
        const int nMinDot = std::max(1, int(0.2 * S));
        const int nMaxDot = int(0.7 * S);
        int nDots = 0;
        CRect dots;
        while (nDots < 3 && search.width > 0 && search.height > 0) {
            const TRectXYWH dot = m_pOwner->FindDotInRect(search, nullptr, 0, params, nMinDot, nMaxDot);
            if (dot.width <= 0 || dot.height <= 0 || !m_pOwner->IsDotAt(dot, params.staffHeight))
                break;
            const CRect dotRect(dot.x, dot.y, dot.x + dot.width, dot.y + dot.height);
            if (nDots == 0)
                dots = dotRect;
            else
                dots.UnionRect(&dots, &dotRect);
            ++nDots;
            // The next search starts at the right edge of the dot just found, so the same dot is
            // not counted twice.
            search.x = dot.x + dot.width;
            search.width = int(1.2 * S);
        }
        record.m_nDots = nDots;
        if (nDots > 0) {
            if (record.m_extrasUnion.IsRectEmpty())
                record.m_extrasUnion = dots;
            else
                record.m_extrasUnion.UnionRect(&record.m_extrasUnion, &dots);
        }
    }
    // f.
    if (record.m_nArticulationFlags & 0x300)
        record.DropLedgerArticulations(record.m_ledgerExtent, params);
    // g.
    record.UpdateRects(true);
    // The insertion comes last because it places the record by its stem rectangle and stores a
    // copy; later changes to the record would not reach the stave.
    InsertIntoStave(n, record);
}

bool TLocStemlessNotes::Commit()
{
    if (m_stems.empty() || !m_pPage)
        return false;
    // 1. The unedited image while the records are refined.
    CPageEraser& eraser = m_pPage->GetEraser();
    BITMAPINFOHEADER* pSnapshot = const_cast<BITMAPINFOHEADER*>(m_pPage->GetSnapshot());
    BITMAPINFOHEADER* pEdited = nullptr;
    // pEdited stays null when nothing was swapped, and the restoring steps below test it. The runs
    // are rebuilt after each swap so that they match the image in use.
    if (eraser.IsPrepared() && pSnapshot) {
        pEdited = eraser.SwapImage(pSnapshot);
        eraser.RebuildRuns();
    }
    // 2. Index faults pass on to the location pass, with the edited image put back first.
    try {
        for (int n = 0; n < int(m_stems.size()); ++n) {
            // Splitting must finish before the loop below starts: it appends to the same vector,
            // which would invalidate the loop's iterators, and this way both columns get refined.
            SplitVoices(n);
            for (auto& pRecord : m_stems[std::size_t(n)]) {
                // A location exception costs only the record being refined; the others still reach
                // the stave.
                try {
                    RefineRecord(n, *pRecord);
                } catch (const CLocExc&) {
                }
            }
        }
    } catch (...) {
        if (pEdited) {
            eraser.SwapImage(pEdited);
            eraser.RebuildRuns();
        }
        throw;
    }
    // 3.
    m_pPage->ResolveOverlappingStems();
    // The edited image returns only after the overlaps are resolved, so that step still sees the
    // snapshot.
    if (pEdited) {
        eraser.SwapImage(pEdited);
        eraser.RebuildRuns();
    }
    return true;
}

} // namespace qm
