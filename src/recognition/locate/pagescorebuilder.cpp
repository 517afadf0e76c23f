#include "recognition/locate/pagescorebuilder.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/run/recogitem.h"

#include "editing/edittransaction.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

// Hidden int 524: how a system with fewer staves than its part lines up with the part's staves
// (nonzero: the part's top staves, new staves at the bottom; 0: the bottom ones, new at the top).
constexpr DWORD kPartLinkingSetting = 524;

} // namespace

CStemChunk* CPageScoreBuilder::AddStem(
    int /*nCursor*/, int /*x*/, int /*nDurationCode*/, int /*nDots*/, bool /*bUp*/, CBeamChunkData* /*pBeam*/)
{
    return nullptr;
}

CNoteChunk* CPageScoreBuilder::AddNoteHead(
    int /*nPosition*/, BYTE /*nAccidental*/, int /*nKind*/, const CRect& /*rect*/)
{
    return nullptr;
}

void CPageScoreBuilder::SetStemLength(
    int /*nCursor*/, CStemChunk* /*pStem*/, bool /*bUp*/, const CRect& /*rect*/)
{
}

// ---- The page job's life ----

CPageScoreBuilder::CPageScoreBuilder(CScore* pScore, std::intptr_t nData)
    : m_pScore(pScore)
    , m_nData(nData)
{
    if (m_pScore) {
        m_pIdCounter = m_pScore->GetIdCounter();
        m_pEdit = std::make_unique<CEditTransaction>(m_pScore->GetOwner(), m_pIdCounter);
        m_pEdit->SetScoreRootOverride(m_pScore);
        m_pEdit->BeginGroup(0);
    }
}

CPageScoreBuilder::~CPageScoreBuilder()
{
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
    if (pItem && m_pPart)
        m_pPart->GetPageImages().AddImage(pItem->m_strFile, nPage - 1);
    m_template = pageTemplate;
    m_nDpi = nDpi > 0 ? nDpi : 300;
}

bool ReadPartLinkingSetting()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetHiddenInt(kPartLinkingSetting) != 0;
}

void CPageScoreBuilder::BuildSystems(const TStaffParamTable& table)
{
    const int n = table.StaffCount();
    for (int a = 0; a < n;)
        a = BuildSystem(table, a);
    m_nState = STATE_SYSTEMS;
}

int CPageScoreBuilder::BuildSystem(const TStaffParamTable& table, int nFirst)
{
    const int n = table.StaffCount();
    int b = 1;
    while (nFirst + b < n && (table.aStaff[nFirst + b - 1].nLeftFlags & STAFF_JOINED_NEXT))
        ++b;
    const TStaffTrace& last = table.aStaff[nFirst + b - 1];
    const int width = (last.LastSample().nX - last.aSample[0].nX) * 9144 / m_nDpi;

    if (m_pPart) {
        CSystemManager& manager = *m_pPart->GetSystemManager();
        const bool bAtBottom = m_bStavesAtBottom;
        while (manager.GetMainStaffCount() < b)
            manager.InsertStaffUndoable(
                m_pEdit.get(), CStaff::KIND_MAIN, bAtBottom ? manager.GetStaffCount() : 0);
        CSystem* pSystem = nullptr;
        if (nFirst == 0 && m_nPartPage == 0 && manager.GetSystemCount() == 1 && m_strips.empty())
            pSystem = manager.GetFirstSystem();
        else
            pSystem = manager.InsertSystemUndoable(m_pEdit.get(), manager.GetSystemCount(), false);
        m_strips.push_back(pSystem);
        UpdateMeasureVisibility(pSystem, b);
        pSystem->SetWidth(std::max(width, 1));
        // Line counts of the visible measures, trace by trace.
        int t = nFirst;
        for (int r = 0; r < manager.GetStaffCount() && t < nFirst + b; ++r) {
            CMeasure* pMeasure = pSystem->GetMeasure(r);
            if (!pMeasure || !pMeasure->IsVisible() || manager.GetStaff(r)->IsOssia())
                continue;
            pMeasure->SetLineCount(std::max(1, int(table.aStaff[t].aSample[0].nLines)));
            ++t;
        }
    }

    if (m_pSystems) {
        TPageSystem* pPageSystem = AddSystem(*m_pSystems);
        for (int t = nFirst; t < nFirst + b; ++t) {
            const TStaffTrace& trace = table.aStaff[t];
            const TStaffLineSample& first = trace.aSample[0];
            const int lines = first.nLines;
            TPageStaffBox box { first.nX, first.anY[0], trace.LastSample().nX,
                TStaffTrace::BottomLineY(first) };
            if (lines <= 3) {
                const int e = (5 - lines) * (trace.nSpacing & 0xFFFF) / 2;
                box.nTop -= e;
                box.nBottom += e;
            }
            AddStaff(*pPageSystem, box, t, 0, lines, trace.nSpacing & 0xFFFF);
        }
    }
    CountSystem(b);
    return nFirst + b;
}

void CPageScoreBuilder::UpdateMeasureVisibility(CSystem* pSystem, int nStaves)
{
    CSystemManager& manager = *m_pPart->GetSystemManager();
    const int rows = manager.GetStaffCount();
    const bool bFromTop = m_bStavesAtBottom;
    int counted = 0;
    for (int k = 0; k < rows; ++k) {
        const int r = bFromTop ? k : rows - 1 - k;
        CMeasure* pMeasure = pSystem->GetMeasure(r);
        if (!pMeasure)
            continue;
        if (manager.GetStaff(r)->IsOssia()) {
            pMeasure->SetVisible(false);
            continue;
        }
        pMeasure->SetVisible(counted < nStaves);
        ++counted;
    }
}

void CPageScoreBuilder::CountSystem(int nStaves)
{
    ++m_stats[STAT_SYSTEMS];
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

void CPageScoreBuilder::FinishPage()
{
    m_nState = STATE_PART;
    m_pSystems.reset();
    if (m_pPart)
        m_pPart->GetPageTemplates().AddRecognizedPage(m_template);
    ++m_stats[STAT_PAGES];
}

void CPageScoreBuilder::Clear()
{
    m_pPart = nullptr;
    m_nState = STATE_NONE;
}

void CPageScoreBuilder::ResetCursor(int c)
{
    m_cursors[c & 3] = -1;
    m_cursors[4 + (c & 3)] = -1;
}

bool CPageScoreBuilder::SetCursorToStaff(int c, int n)
{
    if (!m_pSystems || n < 0)
        return false;
    int first = 0;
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

void CPageScoreBuilder::ResetStaffCursor(int c)
{
    m_cursors[4 + (c & 3)] = -1;
}

} // namespace qm
