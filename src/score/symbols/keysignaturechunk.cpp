/*
 * Keeps one key signature shared by a run of measures: it stores the values, draws them with the
 * naturals that cancel the key before, and hands the key to the MIDI measures. The user list ties
 * this together. Its front entry counts as the measure where the signature is written, and the
 * previous key and the staff are found through it, so the list has to be in bar order before it is
 * asked. Insert and Change run an undoable operation when the transaction records and the direct
 * form otherwise.
 */
#include "score/symbols/keysignaturechunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "midi/model/midimeasure.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>

namespace qm {

const DWORD CKeySignatureChunk::TAG = MakeZAVTag("kysg");

QM_REGISTER_SCORE_CLASSES(CKeySignatureChunk)
{
    registry.Register(
        CKeySignatureChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CKeySignatureChunk>(args.id);
        },
        SCORE_ROLE_RECORD);
}

CKeySignatureChunk::CKeySignatureChunk(DWORD id)
    : CChunk(TAG, id)
{
}

CKeySignatureChunk::~CKeySignatureChunk()
{
    // The list is moved out first, so the loop runs over a local vector and the signature already
    // counts as unused while the measures drop their pointers.
    std::vector<CMeasure*> users;
    users.swap(m_users);
    for (CMeasure* pMeasure : users)
        pMeasure->ForgetKeySignature(this);
}

void CKeySignatureChunk::Read(CZAVReader& reader)
{
    CChunk::Read(reader);
    m_nKind = reader.ReadU8();
    // The count is taken as stored; Draw and GetAccidentalTable limit it to 7 before they use it.
    m_nCount = reader.ReadU8();
    m_bShowCourtesy = reader.ReadBool();
    SetHidden(reader.ReadBool());
}

void CKeySignatureChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CChunk::WriteBody(writer, bMarkedOnly);
    // Order and one-byte widths must match Read, or the fields after a changed one would be read
    // from the wrong place.
    writer.Write(DWORD(m_nKind), 1);
    writer.Write(DWORD(m_nCount), 1);
    writer.Write(m_bShowCourtesy ? 1 : 0, 1);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

void CKeySignatureChunk::AfterLoad()
{
    // AddUserDirect appends without sorting, so bar order is set up here before GetFirstUser is
    // relied on.
    SortUsers();
}

void CKeySignatureChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    // The clef in force where the placement stands decides (the treble without one).
    CMeasure* pMeasure = GetFirstUser();
    // The first user is just the fallback: a placement further along the staff can stand under
    // another clef, so the measure is looked up from the drawn object's x.
    if (const CZAVStaff* pStaff = pDrawnObject->GetStaff())
        pStaff->MeasureAtX(pDrawnObject->GetLeft(), &pMeasure, nullptr, true);
    const CClefChunk* pClef = pMeasure ? pMeasure->GetStartClef() : nullptr;
    if (!pClef)
        pClef = &CClefChunk::GetDefaultClef();
    if (!pClef->MapsPitches())
        return;
    int nNaturals = 0;
    const int* pNaturals = nullptr;
    if (!(pDrawnObject->GetFlags() & 1)) {
        if (const CKeySignatureChunk* pPrevious = GetPrevious()) {
            nNaturals = std::min(GetNaturalCount(), 7);
            // A natural stands where the cancelled accidental stood, so the previous key's kind
            // picks the places. From 5 sharps to 2 there are 3 naturals and the pointer moves on
            // by 2, to the third, fourth and fifth sharp. The limit 7 - nNaturals keeps places and
            // count within seven together.
            pNaturals = pClef->GetKeyAccidentalPositions(pPrevious->m_nKind == KIND_FLATS);
            // Of the same kind, the accidentals this key keeps are not cancelled.
            if (pPrevious->m_nKind == m_nKind)
                pNaturals += std::min(m_nCount, 7 - nNaturals);
        }
    }
    painter.PushObjectColor(IsHidden() ? nFlags | 0x10 : nFlags, -1, 0);
    painter.DrawKeySignature(pDrawnObject->GetLeft(), m_nKind, nNaturals, pNaturals,
        std::clamp(m_nCount, 0, 7), pClef->GetKeyAccidentalPositions(m_nKind == KIND_FLATS));
    // Balances the push above; the early returns stand before it, so no path leaves a color
    // behind.
    painter.PopColors(1);
}

int CKeySignatureChunk::GetToolId(int /*nPaletteState*/) const
{
    // 16482 is the tool of the empty key, and a count above 7 falls back to it. Two sharps give
    // 16484, three flats 16492.
    if (m_nCount == 0 || m_nCount > 7)
        return 16482;
    return (m_nKind == KIND_FLATS ? 16489 : 16482) + m_nCount;
}

void CKeySignatureChunk::Set(int nCount, int nKind, bool bShowCourtesy)
{
    m_nCount = nCount;
    m_nKind = nKind;
    m_bShowCourtesy = bShowCourtesy;
    // The MIDI measures hold the key as a value of their own, so it is written again for each
    // user.
    for (CMeasure* pMeasure : m_users) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->SetKey(GetMidiKey());
    }
}

void CKeySignatureChunk::GetAccidentalTable(CAccidentalState& state) const
{
    // Steps counted from C as 0, in the order in which accidentals join a key: F C G D A E B for
    // sharps, the reverse for flats. Two sharps set entries 3 and 0, then 10 and 7 in the next
    // octave, and so on.
    static const int kSharpSteps[7] = { 3, 0, 4, 1, 5, 2, 6 };
    static const int kFlatSteps[7] = { 6, 2, 5, 1, 4, 0, 3 };
    const bool bSharps = m_nKind == KIND_SHARPS;
    const int nCount = std::clamp(m_nCount, 0, 7);
    for (int i = 0; i < nCount; ++i) {
        const int nLetter = bSharps ? kSharpSteps[i] : kFlatSteps[i];
        for (int nOctave = 0; nOctave < 11; ++nOctave)
            state[std::size_t(nOctave * 7 + nLetter)] = std::int8_t(bSharps ? 1 : -1);
    }
}

CKeySignatureChunk* CKeySignatureChunk::GetPrevious() const
{
    // Relies on sorted users: the measure before the front one belongs to the key that was in
    // force until here.
    const CMeasure* pFirst = GetFirstUser();
    const CMeasure* pPrev = pFirst ? pFirst->GetPrev() : nullptr;
    return pPrev ? pPrev->GetKeySignature() : nullptr;
}

bool CKeySignatureChunk::SetDirect(int nCount, int nKind, bool bShowCourtesy)
{
    Set(nCount, nKind, bShowCourtesy);
    if (CStaff* pStaff = GetFirstUser() ? GetFirstUser()->GetStaff() : nullptr)
        pStaff->RelinkKeySignatures();
    return true;
}

bool CKeySignatureChunk::DeleteDirect()
{
    CMeasure* pFirst = GetFirstUser();
    if (!pFirst)
        return false;
    // Fetched before the delete, since afterwards neither the object nor its user list may be
    // touched.
    CStaff* pStaff = pFirst->GetStaff();
    // The measures forget it as it goes.
    delete this;
    if (pStaff)
        pStaff->RelinkKeySignatures();
    return true;
}

CKeySignatureChunk* CKeySignatureChunk::Insert(CEditTransaction* pTransaction, DWORD id, CMeasure* pMeasure)
{
    if (!pMeasure)
        return nullptr;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::make_unique<COpKeySignatureIns>(pMeasure, id));
    else
        pMeasure->InsertKeySignatureDirect(id);
    return pMeasure->GetKeySignature();
}

void CKeySignatureChunk::Change(CKeySignatureChunk* pKeySignature, CEditTransaction* pTransaction, int nCount,
    int nKind, bool bShowCourtesy)
{
    if (!pKeySignature)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(
            std::make_unique<COpKeySignatureChg>(pKeySignature, nCount, nKind, bShowCourtesy));
    else
        pKeySignature->SetDirect(nCount, nKind, bShowCourtesy);
}

void CKeySignatureChunk::SetHiddenRecorded(
    CKeySignatureChunk* pKeySignature, CEditTransaction* pTransaction, bool bHidden)
{
    if (pKeySignature)
        SetHiddenInOwnGroup(pTransaction, *pKeySignature, bHidden,
            [&] { return std::make_unique<COpHideKeySignature>(pKeySignature, bHidden); });
}

void CKeySignatureChunk::PasteCopy(
    CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const
{
    if (!pTarget || !pTransaction)
        return;
    // A target that merely continues a key from an earlier bar gets a signature of its own; one
    // that already starts a key keeps its object and takes the new values.
    CKeySignatureChunk* pKey = pTarget->IsFirstUserOfKeySignature()
        ? pTarget->GetKeySignature()
        : Insert(pTransaction, pTransaction->NewObjectId(), pTarget);
    // Insert returns whatever signature the measure then has. If that one starts in an earlier
    // bar, changing it would alter the key there too, so the paste stops.
    if (!pKey || pKey->GetFirstUser() != pTarget)
        return;
    pasteMap.AddPastedObject(GetObjectId(), pKey);
    Change(pKey, pTransaction, m_nCount, m_nKind, m_bShowCourtesy);
}

bool CKeySignatureChunk::Delete(CEditTransaction* pTransaction)
{
    return DeleteKeySignatureUndoable(pTransaction, this);
}

int CKeySignatureChunk::GetNaturalCount() const
{
    const CKeySignatureChunk* pPrevious = GetPrevious();
    if (!pPrevious)
        return 0;
    if (pPrevious->m_nKind != m_nKind)
        return pPrevious->m_nCount;
    // From 4 sharps to 1 this gives 3; from 2 sharps to 5 the difference is negative and nothing
    // is cancelled.
    return std::max(0, pPrevious->m_nCount - m_nCount);
}

int CKeySignatureChunk::CountAccidentalChanges(int nUnit, bool bCompare) const
{
    int nNaturals = 0;
    if (bCompare) {
        const CKeySignatureChunk* pPrevious = GetPrevious();
        if (pPrevious && pPrevious->m_nKind == m_nKind && pPrevious->m_nCount == m_nCount)
            return 0;
        nNaturals = GetNaturalCount();
    }
    // With a unit of 10, 2 sharps after 3 flats take 10 * (3 + 2) + 5 = 55, or 25 without
    // bCompare.
    return nUnit * (nNaturals + m_nCount) + nUnit / 2;
}

bool CKeySignatureChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    return AcceptsSignatureTool(modeFlags, nToolId, nOptions, nToolId >= 16482 && nToolId <= 16496, true);
}

int CKeySignatureChunk::GetMidiKey() const
{
    if (m_nKind == KIND_SHARPS)
        return m_nCount;
    if (m_nKind == KIND_FLATS)
        return -m_nCount;
    return 0;
}

void CKeySignatureChunk::AddMeasure(CMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    pMeasure->SetKeySignature(this);
    // Adding a measure again does not list it twice; it just refreshes the pointer and the MIDI
    // key.
    if (std::find(m_users.begin(), m_users.end(), pMeasure) == m_users.end())
        m_users.push_back(pMeasure);
    // A measure that lies before the present users moves to the front and becomes the place where
    // the signature is written.
    SortUsers();
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
        pMidiMeasure->SetKey(GetMidiKey());
}

void CKeySignatureChunk::AddUserDirect(CMeasure* pMeasure)
{
    if (pMeasure && std::find(m_users.begin(), m_users.end(), pMeasure) == m_users.end())
        m_users.push_back(pMeasure);
}

void CKeySignatureChunk::RemoveMeasure(
    CKeySignatureChunk* pKeySignature, CMeasure* pMeasure, bool bDeleteWhenUnused, CScoreObjectList* pRemoved)
{
    if (!pKeySignature || !pMeasure)
        return;
    // Cleared only while it still points here, so a measure that has already taken another
    // signature keeps it.
    if (pMeasure->GetKeySignature() == pKeySignature)
        pMeasure->SetKeySignature(nullptr);
    std::vector<CMeasure*>& users = pKeySignature->m_users;
    users.erase(std::remove(users.begin(), users.end(), pMeasure), users.end());
    // The MIDI key is reset in either case, so a signature that takes over has to be added after
    // this call.
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
        pMidiMeasure->SetKey(0);
    if (bDeleteWhenUnused && users.empty()) {
        // The object is deleted right after it is listed, so the entry may be compared but not
        // followed.
        if (pRemoved)
            pRemoved->push_back(pKeySignature);
        delete pKeySignature;
    }
}

void CKeySignatureChunk::SortUsers()
{
    std::stable_sort(m_users.begin(), m_users.end(), [](const CMeasure* a, const CMeasure* b) {
        // A measure without a system counts as bar 0 and sorts to the front; the stable sort keeps
        // equal bars in their order.
        const int nA = a->GetSystem() ? a->GetSystem()->GetBarIndex() : 0;
        const int nB = b->GetSystem() ? b->GetSystem()->GetBarIndex() : 0;
        return nA < nB;
    });
}

} // namespace qm
