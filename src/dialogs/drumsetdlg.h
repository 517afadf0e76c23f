// CDrumSetDlg ("Percussion map"): links the staff positions of a percussion staff to drum keys,
// one row for each number of staff lines, on a grid (CDrumStatic) where positions are dragged onto
// drum names or names onto positions. Maps can be kept as named templates. The caller reads
// m_staffSet after OK.
#pragma once

#include "dialogs/templatenamedlgs.h"
#include "framework/core/collections.h"
#include "framework/core/wintypes.h"
#include "framework/windows/dialog.h"
#include "framework/windows/widgethelpers.h"
#include "layout/drumset.h"
#include "layout/drumsettemplates.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <vector>

namespace qm {

class CDrumSetDlg;

// One cell of the grid: a drum name (kind 0) or a staff position (kind 1).
struct CDrumField
{
    QRect rect;
    int key = 0;
    int index = 0;
    int kind = 0;
    QPoint anchors[2] = { QPoint(-1, -1), QPoint(-1, -1) };
};

class CDrumStatic : public IPaintTarget
{
public:
    static constexpr int FIRST_KEY = 35;
    static constexpr int LAST_KEY = 81;
    static constexpr int NAME_COUNT = LAST_KEY - FIRST_KEY + 1;
    enum { KIND_NAME = 0, KIND_POSITION = 1 };

    explicit CDrumStatic(CDrumSetDlg* pOwner);

    // Shows row nLines - 1 of the set, editing a copy of it.
    void Setup(const CDrumSet& source, int nLines);
    void BuildCells();
    void SetLineCount(int nLines) { m_nLines = nLines; }
    int GetLineCount() const { return m_nLines; }
    const CDrumSet& GetSource() const { return m_source; }
    const std::array<BYTE, CDrumSet::POSITION_COUNT>& GetRow() const { return m_row; }
    // The name cell of the drum key through the name index; null for a key without one.
    const CDrumField* GetNameCell(int nKey) const;
    const CDrumField& GetPositionCell(int nPosition) const { return m_positions[std::size_t(nPosition)]; }
    bool IsDragging() const { return m_bDragging; }
    int GetSoundingKey() const { return m_nSoundingKey; }

    void OnLButtonDown(QPoint point, bool bShift);
    void OnMouseMove(QPoint point, bool bLeftButton, bool bShift);
    void OnLButtonUp(QPoint point);
    void OnRButtonUp(QPoint point);
    void OnKillFocus();

    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) override;

private:
    const CDrumField* HitTest(QPoint point) const;
    void Audition(QPoint point);
    void StopAudition();
    void Repaint();

    CDrumSetDlg* m_pOwner;
    CDrumSet m_source;
    int m_nLines = 5;
    std::array<BYTE, CDrumSet::POSITION_COUNT> m_row {};
    std::vector<CDrumField> m_names;
    // Drum key to its place in m_names.
    CMap<WORD, WORD, WORD, WORD> m_nameIndex;
    std::vector<CDrumField> m_positions;
    bool m_bDragging = false;
    const CDrumField* m_pSource = nullptr;
    const CDrumField* m_pTarget = nullptr;
    int m_nSoundingKey = 0;
    QWidget* m_pSurface = nullptr;

    friend class CDrumSetDlg;
};

class CDrumSetDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 102,
        IDC_GRID = 1088,
        IDC_HINT = 1090,
        IDC_TABS = 2015,
        IDC_TEMPLATE_NAME = 2189,
        IDC_LOAD_TEMPLATE = 1025,
        IDC_SAVE_TEMPLATE = 1026,
        IDC_DEFAULT = 1024,
        // The notification code of the grid's change.
        kGridChangedCode = 1,
    };

    explicit CDrumSetDlg(CWnd* pParentWnd = nullptr);
    ~CDrumSetDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The grid's change notification and the tab control's selection change; both also come as
    // WM_NOTIFY through the message map, where the tab's new line count is read from the tabs.
    void OnGridChanged(NMHDR* pNMHDR = nullptr, LRESULT* pResult = nullptr);
    void OnTabChanged(NMHDR* pNMHDR = nullptr, LRESULT* pResult = nullptr);
    void OnDefault();
    void OnLoadTemplate();
    void OnSaveTemplate();

    // Sounds the drum key and stops it; the grid's audition goes through these.
    virtual void PlayPreview(int nKey);
    virtual void StopPreview();

    const CDrumStatic& GetGrid() const { return m_grid; }
    CDrumStatic& GetGrid() { return m_grid; }
    const CDrumSet& GetWorkingSet() const { return m_workingSet; }
    const CString& GetTemplateName() const { return m_strTemplateName; }

    CDrumSet m_staffSet;
    int m_nLines = 5;

private:
    void ShowTemplateName();

    CDrumSet m_workingSet;
    CDrumSetTemplateMap m_templates;
    CString m_strTemplateName;
    CDrumStatic m_grid { this };

    DECLARE_MESSAGE_MAP()
};

class CPart;
class CStaff;

// The part's first percussion staff, its map and line count put into the dialog; null, the dialog
// untouched, when the part has none.
CStaff* PreparePercussionMapDialog(const CPart& part, CDrumSetDlg& dialog);

class CDrumSetLoadTemplateDlg : public CLoadTemplateDlg
{
    Q_OBJECT
public:
    explicit CDrumSetLoadTemplateDlg(CWnd* pParentWnd = nullptr);
    BOOL OnInitDialog() override;

    CDrumSetTemplateMap m_templates;
};

class CDrumSetSaveTemplateDlg : public CSaveTemplateDlg
{
    Q_OBJECT
public:
    explicit CDrumSetSaveTemplateDlg(CWnd* pParentWnd = nullptr);
    BOOL OnInitDialog() override;
};

} // namespace qm
