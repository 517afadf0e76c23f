/*
 * Holds the part list and the score-wide settings, and keeps the laid-out pages, the bound MIDI
 * document and the undo steps in line with them. Adding, inserting or removing a part runs
 * NumberParts, which gives each part its index and gathers the pages again. SetDefaultTempo,
 * SetDrumAccompaniment and the part-list methods change the score first and the MIDI document
 * afterwards. Several setting changes run as operations on a recording CEditTransaction and are
 * written directly when there is none. The parts are owned through raw pointers, so code that
 * takes one out of the list must delete it or hand it on.
 */
#include "score/model/score.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/gdi/bitmap.h"
#include "framework/io/zavformat.h"
#include "layout/layoutpools.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisystem.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/timesignaturechunk.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qm {

const DWORD CScore::TAG = MakeZAVTag("scor");

namespace {

constexpr UINT kIdsSetDefaultTempo = 44098;
// The default tempo of a score in 2/2: a half note (note value 3) at 60.
constexpr int kCutTimeNoteValue = 3;
constexpr int kCutTimeBpm = 60;

// The length in score units (43008 per quarter) of a note value with dots; note value 4 is a
// quarter, each step down doubles the length.
std::int64_t ScoreNoteValueTicks(int nNoteValue, int nDots)
{
    constexpr std::int64_t kQuarter = 43008;
    // The clamp keeps the shift valid for odd note values and the 64-bit length far from overflow.
    // Note value 3 gives shift 1 and 86016 units, note value 5 gives shift -1 and 21504.
    const int nShift = std::clamp(4 - nNoteValue, -12, 12);
    std::int64_t nLength = nShift >= 0 ? kQuarter << nShift : kQuarter >> -nShift;
    std::int64_t nAdded = nLength / 2;
    // Each dot adds half of what the one before it added: a quarter with two dots is 43008 + 21504
    // + 10752 = 75264. A negative count adds nothing, and more than 8 dots count as 8.
    for (int i = 0; i < std::clamp(nDots, 0, 8); ++i) {
        nLength += nAdded;
        nAdded /= 2;
    }
    return nLength;
}

// The view mode chosen in the program settings; the built-in vertical mode without settings or
// for a value outside the four modes.
int ProgramLayoutMode()
{
    constexpr int kDefaultLayoutMode = 1;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nMode = pSettings ? pSettings->GetDialogInt(CScore::SETTING_LAYOUT_MODE) : kDefaultLayoutMode;
    // The accepted range is 0 to SINGLE_LINE_LAYOUT (3), so a stored -1 or 7 both end as mode 1.
    return nMode >= 0 && nMode <= CScore::SINGLE_LINE_LAYOUT ? nMode : kDefaultLayoutMode;
}

} // namespace

// The four arrays have no default initialisers in the class, so they must be filled here or they
// would hold indeterminate values. The layout mode comes from the program settings and overrides
// the member's default of 1.
CScore::CScore()
    : CScoreObject(TAG, 0)
    , m_pLayoutPools(std::make_unique<TLayoutPools>())
    , m_nLayoutMode(ProgramLayoutMode())
{
    m_programs.fill(UNSET_PROGRAM);
    m_banks.fill(UNSET_PROGRAM);
    m_portVolumeLeft.fill(0xFFFF);
    m_portVolumeRight.fill(0xFFFF);
}

int CScore::GetPortVolumeLeft(int nPort) const
{
    return nPort >= 0 && nPort < int(m_portVolumeLeft.size()) ? m_portVolumeLeft[size_t(nPort)] : 0;
}

int CScore::GetPortVolumeRight(int nPort) const
{
    return nPort >= 0 && nPort < int(m_portVolumeRight.size()) ? m_portVolumeRight[size_t(nPort)] : 0;
}

// Only stores the pair; a MIDI document that is already bound is not told from here.
void CScore::SetPortVolume(int nPort, int nLeft, int nRight)
{
    if (nPort < 0 || nPort >= int(m_portVolumeLeft.size()))
        return;
    m_portVolumeLeft[size_t(nPort)] = nLeft;
    m_portVolumeRight[size_t(nPort)] = nRight;
}

CScore::~CScore()
{
    // The parts go while the score's members, the layout pools among them, still exist; members
    // are destroyed only after this body ends.
    DeleteParts();
}

void CScore::DeleteParts()
{
    // The drum part and the page list are borrowed pointers, so they are dropped before the parts
    // are deleted.
    m_pDrumPart = nullptr;
    m_pages.clear();
    std::vector<CPart*> parts;
    // The list is emptied before the first delete, so code that a part's destructor reaches finds
    // no parts in the score instead of half-deleted ones.
    parts.swap(m_parts);
    for (CPart* pPart : parts)
        delete pPart;
}

CDocument* CScore::GetDocument() const
{
    return m_pOwner ? m_pOwner->GetDocument() : nullptr;
}

DWORD* CScore::GetIdCounter()
{
    // Ids drawn before an owner is set come from the score's own counter, and SetOwner does not
    // carry that count over to the document's counter.
    return m_pOwner ? &m_pOwner->GetObjectIdCounter() : &m_ownCounter;
}

IPropertiesOwner* CScore::GetDocumentProperties() const
{
    return m_pOwner ? m_pOwner->GetPropertySet() : nullptr;
}

CMidi* CScore::GetMidi() const
{
    return dynamic_cast<CMidi*>(GetMidiObject());
}

void CScore::SetMidi(CMidi* pMidi, bool bLink)
{
    // The test also covers unbinding when nothing is bound. Past it, a MIDI document does the
    // linking itself through AttachScore, and null with bLink false leaves the present binding
    // alone.
    if (GetMidiObject() == pMidi)
        return;
    if (pMidi)
        pMidi->AttachScore(this);
    else if (bLink)
        SetMidiObject(nullptr);
}

void CScore::SetDrumAccompaniment(const CDrumTrack* pSettings, CPart* pDrumPart)
{
    // The track and drum part are stored first because UpdateMidiDrumPart is handed just the score
    // and the MIDI document.
    SetDrumTrack(pSettings ? *pSettings : CDrumTrack(), pDrumPart);
    if (CMidi* pMidi = GetMidi())
        UpdateMidiDrumPart(*this, *pMidi);
}

int CScore::GetDocumentInt(UINT nId, int nDefault) const
{
    if (!m_pOwner)
        return nDefault;
    const int nValue = m_pOwner->GetPropertyInt(nId);
    // A negative answer counts as a missing property, so a property that really holds -1 also
    // reads as nDefault.
    return nValue < 0 ? nDefault : nValue;
}

bool CScore::DynamicsOnActiveStaffOnly() const
{
    constexpr UINT kDynamicsOnActiveStaffOnly = 8388;
    return GetDocumentInt(kDynamicsOnActiveStaffOnly, 0) != 0;
}

CPart* CScore::GetPart(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_parts.size()))
        return nullptr;
    return m_parts[std::size_t(nIndex)];
}

void CScore::AddPart(std::unique_ptr<CPart> pPart)
{
    if (!pPart)
        return;
    // Ownership passes from the smart pointer to the raw list here; from now on DeleteParts or
    // RemovePartAt deletes the part.
    CPart* pAdded = pPart.release();
    m_parts.push_back(pAdded);
    pAdded->SetScore(this);
    NumberParts();
    // A part that arrives with its MIDI part keeps playing in the bound MIDI document, at the
    // same index as in the score; one that another MIDI document holds stays there.
    CMidi* pMidi = GetMidi();
    CMidiPart* pMidiPart = pAdded->GetMidiPart();
    // The part was appended, so its index is the count minus 1. The GetPartIndex test keeps a MIDI
    // part that is already in the document from being inserted twice.
    if (pMidi && pMidiPart && (!pMidiPart->GetMidi() || pMidiPart->GetMidi() == pMidi)
        && pMidi->GetPartIndex(pMidiPart) < 0)
        pMidi->InsertPart(GetPartCount() - 1, pMidiPart);
}

CPart* CScore::AddNewPart()
{
    auto pPart = std::make_unique<CPart>(NextObjectId(*GetIdCounter()));
    pPart->InitNew(this);
    // The raw pointer is taken before the move, because pPart is null afterwards.
    CPart* pAdded = pPart.get();
    AddPart(std::move(pPart));
    return pAdded;
}

// Ids are passed in so that a repeated insertion can recreate the same objects; a part id of 0
// draws a new one from the counter. An index of -1 inserts at the front, and one past the end
// appends.
CPart* CScore::InsertPartAt(int nIndex, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId,
    DWORD startBarlineId, DWORD endBarlineId)
{
    auto* pPart = new CPart(partId ? partId : NextObjectId(*GetIdCounter()));
    pPart->InitWithIds(this, staffId, systemId, measureId, startBarlineId, endBarlineId);
    const int nAt = std::clamp(nIndex, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + nAt, pPart);
    pPart->SetScore(this);
    NumberParts();
    BumpChangeCounter();
    // The bound MIDI document plays the new part from now on, not only after the score is bound
    // again.
    if (CMidi* pMidi = GetMidi())
        AddMidiPart(*pPart, *pMidi);
    return pPart;
}

bool CScore::HasPageImages() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const CPart* pPart) { return pPart->HasImages(); });
}

// With no parts this is true while HasPageImages is false, so the answer means something only
// together with HasPageImages.
bool CScore::AllPageImagesLoaded() const
{
    return std::all_of(
        m_parts.begin(), m_parts.end(), [](const CPart* pPart) { return pPart->AllImagesLoaded(); });
}

void CScore::SetPartImage(int nPart, int nSlot, const CString& strPath, int nPageFromOne)
{
    if (CPart* pPart = GetPart(nPart))
        pPart->SetImage(nSlot, strPath, nPageFromOne);
}

void CScore::GetPartImageLists(CPageImageCaches& caches) const
{
    // Lists beyond the part count are freed first, because resize drops raw pointers without
    // deleting the bitmaps. With three lists and two parts, the bitmaps of list 2 are deleted
    // here.
    for (std::size_t p = m_parts.size(); p < caches.size(); ++p)
        for (CBitmap* pBitmap : caches[p])
            delete pBitmap;
    caches.resize(m_parts.size());
    for (std::size_t p = 0; p < m_parts.size(); ++p) {
        for (CBitmap*& pBitmap : caches[p]) {
            delete pBitmap;
            pBitmap = nullptr;
        }
        // After this every slot is null. The old bitmaps were deleted just above, and lists that
        // resize added had none.
        caches[p].assign(std::size_t(m_parts[p]->GetPageImages().GetCount()), nullptr);
    }
}

void CScore::DrawPageImages(CScorePainter& painter, const CRect& clip, CPageImageCaches& caches) const
{
    for (std::size_t p = 0; p < m_parts.size() && p < caches.size(); ++p)
        m_parts[p]->DrawPageImages(painter, clip, caches[p]);
}

void CScore::ListPageImages(CImgList& list) const
{
    for (const CPart* pPart : m_parts)
        pPart->CollectPageImages(list);
}

void CScore::DrawVisiblePages(CScorePainter& painter, IPageDrawContext* pContext, const CRect& clip) const
{
    for (const CPart* pPart : m_parts)
        pPart->DrawVisiblePages(painter, pContext, clip);
}

// The part leaves the list, the drum pointer and the MIDI document before it is deleted, and only
// then are the remaining parts numbered, so no step sees a deleted part.
void CScore::RemovePartAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetPartCount())
        return;
    CPart* pPart = m_parts[std::size_t(nIndex)];
    m_parts.erase(m_parts.begin() + nIndex);
    if (m_pDrumPart == pPart)
        m_pDrumPart = nullptr;
    // The MIDI part playing it would otherwise point at a deleted part.
    CMidi* pMidi = m_pOwner ? m_pOwner->GetMidi() : nullptr;
    // The owner's MIDI document comes first; the one bound to the score is used when there is no
    // owner or the owner has none.
    if (!pMidi)
        pMidi = GetMidi();
    if (pMidi) {
        // Runs from the last index down, so taking an entry out does not shift the ones still to
        // be checked.
        for (int i = pMidi->GetPartCount() - 1; i >= 0; --i) {
            if (pMidi->GetPart(i)->GetScorePart() == pPart)
                pMidi->RemovePart(pMidi->GetPart(i), true);
        }
    }
    delete pPart;
    NumberParts();
    BumpChangeCounter();
}

// Takes the first part away from pageScore, which keeps any others, renumbered. Nothing happens
// when pageScore is this score or has no part.
void CScore::AppendPageScore(CScore& pageScore, bool bNewPart, bool bAlignFromBottom)
{
    if (&pageScore == this || pageScore.m_parts.empty())
        return;
    std::unique_ptr<CPart> pPart(pageScore.m_parts.front());
    if (pageScore.m_pDrumPart == pPart.get())
        pageScore.m_pDrumPart = nullptr;
    // The part must leave the page score's list, since pPart owns it now and the page score's
    // destructor would delete it a second time.
    pageScore.m_parts.erase(pageScore.m_parts.begin());
    pageScore.NumberParts();
    // The styles are mapped while pPart still holds the part; after the move into AddPart it would
    // be null.
    MapPageTextStyles(pageScore, *pPart);
    if (bNewPart || m_parts.empty()) {
        AddPart(std::move(pPart));
    } else {
        m_parts.back()->Append(*pPart, bAlignFromBottom);
        pPart.reset();
    }
    BumpChangeCounter();
}

// Must run after each change to the part list: indexes follow list order, and the page list would
// otherwise keep pages of a part that has gone.
void CScore::NumberParts()
{
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i]->SetIndex(int(i));
    // A part that came or went takes its pages along.
    GatherPages();
}

CPart* CScore::FindPart(DWORD id) const
{
    for (CPart* pPart : m_parts) {
        if (pPart->GetObjectId() == id)
            return pPart;
    }
    return nullptr;
}

// Compares addresses without reading through pPart.
int CScore::IndexOfPart(const CPart* pPart) const
{
    const auto it = std::find(m_parts.begin(), m_parts.end(), pPart);
    return it == m_parts.end() ? -1 : int(it - m_parts.begin());
}

CPart* CScore::FirstMarkedPart() const
{
    for (CPart* pPart : m_parts) {
        if (pPart->IsMarked())
            return pPart;
    }
    return nullptr;
}

// Calls UpdateMarked on every part, whereas FirstMarkedPart reads IsMarked and stops at the first
// hit.
int CScore::CountMarkedParts() const
{
    int nCount = 0;
    for (CPart* pPart : m_parts) {
        if (pPart->UpdateMarked())
            ++nCount;
    }
    return nCount;
}

void CScore::CollectObjects(CScoreObjectList& objects)
{
    for (CPart* pPart : m_parts)
        pPart->CollectObjects(objects);
}

// The tempo is stored before the MIDI event is set, because GetDefaultQuarterTempo computes from
// m_tempo. A half note at 60 reaches the event as 120 quarters per minute.
void CScore::SetDefaultTempo(int nNoteValue, int nDots, int nBpm)
{
    m_tempo.nNoteValue = nNoteValue;
    m_tempo.nDots = nDots;
    m_tempo.nBpm = nBpm;
    // The bound MIDI document plays at this tempo; it is otherwise only read when the MIDI is built.
    if (CMidi* pMidi = GetMidi())
        if (auto* pTempo = dynamic_cast<CMidiTempo*>(pMidi->GetTempoEvent()))
            pTempo->SetBpm(GetDefaultQuarterTempo());
}

// Without a transaction nothing changes and the result is false, unlike ChangeParam, which then
// writes directly.
bool CScore::ChangeDefaultTempo(CEditTransaction* pTransaction, int nNoteValue, int nDots, int nBpm)
{
    if (!pTransaction)
        return false;
    return RunEditGroup(*pTransaction, kIdsSetDefaultTempo, [&] {
        return pTransaction->Execute(std::make_unique<COpScoreDefaultTempo>(this, nNoteValue, nDots, nBpm));
    });
}

bool CScore::ChangeDefaultQuarterTempo(CEditTransaction* pTransaction, int nQuarterBpm)
{
    // Converts quarters to the present beat unit, adding half a beat to round to the nearest. With
    // a half-note beat, 121 gives (121 x 43008 + 43008) / 86016 = 61, which reads back as 122, so
    // a round trip may be off slightly. The clamp turns zero and negative results into 1.
    const std::int64_t nBeat = ScoreNoteValueTicks(m_tempo.nNoteValue, m_tempo.nDots);
    const std::int64_t nBpm
        = nBeat > 0 ? (std::int64_t(nQuarterBpm) * ScoreNoteValueTicks(4, 0) + nBeat / 2) / nBeat : 0;
    return ChangeDefaultTempo(
        pTransaction, m_tempo.nNoteValue, m_tempo.nDots, int(std::clamp<std::int64_t>(nBpm, 1, INT_MAX)));
}

void CScore::SetCutTimeTempo(CEditTransaction* pTransaction)
{
    const CSystem* pFirstBar
        = m_parts.empty() ? nullptr : m_parts.front()->GetSystemManager()->GetFirstSystem();
    const CTimeSignatureChunk* pTime = pFirstBar ? pFirstBar->GetTimeSignature() : nullptr;
    // The fraction stays 0/0 when there is no part, bar column or time signature, so the test for
    // 2/2 fails and the tempo is left alone.
    int nNumerator = 0;
    int nDenominator = 0;
    if (pTime)
        pTime->GetFraction(nNumerator, nDenominator);
    if (nNumerator == 2 && nDenominator == 2)
        ChangeDefaultTempo(pTransaction, kCutTimeNoteValue, 0, kCutTimeBpm);
}

int CScore::GetDefaultQuarterTempo() const
{
    // Multiplies before dividing, in 64 bits, and drops the remainder: a dotted quarter at 67
    // gives 67 x 64512 / 43008 = 100.5, returned as 100.
    const std::int64_t nTempo = std::int64_t(m_tempo.nBpm)
        * ScoreNoteValueTicks(m_tempo.nNoteValue, m_tempo.nDots) / ScoreNoteValueTicks(4, 0);
    return int(std::clamp<std::int64_t>(nTempo, INT_MIN, INT_MAX));
}

int CScore::GetParam(int nIndex) const
{
    return nIndex == 0 ? m_scoreFlag : 0;
}

void CScore::SetParam(int nIndex, int nValue)
{
    if (nIndex == 0)
        m_scoreFlag = nValue != 0 ? 1 : 0;
}

void CScore::ScaleTextStyles(CEditTransaction* pTransaction, int nPercent)
{
    // A copy is scaled, so the score still holds the old styles when the recorded operation
    // receives the new ones.
    CETextStyleMgr scaled = m_textStyles;
    scaled.ScaleAddedStyles(nPercent);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpScoreTextStylesChange>(this, scaled));
    else
        m_textStyles = scaled;
    for (CPart* pPart : m_parts)
        pPart->ScaleTexts(pTransaction, nPercent);
}

void CScore::ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpScoreParam>(this, nIndex, nValue));
    else
        SetParam(nIndex, nValue);
}

DWORD CScore::GetMidiProgram(int nChannel) const
{
    return nChannel >= 0 && nChannel < CHANNEL_COUNT ? m_programs[std::size_t(nChannel)] : UNSET_PROGRAM;
}

DWORD CScore::GetMidiBank(int nChannel) const
{
    return nChannel >= 0 && nChannel < CHANNEL_COUNT ? m_banks[std::size_t(nChannel)] : UNSET_PROGRAM;
}

void CScore::SetMidiProgram(int nChannel, DWORD program, DWORD bank)
{
    if (nChannel < 0 || nChannel >= CHANNEL_COUNT)
        return;
    // The mask keeps 16 bits, so a program or bank passed as 0xFFFFFFFF is stored as 0xFFFF, which
    // is UNSET_PROGRAM.
    m_programs[std::size_t(nChannel)] = program & 0xFFFF;
    m_banks[std::size_t(nChannel)] = bank & 0xFFFF;
}

void CScore::ApplyMidiPrograms(CMidi& midi) const
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // An unset entry is passed on as 65535, so the receiver has to recognise that value.
        midi.SetProgram(i, int(m_programs[std::size_t(i)]));
        midi.SetBank(i, int(m_banks[std::size_t(i)]));
    }
}

// Changes the held values only. GetDrumPan and GetDrumVolume keep answering with a control change
// of the drum part's MIDI part if there is one.
void CScore::SetDrumMix(int nPan, int nVolume)
{
    m_nDrumPan = nPan;
    m_nDrumVolume = nVolume;
}

namespace {

// The data byte of the drum part's first control change of the controller in the bound MIDI
// document, -1 when the document, the drum part's MIDI part or such an event is missing.
int FirstDrumControllerValue(const CPart* pDrumPart, int nController)
{
    const CMidiPart* pMidiPart = pDrumPart ? pDrumPart->GetMidiPart() : nullptr;
    if (!pMidiPart)
        return -1;
    // The order is by system, then track, then event, so the first match is that of the lowest
    // track in the earliest system, even if another track has one earlier in the same system.
    for (const CMidiSystem* pSystem = pMidiPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        for (int t = 0; t < pMidiPart->GetTrackCount(); ++t) {
            const CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(pMidiPart->GetTrack(t));
            if (!pMeasure)
                continue;
            for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                const auto* pControl = dynamic_cast<const CMidiControlEvent*>(pEvent);
                if (pControl && pControl->GetController() == nController)
                    return pControl->GetFirstValue();
            }
        }
    }
    return -1;
}

constexpr int kVolumeController = 7;
constexpr int kPanController = 10;

} // namespace

int CScore::GetDrumPan() const
{
    const int nPlayed = FirstDrumControllerValue(m_pDrumPart, kPanController);
    // A data byte of 0 is a real pan position and wins over the held value; only -1 falls back.
    return nPlayed >= 0 ? nPlayed : m_nDrumPan;
}

int CScore::GetDrumVolume() const
{
    const int nPlayed = FirstDrumControllerValue(m_pDrumPart, kVolumeController);
    return nPlayed >= 0 ? nPlayed : m_nDrumVolume;
}

// Uses the held values, not the ones GetDrumPan and GetDrumVolume may find in the MIDI events.
void CScore::ApplyDrumMixToInstruments() const
{
    CMidiInstrumentList* pInstruments = m_pOwner ? m_pOwner->GetInstrumentList() : nullptr;
    if (!pInstruments)
        return;
    CMidiInstrument* pPercussion = pInstruments->PeekPercussionInstrument();
    // A percussion instrument made now would start with these values anyway.
    if (!pPercussion && m_nDrumPan == DEFAULT_DRUM_PAN && m_nDrumVolume == DEFAULT_DRUM_VOLUME)
        return;
    // Reached without an instrument when a held value differs from its default: pan 64 with volume
    // 90 makes one, pan 64 with volume 100 does not.
    if (!pPercussion)
        pPercussion = pInstruments->GetPercussionInstrument();
    pPercussion->SetPan(m_nDrumPan);
    pPercussion->SetVolume(m_nDrumVolume);
}

CString CScore::GetInstrumentTemplateName(int nIndex, bool bAbbreviation) const
{
    return m_instrumentTemplates.GetName(nIndex, bAbbreviation);
}

// Port volumes, like the programs and banks, are not copied and keep the values a new score starts
// with.
std::unique_ptr<CScore> CScore::CloneForDocument(IScoreDocument* pDocument, CPart* pOnlyPart)
{
    auto pClone = std::make_unique<CScore>();
    // The owner is set before any part is cloned, so that the clone already answers with the
    // document's id counter and properties.
    pClone->SetOwner(pDocument);
    pClone->CopyStylesAndInstruments(*this);
    pClone->m_drumTrack = m_drumTrack;
    pClone->m_nDrumPan = m_nDrumPan;
    pClone->m_nDrumVolume = m_nDrumVolume;
    pClone->m_tempo = m_tempo;
    pClone->m_strTitle = m_strTitle;
    pClone->m_strComposer = m_strComposer;
    pClone->m_scoreFlag = m_scoreFlag;
    for (CPart* pPart : m_parts) {
        if (pOnlyPart && pPart != pOnlyPart)
            continue;
        std::unique_ptr<CPart> pCopy = pPart->Clone(pClone.get());
        if (!pCopy)
            continue;
        // Done before AddPart, because the move leaves pCopy null. When pOnlyPart is another part,
        // the clone has no drum part.
        if (pPart == m_pDrumPart)
            pClone->m_pDrumPart = pCopy.get();
        pClone->AddPart(std::move(pCopy));
    }
    // The copy shows at once, in the layout mode the program is set to now.
    pClone->Reformat(nullptr);
    return pClone;
}

// Overwrites both tables directly, with no undo step and no mapping for parts that already use the
// old numbers; the two merge methods handle those cases.
void CScore::CopyStylesAndInstruments(const CScore& source)
{
    m_instrumentTemplates = source.m_instrumentTemplates;
    m_textStyles = source.m_textStyles;
}

void CScore::MergeTextStyles(
    const CScore& source, CEditTransaction* pTransaction, std::map<int, int>& styleMap)
{
    styleMap.clear();
    CETextStyleMgr styles = GetTextStyles();
    styles.Merge(source.GetTextStyles(), styleMap);
    // The map is already filled at this point, so callers can use it even when no style had to be
    // added and no operation is recorded.
    if (styles == GetTextStyles())
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpScoreTextStylesChange>(this, styles));
    else
        m_textStyles = styles;
}

void CScore::MergeInstrumentTemplates(
    const CScore& source, CEditTransaction* pTransaction, std::array<int, 256>& voiceMap)
{
    // Every voice starts mapped to itself, and only results of 0 or more replace that. A merge
    // result of {5, -1} gives 0 to 5 and leaves 1 at 1; results past index 255 are ignored.
    for (std::size_t i = 0; i < voiceMap.size(); ++i)
        voiceMap[i] = int(i);
    CInstrumentTemplates voices = GetInstrumentTemplates();
    std::vector<int> merged;
    voices.Merge(source.GetInstrumentTemplates(), merged);
    for (std::size_t i = 0; i < merged.size() && i < voiceMap.size(); ++i)
        if (merged[i] >= 0)
            voiceMap[i] = merged[i];
    // Equal tables end here, so no operation is recorded that would change nothing.
    if (voices == GetInstrumentTemplates())
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpScoreVoicesChange>(this, voices));
    else
        m_instrumentTemplates = voices;
}

void CScore::BumpChangeCounter()
{
    ++m_changeCounter;
    // At 0xFFFFFFFF the unsigned increment wraps to 0, and the counter goes on from 1.
    if (m_changeCounter == 0)
        m_changeCounter = 1;
}

void CScore::RenumberBars()
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetSystemManager())
            pManager->RenumberBars();
    }
}

void CScore::RefreshStaves()
{
    for (CPart* pPart : m_parts)
        RefreshStaffList(pPart);
}

// Accepts a null part, or one without a system manager, and then does nothing.
void CScore::RefreshStaffList(CPart* pPart)
{
    if (CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr)
        pManager->RelinkAllStaves();
}

void CScore::RecalcMeasureTimes()
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetSystemManager())
            pManager->RecalcMeasureTimes();
    }
}

} // namespace qm
