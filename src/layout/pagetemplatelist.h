// CPageTemplateList: a part's page types: the per-page templates (one per page, as recognition
// found the pages), four preset templates (centred page, front page, left page, right page) and
// the layout that says which template each page of the part gets. Line breaking asks it for one
// template per new page.
#pragma once

#include "layout/pagetemplate.h"

#include <array>
#include <vector>

namespace qm {

enum {
    PAGE_LAYOUT_FROM_RECOGNITION = 0,
    PAGE_LAYOUT_LOOSE_LEAF = 1,
    PAGE_LAYOUT_LOOSE_LEAF_HEADER = 2,
    PAGE_LAYOUT_FACING = 3,
    PAGE_LAYOUT_FACING_HEADER = 4,
    PAGE_LAYOUT_CENTER_ON_PAGE = 5,
};

class CPageTemplateList
{
public:
    static constexpr int SLOT_COUNT = 4;
    // Program settings read for the presets.
    static constexpr int DEFAULT_PAPER_SETTING = 50;
    static constexpr int DEFAULT_ORIENTATION_SETTING = 51;

    // No per-page templates; presets from the program settings (SetPresets).
    CPageTemplateList();

    // Equal when every stored field is equal (the page counter is not stored).
    bool operator==(const CPageTemplateList& other) const;
    bool operator!=(const CPageTemplateList& other) const { return !(*this == other); }

    // Layout "Loose Leaf"; paper kind, orientation and the presets from the program's default page
    // type and orientation. Without program settings (or with values it does not know) paper kind
    // and orientation are stored as read and the presets are left as they are.
    void SetPresets();

    // The template of a 0-based page under the current layout.
    CPageTemplate GetPageTemplate(int nPage) const;
    // GetPageTemplate of the counter, then the counter advances.
    CPageTemplate GetNextPageTemplate();
    void ResetPageCounter() { m_nNextPage = 0; }
    // The same two under the names line and page breaking walks the list by.
    void Rewind() { ResetPageCounter(); }
    CPageTemplate NextTemplate() { return GetNextPageTemplate(); }

    CPageTemplate& GetPreset(int nSlot) { return m_presets[std::size_t(nSlot)]; }
    const CPageTemplate& GetPreset(int nSlot) const { return m_presets[std::size_t(nSlot)]; }
    // Copies the template in; its page side becomes the slot.
    void SetPreset(int nSlot, const CPageTemplate& pageTemplate);

    int GetPageCount() const { return int(m_pages.size()); }
    const CPageTemplate& GetPage(int nPage) const { return m_pages[std::size_t(nPage)]; }
    // Names the template "Recognized page <n>" and appends it.
    void AddRecognizedPage(CPageTemplate pageTemplate);
    // Appends copies of the other list's per-page templates.
    void AppendPages(const CPageTemplateList& other);
    // Repeats the last per-page template until the page exists (the list must not be empty).
    void EnsurePage(int nPage);
    // Nothing without per-page templates; otherwise the page is made to exist and its offset moves.
    void AddTopOffset(int nPage, int nDelta);
    void AddBottomOffset(int nPage, int nDelta);
    void AddLeftOffset(int nPage, int nDelta);
    void AddRightOffset(int nPage, int nDelta);
    // CPageTemplate::Scale on every per-page template and preset.
    void Scale(int nPercent);

    int GetLayout() const { return m_nLayout; }
    void SetLayout(int nLayout) { m_nLayout = nLayout; }
    int GetPaperKind() const { return m_nPaperKind; }
    void SetPaperKind(int nKind) { m_nPaperKind = nKind; }
    int GetOrientation() const { return m_nOrientation; }
    void SetOrientation(int nOrientation) { m_nOrientation = nOrientation; }

    // The record body inside the part record. Read checks the page count against the bytes left
    // before it allocates anything; false, with the list unchanged and the reader marked corrupt,
    // when the body is damaged or short.
    bool Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;

private:
    void AddOffset(int nPage, int CPageTemplate::*pOffset, int nDelta);

    std::vector<CPageTemplate> m_pages;
    std::array<CPageTemplate, SLOT_COUNT> m_presets;
    int m_nNextPage = 0;
    int m_nLayout = PAGE_LAYOUT_LOOSE_LEAF;
    int m_nPaperKind = PAPER_UNSET;
    int m_nOrientation = ORIENTATION_UNSET;
};

} // namespace qm
