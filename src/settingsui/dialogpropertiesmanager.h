// CDialogPropertiesManager: the modal dialog that edits one property map, the program settings or
// a score document's preferences. A list of page titles on the left, the current page under a
// header on the right, OK, Cancel, Apply and Restore Defaults below. Every page control carries the
// id of the property it edits as its control id, so values move between the items' working copies
// and the controls without code in the pages; values change only on OK or Apply.
#pragma once

#include "framework/controls/static.h"
#include "framework/gdi/font.h"
#include "framework/windows/dialog.h"

#include <QPointer>

#include <functional>
#include <map>

class QWidget;

namespace qm {

class CDialogPropertiesManager;
class IPropertiesOwner;
class CPropertyItem;
class CPropertyMap;
class CSliderCtrl;
class CView;
struct TPropertyControl;

// The string and control ids of the dialog.
enum : UINT {
    IDD_PROPERTIES_MANAGER = 305,
    IDC_PROPERTIES_PAGE_LIST = 2039,
    IDC_PROPERTIES_HEADER = 2040,
};

// The cross-control rules of two pages: the units combo box (48) converts the number in control
// 49 between inches and centimetres, and the autosave rule (radio buttons 112 to 115) enables the
// interval fields 116/117 and 118/119.
class CDPMExceptionalBehavior
{
public:
    explicit CDPMExceptionalBehavior(CDialogPropertiesManager* pDialog);
    virtual ~CDPMExceptionalBehavior();

    void Update(bool bForce);
    void Remember();

private:
    // The index of the checked save-rule radio button (the highest when several are), -1 when none.
    int CurrentSaveRule() const;
    int CurrentUnits() const;

    CDialogPropertiesManager* m_pDialog;
    int m_nUnits = -1;
    int m_nSaveRule = -1;
};

// The page header: the current page's title in white on dark blue.
class CPropertiesManagerCtrl : public CStatic
{
public:
    explicit CPropertiesManagerCtrl(CDialogPropertiesManager* pDialog);
    ~CPropertiesManagerCtrl() override;

    void OnDraw(CDC* pDC) override;

private:
    CDialogPropertiesManager* m_pDialog;
};

class CDialogPropertiesManager : public CDialog
{
    Q_OBJECT
public:
    CDialogPropertiesManager(BOOL bDocument, int nStartPage, CWnd* pParentWnd = nullptr);
    ~CDialogPropertiesManager() override;

    // Takes the map to edit (not owned) and the view that asked; every item's working copy starts
    // from its value. Call before DoModal.
    void SetPropertyMap(CPropertyMap* pMap, CView* pView);
    CPropertyMap* GetPropertyMap() const { return m_pMap; }
    CView* GetView() const { return m_pView; }
    BOOL IsDocument() const { return m_bDocument; }
    int GetStartPage() const { return m_nStartPage; }
    const CString& GetCaption() const { return m_strCaption; }

    // The page widget registered under a page title id, null when none (or deleted already).
    QWidget* GetPageWidget(UINT nTitleId) const;
    const std::map<UINT, QPointer<QWidget>>& GetPageWidgets() const { return m_pages; }
    CFont& GetHeaderFont() { return m_headerFont; }
    // The text of the page list's current row; empty before the list is known.
    CString GetCurrentPageTitle() const;

    // --- Operations the pages call ------------------------------------------------------------
    virtual void OnPageChanged();
    virtual void OnControlCommand(UINT nId);
    virtual void OnSpinDelta(UINT nId, int nDelta);
    virtual void OnSelectionChanged();
    virtual void OnControlCommandChecked(UINT nId);
    BOOL UpdateSliderText(CSliderCtrl* pSlider);

    // --- Buttons ------------------------------------------------------------------------------
    void OnApply();
    void OnRestoreDefaults();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnDestroy() override;

    // Colour swatches follow their colour properties: every control record with the 16384 bit of an
    // unsigned item shows the working copy in the colour static of that id.
    void UpdateLinkedControls();
    // The wrapper of the control with the id on the dialog's pages, null when there is none.
    CWnd* FindDlgControl(int nId);

private:
    void CreatePages();
    void FillPageList();
    void BindItemControls(CPropertyItem& item);
    void ExchangeItem(CDataExchange* pDX, CPropertyItem& item);
    // Takes the language choice and every working copy into the settings and lays the view out again.
    void ApplyChanges();
    void ShowCurrentPage();
    void ReleaseBoundWindows();

    BOOL m_bDocument;
    int m_nStartPage;
    CPropertyMap* m_pMap = nullptr;
    CView* m_pView = nullptr;
    CDPMExceptionalBehavior m_behavior;
    CString m_strCaption;
    CFont m_headerFont;
    CPropertiesManagerCtrl m_header;
    CWnd* m_pPageList = nullptr;
    std::map<UINT, QPointer<QWidget>> m_pages;
};

// What Apply does on the current score view (renumber, recompute, lay out again, update the
// views). Until a score view exists nothing is done; the shell installs the handler.
using PropertiesAppliedHandler = std::function<void(CView* pView)>;
void SetPropertiesAppliedHandler(PropertiesAppliedHandler handler);

// Makes IPropertiesOwner::RunPropertiesDialog run this dialog.
void InstallPropertiesDialogRunner();
// Runs the dialog over the owner's dialog map; IDCANCEL when it has none.
int RunPropertiesManagerDialog(IPropertiesOwner& owner, CView* pView, BOOL bDocument, int nStartPage);

} // namespace qm
