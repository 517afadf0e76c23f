/*
 * Decides which template each page of a part gets. The layout mode chooses between four preset
 * slots and a list of per-page templates, and GetPageTemplate returns a copy, so callers cannot
 * alter the stored ones through it. Recognized or appended pages fill the per-page list, and the
 * offset methods edit it. Presets and pages are stored together with the mode, and reading
 * replaces the list only once everything has been read.
 */
#include "layout/pagetemplatelist.h"

#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

// A program setting, -1 without settings or without the item.
int ReadProgramSetting(DWORD nId)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(nId) : -1;
}

// First preset-table row of the group for a paper kind and orientation, -1 when there is none.
int PresetGroupRow(int nPaperKind, int nOrientation)
{
    if (nOrientation != ORIENTATION_PORTRAIT && nOrientation != ORIENTATION_LANDSCAPE)
        return -1;
    // The landscape groups follow three portrait groups of four rows, hence 12. Legal landscape
    // starts at 12 + 8 = 20. Kinds without table rows, such as custom, give -1.
    const int nBase = nOrientation == ORIENTATION_LANDSCAPE ? 12 : 0;
    switch (nPaperKind) {
    case PAPER_A4:
        return nBase;
    case PAPER_LETTER:
        return nBase + 4;
    case PAPER_LEGAL:
        return nBase + 8;
    default:
        return -1;
    }
}

} // namespace

CPageTemplateList::CPageTemplateList()
{
    SetPresets();
}

bool CPageTemplateList::operator==(const CPageTemplateList& other) const
{
    // Templates compare without their page side, which is stored: compare it too.
    const auto sameTemplates = [](const auto& a, const auto& b) {
        // The form with both end iterators also compares the lengths, so lists with different page
        // counts are unequal.
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(), [](const CPageTemplate& x, const CPageTemplate& y) {
                return x == y && x.m_nPageSide == y.m_nPageSide;
            });
    };
    // m_nNextPage is left out: it is the reading position of GetNextPageTemplate, not part of the
    // layout.
    return m_nLayout == other.m_nLayout && m_nPaperKind == other.m_nPaperKind
        && m_nOrientation == other.m_nOrientation && sameTemplates(m_presets, other.m_presets)
        && sameTemplates(m_pages, other.m_pages);
}

void CPageTemplateList::SetPresets()
{
    m_nLayout = PAGE_LAYOUT_LOOSE_LEAF;
    const int nPaper = ReadProgramSetting(DEFAULT_PAPER_SETTING);
    const int nOrientation = ReadProgramSetting(DEFAULT_ORIENTATION_SETTING);
    // Absent settings keep the "unset" marks, which let the page setup dialog take the settings.
    m_nPaperKind = nPaper < 0 ? int(PAPER_UNSET) : nPaper;
    m_nOrientation = nOrientation < 0 ? int(ORIENTATION_UNSET) : nOrientation;
    // Uses the raw settings, so a missing one (-1) finds no row and the presets keep what they
    // held.
    const int nRow = PresetGroupRow(nPaper, nOrientation);
    if (nRow < 0)
        return;
    // The table puts the header page before the centred one, while the slots number them the other
    // way round, so the first two rows are crossed over.
    m_presets[PAGE_SIDE_CENTERED].SetFromPreset(nRow + 1);
    m_presets[PAGE_SIDE_FRONT].SetFromPreset(nRow);
    m_presets[PAGE_SIDE_LEFT].SetFromPreset(nRow + 2);
    m_presets[PAGE_SIDE_RIGHT].SetFromPreset(nRow + 3);
}

CPageTemplate CPageTemplateList::GetPageTemplate(int nPage) const
{
    const auto perPage = [this, nPage]() {
        // Without per-page templates the centred preset stands in.
        if (m_pages.empty())
            return m_presets[PAGE_SIDE_CENTERED];
        // Pages past the end repeat the last template: with three templates, page 7 uses index 2.
        return m_pages[std::size_t(std::clamp(nPage, 0, int(m_pages.size()) - 1))];
    };
    switch (m_nLayout) {
    case PAGE_LAYOUT_FROM_RECOGNITION:
        return perPage();
    case PAGE_LAYOUT_LOOSE_LEAF:
        return m_presets[PAGE_SIDE_CENTERED];
    case PAGE_LAYOUT_LOOSE_LEAF_HEADER:
        return m_presets[nPage == 0 ? PAGE_SIDE_FRONT : PAGE_SIDE_CENTERED];
    // Pages count from 0, so page 0 is a left page here. With a header, page 0 takes the front
    // preset and the sides shift: page 1 is left and page 2 right.
    case PAGE_LAYOUT_FACING:
        return m_presets[nPage % 2 == 0 ? PAGE_SIDE_LEFT : PAGE_SIDE_RIGHT];
    case PAGE_LAYOUT_FACING_HEADER:
        if (nPage == 0)
            return m_presets[PAGE_SIDE_FRONT];
        return m_presets[nPage % 2 != 0 ? PAGE_SIDE_LEFT : PAGE_SIDE_RIGHT];
    case PAGE_LAYOUT_CENTER_ON_PAGE: {
        CPageTemplate page = perPage();
        // Legal needs no case of its own for the short side, as it is as wide as Letter. Custom
        // and unset kinds are centred on Letter.
        const int nShort = m_nPaperKind == PAPER_A4 ? CPageTemplate::A4_WIDTH : CPageTemplate::LETTER_WIDTH;
        const int nLong = m_nPaperKind == PAPER_LEGAL ? CPageTemplate::LEGAL_HEIGHT
            : m_nPaperKind == PAPER_A4                ? CPageTemplate::A4_HEIGHT
                                                      : CPageTemplate::LETTER_HEIGHT;
        if (m_nOrientation == ORIENTATION_LANDSCAPE) {
            page.SetHeightKeepContent(nShort);
            page.SetWidthKeepContent(nLong);
        } else {
            page.SetWidthKeepContent(nShort);
            page.SetHeightKeepContent(nLong);
        }
        // SetPaper comes after the centring because it changes the size without touching margins;
        // called first, it would spoil the content extent. The offsets come last, since the
        // centring overwrites the margins they are added to.
        page.SetPaper(m_nPaperKind, m_nOrientation);
        page.ApplyMarginOffsets();
        return page;
    }
    default:
        return CPageTemplate();
    }
}

// Every call moves on by one page, so callers have to ask in page order and just once per page.
CPageTemplate CPageTemplateList::GetNextPageTemplate()
{
    return GetPageTemplate(m_nNextPage++);
}

// nSlot must be one of the slots from centred to right. The side is set after the copy, which
// would otherwise bring along the side of the source.
void CPageTemplateList::SetPreset(int nSlot, const CPageTemplate& pageTemplate)
{
    CPageTemplate& preset = m_presets[std::size_t(nSlot)];
    preset = pageTemplate;
    preset.m_nPageSide = nSlot;
}

void CPageTemplateList::AddRecognizedPage(CPageTemplate pageTemplate)
{
    // The name counts from 1 and is taken before the page is added, so the first one is
    // "Recognized page 1".
    pageTemplate.m_strName.Format("Recognized page %i", int(m_pages.size()) + 1);
    m_pages.push_back(pageTemplate);
}

void CPageTemplateList::AppendPages(const CPageTemplateList& other)
{
    // Inserting a vector's own range into itself is undefined, so a list is not appended to
    // itself.
    if (&other == this)
        return;
    m_pages.insert(m_pages.end(), other.m_pages.begin(), other.m_pages.end());
}

void CPageTemplateList::EnsurePage(int nPage)
{
    // An empty list stays empty, as there is no last page to copy. With two pages, asking for page
    // 4 adds three copies of page 1, offsets included.
    if (m_pages.empty())
        return;
    while (int(m_pages.size()) <= nPage)
        m_pages.push_back(CPageTemplate(m_pages.back()));
}

// The member pointer selects which of the four offsets changes. Deltas accumulate, and the layout
// sees them only through ApplyMarginOffsets. Without per-page templates nothing happens.
void CPageTemplateList::AddOffset(int nPage, int CPageTemplate::*pOffset, int nDelta)
{
    if (m_pages.empty() || nPage < 0)
        return;
    EnsurePage(nPage);
    m_pages[std::size_t(nPage)].*pOffset += nDelta;
}

void CPageTemplateList::AddTopOffset(int nPage, int nDelta)
{
    AddOffset(nPage, &CPageTemplate::m_nTopOffset, nDelta);
}

void CPageTemplateList::AddBottomOffset(int nPage, int nDelta)
{
    AddOffset(nPage, &CPageTemplate::m_nBottomOffset, nDelta);
}

void CPageTemplateList::AddLeftOffset(int nPage, int nDelta)
{
    AddOffset(nPage, &CPageTemplate::m_nLeftOffset, nDelta);
}

void CPageTemplateList::AddRightOffset(int nPage, int nDelta)
{
    AddOffset(nPage, &CPageTemplate::m_nRightOffset, nDelta);
}

// Each template turns custom, but the list's own paper kind stays, so centring on the page still
// uses the unscaled paper size.
void CPageTemplateList::Scale(int nPercent)
{
    for (CPageTemplate& page : m_pages)
        page.Scale(nPercent);
    for (CPageTemplate& preset : m_presets)
        preset.Scale(nPercent);
}

bool CPageTemplateList::Read(CZAVReader& reader)
{
    // Reading goes into a copy, so a failure at any point leaves this list as it was.
    CPageTemplateList list(*this);
    list.m_nLayout = reader.ReadU16();
    list.m_nPaperKind = reader.ReadU16();
    list.m_nOrientation = reader.ReadU16();
    for (CPageTemplate& preset : list.m_presets)
        preset.Read(reader, true);
    const DWORD nCount = reader.ReadU32();
    // The count is checked against what the stream still holds before any template is made.
    if (reader.IsCorrupt() || !reader.RequireCount(nCount, CPageTemplate::MIN_STORED_SIZE))
        return false;
    list.m_pages.resize(nCount);
    for (CPageTemplate& page : list.m_pages) {
        page.Read(reader, true);
        if (reader.IsCorrupt())
            return false;
    }
    *this = list;
    return true;
}

// The field order must match Read. The number of presets is not stored, so adding a slot would
// change the format.
void CPageTemplateList::Write(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_nLayout), 2);
    writer.Write(DWORD(m_nPaperKind), 2);
    writer.Write(DWORD(m_nOrientation), 2);
    for (const CPageTemplate& preset : m_presets)
        preset.Write(writer);
    writer.Write(DWORD(m_pages.size()), 4);
    for (const CPageTemplate& page : m_pages)
        page.Write(writer);
}

} // namespace qm
