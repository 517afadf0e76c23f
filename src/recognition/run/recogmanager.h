// One recognition run: the manager starts one worker per hardware thread; each worker takes the
// next page of the page list, largest page file first, under the manager's lock, gives it a page
// job, recognises it with its own page context without the lock and reports back under the lock.
// When every worker has ended and none was stopped, the page scores merge into the main score in
// page-list order.
#pragma once

#include "recognition/run/pagejoblist.h"

#include "framework/core/afxstr.h"
#include "framework/core/macthread.h"
#include "framework/core/syncobjects.h"
#include "imaging/dib.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Pix;

namespace qm {

class CMultithreadProgressInterface;
class CPageScoreBuilder;
class CProgressInterface;
class CRecogItem;
class CRecogList;
class CRecogManager;
class CRecogPage;
class CScore;
struct TImage;

// The work record of one page, filled under the manager's lock.
struct TRecogPageItem
{
    char szFile[256];
    std::uint32_t nPage;
    BITMAPINFOHEADER* pDib; // header of the 1-bit image: the header, two palette entries, the bits
    TImage* pImageNets;
    Pix* pPix;
    std::uint16_t nPaperKind; // 0 Letter, 1 A4, 2 Legal, 3 larger
    std::int16_t bLandscape;
    double dPageWidth;
    double dPageHeight;
    std::uint32_t nMode;
    std::uint32_t bReadText;
    std::uint32_t bTuplets;
    std::uint32_t bAllowRotate; // 1 on a page's first attempt, 0 on its turned retry
    std::int32_t nSkewSlope; // set by the page recogniser when the page must be turned
    CRecogItem* pItem;
    // Group entries were passed over before this page, as far as the run has reached the list;
    // the run settles it for the page's job once every worker has ended.
    std::uint8_t bNewPart;
    int nListIndex; // the entry's place in the run's list
};

class CRecogThread : public CMacThread
{
public:
    CRecogThread(CRecogManager* pManager, int nIndex);
    ~CRecogThread() override;

    // Takes pages until the list is exhausted or the run stops; then releases the manager's
    // semaphore once, whatever happened.
    void Run() override;
    bool ProcessPages();

    BITMAPINFOHEADER* m_pDib = nullptr;
    TImage* m_pImageNets = nullptr;
    Pix* m_pPix = nullptr;
    CScore* m_pScore = nullptr;
    CPageScoreBuilder* m_pJob = nullptr;
    bool m_bResult = false;
    std::unique_ptr<CRecogPage> m_pPage;
    CRecogManager* m_pManager;
    int m_nIndex;
    std::int64_t m_nLockHeldNs = 0; // how long this worker held the manager's lock
};

class CRecogManager
{
public:
    // The question asked after a failed page: the text; IDOK goes on, anything else stops.
    using TFailureQuestion = std::function<int(const CString& text)>;
    // Recognises one page on a worker (tests replace the page recogniser).
    using TPageRecognizer = std::function<int(CRecogThread& thread, TRecogPageItem& item)>;

    CRecogManager(CScore* pMainScore, CRecogList* pList, std::intptr_t nData);
    ~CRecogManager();
    CRecogManager(const CRecogManager&) = delete;
    CRecogManager& operator=(const CRecogManager&) = delete;

    // The whole run: 1 when the score was built. The progress may be null.
    int Run(CMultithreadProgressInterface* pProgress);
    // Called with false before a taken page is read and with true after: a worker lets go of the
    // manager's lock while it reads, converts and inverts its own page.
    using TLockHold = std::function<void(bool bHold)>;
    bool NextPage(
        TRecogPageItem* pItem, CRecogThread* pThread, bool bNewPart, const TLockHold& holdLock = {});
    // bInverted: the nets image was inverted already (a freshly read page, or a turned page
    // prepared again).
    bool PreparePage(TRecogPageItem* pItem, CRecogThread* pThread, bool bInverted = false);
    // Turns the page's images by the angle (degrees, clockwise positive) and prepares the item
    // again.
    bool RetryRotated(TRecogPageItem* pItem, CRecogThread* pThread, double dDegrees);
    // Frees the taken page's 1-bit and nets images and forgets the entry; false, doing nothing,
    // when no page is taken or one of its three images is missing.
    bool ReleasePage(TRecogPageItem* pItem);
    void PageDone(int nIndex);
    void ResetProgressLine(int nIndex);
    bool IsCancelled() const;
    bool GetSummary(TRecogSummary* pSummary) const { return m_jobs.GetSummary(pSummary); }

    // Workers of the next run: 0 takes the platform's count of hardware threads (at least 1).
    void SetThreadCount(int nThreads) { m_nThreads = nThreads; }
    void SetFailureQuestion(TFailureQuestion question) { m_question = std::move(question); }
    void SetPageRecognizer(TPageRecognizer recognizer) { m_recognizer = std::move(recognizer); }
    // Stops the run as the failure question's Cancel does.
    void Stop();

    CPageJobList& GetJobs() { return m_jobs; }
    CCriticalSection& GetLock() { return m_lock; }
    CProgressInterface* GetProgressLine(int nIndex) const;
    int GetPagesDone() const { return m_nPagesDone; }
    // How long each worker of the last run held the lock, in nanoseconds.
    const std::vector<std::int64_t>& GetLockHeldNs() const { return m_lockHeldNs; }
    int RecognizeOnWorker(CRecogThread& thread, TRecogPageItem& item);
    int AskAfterFailure(const CString& text);

private:
    friend class CRecogThread;

    CRecogList* m_pList;
    CPageJobList m_jobs;
    CMultithreadProgressInterface* m_pProgress = nullptr;
    std::unique_ptr<CSemaphore> m_pDone;
    CCriticalSection m_lock;
    int m_nThreads = 0;
    // The run takes its entries largest page first (see Run), so that no long page is left for the
    // end while the other workers wait; each entry keeps its place in the list, which orders the
    // merge, the parts and the page numbers whatever order the pages were taken in.
    struct TEntryTurn
    {
        CRecogItem* pEntry;
        int nListIndex;
    };
    enum class EEntryState : std::uint8_t { notReached, passedOver, taken };
    // The take order of the run's list: largest page file first, the list's order among equals.
    void OrderLargestPagesFirst();
    // The list entry a worker takes next (nListIndex -1 at the end); under m_lock.
    TEntryTurn TakeNextEntry();
    // Whether the page at the list index starts a new part: a group entry or a page that could not
    // be read comes after the last page taken before it. Under m_lock.
    bool StartsNewPart(int nListIndex) const;
    std::vector<TEntryTurn> m_takeOrder; // empty: entries are taken from the list's cursor
    std::size_t m_nNextTake = 0;
    std::vector<EEntryState> m_entryStates; // by list index
    int m_nNextListIndex = 0; // the list cursor's index when there is no take order
    int m_nPagesDone = 0; // under m_lock
    std::atomic<bool> m_bStopped { false };
    TFailureQuestion m_question;
    TPageRecognizer m_recognizer;
    std::vector<std::int64_t> m_lockHeldNs;
};

} // namespace qm
