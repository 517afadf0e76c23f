/*
 * Holds the state of one page while its recognised contents are placed in a score: the system
 * list, four cursors over its systems and staves, the bar column that starts each line, and the
 * header insets of measures. NewPart comes first, then BeginPage, which installs an empty system
 * list; cursor moves fail until that list is filled. A cursor's system index also selects the
 * entry of m_strips, so both lists must keep the same order. Look-ups walk a line's bar columns to
 * a measure and an offset, which MeasurePosition turns into a position within the measure's
 * content.
 */
#include "recognition/locate/pagescorebuilder.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/run/recogitem.h"

#include "editing/edittransaction.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoreobject.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

// Hidden int 524: how a system with fewer staves than its part lines up with the part's staves
// (nonzero: the part's top staves, new staves at the bottom; 0: the bottom ones, new at the top).
constexpr DWORD kPartLinkingSetting = 524;
// Hidden bool 533: tuplets of 3 only.
constexpr DWORD kTripletsOnlySetting = 533;
// SetSystemCursor and SetStaffCursor: the one after the current one.
constexpr int kNextCursor = 32767;

} // namespace

// Multiplying before dividing keeps the fraction until the end: at 300 dpi, 100 pixels give 3048
// units and 1 pixel gives 30, not 30.48. The product has to fit an int, which limits nPixels to
// 234851.
int PixelsToUnits(int nPixels, int nDpi)
{
    return nDpi > 0 ? nPixels * 9144 / nDpi : 0;
}

bool ReadTripletsOnlySetting()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetHiddenBool(kTripletsOnlySetting);
}

// ---- The page job's life ----

CPageScoreBuilder::CPageScoreBuilder(CScore* pScore, std::intptr_t nData)
    : m_pScore(pScore)
    , m_nData(nData)
{
    // Without a score there is no transaction and no id counter: NewPart then returns null and
    // NextId returns 0.
    if (m_pScore) {
        m_pIdCounter = m_pScore->GetIdCounter();
        m_pEdit = std::make_unique<CEditTransaction>(m_pScore->GetOwner(), m_pIdCounter);
        m_pEdit->SetScoreRootOverride(m_pScore);
        m_pEdit->BeginGroup(0);
    }
}

CPageScoreBuilder::~CPageScoreBuilder()
{
    // Closes the group the constructor opened, while the transaction still exists; the member
    // itself is destroyed after this body.
    if (m_pEdit)
        m_pEdit->EndGroup();
}

int CPageScoreBuilder::GetSystemCount() const
{
    return m_pSystems ? int(m_pSystems->size()) : 0;
}

int CPageScoreBuilder::GetSystemStaffCount(int nSystem) const
{
    if (!m_pSystems || nSystem < 0 || nSystem >= int(m_pSystems->size()))
        return 0;
    return int((*m_pSystems)[std::size_t(nSystem)]->staves.size());
}

CPart* CPageScoreBuilder::NewPart()
{
    if (!m_pScore)
        return nullptr;
    m_pPart = m_pScore->AddNewPart();
    m_pPart->GetPageTemplates().SetLayout(0);
    m_nState = STATE_PART;
    // BeginPage increments before use, so the part's first page gets index 0.
    m_nPartPage = -1;
    return m_pPart;
}

void CPageScoreBuilder::BeginPage(
    const CRecogItem* pItem, int nPage, const CPageTemplate& pageTemplate, int nDpi)
{
    m_nState = STATE_PAGE;
    m_strips.clear();
    ++m_nPage;
    ++m_nPartPage;
    m_pSystems = std::make_unique<TPageSystemList>();
    // The current stem belongs to the previous page; clearing it keeps a note head from being
    // added there.
    m_pCurrentStem = nullptr;
    // The page's image goes to the slot of its image index, which its measures' recognition
    // rectangles name: after a page without an item the later pages still name their own images.
    if (pItem && m_pPart)
        m_pPart->GetPageImages().Set(m_nPartPage, pItem->m_strFile, nPage - 1, CString(), CString());
    m_template = pageTemplate;
    m_nDpi = nDpi > 0 ? nDpi : 300;
}

bool ReadPartLinkingSetting()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetHiddenInt(kPartLinkingSetting) != 0;
}

// The starting values 0 and kNoFewest let the first system with staves set both extremes. Systems
// of 4, 4 and 2 staves give a most of 4 with count 2 and a fewest of 2 with count 1. A tie raises
// only the count, so the recorded page is the first one that reached the extreme.
void CPageScoreBuilder::CountSystem(int nStaves)
{
    ++m_stats[STAT_SYSTEMS];
    // STAT_PAGES counts finished pages, so the page in progress is one more.
    const int page = m_stats[STAT_PAGES] + 1;
    if (nStaves > m_stats[STAT_MOST]) {
        m_stats[STAT_MOST] = nStaves;
        m_stats[STAT_MOST_COUNT] = 1;
        m_stats[STAT_MOST_PAGE] = page;
    } else if (nStaves == m_stats[STAT_MOST]) {
        ++m_stats[STAT_MOST_COUNT];
    }
    if (nStaves < m_stats[STAT_FEWEST]) {
        m_stats[STAT_FEWEST] = nStaves;
        m_stats[STAT_FEWEST_COUNT] = 1;
        m_stats[STAT_FEWEST_PAGE] = page;
    } else if (nStaves == m_stats[STAT_FEWEST]) {
        ++m_stats[STAT_FEWEST_COUNT];
    }
}

void CPageScoreBuilder::Clear()
{
    m_pPart = nullptr;
    m_pCurrentStem = nullptr;
    // The insets are keyed by measure address, so they must not outlive the part: a later measure
    // at a reused address would inherit a stale inset.
    m_insets.clear();
    m_nState = STATE_NONE;
}

void CPageScoreBuilder::ResetCursor(int c)
{
    // Entries 0 to 3 of m_cursors hold system indexes and 4 to 7 the staff indexes of the same
    // cursors; -1 means unset.
    m_cursors[c & 3] = -1;
    m_cursors[4 + (c & 3)] = -1;
}

void CPageScoreBuilder::ResetStaffCursor(int c)
{
    m_cursors[4 + (c & 3)] = -1;
}

bool CPageScoreBuilder::SetSystemCursor(int c, int n)
{
    c &= 3;
    // From a cleared cursor the next system is -1 + 1 = 0, so a loop can start with a reset and
    // ask for the next one each time. Running past the end clears the cursor again, and a further
    // call would start over at the first system.
    const int system = n == 0 ? 0 : (n == kNextCursor ? m_cursors[c] + 1 : n);
    if (system < 0 || system >= GetSystemCount()) {
        ResetCursor(c);
        return false;
    }
    m_cursors[c] = system;
    // A staff index counts within its own system, so it loses its meaning when the system changes.
    m_cursors[4 + c] = -1;
    return true;
}

bool CPageScoreBuilder::SetStaffCursor(int c, int n)
{
    c &= 3;
    const int current = m_cursors[4 + c];
    int staff = n;
    if (n == 0)
        staff = 0;
    else if (n == kNextCursor)
        staff = current + 1;
    else if (n == -1)
        staff = current - 1;
    // With no system selected the staff count is 0, so every request fails here. A failure clears
    // only the staff; the system stays selected.
    if (staff < 0 || staff >= GetSystemStaffCount(m_cursors[c])) {
        m_cursors[4 + c] = -1;
        return false;
    }
    m_cursors[4 + c] = staff;
    return true;
}

bool CPageScoreBuilder::SetCursorToStaff(int c, int n)
{
    if (!m_pSystems || n < 0)
        return false;
    int first = 0;
    // Finds the system by running totals: with systems of 4, 4 and 3 staves, n = 9 passes first =
    // 4 and first = 8, then stops at system 2, staff 1.
    for (std::size_t s = 0; s < m_pSystems->size(); ++s) {
        const int count = int((*m_pSystems)[s]->staves.size());
        if (n < first + count) {
            m_cursors[c & 3] = int(s);
            m_cursors[4 + (c & 3)] = n - first;
            return true;
        }
        first += count;
    }
    return false;
}

bool CPageScoreBuilder::SetCursorToStaffNearestY(int c, int y)
{
    // The 0 passed without a system list is only a filler, since SetCursorToStaff returns false in
    // that case.
    return SetCursorToStaff(c, m_pSystems ? FindNearestStaff(*m_pSystems, y) : 0);
}

bool CPageScoreBuilder::SetCursorToStaffBelowY(int c, int y)
{
    return SetCursorToStaff(c, m_pSystems ? StaffBelow(*m_pSystems, y) : 0);
}

void CPageScoreBuilder::CopyCursor(int nSource, int nTarget)
{
    m_cursors[nTarget & 3] = m_cursors[nSource & 3];
    m_cursors[4 + (nTarget & 3)] = m_cursors[4 + (nSource & 3)];
}

void CPageScoreBuilder::PushCursors()
{
    // All four cursors are saved together, so a pop also undoes moves of cursors the caller did
    // not touch.
    std::array<int, 8> saved;
    std::copy(std::begin(m_cursors), std::end(m_cursors), saved.begin());
    m_cursorStack.push_back(saved);
}

void CPageScoreBuilder::PopCursors()
{
    if (m_cursorStack.empty())
        return;
    std::copy(m_cursorStack.back().begin(), m_cursorStack.back().end(), std::begin(m_cursors));
    m_cursorStack.pop_back();
}

TPageSystem* CPageScoreBuilder::GetCursorSystem(int c) const
{
    const int system = m_cursors[c & 3];
    // The index is checked at each use because a cursor can outlast the list it was set on; after
    // BeginPage an old index finds the empty list and gives null.
    if (!m_pSystems || system < 0 || system >= int(m_pSystems->size()))
        return nullptr;
    return (*m_pSystems)[std::size_t(system)].get();
}

TPageStaff* CPageScoreBuilder::GetCursorStaff(int c) const
{
    TPageSystem* pSystem = GetCursorSystem(c);
    const int staff = m_cursors[4 + (c & 3)];
    if (!pSystem || staff < 0 || staff >= int(pSystem->staves.size()))
        return nullptr;
    return pSystem->staves[std::size_t(staff)].get();
}

int CPageScoreBuilder::GetCursorStaffCount(int c) const
{
    const TPageSystem* pSystem = GetCursorSystem(c);
    return pSystem ? int(pSystem->staves.size()) : 0;
}

// ---- Look-ups ----

DWORD CPageScoreBuilder::NextId()
{
    // The counter is the document's, shared by the workers of a run: one atomic draw per id.
    return m_pIdCounter ? NextObjectId(*m_pIdCounter) : 0;
}

bool CPageScoreBuilder::IsLineStart(const CSystem* pColumn) const
{
    return std::find(m_strips.begin(), m_strips.end(), pColumn) != m_strips.end();
}

CSystem* CPageScoreBuilder::NextLineStart(const CSystem* pFirst) const
{
    auto it = std::find(m_strips.begin(), m_strips.end(), pFirst);
    // Null stands both for the last line and for a column that starts no line.
    if (it == m_strips.end() || ++it == m_strips.end())
        return nullptr;
    return *it;
}

int CPageScoreBuilder::XInLine(int c, int x) const
{
    const TPageSystem* pSystem = GetCursorSystem(c);
    // Both edges are converted before subtracting, as in FindMeasureAt, so the two agree to the
    // unit; converting the pixel difference could round differently.
    return ToUnits(x) - (pSystem ? ToUnits(pSystem->nLeft) : 0);
}

CSystem* CPageScoreBuilder::FindBarColumnAt(int c, int x, int& nOffset) const
{
    const int line = m_cursors[c & 3];
    nOffset = x;
    if (line < 0 || line >= int(m_strips.size()))
        return nullptr;
    CSystem* pColumn = m_strips[std::size_t(line)];
    int sum = 0;
    // With widths 1000, 800 and 1200, x = 1900 passes two columns and gives the third with offset
    // 100. A bar edge belongs to the column on its right: x = 1000 gives the second column with
    // offset 0.
    while (x >= sum + pColumn->GetWidth()) {
        CSystem* pNext = pColumn->GetNext();
        // Columns are chained on from one line to the next, so without the line-start test the
        // walk would run into the following system.
        if (!pNext || IsLineStart(pNext))
            break;
        sum += pColumn->GetWidth();
        pColumn = pNext;
    }
    nOffset = x - sum;
    return pColumn;
}

CMeasure* CPageScoreBuilder::GetCursorMeasure(int c, const CSystem* pColumn) const
{
    const int staff = m_cursors[4 + (c & 3)];
    if (!pColumn || staff < 0)
        return nullptr;
    // Staff indexes count visible measures only: if row 1 is hidden, staff 1 is found in row 2.
    int visible = 0;
    for (int r = 0; r < pColumn->GetMeasureCount(); ++r) {
        CMeasure* pMeasure = pColumn->GetMeasure(r);
        if (!pMeasure || !pMeasure->IsVisible())
            continue;
        if (visible == staff)
            return pMeasure;
        ++visible;
    }
    return nullptr;
}

CMeasure* CPageScoreBuilder::FindMeasureAt(int c, int x, int& nOffset) const
{
    const TPageSystem* pSystem = GetCursorSystem(c);
    const int left = pSystem ? ToUnits(pSystem->nLeft) : 0;
    return GetCursorMeasure(c, FindBarColumnAt(c, x - left, nOffset));
}

std::vector<CVerticalEventChunk*> CPageScoreBuilder::CollectVerticalEvents(int c) const
{
    std::vector<CVerticalEventChunk*> events;
    const int line = m_cursors[c & 3];
    if (line < 0 || line >= int(m_strips.size()))
        return events;
    CSystem* pFirst = m_strips[std::size_t(line)];
    // The row of the cursor's staff: its visible measure in the line's first column.
    int row = 0;
    // The row is fixed once from the first column and used for the whole line, so a measure hidden
    // further on does not shift the search to another staff. Without a staff cursor row 0 is used.
    if (const CMeasure* pMeasure = GetCursorMeasure(c, pFirst))
        row = pFirst->IndexOfMeasure(pMeasure);
    // On the last line this is null, and the loop runs to the end of the chain.
    const CSystem* pStop = NextLineStart(pFirst);
    for (CSystem* pColumn = pFirst; pColumn && pColumn != pStop; pColumn = pColumn->GetNext()) {
        if (const CMeasure* pMeasure = pColumn->GetMeasure(row)) {
            for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                if (pChunk->GetTag() == CVerticalEventChunk::TAG)
                    events.push_back(static_cast<CVerticalEventChunk*>(pChunk));
            }
        }
    }
    return events;
}

int CPageScoreBuilder::GetHeaderInset(const CMeasure* pMeasure) const
{
    auto it = m_insets.find(pMeasure);
    return it == m_insets.end() ? 0 : it->second.nInset;
}

int CPageScoreBuilder::GetSavedHeaderInset(const CMeasure* pMeasure) const
{
    auto it = m_insets.find(pMeasure);
    return it == m_insets.end() ? -1 : it->second.nSaved;
}

void CPageScoreBuilder::RaiseHeaderInset(const CMeasure* pMeasure, int nInset)
{
    // A measure seen for the first time gets an entry with inset 0 and saved -1. The inset only
    // grows here: raising by 500, 900 and 700 leaves 900.
    TInset& inset = m_insets[pMeasure];
    inset.nInset = std::max(inset.nInset, nInset);
}

void CPageScoreBuilder::RestoreHeaderInsets(const CSystem* pColumn)
{
    for (int r = 0; r < pColumn->GetMeasureCount(); ++r) {
        auto it = m_insets.find(pColumn->GetMeasure(r));
        // A saved value of -1 means nothing was saved, and such a measure keeps its current inset.
        if (it != m_insets.end() && it->second.nSaved >= 0)
            it->second.nInset = it->second.nSaved;
    }
}

int CPageScoreBuilder::MeasurePosition(const CMeasure* pMeasure, int nOffset) const
{
    const CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pColumn)
        return 0;
    int h = GetHeaderInset(pMeasure);
    // A header (misread) as wide as its column leaves no content to divide: positions are then
    // taken over the whole column.
    if (pColumn->GetWidth() - h < 1)
        h = 0;
    // For a column 4000 wide with an inset of 800, offset 2400 gives 1600 * 32768 / 3200 = 16384,
    // the middle of the content. Offsets inside the header come out negative.
    const double position = double(nOffset - h) * 32768.0 / double(std::max(pColumn->GetWidth() - h, 1));
    // Converting a double outside the int range is undefined, so the value is clamped first.
    return int(std::clamp(position, -2147483647.0, 2147483647.0));
}

int CPageScoreBuilder::StaffPosition(int c, int y) const
{
    const TPageStaff* pStaff = GetCursorStaff(c);
    return pStaff ? pStaff->GetPosition(y) : 0x800400;
}

int CPageScoreBuilder::StaffHeight(int c) const
{
    const TPageStaff* pStaff = GetCursorStaff(c);
    return pStaff ? pStaff->nBottom - pStaff->nTop : 0;
}

} // namespace qm
