// Every framework class has its own run-time class record, linked to its base class's record, with
// a create function only where the class is dynamically creatable and a schema only where it is
// serialisable: kind tests, object creation and the object archive all read these records.
#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/controls/commoncontrols.h"
#include "framework/controls/edit.h"
#include "framework/controls/listbox.h"
#include "framework/controls/listctrl.h"
#include "framework/controls/progressctrl.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/controls/static.h"
#include "framework/controls/tabctrl.h"
#include "framework/controls/treectrl.h"
#include "framework/core/collections.h"
#include "framework/core/exception.h"
#include "framework/core/syncobjects.h"
#include "framework/docview/controlbar.h"
#include "framework/docview/docmanager.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/docview/scrollview.h"
#include "framework/docview/statusbarmac.h"
#include "framework/docview/view.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/gdiobject.h"
#include "framework/gdi/pen.h"
#include "framework/gdi/rgn.h"
#include "framework/io/file.h"
#include "framework/io/filefind.h"
#include "framework/widgets/splitterwnd.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/dialog.h"
#include "framework/windows/propertysheet.h"
#include "framework/windows/winapp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qm {
namespace {

// One expected record. The base is held by name rather than by pointer, so a row states the link
// on its own and the test reads the other side through the record's base pointer.
struct TRecordRow
{
    const CRuntimeClass* pClass;
    const char* lpszName;
    const char* lpszBase; // null for CObject
    // Compared with whether the record's create function is non-null, so it describes the record
    // and not whether the C++ class has a usable constructor.
    bool bCreatable;
    UINT nSchema;
};

// The schema value expected of a class that takes no part in serialisation. The serialisable rows
// below, CStringArray, CObList and CDockState, expect 0 instead, so 0 is a real schema and cannot
// stand for "none".
constexpr UINT kNotSerial = 0xFFFF;

// The class token is used twice, once for the record and once stringised, so the record and its
// expected name cannot drift apart. The base is passed as a string literal because the root row
// has to pass nullptr, which stringising could not produce.
#define QM_RECORD(cls, base, creatable, schema)                                                              \
    {                                                                                                        \
        RUNTIME_CLASS(cls), #cls, base, creatable, schema                                                    \
    }

// The table is the full expectation for the records, and the loop below it is the one set of
// checks that each row goes through. A new class needs one more row, naming its direct base:
// CFormView names CScrollView, not CView or CWnd.
TEST(RuntimeClassRecordTest, EveryFrameworkClassHasItsOwnRecordOnItsBase)
{
    const TRecordRow rows[] = {
        QM_RECORD(CObject, nullptr, false, kNotSerial),
        QM_RECORD(CCmdTarget, "CObject", false, kNotSerial),
        QM_RECORD(CMapPtrToPtr, "CObject", false, kNotSerial),
        QM_RECORD(CMapStringToPtr, "CObject", false, kNotSerial),
        QM_RECORD(CPtrArray, "CObject", false, kNotSerial),
        QM_RECORD(CPtrList, "CObject", false, kNotSerial),
        QM_RECORD(CImageList, "CObject", true, kNotSerial),
        QM_RECORD(CStringArray, "CObject", true, 0),
        QM_RECORD(CObList, "CObject", true, 0),
        QM_RECORD(CDockState, "CObject", true, 0),
        QM_RECORD(CDocManager, "CObject", false, kNotSerial),
        QM_RECORD(CException, "CObject", false, kNotSerial),
        QM_RECORD(CDC, "CObject", false, kNotSerial),
        QM_RECORD(CGdiObject, "CObject", false, kNotSerial),
        QM_RECORD(CFile, "CObject", false, kNotSerial),
        QM_RECORD(CFileFind, "CObject", false, kNotSerial),
        QM_RECORD(CSyncObject, "CObject", false, kNotSerial),
        QM_RECORD(CWnd, "CCmdTarget", true, kNotSerial),
        QM_RECORD(CDocTemplate, "CCmdTarget", false, kNotSerial),
        QM_RECORD(CDocument, "CCmdTarget", false, kNotSerial),
        QM_RECORD(CWinThread, "CCmdTarget", false, kNotSerial),
        QM_RECORD(CWinApp, "CWinThread", false, kNotSerial),
        QM_RECORD(CMultiDocTemplate, "CDocTemplate", false, kNotSerial),
        QM_RECORD(CButton, "CWnd", false, kNotSerial),
        QM_RECORD(CComboBox, "CWnd", false, kNotSerial),
        QM_RECORD(CControlBar, "CWnd", false, kNotSerial),
        QM_RECORD(CEdit, "CWnd", false, kNotSerial),
        QM_RECORD(CHeaderCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CListBox, "CWnd", false, kNotSerial),
        QM_RECORD(CListCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CProgressCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CPropertySheet, "CWnd", false, kNotSerial),
        QM_RECORD(CScrollBar, "CWnd", false, kNotSerial),
        QM_RECORD(CSliderCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CSpinButtonCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CSplitterWnd, "CWnd", false, kNotSerial),
        QM_RECORD(CStatic, "CWnd", false, kNotSerial),
        QM_RECORD(CStatusBarCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CTabCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CToolBarCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CToolTipCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CTreeCtrl, "CWnd", false, kNotSerial),
        QM_RECORD(CDialog, "CWnd", false, kNotSerial),
        QM_RECORD(CView, "CWnd", false, kNotSerial),
        QM_RECORD(CFrameWnd, "CWnd", true, kNotSerial),
        QM_RECORD(CStatusBarMac, "CWnd", false, kNotSerial),
        QM_RECORD(CBitmapButton, "CButton", false, kNotSerial),
        QM_RECORD(CDialogBar, "CControlBar", false, kNotSerial),
        QM_RECORD(CDockBar, "CControlBar", false, kNotSerial),
        QM_RECORD(CStatusBar, "CControlBar", false, kNotSerial),
        QM_RECORD(CFontDialog, "CDialog", false, kNotSerial),
        QM_RECORD(CPrintDialog, "CDialog", false, kNotSerial),
        QM_RECORD(CPropertyPage, "CDialog", false, kNotSerial),
        QM_RECORD(CScrollView, "CView", false, kNotSerial),
        QM_RECORD(CFormView, "CScrollView", false, kNotSerial),
        QM_RECORD(CPreviewView, "CScrollView", false, kNotSerial),
        QM_RECORD(CMDIChildWnd, "CFrameWnd", true, kNotSerial),
        QM_RECORD(CMDIFrameWnd, "CFrameWnd", true, kNotSerial),
        QM_RECORD(CArchiveException, "CException", false, kNotSerial),
        QM_RECORD(CFileException, "CException", false, kNotSerial),
        QM_RECORD(CResourceException, "CException", false, kNotSerial),
        QM_RECORD(CUserException, "CException", false, kNotSerial),
        QM_RECORD(CBitmap, "CGdiObject", false, kNotSerial),
        QM_RECORD(CBrush, "CGdiObject", false, kNotSerial),
        QM_RECORD(CFont, "CGdiObject", false, kNotSerial),
        QM_RECORD(CPalette, "CGdiObject", false, kNotSerial),
        QM_RECORD(CPen, "CGdiObject", false, kNotSerial),
        QM_RECORD(CRgn, "CGdiObject", false, kNotSerial),
        QM_RECORD(CPaintDC, "CDC", false, kNotSerial),
        QM_RECORD(CPreviewDC, "CDC", false, kNotSerial),
        QM_RECORD(CCriticalSection, "CSyncObject", false, kNotSerial),
        QM_RECORD(CSemaphore, "CSyncObject", false, kNotSerial),
    };
    // Rows are independent of one another and their order carries no meaning for the checks.
    for (const TRecordRow& row : rows) {
        // The expectations sit on the same source lines for each row, so the trace is what tells
        // which class failed.
        SCOPED_TRACE(row.lpszName);
        // If the expression for a derived class yielded its base's record, the base's name would
        // show up here.
        EXPECT_STREQ(row.pClass->m_lpszClassName, row.lpszName) << "a record of its own";
        if (row.lpszBase) {
            // An assertion, because the next line dereferences the base pointer. A failure here
            // ends the test, so the rows after it stay unchecked.
            ASSERT_NE(row.pClass->m_pBaseClass, nullptr);
            EXPECT_STREQ(row.pClass->m_pBaseClass->m_lpszClassName, row.lpszBase);
        } else {
            // CObject is the one row without a base, and its null pointer is what ends a walk up
            // the chain.
            EXPECT_EQ(row.pClass->m_pBaseClass, nullptr);
        }
        // This holds for the CObject row too, so a class has to count as derived from itself. For
        // CFormView the walk passes CScrollView, CView, CWnd and CCmdTarget before it reaches
        // CObject.
        EXPECT_TRUE(row.pClass->IsDerivedFrom(RUNTIME_CLASS(CObject)));
        // Creatability is not inherited: CWnd has a create function, while CButton, directly below
        // it, must have none.
        EXPECT_EQ(row.pClass->m_pfnCreateObject != nullptr, row.bCreatable);
        // Creatable and serialisable are separate properties: CImageList and CWnd have a create
        // function but still carry 0xFFFF.
        EXPECT_EQ(row.pClass->m_wSchema, row.nSchema);
        // The exact size depends on the class layout, so the test asks just for a filled-in value.
        EXPECT_GT(row.pClass->m_nObjectSize, 0);
    }
}

// The framework's serialisable classes register in link order, each on the front of the list.
TEST(RuntimeClassRecordTest, SerialClassListReadsNewestRegistrationFirst)
{
    // A position of -1 means the class was not met in the list; nIndex counts records from the
    // head, which is 0.
    int nDockState = -1, nObList = -1, nStringArray = -1, nIndex = 0;
    for (const CRuntimeClass* cls = AfxGetRuntimeClassList().m_pHead; cls;
         cls = cls->m_pNextClass, ++nIndex) {
        if (cls == RUNTIME_CLASS(CDockState))
            nDockState = nIndex;
        else if (cls == RUNTIME_CLASS(CObList))
            nObList = nIndex;
        else if (cls == RUNTIME_CLASS(CStringArray))
            nStringArray = nIndex;
    }
    // CDockState has to be in the list, but its place relative to the other two is left open.
    EXPECT_GE(nDockState, 0);
    // A smaller index is nearer the head and so was registered later: CObList must come after
    // CStringArray in registration. A missing CObList would pass this line with -1, which is why
    // its index is also checked against 0 below. The two together prove that CStringArray was
    // found as well.
    EXPECT_LT(nObList, nStringArray);
    EXPECT_GE(nObList, 0);
    // The list holds the link's place as a byte offset within the record, so the offset must
    // follow the member if the layout of CRuntimeClass changes.
    EXPECT_EQ(AfxGetRuntimeClassList().m_nNextOffset, offsetof(CRuntimeClass, m_pNextClass));
    // Pointer equality: the lookup by name must answer the registered record itself.
    EXPECT_EQ(CRuntimeClass::FromName("CDockState"), RUNTIME_CLASS(CDockState));
}

// Objects of the classes that only carry a record report it, and the kind walk reaches their
// bases; a record without a create function creates nothing.
TEST(RuntimeClassRecordTest, RecordOnlyClassesReportTheirKind)
{
    // The table lists this class as not creatable, yet it can be constructed here: that flag
    // concerns creation through the record, not the constructor.
    CStatusBar statusBar;
    EXPECT_EQ(statusBar.GetRuntimeClass(), RUNTIME_CLASS(CStatusBar));
    EXPECT_TRUE(statusBar.IsKindOf(RUNTIME_CLASS(CControlBar)));
    EXPECT_TRUE(statusBar.IsKindOf(RUNTIME_CLASS(CWnd)));
    // CDialogBar shares the base CControlBar with CStatusBar. The walk goes upwards only, so a
    // sibling is never reached.
    EXPECT_FALSE(statusBar.IsKindOf(RUNTIME_CLASS(CDialogBar)));
    CPalette palette;
    EXPECT_TRUE(palette.IsKindOf(RUNTIME_CLASS(CGdiObject)));
    // CBrush is likewise a sibling, both deriving directly from CGdiObject.
    EXPECT_FALSE(palette.IsKindOf(RUNTIME_CLASS(CBrush)));
    CBitmapButton button;
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CButton)));
    // The record has no create function, and the call must answer null instead of calling through
    // the empty pointer.
    EXPECT_EQ(RUNTIME_CLASS(CPropertyPage)->CreateObject(), nullptr);
}

} // namespace
} // namespace qm
