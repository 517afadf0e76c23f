/*
 * Hosts a plug-in's own editor in a tool window and keeps it supplied with idle calls. OpenEditor
 * creates and sizes the window, obtains its native handle and passes that to the effect; showing
 * and hiding then start and stop the idle timer. Window and editor record point at each other, and
 * whichever goes first clears the other's pointer.
 */
#include "midi/playback/vst/vsteditorwnd.h"

#include "midi/playback/vst/vsthost.h"

#include "ui_vsteditorwnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <atomic>

namespace qm {

namespace {

std::atomic<bool> anyHandleAllowed { false };

} // namespace

CVstEditorWnd::CVstEditorWnd(CWnd* pParent)
    : CDialog(pParent)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CVstEditorWnd>(this);
        pWindow->setWindowFlags(pWindow->windowFlags() | Qt::Tool);
        if (pWindow->objectName().isEmpty())
            pWindow->setObjectName(QStringLiteral("CVstEditorWnd"));
        return pWindow;
    });
}

CVstEditorWnd::~CVstEditorWnd()
{
    // The record may meanwhile belong to another window, so only a link to this one is cleared.
    if (m_pEditor && m_pEditor->pWindow == this)
        m_pEditor->pWindow = nullptr;
    m_pEditor = nullptr;
    DestroyOnDelete();
}

BOOL CVstEditorWnd::OnInitDialog()
{
    const BOOL bResult = CDialog::OnInitDialog();
    HookWidgetEvents({ QEvent::Show, QEvent::Hide });
    return bResult;
}

void CVstEditorWnd::OnClose()
{
    ShowWindow(SW_HIDE);
}

void CVstEditorWnd::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow)
        SetTimer(kIdleTimer, kIdlePeriod);
    else
        KillTimer(kIdleTimer);
}

void CVstEditorWnd::OnTimer(UINT_PTR nIDEvent)
{
    // The timer can still run after DetachEditor, so the pointer is tested on each tick.
    if (nIDEvent == kIdleTimer && m_pEditor && m_pEditor->pEffect)
        m_pEditor->pEffect->EditorIdle();
}

void* CVstEditorWnd::GetNativeHandle() const
{
    QWidget* pWidget = GetSafeHwnd();
    if (!pWidget || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return reinterpret_cast<void*>(pWidget->winId());
}

void CVstEditorWnd::AllowEditorsWithoutNativeWindow(bool bAllow)
{
    anyHandleAllowed = bAllow;
}

void CVstEditorWnd::ResizeClient(int nWidth, int nHeight)
{
    if (!GetSafeHwnd())
        return;
    // The first move uses the wanted client size as the window size, the second adds what the
    // frame took. Wanted 800 x 400 with a resulting client of 790 x 370 gives 2 * 800 - 790 = 810
    // by 2 * 400 - 370 = 430.
    RECT window {};
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, nWidth, nHeight);
    RECT client {};
    GetClientRect(&client);
    MoveWindow(window.left, window.top, 2 * nWidth - (client.right - client.left),
        2 * nHeight - (client.bottom - client.top));
}

bool CVstEditorWnd::OpenEditor(CVstEffectEditor* pEditor, const vst::ERect& rect, CWnd* pParent)
{
    if (!pEditor || !pEditor->pEffect)
        return false;
    int nWidth = rect.right - rect.left;
    int nHeight = rect.bottom - rect.top;
    // Each side is replaced on its own: 0 x 300 becomes 800 x 300.
    if (nWidth == 0)
        nWidth = 800;
    if (nHeight == 0)
        nHeight = 400;
    if (!GetSafeHwnd() && !CreateFromTemplate(IDD, pParent))
        return false;
    ResizeClient(nWidth, nHeight);
    void* pHandle = GetNativeHandle();
    if (!pHandle && !anyHandleAllowed)
        return false;
    m_pEditor = pEditor;
    if (!pEditor->pEffect->OpenEditor(pHandle)) {
        m_pEditor = nullptr;
        return false;
    }
    pEditor->bOpen = true;
    // Set only after the effect has opened its editor; until then the host answers the plug-in's
    // size requests with 0.
    pEditor->pWindow = this;
    return true;
}

} // namespace qm
