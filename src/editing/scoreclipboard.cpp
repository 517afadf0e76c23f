#include "editing/scoreclipboard.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/chunktagorder.h"
#include "score/model/columntimesbatch.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/midieventchunks.h"
#include "scorefile/chunklistreader.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <climits>
#include <map>
#include <unordered_set>

namespace qm {

namespace {

constexpr int kMeasureUnits = 32768;
const DWORD kMetaTag = MakeZAVTag("meta");

// Whether a chunk places copied content: not a clef, a spanner end or segment, or a meta chunk.
bool IsContentChunk(const CMeasureChunk& chunk)
{
    return chunk.GetTag() != CClefChunk::TAG && chunk.GetTag() != kMetaTag && !chunk.IsLongChunkEnd()
        && !chunk.IsSpannerSegment();
}

// The position where a copied column's content starts, kMeasureUnits when it holds none.
int ColumnContentStart(const CSystem& column)
{
    int nStart = kMeasureUnits;
    for (int nRow = 0; nRow < column.GetMeasureCount(); ++nRow) {
        const CMeasure* pMeasure = column.GetMeasure(nRow);
        if (!pMeasure || pMeasure->GetChunks().empty()
            || pMeasure->GetChunks().front()->GetPosition() >= nStart)
            continue;
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (IsContentChunk(*pChunk)) {
                nStart = std::min(nStart, pChunk->GetPosition());
                break;
            }
        }
    }
    return nStart;
}

// The range a replacing paste of one copied staff clears, from the copy's first measure on:
// from the first chunk that is not a clef in the first measure holding chunks, to the last chunk
// of the last measure. A first measure holding only clefs starts the range at 0; a last measure
// holding no chunk ends it at that measure's end.
bool CopiedStaffRange(const CStaff& staff, int& nFrom, int& nTo)
{
    int nFirst = -1;
    for (int nBar = 0; nBar < staff.GetMeasureCount() && nFirst < 0; ++nBar) {
        const CMeasure* pMeasure = staff.GetMeasure(nBar);
        if (pMeasure && !pMeasure->GetChunks().empty())
            nFirst = nBar;
    }
    if (nFirst < 0)
        return false;
    nFrom = 0;
    for (const CMeasureChunk* pChunk : staff.GetMeasure(nFirst)->GetChunks()) {
        if (pChunk->GetTag() != CClefChunk::TAG) {
            nFrom = pChunk->GetPosition();
            break;
        }
    }
    const int nLast = staff.GetMeasureCount() - 1;
    const CMeasure* pLast = staff.GetMeasure(nLast);
    const int nLastEnd
        = pLast && !pLast->GetChunks().empty() ? pLast->GetChunks().back()->GetPosition() : kMeasureUnits;
    // Both bounds count from the copy's first measure, which the destination measure receives.
    nFrom += kMeasureUnits * nFirst;
    nTo = nLastEnd + kMeasureUnits * nLast;
    return true;
}

// Removes an empty column at an end of the copy for good; the measures left take the clefs in force again.
void RemoveColumn(CSystem& column)
{
    CScoreObjectList removed;
    if (!column.RemoveIfEmptyAtEnd(&removed))
        return;
    // A removed column still holds its measures, and the barlines it let go of are listed after
    // it: in that order each is destroyed. Destroyed clefs leave the measures that used them.
    for (CScoreObject* pObject : removed)
        delete pObject;
}

} // namespace

CScoreClipboard::CScoreClipboard()
{
    m_options.Set(TPasteOptions::BEFORE_BARLINE, true);
    m_options.bWholeColumns = false;
}

CScoreClipboard::~CScoreClipboard()
{
    Clear();
}

int CScoreClipboard::CountSelectedParts(const CScore& score)
{
    return score.CountMarkedParts();
}

void CScoreClipboard::Clear()
{
    if (m_pScore) {
        while (m_pScore->GetPartCount() > 0)
            m_pScore->RemovePartAt(0);
    }
    if (m_pDocument)
        m_pDocument->SetScore(nullptr);
    m_pScore.reset();
    m_pDocument.reset();
    m_pPart = nullptr;
}

void CScoreClipboard::MakePrivateScore()
{
    if (m_pDocument)
        return;
    m_pDocument = std::make_unique<CStandaloneScoreDocument>();
    m_pScore = std::make_unique<CScore>();
    m_pScore->SetOwner(m_pDocument.get());
    m_pDocument->SetScore(m_pScore.get());
}

bool CScoreClipboard::LoadPart(CPart* pSource, CScoreObjectList& objects, int nFirstColumn, int nLastColumn)
{
    CZAVWriter writer;
    if (nFirstColumn > 0 || nLastColumn < pSource->GetSystemManager()->GetSystemCount() - 1)
        pSource->SaveMarkedColumns(writer, nFirstColumn, nLastColumn);
    else
        pSource->Save(writer, true);
    if (writer.HasError())
        return false;
    CZAVReader reader(writer, nullptr);
    const bool bRead = ReadScoreObjects(objects, reader);
    SortByTagOrder(objects);
    CPart* pPart = nullptr;
    for (CScoreObject* pObject : objects) {
        if (pObject->GetTag() == CPart::TAG) {
            pPart = dynamic_cast<CPart*>(pObject);
            break;
        }
    }
    if (!bRead || !pPart) {
        for (CScoreObject* pObject : objects)
            delete pObject;
        objects.clear();
        return false;
    }
    MakePrivateScore();
    while (m_pScore->GetPartCount() > 0)
        m_pScore->RemovePartAt(0);
    m_pPart = nullptr;
    pPart->SetScore(m_pScore.get());
    m_pScore->AddPart(std::unique_ptr<CPart>(pPart));
    m_pPart = pPart;
    if (const CScore* pSourceScore = pSource->GetScore())
        m_pScore->CopySettingsFrom(*pSourceScore);

    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    {
        // As a score load: the columns are timed once, when every object is complete, not at
        // every voice linked into them.
        CMeasure::CColumnTimesDeferral deferral;
        LinkScoreObjects(objects, idMap);
    }
    CSystemManager* pManager = pPart->GetSystemManager();
    pManager->RepairGrid();
    pManager->RenumberBars();
    for (int nStaff = 0; nStaff < pManager->GetStaffCount(); ++nStaff) {
        CStaff* pStaff = pManager->GetStaff(nStaff);
        pStaff->RelinkKeySignatures();
        pStaff->RelinkClefs();
    }
    {
        CMeasure::CColumnTimesDeferral deferral;
        AfterLoadScoreObjects(objects);
    }
    pManager->RecalcMeasureTimes();
    return true;
}

bool CScoreClipboard::FinishCopy(CScoreObjectList& objects, bool bTrimBars, bool bDropEmptyStaves,
    int nKeepStaff, const std::vector<const CClefChunk*>* pCarriedClefs)
{
    CSystemManager* pManager = m_pPart->GetSystemManager();
    DWORD& counter = m_pDocument->GetObjectIdCounter();
    CScoreObjectList removed;
    {
        // Spanners reaching outside the copied notes go: unrecorded, on the private document.
        CEditTransaction trim(m_pDocument.get(), &counter);
        CEditGroup group(&trim, 0);
        for (int nStaff = 0; nStaff < pManager->GetStaffCount(); ++nStaff)
            pManager->GetStaff(nStaff)->TrimEnds(&trim);
    }
    if (bTrimBars && pCarriedClefs) {
        // Only the columns from the first to the last holding marked content were read. When one
        // of those ends is empty as well, trimming would have gone past it: the caller copies the
        // whole part instead.
        if (pManager->GetFirstSystem()->CanRemove() || pManager->GetLastSystem()->CanRemove())
            return false;
        // The clef in force before the first column starts it, as when leading bars are trimmed.
        CSystem* pFirst = pManager->GetFirstSystem();
        for (int nRow = 0; nRow < pFirst->GetMeasureCount(); ++nRow) {
            CMeasure* pMeasure = pFirst->GetMeasure(nRow);
            const int nStaff = pMeasure ? pManager->GetStaffIndex(pMeasure->GetStaff()) : -1;
            const CClefChunk* pCarried = nStaff >= 0 && nStaff < int(pCarriedClefs->size())
                ? (*pCarriedClefs)[std::size_t(nStaff)]
                : nullptr;
            const CClefChunk* pStartClef = pMeasure->GetStartClef();
            if (pCarried && (!pStartClef || pStartClef->GetMeasure() != pMeasure))
                pMeasure->InsertStartClef(pCarried, NextObjectId(counter));
        }
    }
    if (bTrimBars) {
        // Empty bars at the start go, the clef in force at the end of the last of them passing
        // on to the first bar kept; then empty bars at the end go. Empty bars between bars with
        // content stay, and so does one bar of an empty copy. The staves' clefs are relinked
        // once, after every removal: relinking after each would cost the whole staff every time.
        int nLeading = 0;
        while (nLeading + 1 < pManager->GetSystemCount() && pManager->GetSystem(nLeading)->CanRemove())
            ++nLeading;
        if (nLeading > 0) {
            CSystem* pLastRemoved = pManager->GetSystem(nLeading - 1);
            for (int nRow = 0; nRow < pLastRemoved->GetMeasureCount(); ++nRow) {
                CMeasure* pMeasure = pLastRemoved->GetMeasure(nRow);
                CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
                CMeasure* pNext = pStaff ? pStaff->GetNextMeasure(pMeasure) : nullptr;
                const CClefChunk* pEndClef = pMeasure ? pMeasure->GetEndClef() : nullptr;
                const CClefChunk* pNextClef = pNext ? pNext->GetStartClef() : nullptr;
                if (pEndClef && pNext && (!pNextClef || pNextClef->GetMeasure() != pNext))
                    pNext->InsertStartClef(pEndClef, NextObjectId(counter));
            }
        }
        for (int i = 0; i < nLeading; ++i)
            RemoveColumn(*pManager->GetSystem(0));
        while (pManager->GetSystemCount() > 1 && pManager->GetLastSystem()->CanRemove())
            RemoveColumn(*pManager->GetLastSystem());
        for (int nStaff = 0; nStaff < pManager->GetStaffCount(); ++nStaff)
            pManager->GetStaff(nStaff)->RelinkClefs();
    }
    if (nKeepStaff >= 0 || bDropEmptyStaves) {
        // Detaching a staff destroys its measures and spanners; the staff itself is left over.
        std::vector<std::unique_ptr<CStaff>> detached;
        int nTarget = nKeepStaff;
        for (int nStaff = 0; nStaff < pManager->GetStaffCount();) {
            CStaff* pStaff = pManager->GetStaff(nStaff);
            bool bRemoved = false;
            if (nKeepStaff >= 0) {
                if (nStaff != nTarget) {
                    pStaff->Detach(&removed);
                    detached.emplace_back(pStaff);
                    bRemoved = true;
                    // The staves below moved up one place: the kept staff's index follows them.
                    if (nStaff < nTarget)
                        --nTarget;
                }
            } else if (pStaff->RemoveIfEmpty(&removed)) {
                detached.emplace_back(pStaff);
                bRemoved = true;
            }
            if (!bRemoved)
                ++nStaff;
        }
        removed.clear();
    }
    for (int nStaff = 0; nStaff < pManager->GetStaffCount(); ++nStaff)
        pManager->GetStaff(nStaff)->RelinkClefs();
    // What is left, the objects the removals destroyed no longer among them.
    objects.clear();
    m_pPart->CollectObjects(objects);
    DropIncompleteObjects(objects);
    if (pManager->GetStaffCount() > 0 && pManager->GetSystemCount() > 0)
        RenumberObjectIds(counter, objects);
    else
        Clear();
    return true;
}

bool CScoreClipboard::CopyMarkedColumns(CPart* pPart, bool bDropEmptyStaves)
{
    // Copying a few notes of a long part need not write and read back the whole part: only the
    // columns from the first to the last holding marked content, and the clef in force before
    // them. The rest would be read back only to be trimmed away.
    // A column is marked when anything in it is, but for the ends of marked spanners, marked after
    // the columns.
    const CSystemManager& source = *pPart->GetSystemManager();
    const int nCount = source.GetSystemCount();
    int nFirst = -1;
    int nLast = -1;
    const auto include = [&](int c) {
        if (c < 0 || c >= nCount)
            return;
        nFirst = nFirst < 0 ? c : std::min(nFirst, c);
        nLast = std::max(nLast, c);
    };
    for (int c = 0; c < nCount; ++c) {
        const CSystem* pSystem = source.GetSystem(c);
        if (pSystem && pSystem->IsMarked())
            include(c);
    }
    for (int nStaff = 0; nStaff < source.GetStaffCount(); ++nStaff) {
        const CStaff* pStaff = source.GetStaff(nStaff);
        if (!pStaff)
            continue;
        for (const CLongChunkData* pSpanner : pStaff->GetSpanners()) {
            if (!pSpanner->IsMarked())
                continue;
            for (const CMeasureChunk* pEnd : { pSpanner->GetStart(), pSpanner->GetEnd() }) {
                const CMeasure* pMeasure = pEnd && pEnd->IsMarked() ? pEnd->GetMeasure() : nullptr;
                if (pMeasure && pMeasure->GetSystem())
                    include(pMeasure->GetSystem()->GetIndex());
            }
        }
    }
    if (nFirst < 0 || (nFirst == 0 && nLast == nCount - 1))
        return false;
    // The bars before the span are not read: the clef in force at the start of the first copied
    // bar, wherever it stands (a change inside an earlier bar included), starts the copy.
    std::vector<const CClefChunk*> carried(std::size_t(source.GetStaffCount()), nullptr);
    for (int nStaff = 0; nStaff < source.GetStaffCount(); ++nStaff) {
        const CStaff* pStaff = source.GetStaff(nStaff);
        const CMeasure* pMeasure = pStaff ? pStaff->GetMeasure(nFirst) : nullptr;
        carried[std::size_t(nStaff)] = pMeasure ? pMeasure->GetStartClef() : nullptr;
    }
    MakePrivateScore();
    DWORD& counter = m_pDocument->GetObjectIdCounter();
    const DWORD before = counter;
    CScoreObjectList objects;
    if (!LoadPart(pPart, objects, nFirst, nLast)) {
        counter = before;
        return false;
    }
    if (nFirst > 0) {
        // Reading gives each staff's first bar a track name; a copy of the whole part gives it to
        // a bar that trimming takes away.
        CSystemManager* pCopy = m_pPart->GetSystemManager();
        for (int nStaff = 0; nStaff < pCopy->GetStaffCount(); ++nStaff) {
            CMetaEvChunk* pName = pCopy->GetStaff(nStaff)->FindTrackNameChunk();
            CMeasure* pMeasure = pName ? pName->GetMeasure() : nullptr;
            if (!pMeasure)
                continue;
            const std::map<DWORD, DWORD> successors = pMeasure->GetRemovedSuccessors();
            pMeasure->RemoveChunk(pName, true, nullptr);
            pMeasure->SetRemovedSuccessors(successors);
        }
        objects.clear();
        m_pPart->CollectObjects(objects);
    }
    if (FinishCopy(objects, true, bDropEmptyStaves, -1, &carried))
        return true;
    // The whole part is copied instead, with the ids it would have had.
    counter = before;
    return false;
}

void CScoreClipboard::CopySelection(CPart* pPart, bool bTrimBars, bool bDropEmptyStaves)
{
    if (!pPart || !pPart->GetSystemManager())
        return;
    pPart->UpdateMarked();
    if (bTrimBars && !m_bWholePartCopy && CopyMarkedColumns(pPart, bDropEmptyStaves))
        return;
    CScoreObjectList objects;
    if (!LoadPart(pPart, objects, 0, INT_MAX)) {
        Clear();
        return;
    }
    FinishCopy(objects, bTrimBars, bDropEmptyStaves, -1, nullptr);
}

void CScoreClipboard::CopyStaff(CPart* pPart, bool bTrimBars, int nStaff)
{
    if (!pPart || !pPart->GetSystemManager() || nStaff < 0
        || nStaff >= pPart->GetSystemManager()->GetStaffCount())
        return;
    pPart->UpdateMarked();
    CScoreObjectList objects;
    if (!LoadPart(pPart, objects, 0, INT_MAX)) {
        Clear();
        return;
    }
    // A copy that keeps nothing leaves the clipboard empty rather than holding a part without
    // staves or bars.
    FinishCopy(objects, bTrimBars, false, nStaff, nullptr);
}

int CScoreClipboard::PasteTextStyles(CScore& destination, CEditTransaction* pTransaction)
{
    const int nOld = destination.GetTextStyles().GetCount();
    // Styles that exist in the destination count as used: only appended ones may go again.
    m_options.usedTextStyles.clear();
    CScore::PasteTextStyles(*m_pScore, destination, pTransaction, m_options.textStyleMap);
    return nOld;
}

void CScoreClipboard::FinishTextStyles(
    CPart& part, CEditTransaction* pTransaction, int nOldCount, int nNewCount)
{
    CScore* pScore = part.GetScore();
    if (!pScore || nNewCount <= nOldCount)
        return;
    const CETextStyleMgr& current = pScore->GetTextStyles();
    CETextStyleMgr kept = current;
    kept.SetSize(nOldCount);
    std::map<int, int> renumber;
    for (int nStyle = nOldCount; nStyle < nNewCount; ++nStyle) {
        if (m_options.usedTextStyles.count(nStyle)) {
            const int nNew = kept.Add(current.GetAt(nStyle));
            if (nNew != nStyle)
                renumber[nStyle] = nNew;
        }
    }
    if (!renumber.empty())
        part.GetSystemManager()->RemapTextStyles(pTransaction, renumber);
    pTransaction->Execute(std::make_unique<COpScoreTextStylesChange>(pScore, kept));
}

void CScoreClipboard::FinishVoices(CPart& part, CEditTransaction* pTransaction, int nOldCount, int nNewCount)
{
    CScore* pScore = part.GetScore();
    if (!pScore || nNewCount <= nOldCount)
        return;
    const CInstrumentTemplates& current = pScore->GetInstrumentTemplates();
    // The appended voices are the last ones of the table: those no pasted staff took are
    // dropped from its end, the used ones move up to close the gaps.
    CInstrumentTemplates kept = current;
    std::map<int, int> renumber;
    int nNext = nOldCount;
    for (int nVoice = nOldCount; nVoice < nNewCount; ++nVoice) {
        if (m_options.templateUses[std::size_t(nVoice)] == 0)
            continue;
        if (nNext != nVoice) {
            kept.SetEntry(nNext, current.GetEntry(nVoice));
            renumber[nVoice] = nNext;
        }
        ++nNext;
    }
    kept.Truncate(nNext);
    part.GetSystemManager()->RemapVoices(pTransaction, renumber);
    pTransaction->Execute(std::make_unique<COpScoreVoicesChange>(pScore, kept));
}

bool CScoreClipboard::PasteAtPosition(
    CMeasure* pMeasure, int nPosition, CEditTransaction* pTransaction, bool bReplace)
{
    CStaff* pDestStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    CScore* pDestScore = pDestStaff ? pDestStaff->GetScore() : nullptr;
    if (!m_pPart || !pDestScore || !pTransaction)
        return false;
    CPasteAssociationsMap::Clear();
    m_options.Set(TPasteOptions::REPLACE, bReplace);
    m_options.Set(2, false);
    m_options.Set(TPasteOptions::BAR_PASTE, false);

    CSystemManager* pCopy = m_pPart->GetSystemManager();
    int nContentStart = kMeasureUnits;
    int nPassed = 0;
    for (int nColumn = 0; nColumn < pCopy->GetSystemCount(); ++nColumn) {
        nContentStart = ColumnContentStart(*pCopy->GetSystem(nColumn));
        if (nContentStart < kMeasureUnits)
            break;
        ++nPassed;
    }
    if (nContentStart >= kMeasureUnits) {
        nContentStart = 0;
        nPassed = 0;
    }
    m_options.nCopyStart = nPassed * kMeasureUnits + nContentStart;
    for (int i = 0; i < nPassed && pMeasure; ++i)
        pMeasure = pDestStaff->GetPrevMeasure(pMeasure);
    if (!pMeasure)
        return false;

    CEditGroup group(pTransaction, IDS_PASTE);
    const int nOldStyles = PasteTextStyles(*pDestScore, pTransaction);
    const int nNewStyles = pDestScore->GetTextStyles().GetCount();
    CPasteAssociationsMap::Clear();

    CSystemManager* pDestManager = pDestStaff->GetSystemManager();
    const int nBar = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetIndex() : 0;
    const int nOffset = nPosition - nContentStart;
    for (int nRow = 0; nRow < pCopy->GetStaffCount(); ++nRow) {
        CStaff* pSourceStaff = pCopy->GetStaff(nRow);
        CStaff* pTargetStaff = pDestManager->GetStaff(pDestStaff->GetRowIndex() + nRow);
        if (!pSourceStaff || !pTargetStaff)
            break;
        CMeasure* pTarget = pTargetStaff->GetMeasure(nBar);
        if (!pTarget)
            break;
        int nFrom = 0;
        int nTo = 0;
        if (bReplace && CopiedStaffRange(*pSourceStaff, nFrom, nTo)) {
            nFrom += nOffset;
            nTo += nOffset;
            for (CMeasure* pClear = pTarget; pClear && nTo >= 0;
                 pClear = pTargetStaff->GetNextMeasure(pClear)) {
                pClear->ClearRange(pTransaction, std::max(0, nFrom), nTo);
                nFrom -= kMeasureUnits;
                nTo -= kMeasureUnits;
            }
        }
        SetDeferVoiceOrder(true);
        CColumnTimesBatch timing(pDestManager);
        for (int nSourceBar = 0; nSourceBar < pSourceStaff->GetMeasureCount(); ++nSourceBar) {
            if (CMeasure* pSource = pSourceStaff->GetMeasure(nSourceBar))
                pSource->PasteCopy(
                    pTarget, pTransaction, *this, &m_options, nOffset + nSourceBar * kMeasureUnits);
            timing.Flush();
        }
        OrderDeferredVoices(pTransaction);
        pSourceStaff->PasteCopy(pTargetStaff, pTransaction, this, nBar, nOffset);
    }
    FinishTextStyles(*pDestStaff->GetPart(), pTransaction, nOldStyles, nNewStyles);
    return true;
}

bool CScoreClipboard::PasteAtBarline(
    CSystemManager* pManager, int nBar, CEditTransaction* pTransaction, bool bReplace)
{
    if (!m_pPart || !pManager || !pManager->GetScore() || !pTransaction)
        return false;
    CPasteAssociationsMap::Clear();
    m_options.Set(2, false);
    m_options.Set(TPasteOptions::BAR_PASTE, true);
    m_options.nCopyStart = 0;
    // A plain paste merges unless the user chooses otherwise in the dialog: only a paste-replace
    // replaces, so an earlier replace never carries over silently.
    m_options.Set(TPasteOptions::REPLACE, bReplace);
    if (bReplace)
        m_options.Set(TPasteOptions::INSERT_NEW_BARS, false);
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const bool bAsk = m_bShowDialog && pSettings && pSettings->GetDialogBool(SETTING_PASTE_DIALOG);
    if (bAsk && m_prompt && !m_prompt(*this))
        return false;
    RunBarPaste(pManager, nBar, pTransaction);
    return true;
}

void CScoreClipboard::RunBarPaste(CSystemManager* pManager, int nBar, CEditTransaction* pTransaction)
{
    CScore* pDestScore = pManager->GetScore();
    CEditGroup group(pTransaction, IDS_PASTE);

    // Voices: each copied voice maps to the same voice of the destination, appended when missing.
    const int nOldVoices = pDestScore->GetInstrumentTemplates().GetCount();
    CScore::PasteVoices(*m_pScore, *pDestScore, pTransaction, m_options.templateMap);
    const int nNewVoices = pDestScore->GetInstrumentTemplates().GetCount();
    m_options.templateUses.fill(0);

    const int nOldStyles = PasteTextStyles(*pDestScore, pTransaction);
    const int nNewStyles = pDestScore->GetTextStyles().GetCount();
    CPasteAssociationsMap::Clear();

    // The structure's options follow the clipboard's bytes.
    m_options.bBeforeBarline = m_options.IsSet(TPasteOptions::BEFORE_BARLINE);
    m_options.bInsertNewBars = m_options.IsSet(TPasteOptions::INSERT_NEW_BARS);
    m_options.bClearTargetMeasures = m_options.IsSet(TPasteOptions::REPLACE);
    m_options.bWholeColumns = false;

    m_pPart->GetSystemManager()->PasteBars(pManager, nBar, pTransaction, *this, m_options);
    FinishVoices(*pManager->GetPart(), pTransaction, nOldVoices, nNewVoices);
    FinishTextStyles(*pManager->GetPart(), pTransaction, nOldStyles, nNewStyles);
}

} // namespace qm
