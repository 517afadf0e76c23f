// Part-wide clean-up after recognition and for unifying a part: staff kinds by line counts,
// signature-only bars, unread ending numbers, one time signature, one bar layout, tempo carried
// from bar to bar, and tablature staves that take the rhythm of the staff above.
#include "score/model/systemmanager.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/progress/progressinterface.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/staffmatcher.h"
#include "score/model/system.h"
#include "score/model/unifyoptions.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/tempochange.h"
#include "score/symbols/timesignaturechunk.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qm {

namespace {

constexpr DWORD kCleanupUnreadEnding = 255;

// Recorded when the transaction records, applied directly otherwise.
bool CleanupRun(CEditTransaction* pTransaction, std::unique_ptr<CAtomOperation> pOperation)
{
    if (pTransaction && pTransaction->IsRecording())
        return pTransaction->Execute(std::move(pOperation));
    return pOperation->Do();
}

// The kind a start barline takes when the start repeat of the barline after it moves onto it.
int CleanupStartRepeatKind(int nKind)
{
    switch (nKind) {
    case CBarlineChunk::KIND_DOUBLE:
        return CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE;
    case CBarlineChunk::KIND_FINAL:
        return CBarlineChunk::KIND_START_REPEAT_AFTER_FINAL;
    case CBarlineChunk::KIND_END_REPEAT:
        return CBarlineChunk::KIND_END_START_REPEAT;
    default:
        return CBarlineChunk::KIND_START_REPEAT;
    }
}

// The kind a line's start barline takes when the double barline after its opening signatures
// moves onto it: a single one becomes double, any other keeps its kind.
int CleanupSectionStartKind(int nKind)
{
    return nKind == CBarlineChunk::KIND_SINGLE ? CBarlineChunk::KIND_DOUBLE : nKind;
}

const DWORD kCleanupHairpinStartTag = MakeZAVTag("dyn[");
const DWORD kCleanupCrescendoStartTag = MakeZAVTag("cre[");
const DWORD kCleanupDynamicMarkTag = MakeZAVTag("dyns");
// Marks of an upper staff below this vertical position, and of a lower staff from it up, face the other
// staff.
constexpr int kCleanupBelowStaffPitch = 0x08800400;

constexpr UINT kCleanupUnifyStep = 44157;
constexpr int kCleanupUnifySteps = 6;

const DWORD kCleanupTempoTags[] = { MakeZAVTag("temk"), MakeZAVTag("temr"), MakeZAVTag("temp") };

// What a recognised staff turns into, from the line counts of its measures.
enum class ECleanupStaffKind { Keep, Percussion, Tablature4, Tablature6 };

ECleanupStaffKind CleanupRecognizedStaffKind(const CStaff& staff, bool bFourLinesArePercussion)
{
    const CMeasure* pFirst = staff.GetFirstVisibleMeasure();
    bool bPercussion = pFirst && pFirst->GetLineCount() <= 4;
    for (int i = 1; bPercussion && i < staff.GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = staff.GetMeasure(i);
        if (pMeasure && pMeasure->GetLineCount() >= 5)
            bPercussion = false;
    }
    if (!bPercussion && pFirst && !pFirst->GetStartClef()) {
        for (int i = 0; !bPercussion && i < staff.GetMeasureCount(); ++i) {
            const CMeasure* pMeasure = staff.GetMeasure(i);
            const CClefChunk* pClef = pMeasure ? pMeasure->GetStartClef() : nullptr;
            bPercussion = pClef && pClef->GetKind() == CClefChunk::KIND_PERCUSSION;
        }
    }
    int nSix = 0;
    int nFive = 0;
    int nFour = 0;
    for (int i = 0; i < staff.GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = staff.GetMeasure(i);
        if (!pMeasure || !pMeasure->IsVisible())
            continue;
        const int nLines = pMeasure->GetLineCount();
        nSix += nLines == 6;
        nFive += nLines == 5;
        nFour += nLines == 4;
    }
    bool bTablature = nFive < nFour || nFive < nSix;
    if (bPercussion) {
        if (!bTablature || nSix >= nFour || bFourLinesArePercussion)
            return ECleanupStaffKind::Percussion;
    }
    if (!bTablature)
        return ECleanupStaffKind::Keep;
    return nSix < nFour ? ECleanupStaffKind::Tablature4 : ECleanupStaffKind::Tablature6;
}

} // namespace

void CSystemManager::FinishRecognizedStaves(CEditTransaction* pTransaction, CProgressInterface* pProgress)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const bool bFourLinesArePercussion = pSettings && pSettings->GetHiddenBool(SETTING_FOUR_LINES_PERCUSSION);
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        pStaff->AfterLoad();
        switch (CleanupRecognizedStaffKind(*pStaff, bFourLinesArePercussion)) {
        case ECleanupStaffKind::Percussion:
            pStaff->ConvertToPercussion(pTransaction);
            break;
        case ECleanupStaffKind::Tablature4:
            pStaff->ConvertToTablature(pTransaction, 4, nullptr, false);
            break;
        case ECleanupStaffKind::Tablature6:
            pStaff->ConvertToTablature(pTransaction, 6, nullptr, false);
            break;
        case ECleanupStaffKind::Keep:
            break;
        }
    }
    for (CStaff* pStaff : m_staves)
        pStaff->UpdateLongChunks();
    for (CSystem* pSystem : std::vector<CSystem*>(m_systems))
        pSystem->FinishRecognition(pTransaction);
    MergeSignatureOnlyBars(pTransaction);
    NumberUnreadEndings(pTransaction);

    for (CStaff* pStaff : m_staves) {
        pStaff->UpdateLongChunks();
        pStaff->MergeEqualKeySignatures(pTransaction);
    }
    PropagateTimeSignatures();
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkClefs();

    // Before the voices are ordered: a bar's rest read in line with another voice's notes would
    // be ordered into that voice, and the notes after it with it.
    for (CSystem* pSystem : m_systems) {
        for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
            if (CMeasure* pMeasure = pSystem->GetMeasure(m))
                pMeasure->SetBarRestsApart(pTransaction);
        }
    }
    if (pProgress)
        pProgress->BeginSteps(int(m_staves.size()));
    ReorderVoicesFromTop(pTransaction);
    for (CStaff* pStaff : m_staves) {
        pStaff->CheckStemNotes(pTransaction);
        pStaff->RecalcTrillsAndTuplets();
        if (pProgress)
            pProgress->StepBy(1);
    }
    if (pProgress)
        pProgress->EndSteps();

    InferUnwrittenTimeSignature(pTransaction);
    // Once the tuplets and the time signatures are known, a bar that misfits its meter gets the
    // reading of its beams, flags and dots that fits it.
    for (CSystem* pSystem : m_systems) {
        for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
            if (CMeasure* pMeasure = pSystem->GetMeasure(m))
                pMeasure->FitRecognisedRhythm(pTransaction);
        }
    }

    for (CStaff* pStaff : m_staves)
        pStaff->UpdateLongChunks();
    UpdatePedals();
    ReorderVoicesFromTop(pTransaction);
    MatchTablatureStaves(pTransaction);
}

void CSystemManager::InferUnwrittenTimeSignature(CEditTransaction* pTransaction)
{
    constexpr std::int64_t kTolerance = 4;
    // Fewest bars that must fill common time, which is what a bar without a meter runs in already,
    // and another meter.
    constexpr int kFewestInCommonTime = 2;
    constexpr int kFewestAgreeing = 3;
    // A bar of common time with a value read a step too long fills a longer meter: such a meter
    // must be filled by this many bars more than common time, a shorter one by more bars than it.
    constexpr int kLongerMeterLead = 3;
    // The meters a page may leave unwritten, by their lengths; a length two meters share takes the
    // one with the shorter beat (3/4, not 6/8).
    constexpr std::array<std::pair<int, int>, 9> kMeters { { { 3, 8 }, { 2, 4 }, { 5, 8 }, { 3, 4 }, { 7, 8 },
        { 4, 4 }, { 9, 8 }, { 5, 4 }, { 6, 4 } } };
    constexpr std::size_t kCommonTime = 5;
    if (m_systems.size() < 2 || !m_pIdCounter)
        return;
    // The columns before the first signature the page writes (all of them when it writes none).
    const std::size_t nUnmetred
        = std::size_t(std::find_if(m_systems.begin(), m_systems.end(), [](const CSystem* pSystem) {
              return pSystem->GetTimeSignature();
          }) - m_systems.begin());
    if (nUnmetred == 0)
        return;
    // The lengths of their bars of notes, leaving out the first column, which may be a pickup, and
    // the part's last, which may be a final bar: as read, or with the tuplet numbers the page
    // shows but the score does not make yet played as printed.
    const auto countFilling = [&](bool bPrinted) {
        std::array<int, kMeters.size()> filling {};
        for (std::size_t k = 1; k < std::min(nUnmetred, m_systems.size() - 1); ++k) {
            const CSystem* pSystem = m_systems[k];
            if (pSystem->GetMultiRestCount() != 0)
                continue;
            for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
                CMeasure* pMeasure = pSystem->GetMeasure(m);
                if (!pMeasure || pMeasure->GetActualLength() == 0 || !pMeasure->HoldsNotes())
                    continue;
                const std::int64_t nLength = bPrinted ? pMeasure->GetLengthWithPrintedTuplets()
                                                      : std::int64_t(pMeasure->GetActualLength());
                for (std::size_t i = 0; i < kMeters.size(); ++i) {
                    const std::int64_t nMeter = std::int64_t(CTimeSignatureChunk::WHOLE_NOTE)
                        * kMeters[i].first / kMeters[i].second;
                    filling[i] += std::abs(nLength - nMeter) <= kTolerance ? 1 : 0;
                }
            }
        }
        return filling;
    };
    // The meter the bars bear out, or none.
    const auto chooseMeter
        = [&](const std::array<int, kMeters.size()>& filling) -> std::optional<std::size_t> {
        // The other meter the most bars fill, when no other is filled alike.
        std::size_t nMeter = kCommonTime;
        int nMost = 0;
        bool bTied = false;
        for (std::size_t i = 0; i < kMeters.size(); ++i) {
            if (i == kCommonTime || filling[i] < nMost)
                continue;
            bTied = filling[i] == nMost;
            if (!bTied)
                nMeter = i;
            nMost = filling[i];
        }
        const int nLead = nMeter > kCommonTime ? kLongerMeterLead : 1;
        // A meter an eighth off common time (7/8, 9/8) is what common-time bars fill with a value
        // read a step wrong or a triplet whose number was not read, while its own bars fill common
        // time only with two values misread: common time filled by bars enough to stand holds
        // against it.
        const bool bEighthOff = std::abs(kMeters[nMeter].first * 8 / kMeters[nMeter].second - 8) == 1;
        if (bTied || nMost < kFewestAgreeing || nMost < filling[kCommonTime] + nLead
            || (bEighthOff && filling[kCommonTime] >= kFewestInCommonTime))
            nMeter = kCommonTime;
        if (nMeter == kCommonTime && filling[kCommonTime] < kFewestInCommonTime)
            return std::nullopt;
        return nMeter;
    };
    // A bar whose printed numbers are not made yet may land on a meter by chance where it holds
    // other misreadings too: the lengths as read decide, the printed ones only where those do not.
    std::optional<std::size_t> meter = chooseMeter(countFilling(false));
    if (!meter)
        meter = chooseMeter(countFilling(true));
    if (!meter)
        return;
    const std::size_t nMeter = *meter;
    CTimeSignatureChunk* pTime
        = CTimeSignatureChunk::Insert(pTransaction, m_systems.front(), NextObjectId(*m_pIdCounter));
    if (!pTime)
        return;
    CTimeSignatureChunk::Change(pTime, pTransaction, kMeters[nMeter].first, kMeters[nMeter].second, true);
    CTimeSignatureChunk::SetHiddenRecorded(pTime, pTransaction, true);
}

void CSystemManager::MergeSignatureOnlyBars(CEditTransaction* pTransaction)
{
    const auto holds = [](const std::map<DWORD, int>& tags, DWORD tag) { return tags.count(tag) != 0; };
    for (std::size_t i = 0; i + 1 < m_systems.size(); ++i) {
        CSystem* pSystem = m_systems[i];
        if (pSystem->HasRepeatLast() || (i > 0 && m_systems[i - 1]->HasRepeatLast()))
            continue;
        std::map<DWORD, int> tags;
        pSystem->CountTags(tags);
        if (holds(tags, CVerticalEventChunk::TAG))
            continue;
        if (pSystem->GetMultiRestCount() != 0)
            continue;
        std::map<DWORD, int> nextTags;
        m_systems[i + 1]->CountTags(nextTags);
        const bool bOwnSignature
            = holds(tags, CKeySignatureChunk::TAG) || holds(tags, CTimeSignatureChunk::TAG);
        // A clef beside a key or time signature, with the next bar starting with a clef, is the
        // warning at a line's end; it joins the bar before like the signatures. A line's first bar
        // holds its clef and key too, but the bar after it starts no line, and a line's opening
        // signatures stand alone before a start repeat.
        CBarlineChunk* pEnd = pSystem->GetEndBarline();
        const bool bBeforeRepeat = pEnd && pEnd->GetKind() == CBarlineChunk::KIND_START_REPEAT;
        // A clef alone after a line's last barline is the warning of the next line's clef.
        const bool bClefOnly = !bOwnSignature && holds(tags, CClefChunk::TAG);
        const bool bWarning
            = (bOwnSignature || bClefOnly) && !bBeforeRepeat && holds(nextTags, CClefChunk::TAG);
        // So do they before the double barline of a section that starts with the line; the line's
        // start barline then stands for the double one.
        const bool bBeforeSection = pEnd && pEnd->GetKind() == CBarlineChunk::KIND_DOUBLE;
        if (holds(tags, CClefChunk::TAG) && !bWarning) {
            if ((bBeforeRepeat || bBeforeSection) && pEnd->RemoveByMerging(pTransaction, 0)) {
                if (CBarlineChunk* pStart = pSystem->GetStartBarline())
                    CBarlineChunk::ChangeParam(pStart, pTransaction, CBarlineChunk::PARAM_KIND,
                        bBeforeRepeat ? CleanupStartRepeatKind(pStart->GetKind())
                                      : CleanupSectionStartKind(pStart->GetKind()));
            }
            continue;
        }
        if (i == 0)
            continue;
        const bool bSignature = bOwnSignature || bWarning || holds(nextTags, CKeySignatureChunk::TAG);
        const bool bWarningBeforeLine = (bOwnSignature || bClefOnly) && holds(nextTags, CClefChunk::TAG);
        CBarlineChunk* pStart = pSystem->GetStartBarline();
        if (!bSignature || !pStart || !pEnd)
            continue;
        // A strip holding only signatures is narrow; a column as wide as a bar is a bar whose notes
        // were not read, and joining it would move every later bar's notes by one bar. The warning
        // before the next line's opening clef is measured against that line's first bar alone: a
        // key's cancelling naturals and new accidentals may outspan a short bar before them.
        const int nWidth = 2 * pSystem->GetWidth();
        if (bWarningBeforeLine
                ? nWidth >= m_systems[i + 1]->GetWidth()
                : nWidth >= std::min(m_systems[i - 1]->GetWidth(), m_systems[i + 1]->GetWidth()))
            continue;
        // The signatures of both columns are set again to their values, so that undoing the join
        // gives them back as they stand now.
        const bool bKey = holds(tags, CKeySignatureChunk::TAG)
            || (!holds(tags, CTimeSignatureChunk::TAG) && holds(nextTags, CKeySignatureChunk::TAG));
        for (CSystem* pColumn : { m_systems[i + 1], pSystem }) {
            if (bKey)
                pColumn->ResendKeySignatures(pTransaction);
            if (holds(tags, CTimeSignatureChunk::TAG))
                pColumn->ResendTimeSignature(pTransaction);
        }
        CBarlineChunk::ChangeParam(pEnd, pTransaction, CBarlineChunk::PARAM_KIND, pStart->GetKind());
        // The column joins the one before; the next column now sits at index i.
        if (pStart->RemoveByMerging(pTransaction, 0))
            --i;
    }
}

void CSystemManager::PropagateTempo()
{
    for (std::size_t i = 0; i + 1 < m_systems.size(); ++i) {
        const CSystem* pSystem = m_systems[i];
        int nLatest = INT_MIN;
        int nTempo = pSystem->GetStartingTempo();
        for (int r = 0; r < pSystem->GetMeasureCount(); ++r) {
            const CMeasure* pMeasure = pSystem->GetMeasure(r);
            if (!pMeasure)
                continue;
            for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                if (std::find(std::begin(kCleanupTempoTags), std::end(kCleanupTempoTags), pChunk->GetTag())
                    == std::end(kCleanupTempoTags))
                    continue;
                const auto* pChange = dynamic_cast<const ITempoChange*>(pChunk);
                if (pChange && pChange->GetTime() > nLatest) {
                    nLatest = pChange->GetTime();
                    nTempo = pChange->GetTempo();
                }
            }
        }
        m_systems[i + 1]->SetStartingTempo(nTempo);
    }
}

void CSystemManager::RepairClefsAtSeams(CEditTransaction* pTransaction, CSystem* pFirst, CSystem* pLast)
{
    if (!pFirst || !pLast)
        return;
    for (int r = 0; r < pFirst->GetMeasureCount(); ++r) {
        CMeasure* pFront = pFirst->GetMeasure(r);
        CMeasure* pBack = pLast->GetMeasure(r);
        const CMeasure* pBefore = pFront ? pFront->GetPrev() : nullptr;
        CClefChunk* pInForce = pBefore ? pBefore->GetEndClef() : nullptr;
        if (!pInForce || !pBack)
            continue;
        CClefChunk* pStart = pFront->GetStartClef();
        if (pStart && pStart != pInForce && pStart->GetKind() == pInForce->GetKind()
            && pFront->HoldsChunk(pStart)) {
            pStart->Delete(pTransaction);
            pFront->SetStartClef(pInForce);
        }
        CMeasure* pAfter = pBack->GetNext();
        const CClefChunk* pAfterClef = pAfter ? pAfter->GetStartClef() : nullptr;
        if (pAfterClef && pAfter->HoldsChunk(pAfterClef) && pAfterClef->GetKind() != pInForce->GetKind()) {
            if (CClefChunk* pNew = CClefChunk::Insert(pTransaction, pAfter, 0, NewObjectId()))
                CClefChunk::ChangeType(pNew, pTransaction, pInForce->GetKind());
        }
    }
}

CStaff* CSystemManager::FindGrandStaffPartner(const CMeasureChunk* pChunk)
{
    return CStaff::GetBracePartner(pChunk);
}

void CSystemManager::CopyHairpinToPartner(CEditTransaction* pTransaction, CMeasureChunk* pStart)
{
    CStaff* pPartner = FindGrandStaffPartner(pStart);
    const auto* pEndOfSpanner = dynamic_cast<const CLongChunkEnd*>(pStart);
    auto* pData
        = pEndOfSpanner ? dynamic_cast<CDynamicCommonChunkData*>(pEndOfSpanner->GetPartner()) : nullptr;
    const CMeasureChunk* pEnd = pData ? pData->GetEnd() : nullptr;
    if (!pPartner || !pEnd || !pEnd->GetMeasure() || !pEnd->GetMeasure()->GetSystem())
        return;
    CMeasure* pFrom = pPartner->GetMeasure(pStart->GetMeasure()->GetSystem()->GetIndex());
    CMeasure* pTo = pPartner->GetMeasure(pEnd->GetMeasure()->GetSystem()->GetIndex());
    if (!pFrom || !pTo)
        return;
    CLongChunkData* pCopy = nullptr;
    if (pStart->GetTag() == kCleanupHairpinStartTag)
        pCopy = CHairpinChunkData::Create(
            pTransaction, pFrom, pStart->GetPosition(), pTo, pEnd->GetPosition(), pData->GetKind());
    else
        pCopy = CCrescendoChunkData::Create(
            pTransaction, pFrom, pStart->GetPosition(), pTo, pEnd->GetPosition(), pData->GetKind());
    if (!pCopy)
        return;
    pCopy->CopyPropertiesFrom(pTransaction, pData);
    for (CMeasureChunk* pEndChunk : { pCopy->GetStart(), pCopy->GetEnd() })
        if (pEndChunk)
            pEndChunk->ChangeVisibility(pTransaction, true);
}

void CSystemManager::CopyDynamicToPartner(CEditTransaction* pTransaction, CMeasureChunk* pMark)
{
    auto* pSymbol = dynamic_cast<CDynaSymbolChunk*>(pMark);
    CStaff* pPartner = FindGrandStaffPartner(pMark);
    if (!pSymbol || !pPartner)
        return;
    const int nBar = pMark->GetMeasure()->GetSystem()->GetIndex();
    const int nPitch = pSymbol->GetPitch() & ~0xFF;
    // Only a mark on the side that faces the partner.
    const bool bLowerHand = pMark->GetMeasure()->StartsWithBassFamilyClef();
    if (bLowerHand ? nPitch < kCleanupBelowStaffPitch : nPitch >= kCleanupBelowStaffPitch)
        return;
    CMeasure* pTarget = pPartner->GetMeasure(nBar);
    CDynaSymbolChunk* pCopy = pTarget
        ? CDynaSymbolChunk::Insert(pTransaction, pTarget, pSymbol->GetKind(), pMark->GetPosition())
        : nullptr;
    if (!pCopy)
        return;
    pCopy->ChangePitch(pTransaction, pSymbol->GetPitch());
    pCopy->ChangeVisibility(pTransaction, true);
}

void CSystemManager::CopyDynamicsToPartnerStaves(CEditTransaction* pTransaction)
{
    for (CStaff* pStaff : m_staves) {
        for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
            CMeasure* pMeasure = pStaff->GetMeasure(i);
            if (!pMeasure)
                continue;
            for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
                if (pChunk->IsHidden())
                    continue;
                const DWORD tag = pChunk->GetTag();
                if (tag == kCleanupHairpinStartTag || tag == kCleanupCrescendoStartTag)
                    CopyHairpinToPartner(pTransaction, pChunk);
                else if (tag == kCleanupDynamicMarkTag)
                    CopyDynamicToPartner(pTransaction, pChunk);
            }
        }
    }
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkDynamics();
}

void CSystemManager::NumberUnreadEndings(CEditTransaction* pTransaction)
{
    if (m_systems.empty())
        return;
    const CBarlineChunk* pFirst = m_systems.front()->GetStartBarline();
    DWORD running = pFirst ? pFirst->GetEndingNumbers() : 0;
    for (CSystem* pSystem : m_systems) {
        CBarlineChunk* pEnd = pSystem->GetEndBarline();
        if (!pEnd)
            continue;
        const DWORD mask = pEnd->GetEndingNumbers();
        if (!pEnd->IsEndingEnd() || mask == 0) {
            if (mask == kCleanupUnreadEnding) {
                CBarlineChunk::SetAltRepeatNumbers(pEnd, pTransaction, 1);
                running = 1;
            } else if (mask != 0) {
                running = mask;
            }
            if (pEnd->IsEndingEnd())
                running = 0;
            continue;
        }
        // The barline closes one ending and opens the next.
        if (mask == kCleanupUnreadEnding)
            CBarlineChunk::SetAltRepeatNumbers(pEnd, pTransaction, running ? running << 1 : 1);
        running = pEnd->GetEndingNumbers();
    }
}

void CSystemManager::UnifyTimeSignatures(CEditTransaction* pTransaction)
{
    for (std::size_t i = 1; i < m_systems.size(); ++i) {
        CSystem* pSystem = m_systems[i];
        if (pSystem->HasOwnTimeSignature()) {
            DeleteTimeSignatureUndoable(pTransaction, pSystem->GetTimeSignature());
        } else if (!pSystem->GetTimeSignature()) {
            CSystem* pFirst = m_systems.front();
            if (!pFirst->GetTimeSignature()
                && CleanupRun(pTransaction, std::make_unique<COpTimeSignatureIns>(pFirst, NewObjectId()))) {
                if (CTimeSignatureChunk* pNew = pFirst->GetTimeSignature())
                    CleanupRun(pTransaction, std::make_unique<COpTimeSignatureChg>(pNew, 4, 0, true));
            }
        }
    }
}

void CSystemManager::CopySystemLayout(CEditTransaction* pTransaction, const CSystem* pModel)
{
    if (!pModel)
        return;
    for (CSystem* pSystem : m_systems) {
        if (pSystem == pModel)
            continue;
        pSystem->ChangeParam(pTransaction, 0, pModel->GetParam(0));
        for (int r = 0; r < pModel->GetMeasureCount(); ++r) {
            const CMeasure* pSource = pModel->GetMeasure(r);
            CMeasure* pTarget = pSystem->GetMeasure(r);
            if (!pSource || !pTarget || !pSource->IsOnLine())
                continue;
            for (int nIndex = 0; nIndex < 4; ++nIndex)
                pTarget->SetParamUndoable(pTransaction, nIndex, pSource->GetParam(nIndex));
        }
    }
}

void CSystemManager::MatchTablatureStaves(CEditTransaction* pTransaction)
{
    for (std::size_t i = 1; i < m_staves.size(); ++i) {
        CStaff* pAbove = m_staves[i - 1];
        CStaff* pStaff = m_staves[i];
        if (pStaff->IsTablature() && !pAbove->IsTablature() && !pAbove->IsPercussion())
            CStaffMatcher(pTransaction).Run(pStaff, pAbove);
    }
}

void CPart::Unify(CEditTransaction* pTransaction, const TUnifyOptions& options, const CSystem* pModel,
    CProgressInterface* pProgress)
{
    CSystemManager* pManager = GetSystemManager();
    if (!pManager)
        return;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    int nStep = 0;
    const auto step = [&] {
        if (pProgress)
            pProgress->SetStep(++nStep);
    };
    if (pProgress)
        pProgress->BeginSteps(kCleanupUnifySteps);
    if (pTransaction)
        pTransaction->BeginGroup(kCleanupUnifyStep);
    // Undone last, this re-breaks the part once everything else is restored.
    if (bRecording)
        pTransaction->Execute(std::make_unique<COpPartReformat>(this));
    pManager->MergeEqualKeySignatures(pTransaction, pProgress);
    step();
    RemoveUselessClefs(pTransaction, pProgress);
    step();
    if (options.bKeySignatures) {
        if (options.nKeyBasis == 1)
            pManager->ResetKeySignatures(pTransaction);
        else
            pManager->UnifyKeySignatures(pTransaction);
    }
    step();
    if (options.bTimeSignatures)
        pManager->UnifyTimeSignatures(pTransaction);
    step();
    if (options.bClefs)
        pManager->ResetClefs(pTransaction, options.bParseForChanges == 1);
    step();
    if (options.bSpacing && pModel && pModel->GetSystemManager() == pManager)
        pManager->CopySystemLayout(pTransaction, pModel);
    step();
    if (bRecording)
        pTransaction->Execute(std::make_unique<COpPartReformat>(this));
    if (pProgress)
        pProgress->EndSteps();
    if (pTransaction)
        pTransaction->EndGroup();
    if (!bRecording)
        Reformat();
}

} // namespace qm
