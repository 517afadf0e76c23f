// CPageTemplateSettings ("Page Margins"): edits one page layout - its name, the type of page, the
// orientation, the size and the four margins - in the user's measurement unit (inches or
// centimetres, one decimal), kept in page units of 1/9144 inch. The preview shows the margins as
// lines the user can drag. The caller fills m_pageTemplate before the run and takes it and
// m_strName back on IDOK.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/widgets/pagepreviewwnd.h"
#include "framework/windows/dialog.h"
#include "layout/pagetemplate.h"

#include <qnamespace.h>

namespace qm {

class CPageTemplateSettings : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 131 };
    // Drag state bits: which margin lines the pointer is on.
    enum : int { kDragTop = 0x10, kDragBottom = 0x01, kDragLeft = 0x20, kDragRight = 0x02 };

    explicit CPageTemplateSettings(CWnd* pParentWnd = nullptr);
    ~CPageTemplateSettings() override;

    // Standard kinds take their size; then the orientation orders the sides.
    void NormalizePageSize();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnEditChange(UINT nId);
    void OnSpinChange(UINT nSpinId);
    // A spin control's position change as a window notification: OnSpinChange.
    void OnSpinDeltaPos(UINT nSpinId, NMHDR* pHeader, LRESULT* pResult);
    void OnSelChangeType();
    void OnSelChangeOrientation();
    // The preview's mouse, in the dialog's client coordinates: hover picks the lines (and their
    // cursor), a left press on one starts a drag, moves drag them, the release ends it.
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    bool IsDraggingMargin() const { return m_bDragging; }
    // The resize cursor of the lines a drag state names; the arrow for none.
    static Qt::CursorShape MarginCursorOf(int nDragState);

    // Page units per unit shown: 9144 for inches, 3600 for centimetres.
    static int UnitFactor();
    // The edit's text as a length in page units (its leading number; 0 when there is none).
    int GetEditValue(UINT nId) const;
    void SetEditValue(UINT nId, int nPageUnits);
    void UpdatePreview();
    int GetDragState() const { return m_nDragState; }

    CPageTemplate m_pageTemplate;
    CString m_strName;

private:
    // The form factory connects the form to the private handlers.
    friend class CDialogFormFactory<CPageTemplateSettings>;
    void FillControls();
    int* FieldOfEdit(UINT nId);
    int DragStateAt(const CPoint& page) const;
    // Whether the dialog point lies in the preview; the page point under it.
    bool PreviewHit(const CPoint& point, CPoint& page) const;

    CPagePreviewWnd m_preview;
    class CPreviewPainter;
    CPreviewPainter* m_pPainter = nullptr;
    unsigned m_nUpdateGuard = 0;
    int m_nDragState = 0;
    bool m_bDragging = false;

    DECLARE_MESSAGE_MAP()
};

// The form factory: stamps the ids, connects the spin boxes, edits and combo boxes and
// hooks the preview's mouse.
using CPageTemplateSettingsQtDialogFactory = CDialogFormFactory<CPageTemplateSettings>;
template <> QMQtDialog* CPageTemplateSettingsQtDialogFactory::operator()() const;

} // namespace qm
