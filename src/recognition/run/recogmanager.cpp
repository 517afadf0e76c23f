#include "recognition/run/recogmanager.h"

#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/pagepreparation.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogpage.h"

#include "framework/core/globals.h"
#include "framework/core/guithreadquestion.h"
#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "settings/propertiesowner.h"

#include <QFileInfo>
#include <QThread>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace qm {

namespace {

// The turn, in degrees clockwise, that levels a page the staff search found crooked: the
// cotangent of its skew.
double TurnOfSkewSlope(std::int32_t nSlope)
{
    return nSlope == 0 ? 0.0 : std::atan(1.0 / double(nSlope)) * -57.29577950560105;
}

// The turn that levels a page whose staves were not found at all, measured on its image: the
// mean skew even of a bent page, which is worth a second attempt once the first failed.
double MeasuredTurn(const CRecogItem& entry)
{
    Pix* pInk = InkPixFromPage(entry.m_gearBits.m_pPage);
    const double skew = pInk ? MeasurePageSkew(pInk, 5.0, false) : 0.0;
    pixDestroy(&pInk);
    return std::fabs(skew) >= 0.05 ? -skew : 0.0;
}

constexpr UINT IDS_RECOGNITION_WAIT = 258; // "Recognition process, please wait..."
constexpr UINT IDS_POSTPROCESSING_WAIT = 272; // "Recognition postprocessing, please wait..."
constexpr UINT IDS_PAGE_FAILED = 24596; // "Recognition failed for page "
constexpr UINT IDS_PAGE_FAILED_CAPTION = 24597; // "WARNING"
constexpr DWORD kReadTextSetting = 515;
constexpr DWORD kTupletsSetting = 517;

// Holds the manager's recursive lock; unlocks on every way out.
class CManagerLock
{
public:
    // pHeldNs, when given, sums the nanoseconds the lock is held.
    explicit CManagerLock(CCriticalSection& lock, std::int64_t* pHeldNs = nullptr)
        : m_lock(lock)
        , m_pHeldNs(pHeldNs)
    {
        Lock();
    }
    ~CManagerLock()
    {
        if (m_bHeld)
            Unlock();
    }
    CManagerLock(const CManagerLock&) = delete;
    CManagerLock& operator=(const CManagerLock&) = delete;
    void Lock()
    {
        m_lock.Lock();
        m_bHeld = true;
        m_since = std::chrono::steady_clock::now();
    }
    void Unlock()
    {
        if (m_pHeldNs)
            *m_pHeldNs += std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now() - m_since)
                              .count();
        m_bHeld = false;
        m_lock.Unlock();
    }

private:
    CCriticalSection& m_lock;
    std::int64_t* m_pHeldNs;
    bool m_bHeld = false;
    std::chrono::steady_clock::time_point m_since;
};

bool HiddenBool(DWORD nId)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetHiddenBool(nId);
}

CString PageProgressText(const TRecogPageItem& item)
{
    const char* pName = std::strrchr(item.szFile, '/');
    CString text;
    text.Format("%s, p. %i", pName ? pName + 1 : item.szFile, int(item.nPage));
    return text;
}

} // namespace

// ---- Worker ----

CRecogThread::CRecogThread(CRecogManager* pManager, int nIndex)
    : m_pPage(std::make_unique<CRecogPage>(this))
    , m_pManager(pManager)
    , m_nIndex(nIndex)
{
    // What page analysis has to tell the user (a page too large, too many staves, no memory)
    // reaches the user from the worker, as the failure question does.
    m_pPage->SetMessageFunction([](const CString& text, const CString& caption, UINT nStyle) {
        return AfxMessageBoxWithCaption(text.GetString(), caption.GetString(), nStyle);
    });
}

CRecogThread::~CRecogThread()
{
    Join();
}

void CRecogThread::Run()
{
    try {
        m_bResult = ProcessPages();
    } catch (...) {
        QM_LOG(ERROR) << "A recognition worker ended with an exception.";
        m_bResult = false;
    }
    if (m_pManager && m_pManager->m_pDone)
        m_pManager->m_pDone->Unlock();
}

bool CRecogThread::ProcessPages()
{
    CRecogManager& manager = *m_pManager;
    CManagerLock lock(manager.m_lock, &m_nLockHeldNs);
    manager.ResetProgressLine(m_nIndex);
    TRecogPageItem item {};
    bool bResult = true;
    bool bRetry = false;
    double dTurn = 0;
    CPageScoreBuilder* pJob = nullptr;
    // A fresh job for the page: its score becomes this worker's, and it starts the page's part.
    const auto startJob = [&] {
        pJob = manager.m_jobs.AddJob(item.nListIndex);
        if (!pJob)
            return false;
        m_pScore = pJob->GetScore();
        m_pJob = pJob;
        pJob->NewPart();
        pJob->SetNewPart(item.bNewPart != 0);
        return true;
    };
    for (;;) {
        if (bRetry) {
            // Turning the page touches this worker's page only.
            lock.Unlock();
            manager.RetryRotated(&item, this, dTurn);
            lock.Lock();
        } else {
            const auto holdLock = [&lock](bool bHold) { bHold ? lock.Lock() : lock.Unlock(); };
            if (manager.m_bStopped || !manager.NextPage(&item, this, false, holdLock))
                return bResult;
            if (!startJob())
                return false;
        }
        const CString text = PageProgressText(item);
        if (CProgressInterface* pLine = manager.GetProgressLine(m_nIndex))
            pLine->SetText(text);
        item.bAllowRotate = bRetry ? 0 : 1;
        item.nSkewSlope = 0;
        lock.Unlock();

        int ok = 0;
        bool bStavesMissed = false;
        try {
            ok = manager.RecognizeOnWorker(*this, item);
            // A first attempt that failed without a skew from the staves may have missed staves
            // too crooked to be found: the image tells how far to turn it.
            if (!ok && !bRetry && item.nSkewSlope == 0 && item.pItem) {
                dTurn = MeasuredTurn(*item.pItem);
                bStavesMissed = dTurn != 0;
            } else {
                dTurn = TurnOfSkewSlope(item.nSkewSlope);
            }
        } catch (...) {
            // A page whose recognition throws is a failed page.
            QM_LOG(ERROR) << "Recognition of page " << item.nPage << " threw an exception.";
            item.nSkewSlope = 0;
            dTurn = 0;
            ok = 0;
        }

        lock.Lock();
        if (ok) {
            manager.PageDone(m_nIndex);
            manager.ReleasePage(&item);
            pJob->EndPart();
            pJob = nullptr;
            bRetry = false;
            bResult = true;
            continue;
        }
        if (dTurn != 0 && !bRetry) {
            if (bStavesMissed) {
                // The failed attempt may have begun the page: the retry starts on a fresh job.
                manager.m_jobs.RemoveJob(pJob);
                if (!startJob())
                    return false;
            }
            bRetry = true;
            bResult = true;
            continue;
        }
        QM_LOG(ERROR) << "Recognition of page " << item.nPage << " failed.";
        pJob->EndPart();
        m_pScore = nullptr;
        m_pJob = nullptr;
        manager.m_jobs.RemoveJob(pJob);
        pJob = nullptr;
        manager.ReleasePage(&item);
        bRetry = false;
        CString message;
        message.LoadString(IDS_PAGE_FAILED);
        message += text;
        if (!manager.IsCancelled() && manager.AskAfterFailure(message) == IDOK) {
            bResult = true;
            continue;
        }
        manager.Stop();
        return false;
    }
}

// ---- Manager ----

CRecogManager::CRecogManager(CScore* pMainScore, CRecogList* pList, std::intptr_t nData)
    : m_pList(pList)
    , m_jobs(pMainScore, nData)
{
}

CRecogManager::~CRecogManager() = default;

CProgressInterface* CRecogManager::GetProgressLine(int nIndex) const
{
    return m_pProgress ? m_pProgress->GetSub(nIndex) : nullptr;
}

int CRecogManager::Run(CMultithreadProgressInterface* pProgress)
{
    if (!m_pList)
        return 0;
    m_pProgress = pProgress;
    m_bStopped = false;
    OrderLargestPagesFirst();
    if (m_pProgress)
        m_pProgress->SetTextById(IDS_RECOGNITION_WAIT);
    const int n = m_nThreads > 0 ? m_nThreads : std::max(1, QThread::idealThreadCount());
    try {
        m_pDone = std::make_unique<CSemaphore>(0, n);
    } catch (...) {
        return 0;
    }
    std::vector<std::unique_ptr<CRecogThread>> workers;
    bool bStarted = true;
    for (int i = 0; i < n && bStarted; ++i) {
        try {
            workers.push_back(std::make_unique<CRecogThread>(this, i));
            if (!workers.back()->Start())
                throw std::runtime_error("worker not started");
        } catch (...) {
            QM_LOG(ERROR) << "Recognition worker " << i << " could not start.";
            if (!workers.empty() && workers.back()->GetThreadId() == std::thread::id())
                workers.pop_back();
            bStarted = false;
            Stop();
        }
    }
    {
        CGuiThreadWaitScope waiting;
        for (std::size_t i = 0; i < workers.size(); ++i)
            m_pDone->Lock();
    }
    bool bSuccess = bStarted;
    m_lockHeldNs.clear();
    for (auto& pWorker : workers) {
        pWorker->Join();
        m_lockHeldNs.push_back(pWorker->m_nLockHeldNs);
        bSuccess = pWorker->m_bResult && bSuccess;
        pWorker.reset();
    }
    m_pDone.reset();
    // Each page takes its part break and its page number from its place in the list.
    int nTaken = 0;
    int nCounted = 0; // the list entries counted into nTaken
    for (CPageScoreBuilder* pJob : m_jobs.GetJobs()) {
        const int nListIndex = m_jobs.GetListIndex(pJob);
        for (; nCounted <= nListIndex && nCounted < int(m_entryStates.size()); ++nCounted)
            nTaken += m_entryStates[std::size_t(nCounted)] == EEntryState::taken ? 1 : 0;
        pJob->SetNewPart(StartsNewPart(nListIndex));
        pJob->SetRunPage(nTaken);
    }
    m_takeOrder.clear();
    if (!bSuccess || !m_jobs.MergeIntoScore())
        return 0;
    if (m_pProgress) {
        // Post-processing fills the bar once more, on line 0 alone.
        m_pProgress->SetOwnProgress(0.0);
        m_pProgress->SetDivisor(1);
        m_pProgress->RestartClock();
        for (int i = 0; i < m_pProgress->GetSubCount(); ++i)
            m_pProgress->ResetSub(i);
        m_pProgress->SetTextById(IDS_POSTPROCESSING_WAIT);
    }
    m_jobs.FinishScore(GetProgressLine(0));
    return 1;
}

bool CRecogManager::NextPage(
    TRecogPageItem* pItem, CRecogThread* pThread, bool bNewPart, const TLockHold& holdLock)
{
    for (;;) {
        *pItem = TRecogPageItem {};
        pItem->nMode = 4;
        pItem->bReadText = HiddenBool(kReadTextSetting) ? 1 : 0;
        pItem->bTuplets = HiddenBool(kTupletsSetting) ? 1 : 0;
        pItem->bAllowRotate = 1;
        const TEntryTurn turn = TakeNextEntry();
        CRecogItem* pEntry = turn.pEntry;
        if (!pEntry)
            return false;
        // The entry is this worker's alone now: reading a page is most of a worker's time outside
        // recognition, so the other workers go on meanwhile, taking and registering their own
        // entries in any order (the run settles parts and page numbers by the list).
        bool bInverted = false;
        if (!pEntry->IsGroup()) {
            if (holdLock)
                holdLock(false);
            try {
                if (pEntry->LoadImages(true)) {
                    // The nets read ink as bright pixels: inverted once per loaded page.
                    Invert(pEntry->m_gearNets.m_pPage);
                    bInverted = true;
                }
            } catch (...) {
                // A page that cannot be read is passed over like one that is missing.
                QM_LOG(ERROR) << "Reading page " << pEntry->m_nPage << " of a recognition run threw.";
                pEntry->FreeImages();
            }
            if (holdLock)
                holdLock(true);
        }
        // Group entries and pages that cannot be loaded start a new part with the next page.
        const bool bPassedOver = pEntry->IsGroup() || !pEntry->HasImages();
        const std::size_t nState = std::size_t(turn.nListIndex);
        if (nState >= m_entryStates.size())
            m_entryStates.resize(nState + 1, EEntryState::notReached);
        m_entryStates[nState] = bPassedOver ? EEntryState::passedOver : EEntryState::taken;
        if (bPassedOver)
            continue;
        // Final once every page before it in the list is reached; the run sets it again then.
        pItem->bNewPart = bNewPart || StartsNewPart(turn.nListIndex) ? 1 : 0;
        pItem->nListIndex = turn.nListIndex;
        pItem->pItem = pEntry;
        std::strncpy(pItem->szFile, pEntry->m_strFile.GetString(), sizeof(pItem->szFile) - 1);
        return PreparePage(pItem, pThread, bInverted);
    }
}

void CRecogManager::OrderLargestPagesFirst()
{
    m_takeOrder.clear();
    m_nNextTake = 0;
    m_nNextListIndex = 0;
    m_entryStates.clear();
    // The entries up to the list's first null one, as the cursor gives them.
    std::vector<std::pair<std::int64_t, TEntryTurn>> entries;
    m_pList->ResetIteration();
    for (CRecogItem* pEntry = m_pList->GetNextItem(); pEntry; pEntry = m_pList->GetNextItem()) {
        // A page's compressed size follows its ink, which its recognition time follows; group
        // entries and pages held in memory cost nothing to guess at.
        const std::int64_t nCost = pEntry->IsGroup()
            ? 0
            : std::int64_t(QFileInfo(QString::fromUtf8(pEntry->m_strFile.GetString())).size());
        entries.push_back({ nCost, { pEntry, int(entries.size()) } });
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : entries)
        m_takeOrder.push_back(entry.second);
    m_entryStates.assign(m_takeOrder.size(), EEntryState::notReached);
}

CRecogManager::TEntryTurn CRecogManager::TakeNextEntry()
{
    if (!m_takeOrder.empty())
        return m_nNextTake < m_takeOrder.size() ? m_takeOrder[m_nNextTake++] : TEntryTurn { nullptr, -1 };
    CRecogItem* pEntry = m_pList->GetNextItem();
    return pEntry ? TEntryTurn { pEntry, m_nNextListIndex++ } : TEntryTurn { nullptr, -1 };
}

bool CRecogManager::StartsNewPart(int nListIndex) const
{
    for (int i = std::min(nListIndex, int(m_entryStates.size())) - 1; i >= 0; --i) {
        const EEntryState state = m_entryStates[std::size_t(i)];
        if (state != EEntryState::notReached)
            return state == EEntryState::passedOver;
    }
    return false;
}

bool CRecogManager::PreparePage(TRecogPageItem* pItem, CRecogThread* pThread, bool bInverted)
{
    CRecogItem* pEntry = pItem ? pItem->pItem : nullptr;
    if (!pEntry || (!pEntry->IsGroup() && !pEntry->LoadImages(true)))
        return false;
    // The nets read ink as bright pixels: inverted once per loaded page. A turned retry keeps the
    // inverted image; inverting it again would hand the nets a negative page.
    if (!bInverted)
        Invert(pEntry->m_gearNets.m_pPage);
    pItem->pDib = ImgGetHeader(pEntry->m_gearBits.m_pPage);
    pItem->pImageNets = pEntry->m_gearNets.m_pPage;
    pItem->pPix = pEntry->m_pix.Get();
    if (pThread) {
        pThread->m_pDib = pItem->pDib;
        pThread->m_pImageNets = pItem->pImageNets;
        pThread->m_pPix = pItem->pPix;
    }
    pItem->nPage = std::uint32_t(pEntry->m_nPage);

    const BITMAPINFOHEADER* pHeader = pItem->pDib;
    const double c = pHeader->biXPelsPerMeter * 0.0254;
    const double d = pHeader->biYPelsPerMeter * 0.0254;
    const int e = int((c + d) * 0.5 + 0.5);
    // A page without a stored resolution is left alone: the width in inches needs one.
    if (e > 0 && e < 200) {
        const double g = double(pHeader->biWidth) / e;
        if (g >= 8.5) {
            const int f = int(e * std::min(g * 0.125, double(pHeader->biHeight) / e / 10.5));
            const int pels = int(f / 0.0254);
            for (TImage* pImage : { pEntry->m_gearBits.m_pPage, pEntry->m_gearNets.m_pPage }) {
                ImgSetXResolution(pImage, pels);
                ImgSetYResolution(pImage, pels);
            }
        }
    }

    pItem->dPageWidth = m_pList->m_dMaxWidth;
    pItem->dPageHeight = m_pList->m_dMaxHeight;
    pItem->bLandscape = m_pList->m_dMaxWidth > m_pList->m_dMaxHeight ? 1 : 0;
    const double l = std::max(m_pList->m_dMaxWidth, m_pList->m_dMaxHeight);
    pItem->nPaperKind = l <= 11.0 ? 0 : l <= 11.7 ? 1 : l <= 14.0 ? 2 : 3;
    return true;
}

bool CRecogManager::RetryRotated(TRecogPageItem* pItem, CRecogThread* pThread, double dDegrees)
{
    if (!pItem || !pItem->pItem || dDegrees == 0.0)
        return false;
    CRecogItem& entry = *pItem->pItem;
    TurnPageImage(entry.m_gearBits.m_pPage, dDegrees);
    entry.m_gearNets.Rotate(dDegrees, 0);
    // The text engines read the turned page too, never the page as it was loaded.
    entry.m_pix.Reset(InkPixFromPage(entry.m_gearBits.m_pPage));
    return PreparePage(pItem, pThread, true);
}

bool CRecogManager::ReleasePage(TRecogPageItem* pItem)
{
    // An entry that lost one of its images was never a taken page: it is left as it is.
    if (!pItem || !pItem->pItem || !pItem->pItem->HasImages())
        return false;
    pItem->pItem->FreeImages();
    pItem->pItem = nullptr;
    return true;
}

void CRecogManager::PageDone(int nIndex)
{
    ++m_nPagesDone;
    if (m_pProgress) {
        // The finished page moves from the worker's line into the dialog's count, so the bar
        // counts it once and grows with every page of the run.
        m_pProgress->SetOwnProgress(m_pProgress->GetOwnProgress() + 1.0);
        m_pProgress->ResetSub(nIndex);
    }
}

void CRecogManager::ResetProgressLine(int nIndex)
{
    if (m_pProgress)
        m_pProgress->ResetSub(nIndex);
}

bool CRecogManager::IsCancelled() const
{
    return m_bStopped || (m_pProgress && m_pProgress->IsCancelled());
}

void CRecogManager::Stop()
{
    m_bStopped = true;
    if (m_pProgress)
        m_pProgress->CancelAll();
}

int CRecogManager::RecognizeOnWorker(CRecogThread& thread, TRecogPageItem& item)
{
    if (m_recognizer)
        return m_recognizer(thread, item);
    return thread.m_pPage->RecognizePage(&item, GetProgressLine(thread.m_nIndex));
}

int CRecogManager::AskAfterFailure(const CString& text)
{
    if (m_question)
        return m_question(text);
    CString caption;
    caption.LoadString(IDS_PAGE_FAILED_CAPTION);
    return AfxMessageBoxWithCaption(text.GetString(), caption.GetString(), MB_OKCANCEL | MB_ICONEXCLAMATION);
}

} // namespace qm
