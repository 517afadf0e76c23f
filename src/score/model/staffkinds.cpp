// A staff's kind (standard, percussion, tablature), its clef and key resets, and its properties:
// names, template, grouping, drum set, voice programs and the parameters of its measures.
#include "score/model/staff.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/progress/progressinterface.h"
#include "midi/model/miditrack.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/systemmanager.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/ossiachunk.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

constexpr UINT kStaffInsertClefGroup = 44070; // "Insert clef"
constexpr UINT kStaffChangeDrumSetGroup = 44160; // "Change Drum Set"
constexpr UINT kStaffVisibilityGroup = 44115; // "Change chunk visibility"
constexpr int kStaffStandardLines = 5;
constexpr int kStaffStandardBottomStep = 32768;
// A tablature of n strings has the bottom line step 32773 - n.
constexpr int kStaffTabBottomStepBase = 32773;
constexpr int kStaffGuitarTemplate = 9;
constexpr int kStaffBassTemplate = 13;

// Runs the edit in a group of the given transaction or, without one, of a direct transaction over
// the staff's score, so that every step below can execute its atoms either way.
template <class TEdit> void StaffEdit(CStaff& staff, CEditTransaction* pTransaction, UINT nNameId, TEdit edit)
{
    // A given transaction is used as it is, and its group closes when this block is left.
    if (pTransaction) {
        CEditGroup group(pTransaction, nNameId);
        edit(*pTransaction);
        return;
    }
    CScore* pScore = staff.GetScore();
    // The direct transaction shares the score's id counter, from which the edits below draw the
    // ids of new clefs and keys. Without a score it gets null for both.
    CEditTransaction direct(nullptr, pScore ? pScore->GetIdCounter() : nullptr);
    direct.SetScoreRootOverride(pScore);
    // Declared after the transaction and so destroyed before it: the group closes while its
    // transaction still exists.
    CEditGroup group(&direct, nNameId);
    edit(direct);
}

// A snapshot of the measures, which callers can walk while their edits run. Missing measures are
// left out, so an index in the result need not be the bar number.
std::vector<CMeasure*> StaffMeasures(const CStaff& staff)
{
    std::vector<CMeasure*> measures;
    for (int i = 0; i < staff.GetMeasureCount(); ++i) {
        if (CMeasure* pMeasure = staff.GetMeasure(i))
            measures.push_back(pMeasure);
    }
    return measures;
}

// Null when the staff has no visible measure; callers have to supply their own defaults.
CMeasure* StaffFirstVisible(const CStaff& staff)
{
    for (CMeasure* pMeasure : StaffMeasures(staff)) {
        if (pMeasure->IsVisible())
            return pMeasure;
    }
    return nullptr;
}

void StaffDeleteClefs(const CStaff& staff, CEditTransaction& transaction, bool bForce)
{
    for (CMeasure* pMeasure : StaffMeasures(staff))
        pMeasure->DeleteChunksOfTag(&transaction, CClefChunk::TAG, bForce);
}

void StaffDeleteKeySignatures(const CStaff& staff, CEditTransaction& transaction)
{
    for (CMeasure* pMeasure : StaffMeasures(staff)) {
        // Several measures can share one key signature. Asking for its first user makes sure that
        // it is deleted once and not again at the later measures.
        if (pMeasure->IsFirstUserOfKeySignature())
            DeleteKeySignatureUndoable(&transaction, pMeasure->GetKeySignature());
    }
}

// A clef of the kind with a new id at the start of the first measure.
CClefChunk* StaffInsertFirstClef(const CStaff& staff, CEditTransaction& transaction, int nKind)
{
    CMeasure* pFirst = staff.GetMeasure(0);
    if (!pFirst)
        return nullptr;
    // The new clef is found again through this id, as the insert operation does not hand it back.
    // Its kind is then set by a second operation, so undoing has two steps to take back.
    const DWORD id = transaction.NewObjectId();
    transaction.Execute(std::make_unique<COpClefIns>(pFirst, 0, id));
    auto* pClef = dynamic_cast<CClefChunk*>(pFirst->FindChunk(id));
    if (pClef)
        transaction.Execute(std::make_unique<COpClefChg>(pClef, nKind));
    return pClef;
}

// A key signature with the values and a new id written at the measure.
void StaffInsertKey(CMeasure& measure, CEditTransaction& transaction, int nCount, int nKind, bool bShow)
{
    const DWORD id = transaction.NewObjectId();
    transaction.Execute(std::make_unique<COpKeySignatureIns>(&measure, id));
    CKeySignatureChunk* pNew = measure.GetKeySignature();
    // The id check ensures that the change goes to the key just inserted and not to another one
    // the measure might refer to.
    if (pNew && pNew->GetObjectId() == id)
        transaction.Execute(std::make_unique<COpKeySignatureChg>(pNew, nCount, nKind, bShow));
}

// Every measure's line layout: a line distance scaled so that the staff keeps its height (b lines
// become nLines), the line count and the bottom line step.
void StaffSetLines(
    const CStaff& staff, CEditTransaction& transaction, int nLines, int nBottomStep, bool bOnlyAbove2)
{
    for (CMeasure* pMeasure : StaffMeasures(staff)) {
        pMeasure->RefreshNotes();
        // The old count has to be read before the new one is written below. From 6 lines at
        // distance 914 to 5 lines, the distance becomes 5 * 914 / 4 = 1142, rounded down. nLines
        // must be at least 2, or the division would be by zero; ConvertToTablature turns away
        // smaller values.
        const int b = pMeasure->GetParam(CMeasure::PARAM_LINE_COUNT);
        // With bOnlyAbove2 set, a staff of one or two lines keeps its line distance. One line has
        // no gaps, so the scaling would give it the distance 0.
        if (!bOnlyAbove2 || b > 2) {
            const int nDistance = pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE);
            pMeasure->SetParamUndoable(
                &transaction, CMeasure::PARAM_LINE_DISTANCE, (b - 1) * nDistance / (nLines - 1));
        }
        pMeasure->SetParamUndoable(&transaction, CMeasure::PARAM_LINE_COUNT, nLines);
        pMeasure->SetParamUndoable(&transaction, CMeasure::PARAM_BOTTOM_LINE_STEP, nBottomStep);
    }
}

// Two steps of the progress: the one begun here, and one divided among the measures (see
// StaffMeasureSteps).
class CStaffKindProgress
{
public:
    explicit CStaffKindProgress(CProgressInterface* pProgress)
        : m_pProgress(pProgress)
    {
        // Paired with EndSteps in the destructor, so the steps are closed on each way out of the
        // conversion. With a null progress the object does nothing.
        if (m_pProgress)
            m_pProgress->BeginSteps(2);
    }
    ~CStaffKindProgress()
    {
        if (m_pProgress)
            m_pProgress->EndSteps();
    }
    // Not copyable: the destructor of a copy would call EndSteps a second time for a single
    // BeginSteps.
    CStaffKindProgress(const CStaffKindProgress&) = delete;
    CStaffKindProgress& operator=(const CStaffKindProgress&) = delete;

    // Ends the first step and runs the measure by measure, one step of the second each.
    template <class TApply> void StaffMeasureSteps(const CStaff& staff, TApply apply)
    {
        const std::vector<CMeasure*> measures = StaffMeasures(staff);
        if (m_pProgress) {
            // The first step has to be finished before the nested range opens, so that the
            // measures divide the second one. With 8 measures each moves the progress on by an
            // eighth of that step.
            m_pProgress->StepBy(1);
            m_pProgress->BeginSteps(int(measures.size()));
        }
        for (CMeasure* pMeasure : measures) {
            apply(*pMeasure);
            if (m_pProgress)
                m_pProgress->StepBy(1);
        }
        if (m_pProgress)
            m_pProgress->EndSteps();
    }

private:
    // May be null, and is not owned: the destructor ends the steps but does not delete it.
    CProgressInterface* m_pProgress;
};

// Gives the staff five lines and one clef at the start and removes the voices of its measures.
// ConvertToPercussion and ConvertToTablature also use it as a stage on the way to their own kind.
void StaffMakeStandard(const CStaff& staff, CEditTransaction& transaction, CStaffKindProgress& progress)
{
    const CMeasure* pFirst = staff.GetMeasure(0);
    // Read before StaffSetLines writes 5 lines everywhere. Afterwards the test for fewer than 6
    // would also hold for a tablature that had six strings, and that would get the bass clef
    // instead of the treble clef.
    const bool bSmallTab = staff.IsTablature() && pFirst && pFirst->GetParam(CMeasure::PARAM_LINE_COUNT) < 6;
    StaffSetLines(staff, transaction, kStaffStandardLines, kStaffStandardBottomStep, true);
    StaffDeleteClefs(staff, transaction, false);
    StaffInsertFirstClef(staff, transaction, bSmallTab ? CClefChunk::KIND_BASS : CClefChunk::KIND_TREBLE);
    progress.StaffMeasureSteps(staff, [&](CMeasure& measure) { measure.DeleteAllVoices(&transaction); });
}

} // namespace

// Kind 1 is percussion, 2 is tablature, and any other value leads to the melody staff. The bar
// range applies to the lines of a percussion staff; conversions and line spacing affect the whole
// staff.
void CStaff::ApplyKindChoice(
    CEditTransaction* pTransaction, const TKindChoice& choice, int nFirstBar, int nLastBar)
{
    constexpr int kStandardLineDistance = 457;
    constexpr int kTablatureLineDistance = 914;
    const int nLastOfStaff = GetMeasureCount() - 1;
    // Noted before the conversions, which change the answer. It decides below whether the wide
    // tablature spacing has to be taken back.
    const bool bWasTablature = IsTablature();
    if (choice.nKind == 1) {
        if (bWasTablature)
            ConvertToMelody(pTransaction);
        // A staff that is already percussion skips the conversion and gets just its new line
        // settings.
        if (!IsPercussion())
            ConvertToPercussion(pTransaction);
        SetLines(
            pTransaction, nFirstBar, nLastBar, choice.nLines, choice.nBottomLineStep, choice.nHiddenLines);
        if (bWasTablature)
            SetLineSpacing(pTransaction, 0, nLastOfStaff, kStandardLineDistance);
    } else if (choice.nKind == 2) {
        // Given tunings decide the number of strings: with 4 tunings and nLines 6 the tablature
        // gets 4 strings. Without tunings nLines counts, and a null list is passed on.
        const bool bCustom = !choice.tunings.empty();
        ConvertToTablature(pTransaction, bCustom ? int(choice.tunings.size()) : choice.nLines,
            bCustom ? &choice.tunings : nullptr, choice.bAlsoFromTablature);
        SetLineSpacing(pTransaction, 0, nLastOfStaff, kTablatureLineDistance);
    } else {
        ConvertToMelody(pTransaction);
        // A staff that was not a tablature keeps its line spacing, whatever it has been set to.
        if (bWasTablature)
            SetLineSpacing(pTransaction, 0, nLastOfStaff, kStandardLineDistance);
    }
}

bool CStaff::HasOssiaSpanners() const
{
    return std::any_of(m_spanners.begin(), m_spanners.end(),
        [](const CLongChunkData* pData) { return pData && pData->GetTag() == COssiaChunkData::TAG; });
}

void CStaff::RecalcMeasureTimes()
{
    for (CMeasure* pMeasure : m_measures)
        if (pMeasure)
            pMeasure->RecalcTimes();
}

void CStaff::ConvertToStandard(CEditTransaction* pTransaction, CProgressInterface* pProgress)
{
    if (!GetMeasure(0))
        return;
    CStaffKindProgress progress(pProgress);
    StaffEdit(*this, pTransaction, kStaffInsertClefGroup,
        [&](CEditTransaction& transaction) { StaffMakeStandard(*this, transaction, progress); });
}

// A staff that is already percussion is left alone. A standard staff gets a new clef and loses its
// key signatures, but its lines and voices are not touched here. A tablature first passes through
// the standard staff, which removes its voices.
void CStaff::ConvertToPercussion(CEditTransaction* pTransaction, CProgressInterface* pProgress)
{
    if (!GetMeasure(0) || IsPercussion())
        return;
    CStaffKindProgress progress(pProgress);
    StaffEdit(*this, pTransaction, kStaffInsertClefGroup, [&](CEditTransaction& transaction) {
        if (IsTablature())
            StaffMakeStandard(*this, transaction, progress);
        // This also removes the treble or bass clef that StaffMakeStandard has just inserted for a
        // former tablature.
        StaffDeleteClefs(*this, transaction, false);
        StaffDeleteKeySignatures(*this, transaction);
        StaffInsertFirstClef(*this, transaction, CClefChunk::KIND_PERCUSSION);
    });
}

// Replaces the staff's contents: lines, clef, keys, voices, names, voice programs and template.
// Does nothing without a first measure or with fewer than two strings. A tablature goes through
// the standard staff first if bAlsoFromTablature is set, a percussion staff in any case.
void CStaff::ConvertToTablature(CEditTransaction* pTransaction, int nStrings,
    const std::vector<int>* pTunings, bool bAlsoFromTablature, CProgressInterface* pProgress)
{
    // The line distance is divided by the number of gaps between strings.
    if (!GetMeasure(0) || nStrings < 2)
        return;
    CStaffKindProgress progress(pProgress);
    StaffEdit(*this, pTransaction, kStaffInsertClefGroup, [&](CEditTransaction& transaction) {
        if (IsPercussion() || (bAlsoFromTablature && IsTablature())) {
            // The standard staff in between reports into a step of its own.
            CStaffKindProgress inner(pProgress);
            StaffMakeStandard(*this, transaction, inner);
        }
        // The bottom step falls as strings are added: six strings give 32773 - 6 = 32767, four
        // give 32769.
        StaffSetLines(*this, transaction, nStrings, kStaffTabBottomStepBase - nStrings, false);
        StaffDeleteClefs(*this, transaction, false);
        StaffDeleteKeySignatures(*this, transaction);
        CClefChunk* pClef = StaffInsertFirstClef(*this, transaction, CClefChunk::KIND_TABLATURE);
        if (pClef && pTunings) {
            // The clef counts its strings in the opposite direction to the list. With six strings
            // tuning 0 goes to string 5 and tuning 5 to string 0. A shorter list leaves the
            // remaining strings as the clef has them, and surplus tunings are ignored.
            for (int j = 0; j < nStrings && j < int(pTunings->size()); ++j)
                transaction.Execute(std::make_unique<COpClefTabStringPitch>(
                    pClef, nStrings - 1 - j, (*pTunings)[std::size_t(j)]));
        }
        progress.StaffMeasureSteps(*this, [&](CMeasure& measure) {
            // The voices have to go first: an event they filled becomes empty, and so removable,
            // only through that.
            measure.DeleteAllVoices(&transaction);
            measure.DeleteEmptyEvents(&transaction);
        });
        ChangeNames(&transaction, CString(), CString());
        // All voices are set back to the template's program before the template changes, so that
        // none holds on to a program of its own from the old instrument.
        for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice)
            transaction.Execute(
                std::make_unique<COpStaffVoiceInstr>(this, nVoice, TStaffVoice::TEMPLATE_PROGRAM));
        // Six strings take the guitar template. Any other number takes the bass one, seven as well
        // as four.
        SetInstrumentTemplate(&transaction, nStrings == 6 ? kStaffGuitarTemplate : kStaffBassTemplate);
        // Spanners and times are worked out after the voices and events have gone, since they
        // depend on what is left in the measures.
        UpdateLongChunks();
        LayoutSpanners();
        for (CMeasure* pMeasure : StaffMeasures(*this))
            pMeasure->RecalcTimes();
        // The bars whose music went are queued: the track plays what is left from now on.
        if (CMidiTrack* pTrack = GetMidiTrack())
            pTrack->FlushRendering(true);
    });
}

// Leaves one clef at the start of the staff, of the kind in force at the first visible measure, or
// treble if there is no such measure or clef.
void CStaff::ResetClefs(CEditTransaction* pTransaction, bool bForce)
{
    const CMeasure* pVisible = StaffFirstVisible(*this);
    const CClefChunk* pStart = pVisible ? pVisible->GetStartClef() : nullptr;
    // The kind is copied before the edit, which deletes the clefs and may take pStart with them.
    const int nKind = pStart ? pStart->GetKind() : int(CClefChunk::KIND_TREBLE);
    StaffEdit(*this, pTransaction, 0, [&](CEditTransaction& transaction) {
        StaffDeleteClefs(*this, transaction, bForce);
        StaffInsertFirstClef(*this, transaction, nKind);
    });
}

// Leaves one key signature, at the first measure, with the values in force at the first visible
// measure. Without one the staff gets count 0 of the sharp kind.
void CStaff::ResetKeySignatures(CEditTransaction* pTransaction)
{
    CMeasure* pFirst = GetMeasure(0);
    if (!pFirst)
        return;
    const CMeasure* pVisible = StaffFirstVisible(*this);
    const CKeySignatureChunk* pKey = pVisible ? pVisible->GetKeySignature() : nullptr;
    // Copied as plain numbers, because pKey may be among the keys deleted below.
    const int nCount = pKey ? pKey->GetCount() : 0;
    const int nKind = pKey ? pKey->GetAccidentalKind() : CKeySignatureChunk::KIND_SHARPS;
    StaffEdit(*this, pTransaction, 0, [&](CEditTransaction& transaction) {
        StaffDeleteKeySignatures(*this, transaction);
        StaffInsertKey(*pFirst, transaction, nCount, nKind, true);
    });
}

// Removes a key signature that repeats the one kept before it. In the sequence 2 sharps, 2 sharps,
// 3 sharps, 2 sharps the second is deleted; the fourth stays, being compared with the 3 sharps.
// The courtesy setting plays no part in the comparison.
void CStaff::MergeEqualKeySignatures(CEditTransaction* pTransaction)
{
    StaffEdit(*this, pTransaction, 0, [this](CEditTransaction& transaction) {
        // Needed for the first key: without it, one with count 0 and kind 0 would equal the
        // starting values and be deleted.
        bool bKept = false;
        int nCount = 0;
        int nKind = 0;
        for (CMeasure* pMeasure : StaffMeasures(*this)) {
            if (!pMeasure->IsFirstUserOfKeySignature())
                continue;
            CKeySignatureChunk* pKey = pMeasure->GetKeySignature();
            if (bKept && pKey->GetCount() == nCount && pKey->GetAccidentalKind() == nKind) {
                DeleteKeySignatureUndoable(&transaction, pKey);
                continue;
            }
            bKept = true;
            nCount = pKey->GetCount();
            nKind = pKey->GetAccidentalKind();
        }
    });
    // Relinked once the walk is over, since measures that used a deleted key must now refer to the
    // one before.
    RelinkKeySignatures();
}

// For a staff whose first measure is hidden: brings the clef and key from the bars up to the first
// visible one into the first measure. Does nothing if the first measure is visible or missing.
void CStaff::MoveOpeningSymbolsToFirstMeasure(CEditTransaction* pTransaction)
{
    CMeasure* pFirst = GetMeasure(0);
    if (!pFirst || pFirst->IsVisible())
        return;
    const std::vector<CMeasure*> measures = StaffMeasures(*this);
    // The measures after the first, up to and including the first visible one.
    std::vector<CMeasure*> following;
    // Starts at 1 because measures[0] is pFirst, known here to exist. If no measure is visible,
    // the list takes in all the remaining ones.
    for (std::size_t i = 1; i < measures.size(); ++i) {
        following.push_back(measures[i]);
        if (measures[i]->IsVisible())
            break;
    }
    StaffEdit(*this, pTransaction, 0, [&](CEditTransaction& transaction) {
        if (!pFirst->GetStartClef()) {
            for (CMeasure* pMeasure : following) {
                CClefChunk* pClef = pMeasure->GetStartClef();
                if (!pClef)
                    continue;
                // The clef moves if it stands at the very start of this measure. One in force from
                // elsewhere, or standing further in, stays where it is. The search ends at the
                // first start clef found in either case.
                if (pClef->GetMeasure() == pMeasure && pClef->GetPosition() == 0)
                    transaction.Execute(std::make_unique<COpMeasureChunkChangeMeasure>(pClef, pFirst));
                break;
            }
        }
        if (!pFirst->GetKeySignature()) {
            for (CMeasure* pMeasure : following) {
                if (!pMeasure->IsFirstUserOfKeySignature())
                    continue;
                CKeySignatureChunk* pKey = pMeasure->GetKeySignature();
                // The values are taken before the deletion on the next lines, after which pKey
                // must not be used.
                const int nCount = pKey->GetCount();
                const int nKind = pKey->GetAccidentalKind();
                const bool bShow = pKey->GetShowCourtesy();
                // Keys found on the way are removed one after the other, and the last one's values
                // remain. With 1 sharp in bar 1 and 3 sharps in bar 2, the first visible one, the
                // first measure is given 1 sharp and then changed to 3.
                DeleteKeySignatureUndoable(&transaction, pKey);
                // A later change before the visible measure gives the key in force there.
                if (pFirst->IsFirstUserOfKeySignature())
                    transaction.Execute(std::make_unique<COpKeySignatureChg>(
                        pFirst->GetKeySignature(), nCount, nKind, bShow));
                else
                    StaffInsertKey(*pFirst, transaction, nCount, nKind, bShow);
            }
        }
    });
    RelinkClefs();
    RelinkKeySignatures();
}

void CStaff::RemoveRedundantClefs(CEditTransaction* pTransaction)
{
    // Chaining is off while clefs disappear and must be switched on again before RelinkClefs. An
    // early return added between the two calls would leave it off.
    EnableChain(false);
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->RemoveRedundantClefs(pTransaction);
    EnableChain(true);
    RelinkClefs();
}

// A name equal to that of the current template is stored as an empty string. The comparison uses
// m_nTemplate as it is at the call, so the order of this call and SetInstrumentTemplate matters;
// ConvertToTablature passes empty names and then sets the template.
void CStaff::ChangeNames(
    CEditTransaction* pTransaction, const CString& strName, const CString& strAbbreviation)
{
    const CScore* pScore = GetScore();
    const auto ownOrEmpty = [&](const CString& strText, bool bAbbreviation) {
        if (pScore && strText == pScore->GetInstrumentTemplateName(m_nTemplate, bAbbreviation))
            return CString();
        return strText;
    };
    const CString strOwnName = ownOrEmpty(strName, false);
    const CString strOwnAbbreviation = ownOrEmpty(strAbbreviation, true);
    // Only a recording transaction takes the change as an operation. Otherwise the fields are
    // written directly, and there is nothing to undo. The setters for template, grouping, drum set
    // and voice program divide in the same way.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpStaffNameAbbr>(this, strOwnName, strOwnAbbreviation));
    else
        SetNamesDirect(strOwnName, strOwnAbbreviation);
    SyncTrackName(pTransaction);
}

void CStaff::SetInstrumentTemplate(CEditTransaction* pTransaction, int nIndex)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpStaffTemplate>(this, nIndex));
    else
        SetTemplateDirect(nIndex);
    SyncTrackName(pTransaction);
}

// Returns the number of templates, not the index. An index outside 0 to count - 1 leaves the
// template as it is, so a call with -1 just asks for the count. Without a score the count is 0 and
// no index is accepted.
int CStaff::SetInstrumentTemplateIndex(int nIndex)
{
    const CScore* pScore = GetScore();
    const int nCount = pScore ? pScore->GetInstrumentTemplates().GetCount() : 0;
    if (nIndex >= 0 && nIndex < nCount)
        m_nTemplate = nIndex;
    return nCount;
}

void CStaff::SetGroupFlags(CEditTransaction* pTransaction, DWORD flags)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpStaffBracketing>(this, flags));
    else
        SetBracketingDirect(flags);
}

bool CStaff::SetBracketingDirect(DWORD flags)
{
    // Equal flags count as success, without the work of updating the pedals.
    if (m_groupFlags == flags)
        return true;
    m_groupFlags = flags;
    // Pedalling sounds on every staff of a grand staff: the pedals follow the new grouping.
    if (m_pManager)
        m_pManager->UpdatePedals();
    return true;
}

bool CStaff::SetNamesDirect(const CString& strName, const CString& strAbbreviation)
{
    m_strName = strName;
    m_strShortName = strAbbreviation;
    return true;
}

bool CStaff::SetTemplateDirect(int nIndex)
{
    SetTemplateIndex(nIndex);
    return true;
}

// Completes the start and end bits of the three group kinds, one kind at a time; it adds bits and
// clears none. Three staves with just the member bit come out as start, plain member, end, and a
// staff alone in its group gets both start and end.
void CStaff::NormalizeGroupFlags(std::vector<DWORD>& flags)
{
    struct TKind
    {
        DWORD member;
        DWORD start;
        DWORD end;
    };
    static constexpr TKind kinds[] = { { GROUP_BARLINE, GROUP_BARLINE_START, GROUP_BARLINE_END },
        { GROUP_BRACKET, GROUP_BRACKET_START, GROUP_BRACKET_END },
        { GROUP_GRAND_STAFF, GROUP_GRAND_STAFF_START, GROUP_GRAND_STAFF_END } };
    const auto at = [&flags](std::size_t i) { return i < flags.size() ? flags[i] : DWORD(0); };
    for (const TKind& kind : kinds) {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if ((flags[i] & kind.member) == 0)
                continue;
            const DWORD before = i > 0 ? flags[i - 1] : 0;
            const DWORD after = at(i + 1);
            // A group begins here if the staff above is no member or closes its own group. That
            // lets two groups of the same kind stand directly next to each other. The end bit
            // below mirrors this with the staff that follows.
            if ((before & kind.member) == 0 || (before & kind.end) != 0)
                flags[i] |= kind.start;
            if ((after & kind.member) == 0 || (after & kind.start) != 0)
                flags[i] |= kind.end;
        }
    }
}

// Works out one staff's bits for one group kind from its neighbour above or below. If there is no
// neighbour, or it is not in such a group, all three bits are cleared. An index outside the list
// changes nothing.
void CStaff::JoinGroupFlags(
    std::vector<DWORD>& flags, int nIndex, bool bOssia, bool bFromAbove, DWORD member, DWORD start, DWORD end)
{
    if (nIndex < 0 || nIndex >= int(flags.size()))
        return;
    DWORD& own = flags[std::size_t(nIndex)];
    const int nNeighbour = bFromAbove ? nIndex - 1 : nIndex + 1;
    if (nNeighbour < 0 || nNeighbour >= int(flags.size()) || (flags[std::size_t(nNeighbour)] & member) == 0) {
        own &= ~(member | start | end);
        return;
    }
    DWORD& neighbour = flags[std::size_t(nNeighbour)];
    // Joined below, the neighbour's start moves up onto the staff; joined above, its end moves down.
    const DWORD moved = bFromAbove ? end : start;
    const DWORD other = bFromAbove ? start : end;
    own &= ~(start | end);
    if (bOssia) {
        // An ossia does not move the edge of a group. Next to a staff inside the group it becomes
        // a member; next to the edge staff it gets a barline group of its own, and for the other
        // kinds no bit is added. The neighbour keeps its flags.
        if ((neighbour & moved) == 0)
            own |= member;
        else if (member == GROUP_BARLINE)
            own |= member | start | end;
        return;
    }
    own |= member;
    // The neighbour was the edge, so the edge passes to this staff. Joined from above, a neighbour
    // with start and end keeps its start, and this staff takes the end. A neighbour inside the
    // group has no such bit, and membership alone is enough.
    if ((neighbour & moved) != 0) {
        neighbour &= ~moved;
        own |= moved;
        own &= ~other;
    }
}

// Follows the grouping row by row towards the other staff. From row 2 to row 4 this staff must not
// have the end bit, and row 3 must be a member without it. The other staff's own flags are not
// read on the way: a staff without the closing bit is taken to be followed by a member, as
// NormalizeGroupFlags arranges it.
bool CStaff::IsInGrandStaffWith(const CStaff* pOther) const
{
    const DWORD kAny = GROUP_GRAND_STAFF | GROUP_GRAND_STAFF_START | GROUP_GRAND_STAFF_END;
    if (!pOther || !m_pManager || (m_groupFlags & kAny) == 0)
        return false;
    const int nThis = m_nRowIndex;
    const int nOther = pOther->GetRowIndex();
    // Asked about its own row, the staff answers with its member bit.
    if (nOther == nThis)
        return (m_groupFlags & GROUP_GRAND_STAFF) != 0;
    const bool bDown = nOther > nThis;
    // The staff that closes the group on the way: the end bit going down, the start bit going up.
    const DWORD closing = bDown ? GROUP_GRAND_STAFF_END : GROUP_GRAND_STAFF_START;
    if (m_groupFlags & closing)
        return false;
    const int nStep = bDown ? 1 : -1;
    for (int i = nThis + nStep; i != nOther; i += nStep) {
        const CStaff* pStaff = m_pManager->GetStaff(i);
        if (!pStaff)
            return true;
        const DWORD flags = pStaff->GetGroupFlags();
        if (!(flags & GROUP_GRAND_STAFF) || (flags & closing))
            return false;
    }
    return true;
}

void CStaff::ChangeDrumSet(CEditTransaction* pTransaction, const CDrumSet& drumSet)
{
    // Without a recording transaction the set is simply copied into the staff.
    if (!pTransaction || !pTransaction->IsRecording()) {
        m_drumSet = drumSet;
        return;
    }
    CEditGroup group(pTransaction, kStaffChangeDrumSetGroup);
    pTransaction->Execute(std::make_unique<COpStaffDrumSet>(this, drumSet));
}

void CStaff::SetVoiceProgram(int nVoice, int nProgram)
{
    if (nVoice < 0 || nVoice >= VOICE_COUNT)
        return;
    // Through SetVoice, as the recorded change goes: the voice's live instrument, which is what
    // plays and what is saved, follows the new program.
    TStaffVoice voice = GetVoice(nVoice);
    // The program is stored in a BYTE, so it is limited first: 300 becomes 255, where a bare
    // conversion would wrap round to 44.
    voice.program = BYTE(std::clamp(nProgram, 0, 255));
    SetVoice(nVoice, voice);
}

void CStaff::ChangeVoiceInstrument(CEditTransaction* pTransaction, int nVoice, int nProgram)
{
    const CScore* pScore = GetScore();
    // Choosing the template's own program stores the marker for "as the template" instead of the
    // number, so the voice is not tied to that program if the template changes.
    if (pScore && nProgram == pScore->GetInstrumentTemplates().GetProgram(m_nTemplate))
        nProgram = TStaffVoice::TEMPLATE_PROGRAM;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpStaffVoiceInstr>(this, nVoice, nProgram));
    else
        SetVoiceProgram(nVoice, nProgram);
}

void CStaff::SetMeasureLayout(
    CEditTransaction* pTransaction, int nSpaceAbove, int nSpaceBelow, int nLineDistance)
{
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->SetDistances(pTransaction, nSpaceAbove, nSpaceBelow, nLineDistance);
}

// The range is cut to the staff: -3 to 99 on ten bars means 0 to 9. A first bar after the last one
// changes nothing.
void CStaff::SetLineDistanceRange(CEditTransaction* pTransaction, int nValue, int nFirstBar, int nLastBar)
{
    const int nLast = std::min(nLastBar, GetMeasureCount() - 1);
    for (int nBar = std::max(nFirstBar, 0); nBar <= nLast; ++nBar) {
        if (CMeasure* pMeasure = GetMeasure(nBar))
            pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_LINE_DISTANCE, nValue);
    }
}

void CStaff::SetMeasureValues456Range(CEditTransaction* pTransaction, int nFirstBar, int nLastBar,
    int nLineCount, int nBottomLineStep, int nHiddenLines)
{
    // Clamped all the same: a range beyond the staff changes nothing there. No mask is negative,
    // so a negative one is how a caller that knows no mask keeps each measure's own.
    const int nLast = std::min(nLastBar, GetMeasureCount() - 1);
    for (int nBar = std::max(nFirstBar, 0); nBar <= nLast; ++nBar) {
        CMeasure* pMeasure = GetMeasure(nBar);
        if (!pMeasure)
            continue;
        pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_LINE_COUNT, nLineCount);
        pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_BOTTOM_LINE_STEP, nBottomLineStep);
        if (nHiddenLines >= 0)
            pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_HIDDEN_LINES, nHiddenLines);
    }
}

// Writes the parameter without a transaction, so there is no undo for it. SetAllValue1 and
// SetAllValue2 do the same for the space below and the line distance.
void CStaff::SetAllValue0(int nValue)
{
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->SetParam(CMeasure::PARAM_SPACE_ABOVE, nValue);
}

void CStaff::SetAllValue1(int nValue)
{
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->SetParam(CMeasure::PARAM_SPACE_BELOW, nValue);
}

void CStaff::SetAllValue2(int nValue)
{
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->SetParam(CMeasure::PARAM_LINE_DISTANCE, nValue);
}

// Gives the hidden measures before the first visible one its space above, space below and line
// distance. Nothing happens without a visible measure or if its line distance is -1.
void CStaff::CopyFirstVisibleLayout(CEditTransaction* pTransaction)
{
    const CMeasure* pVisible = StaffFirstVisible(*this);
    if (!pVisible || pVisible->GetParam(CMeasure::PARAM_LINE_DISTANCE) == -1)
        return;
    for (CMeasure* pMeasure : StaffMeasures(*this)) {
        if (pMeasure == pVisible)
            break;
        // Relies on the three parameters having consecutive numbers, from the space above to the
        // line distance.
        for (int nIndex = CMeasure::PARAM_SPACE_ABOVE; nIndex <= CMeasure::PARAM_LINE_DISTANCE; ++nIndex)
            pMeasure->SetParamUndoable(pTransaction, nIndex, pVisible->GetParam(nIndex));
    }
}

void CStaff::PrepareShow(CEditTransaction* pTransaction)
{
    // The group is attached to a recording transaction alone; otherwise it gets null. The copying
    // below receives the caller's transaction either way.
    CEditGroup group(
        pTransaction && pTransaction->IsRecording() ? pTransaction : nullptr, kStaffVisibilityGroup);
    CopyFirstVisibleLayout(pTransaction);
}

void CStaff::ShowAllMeasures(CEditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->ChangeVisibility(pTransaction, true);
}

void CStaff::HideAllMeasures(CEditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : StaffMeasures(*this))
        pMeasure->ChangeVisibility(pTransaction, false);
}

// Hides the staff together with the ossia staves above and below it, which would otherwise stay
// visible on their own.
void CStaff::HideInPart(CEditTransaction* pTransaction)
{
    HideAllMeasures(pTransaction);
    for (int n = 0; n < CountOssiaAbove(); ++n)
        if (CStaff* pOssia = GetOssiaAbove(n))
            pOssia->HideAllMeasures(pTransaction);
    for (int n = 0; n < CountOssiaBelow(); ++n)
        if (CStaff* pOssia = GetOssiaBelow(n))
            pOssia->HideAllMeasures(pTransaction);
}

void CStaff::ShowMeasureRange(CEditTransaction* pTransaction, int nFirstBar, int nLastBar, bool bWithRest)
{
    const int nLast = std::min(nLastBar, GetMeasureCount() - 1);
    for (int nBar = std::max(nFirstBar, 0); nBar <= nLast; ++nBar) {
        CMeasure* pMeasure = GetMeasure(nBar);
        // Measures already visible are passed over, so a whole rest is inserted only where a
        // measure is shown by this call.
        if (!pMeasure || pMeasure->IsVisible())
            continue;
        pMeasure->ChangeVisibility(pTransaction, true);
        if (bWithRest)
            pMeasure->InsertWholeRest(pTransaction);
    }
}

// Inserts one pan controller event for each voice slot, at the staff's first measure. Without a
// transaction from the caller a direct one, built from the score, carries out the same edits.
void CStaff::SetVoicesPan(CEditTransaction* pTransaction, int nValue)
{
    constexpr DWORD kStaffPanController = 10;
    constexpr UINT kStaffChangeControllerGroup = 44147;
    CEditGroup group(pTransaction, kStaffChangeControllerGroup);
    CMeasure* pFirst = GetNextMeasure(nullptr);
    CScore* pScore = GetScore();
    if (!pFirst)
        return;
    CEditTransaction direct(pScore ? pScore->GetOwner() : nullptr, pScore ? pScore->GetIdCounter() : nullptr);
    CEditTransaction& transaction = pTransaction ? *pTransaction : direct;
    for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice) {
        CEditGroup voiceGroup(&transaction, kStaffChangeControllerGroup);
        TMidiChunkData data;
        data.tag = CControlEvChunk::TAG;
        data.nVoice = nVoice;
        data.param1 = kStaffPanController;
        // The value is cut to 7 bits and moved into the upper half of a 14-bit controller value:
        // 64 gives 8192, the centre, and 127 gives 16256. Larger numbers wrap, so 200 counts as
        // 72.
        data.param2 = DWORD(nValue & 127) * 128;
        CMidiChunk::Insert(&transaction, pFirst, transaction.NewObjectId(), data);
    }
}

} // namespace qm
