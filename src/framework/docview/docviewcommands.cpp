// The command registrations of documents, frames and MDI frames, and the resolver that finds the
// object of each handler level: the active view of the main window's active frame, its document,
// that frame, the main window and the application.
#include "framework/docview/document.h"

#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/docview/view.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/winapp.h"

#include <mutex>

namespace qm {

namespace {

class DocViewTargetResolver : public ICommandTargetResolver
{
public:
    CObject* ResolveLevel(int level) const override
    {
        CWnd* pMainWnd = AfxGetMainWnd();
        CFrameWnd* pMainFrame = pMainWnd ? pMainWnd->AsFrameWnd() : nullptr;
        CFrameWnd* pActiveFrame = pMainFrame ? pMainFrame->GetActiveFrame() : nullptr;
        switch (level) {
        case kCommandLevelView:
            return pActiveFrame ? pActiveFrame->GetActiveView() : nullptr;
        case kCommandLevelDocument:
            return pActiveFrame ? pActiveFrame->GetActiveDocument() : nullptr;
        case kCommandLevelChildFrame:
            return pActiveFrame ? static_cast<CObject*>(pActiveFrame) : pMainWnd;
        case kCommandLevelMainFrame:
            return pMainWnd;
        case kCommandLevelApplication:
            return AfxGetApp();
        default:
            return nullptr;
        }
    }
};

const DocViewTargetResolver g_docViewResolver;

} // namespace

void EnsureDocViewCommands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetCommandTargetResolver(&g_docViewResolver);
        CWinThread::SetFrameIdleUpdate(&CFrameWnd::IdleUpdateFrames);
        QMQtActionManager::AddRegistration(kRegisterFrameWnd, &CFrameWnd::RegisterCommands);
        QMQtActionManager::AddRegistration(kRegisterMDIFrameWnd, &CMDIFrameWnd::RegisterCommands);
        QMQtActionManager::AddRegistration(kRegisterDocument, &CDocument::RegisterCommands);
    });
}

} // namespace qm
