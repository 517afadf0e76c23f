// The page score builder's skeleton of a page: one bar column per system line with a measure per
// staff, the page systems the cursors walk, the spaces between staves and the page margins, the
// columns split at recognised barlines, ossia staves and the bar-level marks.
#include "recognition/locate/pagescorebuilder.h"

#include "recognition/analysis/stafftables.h"

#include "editing/edittransaction.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/ossiachunk.h"

#include <algorithm>

namespace qm {

namespace {

// The space above a page's first staff kept as the page's top margin at most, and the distance
// under the last staff's bottom line that the bottom margin leaves.
constexpr int kMaxTopMargin = 6858;
// The system parameter that holds a line's staff indent after the page's left margin.
constexpr int kLineStaffIndent = 2286;

// The first, second and third staff-grouping codes of a trace (0, 4, 8 or 12).
int GroupingCode(const TStaffTrace& trace, int nGrouping)
{
    const int value
        = nGrouping == 0 ? trace.nLeftFlags : (nGrouping == 1 ? trace.nRightFlags : trace.nBraceFlags);
    // Only bits 4 and 8 count; the other flags in the same word are masked away.
    return value & 12;
}

DWORD GroupingFlags(DWORD flags, const TStaffTrace& trace)
{
    // Two bits, 2 and 4, carry the first grouping. Code 0 sets both and 12 clears both, while 4
    // and 8 clear one and leave the other as the staff had it. The staff serves several lines, so
    // an earlier line's result can show through.
    switch (GroupingCode(trace, 0)) {
    case 0:
        flags |= 6;
        break;
    case 4:
        flags &= ~DWORD(4);
        break;
    case 8:
        flags &= ~DWORD(2);
        break;
    default:
        flags &= ~DWORD(6);
        break;
    }
    for (int grouping = 1; grouping < 3; ++grouping) {
        const int code = GroupingCode(trace, grouping);
        // The second grouping uses the bits 0x10 to 0x40 and the third the same pattern four bits
        // higher. Code 4 in the second adds 0x30, code 8 in the third adds 0x500, and code 12 adds
        // only the first bit of its group. These bits are only added here, not cleared.
        const DWORD shift = grouping == 1 ? 0 : 4;
        if (code != 0)
            flags |= DWORD(0x10) << shift;
        if (code == 4)
            flags |= DWORD(0x20) << shift;
        else if (code == 8)
            flags |= DWORD(0x40) << shift;
    }
    return flags;
}

TPageStaffBox TraceBox(const TStaffTrace& trace)
{
    const TStaffLineSample& first = trace.aSample[0];
    // Top and bottom both come from the first sample, so the box has the staff's height at its
    // left end and a slope does not make it taller.
    return { first.nX, first.anY[0], trace.LastSample().nX, TStaffTrace::BottomLineY(first) };
}

// The visible measure of a column counted by the index among its visible measures.
CMeasure* VisibleMeasure(const CSystem* pColumn, int nIndex)
{
    if (!pColumn)
        return nullptr;
    // Hidden and missing rows are passed over without counting. With rows hidden, shown, shown,
    // index 1 gives the third row; an index beyond the visible rows gives null.
    int visible = 0;
    for (int r = 0; r < pColumn->GetMeasureCount(); ++r) {
        CMeasure* pMeasure = pColumn->GetMeasure(r);
        if (!pMeasure || !pMeasure->IsVisible())
            continue;
        if (visible++ == nIndex)
            return pMeasure;
    }
    return nullptr;
}

} // namespace

void CPageScoreBuilder::BuildSystems(const TStaffParamTable& table)
{
    const int n = table.StaffCount();
    // BuildSystem returns the index of the first staff after the system it built. A system has at
    // least one staff, so the loop moves on each time.
    for (int a = 0; a < n;)
        a = BuildSystem(table, a);
    // The gaps run from one system to the next, so the layout needs the whole page to be built
    // first.
    LayoutSystems();
    m_nState = STATE_SYSTEMS;
}

int CPageScoreBuilder::BuildSystem(const TStaffParamTable& table, int nFirst)
{
    const int n = table.StaffCount();
    int b = 1;
    // The joining flag sits on the upper staff of a pair. If staff 0 has it and staff 1 does not,
    // the system holds two staves and the next one starts at 2.
    while (nFirst + b < n && (table.aStaff[nFirst + b - 1].nLeftFlags & STAFF_JOINED_NEXT))
        ++b;
    const TStaffTrace& last = table.aStaff[nFirst + b - 1];
    const int width = ToUnits(last.LastSample().nX - last.aSample[0].nX);

    CSystem* pColumn = nullptr;
    if (m_pPart) {
        CSystemManager& manager = *m_pPart->GetSystemManager();
        const bool bAtBottom = m_bStavesAtBottom;
        // The part grows to as many main staves as the largest system needs. A new staff also runs
        // through the columns already there, so its spaces are set to 0 in them; lines with fewer
        // staves hide the surplus through UpdateMeasureVisibility.
        while (manager.GetMainStaffCount() < b) {
            CStaff* pStaff
                = manager.AddStaff(m_pEdit.get(), CStaff::KIND_MAIN, bAtBottom ? manager.GetStaffCount() : 0);
            for (int bar = 0; bar < pStaff->GetMeasureCount(); ++bar) {
                if (CMeasure* pMeasure = pStaff->GetMeasure(bar)) {
                    pMeasure->SetParam(CMeasure::PARAM_SPACE_ABOVE, 0);
                    pMeasure->SetParam(CMeasure::PARAM_SPACE_BELOW, 0);
                }
            }
        }
        // The part's initial bar serves the first system of the job's first page only: a later
        // page with a single column must not write over the column of the page before.
        if (nFirst == 0 && m_nPartPage == 0 && manager.GetSystemCount() == 1 && m_strips.empty())
            pColumn = manager.GetFirstSystem();
        else
            pColumn = manager.InsertSystemUndoable(m_pEdit.get(), manager.GetSystemCount(), false);
        // The column is recorded only after the choice above, which relies on m_strips still being
        // empty for the first system.
        m_strips.push_back(pColumn);
        // Visibility has to be settled before the loop further down, which hands traces to visible
        // measures only.
        UpdateMeasureVisibility(pColumn, b);
        pColumn->SetWidth(std::max(width, 1));
    }

    int smallestLeft = 0;
    if (m_pSystems) {
        TPageSystem* pPageSystem = AddSystem(*m_pSystems);
        for (int t = nFirst; t < nFirst + b; ++t) {
            const TStaffTrace& trace = table.aStaff[t];
            const int lines = trace.aSample[0].nLines;
            TPageStaffBox box = TraceBox(trace);
            // A staff of few lines is given about the height of a five-line one, so it has an
            // extent on the page. One line with a spacing of 10 grows by 20 both ways to a height
            // of 40; three lines grow by 10 both ways.
            if (lines <= 3) {
                const int e = (5 - lines) * (trace.nSpacing & 0xFFFF) / 2;
                box.nTop -= e;
                box.nBottom += e;
            }
            AddStaff(*pPageSystem, box, t, 0, lines, trace.nSpacing & 0xFFFF);
        }
        smallestLeft = pPageSystem->nLeft;
    }
    CountSystem(b);

    if (pColumn) {
        const int leftIndent = ToUnits(smallestLeft);
        // Parameters 1 and 2 hold the space left and right of the line. A page 21000 wide with an
        // indent of 1500 and a line of 18000 leaves 1499 on the right. FinishPage later splits
        // both into a page margin and the line's own rest.
        pColumn->SetParam(1, leftIndent);
        pColumn->SetParam(2, m_template.m_nWidth - leftIndent - width - 1);
        CSystemManager& manager = *m_pPart->GetSystemManager();
        // Rows and traces advance separately: a hidden, ossia or missing row is skipped without
        // using up a trace, so the traces stay with the staves they were read from.
        int t = nFirst;
        for (int r = 0; r < pColumn->GetMeasureCount() && t < nFirst + b; ++r) {
            CMeasure* pMeasure = pColumn->GetMeasure(r);
            CStaff* pStaff = manager.GetStaff(r);
            if (!pMeasure || !pStaff || pStaff->IsOssia() || !pMeasure->IsVisible())
                continue;
            const TStaffTrace& trace = table.aStaff[t++];
            pStaff->SetGroupFlags(GroupingFlags(pStaff->GetGroupFlags(), trace));
            const TPageStaffBox box = TraceBox(trace);
            pMeasure->SetRecogRect(
                TRecogRect(CRect(box.nLeft, box.nTop, box.nRight, box.nBottom), m_nPartPage));
            int lines = trace.aSample[0].nLines;
            const int height = box.nBottom - box.nTop;
            int spacing = 0;
            // The line distance is the height shared among the gaps between lines: five lines over
            // 40 pixels are 10 apart. A single line has no height to divide and uses the trace's
            // spacing. With no lines the whole height is used, and the line count is taken from
            // the measure before, or the default if there is none.
            if (lines > 1) {
                spacing = ToUnits(height / (lines - 1));
            } else if (lines == 1) {
                spacing = ToUnits(trace.nSpacing & 0xFFFF);
            } else {
                spacing = ToUnits(height);
                const CMeasure* pBefore = pMeasure->GetPrev();
                lines = pBefore ? pBefore->GetLineCount() : CMeasure::DEFAULT_LINE_COUNT;
            }
            pMeasure->SetParam(CMeasure::PARAM_LINE_DISTANCE, spacing);
            pMeasure->SetLineCount(lines);
        }
    }
    return nFirst + b;
}

void CPageScoreBuilder::UpdateMeasureVisibility(CSystem* pSystem, int nStaves)
{
    CSystemManager& manager = *m_pPart->GetSystemManager();
    const int rows = manager.GetStaffCount();
    // Counting starts at the side where the first staves stand, opposite to the side where
    // BuildSystem adds new ones. Of four main staves with two wanted, the upper two show when
    // staves are added at the bottom, otherwise the lower two.
    const bool bFromTop = m_bStavesAtBottom;
    int counted = 0;
    for (int k = 0; k < rows; ++k) {
        const int r = bFromTop ? k : rows - 1 - k;
        CMeasure* pMeasure = pSystem->GetMeasure(r);
        if (!pMeasure)
            continue;
        // Ossia rows are hidden and not counted; AddOssia turns them on in the line where they
        // belong.
        if (manager.GetStaff(r)->IsOssia()) {
            pMeasure->SetVisible(false);
            continue;
        }
        pMeasure->SetVisible(counted < nStaves);
        ++counted;
    }
}

// Walks the staves down the page across all systems and shares each gap between its two
// neighbours. It runs again from NumberStaves, since an ossia in between changes the gaps. Only
// the first column of each line is written; AddBarline copies the spaces to the columns it cuts
// off.
void CPageScoreBuilder::LayoutSystems()
{
    if (!m_pSystems)
        return;
    const TPageStaff* pPrevStaff = nullptr;
    CMeasure* pPrevMeasure = nullptr;
    const CSystem* pPrevColumn = nullptr;
    for (std::size_t s = 0; s < m_pSystems->size(); ++s) {
        const TPageSystem& system = *(*m_pSystems)[s];
        CSystem* pColumn = s < m_strips.size() ? m_strips[s] : nullptr;
        for (std::size_t k = 0; k < system.staves.size(); ++k) {
            const TPageStaff& staff = *system.staves[k];
            CMeasure* pMeasure = VisibleMeasure(pColumn, int(k));
            // The page's first staff has no neighbour above, so its gap counts from the page's top
            // edge and is not halved further down.
            const int gap = staff.nTop - (pPrevStaff ? pPrevStaff->nBottom : 0);
            int d = ToUnits(gap);
            // Staves that overlap have no space to share: the negative distance goes to the
            // column's parameter 4 and the spaces become 0. The parameter is reset only at a
            // column's first staff, so a later staff in the same column does not wipe out an
            // overlap already noted.
            if (pColumn && d < 0) {
                pColumn->SetParam(4, d);
                d = 0;
            } else if (pColumn && pColumn != pPrevColumn) {
                pColumn->SetParam(4, 0);
            }
            if (pPrevStaff) {
                // A gap of 600 gives 300 below the upper staff and 300 above the lower one.
                d /= 2;
                if (pPrevMeasure)
                    pPrevMeasure->SetParam(CMeasure::PARAM_SPACE_BELOW, d);
            }
            if (pMeasure)
                pMeasure->SetParam(CMeasure::PARAM_SPACE_ABOVE, d);
            pPrevStaff = &staff;
            pPrevMeasure = pMeasure;
            pPrevColumn = pColumn;
        }
    }
    // The last staff has no neighbour below and gets the whole distance to the page's bottom edge.
    if (pPrevStaff && pPrevMeasure)
        pPrevMeasure->SetParam(
            CMeasure::PARAM_SPACE_BELOW, m_template.m_nHeight - ToUnits(pPrevStaff->nBottom));
}

void CPageScoreBuilder::FinishPage()
{
    m_nState = STATE_PART;
    FreeSystems(m_pSystems);
    if (!m_strips.empty()) {
        int left = m_strips.front()->GetParam(1);
        int right = m_strips.front()->GetParam(2);
        // The smallest indents of all lines become the page margins, so they have to be known
        // before any line is changed.
        for (const CSystem* pLine : m_strips) {
            left = std::min(left, pLine->GetParam(1));
            right = std::min(right, pLine->GetParam(2));
        }
        for (CSystem* pLine : m_strips) {
            // Each line keeps only what exceeds the margin: left indents of 1500 and 1800 become 0
            // and 300 with a margin of 1500. Parameter 3 then holds 786.
            pLine->SetParam(1, pLine->GetParam(1) - left);
            pLine->SetParam(3, kLineStaffIndent - left);
            pLine->SetParam(2, pLine->GetParam(2) - right);
        }
        m_template.m_nLeftMargin = left;
        m_template.m_nRightMargin = right;
        if (CMeasure* pTop = m_strips.front()->GetFirstVisibleMeasure()) {
            // The margin is taken out of the staff's space, so the sum stays the same: 8000 above
            // the staff becomes a margin of 6858 and a space of 1142.
            const int margin = std::min(pTop->GetSpaceAbove(), kMaxTopMargin);
            pTop->SetParam(CMeasure::PARAM_SPACE_ABOVE, pTop->GetSpaceAbove() - margin);
            m_template.m_nTopMargin = margin;
        }
        if (CMeasure* pBottom = m_strips.back()->GetLastVisibleMeasure()) {
            // Four line distances stay with the staff, and the margin takes what lies beyond them
            // up to its limit. With a distance of 200 and 5000 below, 800 stays and the margin is
            // 4200; with only 500 below, the margin is 0 and the space is untouched.
            const int s = 4 * pBottom->GetLineDistance();
            const int margin = std::max(std::min(s + kMaxTopMargin, pBottom->GetSpaceBelow()) - s, 0);
            pBottom->SetParam(CMeasure::PARAM_SPACE_BELOW, pBottom->GetSpaceBelow() - margin);
            m_template.m_nBottomMargin = margin;
        }
    }
    // The template is handed over only here, once its margins are filled in.
    if (m_pPart)
        m_pPart->GetPageTemplates().AddRecognizedPage(m_template);
    ++m_stats[STAT_PAGES];
}

void CPageScoreBuilder::NumberStaves(const TStaffParamTable& table)
{
    if (!m_pSystems)
        return;
    // The page staves were made from the traces that were not ossias, in order; the ossia
    // traces were put into the table since, each in front of the trace of the staff it stands
    // over. Each page staff is paired with its own trace, so the staves after an ossia keep
    // theirs.
    const int n = table.StaffCount();
    std::vector<int> traceOf;
    for (int j = 0; j < n; ++j) {
        // If traces 0 and 2 are ordinary and 1 was found late, the list is 0, 2, and the page's
        // two staves get the numbers 0 and 2.
        if (!table.aStaff[j].bFoundLate)
            traceOf.push_back(j);
    }
    int ordinary = 0;
    for (auto& system : *m_pSystems) {
        for (auto& staff : system->staves) {
            if (staff->nFlag == 0 && ordinary < int(traceOf.size()))
                staff->nNumber = traceOf[std::size_t(ordinary++)];
        }
    }
    // Each ossia trace becomes an ossia staff over the staff of the next ordinary trace.
    for (int j = 0; j < n; ++j) {
        if (!table.aStaff[j].bFoundLate)
            continue;
        // Several ossias may follow one another, so the owner is the next trace that is not an
        // ossia itself.
        int owner = j + 1;
        while (owner < n && table.aStaff[owner].bFoundLate)
            ++owner;
        int position = -1;
        // The position counts through all systems of the page, ossias included. It is worked out
        // afresh for each ossia, because every AddOssia that inserts a staff shifts the ones after
        // it.
        int index = 0;
        for (auto& system : *m_pSystems) {
            for (auto& staff : system->staves) {
                if (position < 0 && staff->nFlag == 0 && (owner >= n || staff->nNumber == owner))
                    position = index;
                ++index;
            }
        }
        // An ossia with no ordinary trace after it goes to the last staff of the page.
        if (owner >= n)
            position = index - 1;
        if (position < 0 || !SetCursorToStaff(3, position))
            continue;
        AddOssia(table.aStaff[j], j, 3);
    }
    ResetCursor(3);
    LayoutSystems();
}

// Expects cursor c to stand on the owner's staff, as NumberStaves arranges. The ossia goes into
// both models: a box in the page system and a staff row in the part, with a spanner over the
// stretch where it was found.
void CPageScoreBuilder::AddOssia(const TStaffTrace& trace, int nNumber, int c)
{
    TPageSystem* pSystem = GetCursorSystem(c);
    if (!pSystem || !m_pPart)
        return;
    int startOffset = 0;
    int endOffset = 0;
    // The measures are looked up while the cursor's staff number still means the owner; the
    // insertion below shifts the staves.
    CMeasure* pStart = FindMeasureAt(c, ToUnits(trace.aSample[0].nX), startOffset);
    CMeasure* pEnd = FindMeasureAt(c, ToUnits(trace.LastSample().nX), endOffset);
    if (!pStart || !pEnd)
        return;
    CStaff* pOwner = pStart->GetStaff();
    CSystem* pFirstColumn = pStart->GetSystem();
    CSystem* pLastColumn = pEnd->GetSystem();

    const int saved = m_cursors[4 + (c & 3)];
    int position = saved;
    // Ossias already standing here have a flag other than 0 and are passed, so the new one comes
    // directly in front of the ordinary staff.
    while (position < int(pSystem->staves.size()) && pSystem->staves[std::size_t(position)]->nFlag != 0)
        ++position;
    const TPageStaffBox box = TraceBox(trace);
    InsertStaff(*pSystem, position, box, nNumber, 1, trace.aSample[0].nLines, trace.nSpacing & 0xFFFF);

    CSystemManager& manager = *m_pPart->GetSystemManager();
    CStaff* pOssia = manager.AddStaff(m_pEdit.get(), CStaff::KIND_OSSIA_ABOVE, manager.GetStaffIndex(pOwner));
    const int row = pOssia->GetRowIndex();
    // The ossia shows only in the line where it was found.
    for (int bar = 0; bar < pOssia->GetMeasureCount(); ++bar) {
        if (CMeasure* pMeasure = pOssia->GetMeasure(bar))
            pMeasure->SetVisible(false);
    }
    const int line = m_cursors[c & 3];
    // A line may already be cut into several columns, so the ossia is shown in each one up to the
    // start of the next line.
    const CSystem* pStop = NextLineStart(m_strips[std::size_t(line)]);
    for (CSystem* pColumn = m_strips[std::size_t(line)]; pColumn && pColumn != pStop;
         pColumn = pColumn->GetNext()) {
        if (CMeasure* pMeasure = pColumn->GetMeasure(row)) {
            pMeasure->SetVisible(true);
            pMeasure->SetParam(CMeasure::PARAM_LINE_DISTANCE, ToUnits(box.nBottom - box.nTop) / 4);
        }
    }

    auto* pData = new COssiaChunkData(NextId());
    pData->SetStaff(pOssia);
    TAnchoredPlace place;
    // The ends belong in the ossia's own row, so the owner's columns are used again with the new
    // row index, while the offsets stay those measured on the owner.
    place.pStart = pFirstColumn->GetMeasure(row);
    place.pEnd = pLastColumn->GetMeasure(row);
    place.nStart = MeasurePosition(place.pStart, startOffset);
    place.nEnd = MeasurePosition(place.pEnd, endOffset);
    const DWORD startId = NextId();
    AnchorSpanner(pData, "oss", place, startId, NextId());
    // The cursor goes back to its former staff number.
    m_cursors[4 + (c & 3)] = saved;
}

// Returns the barline at x, cutting the column in two if none is near. In a column 4000 wide with
// half a staff height of 400, an offset of 300 gives the start barline, 3700 the end barline, and
// 1500 makes columns of 1500 and 2500.
CBarlineChunk* CPageScoreBuilder::AddBarline(int c, int x, int nTolerance)
{
    int o = 0;
    CSystem* pColumn = FindBarColumnAt(c, ToUnits(x), o);
    const TPageSystem* pSystem = GetCursorSystem(c);
    if (!pColumn || !pSystem || !m_pPart)
        return nullptr;
    const TPageStaff* pFirst = pSystem->staves.empty() ? nullptr : pSystem->staves.front().get();
    const int h = ToUnits(pFirst ? (pFirst->nBottom - pFirst->nTop) / 2 : 0);
    const int width = pColumn->GetWidth();
    if (o < h)
        return pColumn->GetStartBarline();
    // A line's last column can have a wider reach at its end, since the staff's end is a barline
    // already. A negative tolerance turns that off.
    if (width - o < h || (nTolerance >= 0 && IsLastColumnOfLine(pColumn) && width - o < ToUnits(nTolerance)))
        return pColumn->GetEndBarline();

    CSystemManager& manager = *m_pPart->GetSystemManager();
    // The new column goes directly after the old one and becomes its right part. The line's entry
    // in m_strips thus still names its first column.
    CSystem* pNew = manager.InsertSystemUndoable(m_pEdit.get(), manager.GetSystemIndex(pColumn) + 1, false);
    for (int r = 0; r < pColumn->GetMeasureCount(); ++r) {
        CMeasure* pOld = pColumn->GetMeasure(r);
        CMeasure* pMeasure = pNew->GetMeasure(r);
        if (!pOld || !pMeasure)
            continue;
        // The new column is a cut of the old one: the same staves show, ossias included, so
        // the cursors count the same visible measures on both sides of the barline.
        pMeasure->SetVisible(pOld->IsVisible());
        pMeasure->SetParam(CMeasure::PARAM_SPACE_ABOVE, pOld->GetSpaceAbove());
        pMeasure->SetParam(CMeasure::PARAM_SPACE_BELOW, pOld->GetSpaceBelow());
        pMeasure->SetParam(CMeasure::PARAM_LINE_DISTANCE, pOld->GetLineDistance());
        pMeasure->SetLineCount(pOld->GetLineCount());
        const TRecogRect& old = pOld->GetRecogRect();
        const CRect rect = old.m_rect;
        // The cut is carried over to pixels in proportion: a rect from 100 to 900 with offset 1500
        // of 4000 is cut at 400. The product is taken in 64 bits so that it cannot overflow an
        // int.
        const int px = width > 0 ? int(rect.left + std::int64_t(o) * rect.Width() / width) : rect.left;
        pOld->SetRecogRect(TRecogRect(CRect(rect.left, rect.top, px, rect.bottom), old.m_nImage));
        pMeasure->SetRecogRect(TRecogRect(CRect(px, rect.top, rect.right, rect.bottom), old.m_nImage));
    }
    // Both widths come from the value read before the cut, so together they still make up the old
    // column.
    pNew->SetWidth(width - o);
    pColumn->SetWidth(o);
    return pNew->GetStartBarline();
}

bool CPageScoreBuilder::IsLastColumnOfLine(const CSystem* pColumn) const
{
    const CSystem* pNext = pColumn ? pColumn->GetNext() : nullptr;
    // A null column has no successor and so counts as the last one.
    return !pNext || IsLineStart(pNext);
}

void CPageScoreBuilder::AddMultiMeasureRest(int c, CRect& rect, int nCount)
{
    const TPageSystem* pSystem = GetCursorSystem(c);
    if (!pSystem || !m_pPart)
        return;
    // The rect is made relative to the line in place, so the caller gets it back shifted.
    rect.OffsetRect(-pSystem->nLeft, 0);
    int o = 0;
    if (CSystem* pColumn = FindBarColumnAt(c, (ToUnits(rect.left) + ToUnits(rect.right)) / 2, o)) {
        pColumn->SetMultiRestCount(nCount);
        // The bars are renumbered because a rest over several bars moves the numbers of the bars
        // after it.
        m_pPart->GetSystemManager()->RenumberBars();
    }
}

void CPageScoreBuilder::AddMeasureRepeat(int c, const CRect& rect, bool bOnlyIfEmpty)
{
    int o = 0;
    const int x = (XInLine(c, rect.left) + XInLine(c, rect.right)) / 2;
    CMeasure* pMeasure = GetCursorMeasure(c, FindBarColumnAt(c, x, o));
    // With bOnlyIfEmpty set, a measure that already holds chunks is left as it is.
    if (!pMeasure || (bOnlyIfEmpty && !pMeasure->GetChunks().empty()))
        return;
    pMeasure->SetMidiFlag(true);
}

void CPageScoreBuilder::AddEnding(int c, CRect& rect, bool bMarkLeft, bool bMarkRight, int nMask)
{
    const TPageSystem* pSystem = GetCursorSystem(c);
    if (!pSystem)
        return;
    rect.OffsetRect(-pSystem->nLeft, 0);
    // Takes an x relative to the line, so the shift above must come first. As in AddJump, the half
    // of the column decides between its start and its end barline.
    auto barlineAt = [&](int x) -> CBarlineChunk* {
        int o = 0;
        CSystem* pColumn = FindBarColumnAt(c, ToUnits(x), o);
        if (!pColumn)
            return nullptr;
        return o < pColumn->GetWidth() / 2 ? pColumn->GetStartBarline() : pColumn->GetEndBarline();
    };
    // The two edges are independent, so an ending that runs on over a line break can mark just one
    // of them.
    if (bMarkLeft) {
        if (CBarlineChunk* pBarline = barlineAt(rect.left))
            pBarline->SetEndingNumbers(DWORD(nMask == 0 ? 255 : (nMask & 0xFF)));
    }
    if (bMarkRight) {
        if (CBarlineChunk* pBarline = barlineAt(rect.right))
            pBarline->SetEndingEnd(true);
    }
}

} // namespace qm
