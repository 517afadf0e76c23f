// A small document, view and main window for the document/view tests: the document keeps one
// line of text that it serialises, the view prints its page numbers, and the fixture makes an
// application with a main window holding an MDI area and the two MDI settings.
#pragma once

#include "framework/docview/docmanager.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/mdiarea.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/docview/scrollview.h"
#include "framework/windows/winapp.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace qm::test {

// The document string of the test documents' template: a ZAV-like file type.
constexpr char kZavDocString[] = "\nZAV\nZAV\nZAV Files (*.zav)\n.zav\nzavfile\nZAV Notation Format";

class TestDocument : public CDocument
{
    DECLARE_DYNCREATE(TestDocument)
public:
    void Serialize(CArchive& ar) override;
    BOOL OnNewDocument() override;

    CString m_strContent;
    int m_nSerializeCalls = 0;
    static bool s_bFailNextNew; // the next OnNewDocument answers FALSE
    bool m_bThrowOnStore = false; // Serialize throws a disk-full file exception after writing
    static int s_nLive;
    TestDocument() { ++s_nLive; }
    ~TestDocument() override { --s_nLive; }
};

class TestView : public CScrollView
{
    DECLARE_DYNCREATE(TestView)
public:
    // Counts its calls; throws a disk-full file exception while s_bThrowInHandlers is set.
    void OnDraw(CDC* pDC) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnInitialUpdate() override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    BOOL IsPrintToFile() override { return !s_strPrintFile.IsEmpty(); }
    CString GetPrintFileName() override { return s_strPrintFile; }

    int m_nInitialUpdates = 0;
    int m_nDraws = 0;
    int m_nHScrolls = 0;
    static bool s_bThrowInHandlers;
    // Print settings for the next print job.
    static CString s_strPrintFile;
    static UINT s_nMaxPage; // 0: leave the maximum alone
    static UINT s_nFromPage;
    static UINT s_nToPage;
    static std::vector<UINT> s_printedPages;
};

// The application; its recent-file list can be made to fail.
class TestApp : public CWinApp
{
public:
    TestApp()
        : CWinApp("DocViewTest")
    {
    }
    void AddToRecentFileList(const char* lpszPathName) override;

    bool m_bFailRecent = false;
    std::vector<CString> m_recent;
};

// The main window: a QMainWindow with the MDI area as its central widget.
class TestMainFrame : public CMDIFrameWnd
{
public:
    TestMainFrame();
    ~TestMainFrame() override;

    QMainWindow* m_pWindow;
    QMQtMdiArea* m_pArea;
};

// Hidden settings 8350 (tabbed) and 8376 (arrangement) as the program registers them.
class TestSettings : public IPropertiesOwner
{
public:
    TestSettings();
};

class DocViewTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A template the application owns: docName "ZAV", extension ".zav" by default.
    CMultiDocTemplate* AddTemplate(UINT nID, const char* lpszDocString, bool bMultiExt = false);
    TestDocument* NewDocument(CDocTemplate* pTemplate);
    // The frames showing the document, in view order.
    static std::vector<CFrameWnd*> FramesOf(CDocument* pDoc);
    QString TempPath(const char* lpszName) const;
    static void Settle();

    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<TestSettings> m_settings;
    TestMainFrame* m_pMain = nullptr;
    std::unique_ptr<QTemporaryDir> m_tempDir;
};

// A modal-box action that presses a standard button of a message box.
std::function<void(QWidget*)> PressButton(QMessageBox::StandardButton button);

} // namespace qm::test
