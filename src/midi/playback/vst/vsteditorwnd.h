// CVstEditorWnd: the tool window a VST plug-in's own editor is opened in. Created hidden by the VST
// device; while it is shown the plug-in gets an idle call every 20 ms.
#pragma once

#include "framework/windows/dialog.h"
#include "midi/playback/vst/vstabi.h"

namespace qm {

struct CVstEffectEditor;

class CVstEditorWnd : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 354, kIdleTimer = 24, kIdlePeriod = 20 };

    explicit CVstEditorWnd(CWnd* pParent = nullptr);
    // Leaves the plug-in's editor open: it is closed when its effect is unregistered.
    ~CVstEditorWnd() override;

    BOOL OnInitDialog() override;
    // Hides the window; the window and the editor stay.
    void OnClose() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // Creates the window with a client area of the rectangle (800 x 400 for an empty one) and opens
    // the editor in it; false without an editor record, a window or a native handle.
    bool OpenEditor(CVstEffectEditor* pEditor, const vst::ERect& rect, CWnd* pParent);
    // Sizes the window so that its client area is w x h.
    void ResizeClient(int nWidth, int nHeight);
    // The effect closed its editor: no more idle calls.
    void DetachEditor() { m_pEditor = nullptr; }
    CVstEffectEditor* GetEditor() const { return m_pEditor; }

    // The handle a plug-in draws into: the X11 window id under the xcb platform, else null.
    void* GetNativeHandle() const;
    // Lets editors open without an X11 window (plug-ins that accept any handle, in tests).
    static void AllowEditorsWithoutNativeWindow(bool bAllow);

private:
    CVstEffectEditor* m_pEditor = nullptr;
};

} // namespace qm
