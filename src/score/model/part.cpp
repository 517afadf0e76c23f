/*
 * Holds one part of a score: its own record of name, parameters, page templates, page images and
 * id rows, and a system manager that has the grid of staves, bar columns and measures. Loading
 * runs in stages: Read fills the id rows, SetScore sizes a manager from them, AttachChild puts
 * objects into the places their ids have in the rows, and AfterLoad repairs and renumbers the
 * grid. Saving writes the part's record first and then the manager's staves and columns; Clone
 * runs both paths in memory. Editing methods hand the transaction on to the manager, staves, stems
 * or measures, and many of them clear the selection afterwards. Until SetScore or an Init method
 * has made the manager, many methods do nothing or answer null or false.
 */
#include "score/model/part.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/gdi/bitmap.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "midi/model/midipart.h"
#include "score/model/measure.h"
#include "score/model/playorder.h"
#include "score/model/repeatwalker.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace qm {

const DWORD CPart::TAG = MakeZAVTag("part");

QM_REGISTER_SCORE_CLASSES(CPart)
{
    // Lets the object reader build a part from its tag. The new part has just its id; the manager
    // comes later, from SetScore.
    registry.Register(
        CPart::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CPart>(args.id);
        },
        SCORE_ROLE_RECORD);
}

CPart::CPart(DWORD id)
    : CScoreObject(TAG, id)
{
}

CPart::~CPart() = default;

void CPart::SetMarked(bool bMarked)
{
    CScoreObject::SetMarked(bMarked);
    if (m_pManager)
        m_pManager->SetMarked(bMarked);
}

// Null when the linked object is missing or is not a CMidiPart.
CMidiPart* CPart::GetMidiPart() const
{
    return dynamic_cast<CMidiPart*>(GetMidiObject());
}

IScoreDocument* CPart::GetDocumentProperties() const
{
    return m_pScore ? m_pScore->GetOwner() : nullptr;
}

// Takes the part's mark from the manager's contents; without a manager the part ends up unmarked.
// The base class setter is called on purpose, as the part's own SetMarked would push the result
// back down into the manager.
bool CPart::UpdateMarked()
{
    CScoreObject::SetMarked(m_pManager && m_pManager->UpdateMarked());
    return IsMarked();
}

// Reshapes only when the row count is wrong, so rows already filled by Read or by AddStaffId and
// AddSystemId are left alone.
void CPart::PrepareLinkRows()
{
    if (GetLinkRowCount() != LINK_ROW_COUNT)
        ShapeLinkRows(LINK_ROW_COUNT);
}

// The order and widths of the fields have to mirror WriteRecord; a field added to one needs the
// same place in the other.
void CPart::Read(CZAVReader& reader)
{
    ShapeLinkRows(LINK_ROW_COUNT);
    // The position lookups describe the old id rows, which are about to be replaced.
    m_stavePositions.Reset();
    m_systemPositions.Reset();
    reader.ReadCString(m_strName, ZAV_ENCODING_NATIVE);
    m_params01[0] = reader.ReadBool() ? 1 : 0;
    m_params01[1] = reader.ReadBool() ? 1 : 0;
    // Older records lack these two values. Reading them anyway would take 8 bytes of the page
    // templates and misplace everything after them; skipped, the members keep what they had.
    if (reader.GetVersion() >= PARAMS_2_3_VERSION) {
        for (int& nParam : m_params23) {
            std::int32_t nValue = 0;
            reader.Read(nValue, 4);
            nParam = nValue;
        }
    }
    // After a failed template block the place of the next field is unknown, so the id rows and
    // page images are not read.
    if (!m_pageTemplates.Read(reader))
        return;
    std::vector<DWORD> ids;
    reader.ReadIntVector(ids);
    // The ids read replace the row's contents; their order becomes the order of the staves,
    // because AttachChild uses the position in the row as the staff index.
    ClearLinkRow(ROW_STAVES);
    for (DWORD id : ids)
        AddLinkId(ROW_STAVES, id);
    reader.ReadIntVector(ids);
    ClearLinkRow(ROW_SYSTEMS);
    for (DWORD id : ids)
        AddLinkId(ROW_SYSTEMS, id);
    // The last field of the record, so no early return is needed; a damaged block marks the reader
    // corrupt.
    m_pageImages.Read(reader);
}

// Puts a loaded staff or bar column where its id stands in the part's id row, whatever order the
// objects arrive in. With staff ids 7, 12, 9 in the row, staff 12 goes to index 1. Ids not in the
// row and objects with other tags are ignored. Needs the manager, so SetScore has to run before
// linking.
void CPart::AttachChild(CScoreObject* pObject)
{
    if (!pObject || !m_pManager)
        return;
    const DWORD id = pObject->GetObjectId();
    if (pObject->GetTag() == CStaff::TAG) {
        auto* pStaff = dynamic_cast<CStaff*>(pObject);
        const int nIndex = m_stavePositions.Find(*this, ROW_STAVES, id);
        // A refused place is only logged; loading goes on with the other objects.
        if (pStaff && nIndex >= 0 && !m_pManager->SetStaffAt(nIndex, pStaff))
            qCWarning(lcScoreModel) << "part" << GetObjectId() << ": staff" << id << "belongs elsewhere";
        return;
    }
    if (pObject->GetTag() == CSystem::TAG) {
        auto* pSystem = dynamic_cast<CSystem*>(pObject);
        const int nIndex = m_systemPositions.Find(*this, ROW_SYSTEMS, id);
        if (pSystem && nIndex >= 0 && !m_pManager->SetSystemAt(nIndex, pSystem))
            qCWarning(lcScoreModel) << "part" << GetObjectId() << ": bar column" << id << "belongs elsewhere";
    }
}

// Runs once the children are attached. The grid is repaired before the bars are numbered, the same
// order as in Clone, and time signatures are spread last.
void CPart::AfterLoad()
{
    m_stavePositions.Reset();
    m_systemPositions.Reset();
    if (!m_pManager)
        return;
    m_pManager->RepairGrid();
    m_pManager->RenumberBars();
    m_pManager->PropagateTimeSignatures();
}

void CPart::CollectObjects(CScoreObjectList& objects)
{
    if (m_pManager)
        m_pManager->CollectObjects(objects);
    // The part adds itself after everything its manager holds.
    objects.push_back(this);
}

// A score pointer alone is not enough, since SetScore and the Init methods set it without asking
// whether the score lists this part.
bool CPart::IsOwned() const
{
    return m_pScore && m_pScore->IndexOfPart(this) >= 0;
}

// The range 0 to INT_MAX covers all columns.
void CPart::Save(CZAVWriter& writer, bool bMarkedOnly)
{
    SaveColumns(writer, bMarkedOnly, 0, INT_MAX);
}

void CPart::SaveMarkedColumns(CZAVWriter& writer, int nFirstColumn, int nLastColumn)
{
    SaveColumns(writer, true, nFirstColumn, nLastColumn);
}

// The column range goes to the record as well as to the staves and columns, so that the column ids
// listed in the record fit the columns written after it. The staff ids take no range.
void CPart::SaveColumns(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn, int nLastColumn)
{
    WriteRecord(writer, nFirstColumn, nLastColumn);
    if (m_pManager) {
        m_pManager->WriteStaves(writer, bMarkedOnly, nFirstColumn, nLastColumn);
        m_pManager->WriteSystems(writer, bMarkedOnly, nFirstColumn, nLastColumn);
    }
}

void CPart::WriteRecord(CZAVWriter& writer, int nFirstColumn, int nLastColumn) const
{
    writer.BeginRecord(GetTag(), GetObjectId());
    writer.WriteCString(m_strName, ZAV_ENCODING_NATIVE);
    // One byte each, which Read takes back as booleans; SetParam keeps these two at 0 or 1.
    writer.Write(m_params01[0], 1);
    writer.Write(m_params01[1], 1);
    // Written without a condition, while Read expects them only from PARAMS_2_3_VERSION on.
    writer.Write(DWORD(m_params23[0]), 4);
    writer.Write(DWORD(m_params23[1]), 4);
    m_pageTemplates.Write(writer);
    if (m_pManager) {
        m_pManager->WriteStaffIds(writer);
        m_pManager->WriteSystemIds(writer, nFirstColumn, nLastColumn);
    } else {
        // Two counts of zero stand for empty staff and column id lists, keeping the page images at
        // the place where Read looks for them.
        writer.Write(0, 2);
        writer.Write(0, 2);
    }
    m_pageImages.Write(writer);
    writer.EndRecord();
}

// With a manager already there, only the score pointer changes. Otherwise a manager is made and
// sized from the id rows: 2 staff ids and 30 column ids prepare 2 by 30 places for AttachChild.
// The rows must therefore be filled first, by Read or the Add methods.
void CPart::SetScore(CScore* pScore)
{
    m_pScore = pScore;
    if (m_pManager)
        return;
    // Makes sure both rows exist before their sizes are asked for, even if no id was ever added.
    PrepareLinkRows();
    m_pManager = std::make_unique<CSystemManager>(pScore ? pScore->GetIdCounter() : nullptr);
    m_pManager->PrepareForRead(this, int(GetLinkRow(ROW_STAVES).size()), int(GetLinkRow(ROW_SYSTEMS).size()));
}

// Unlike SetScore, replaces any manager the part already has, and lets the new one set up the
// contents of a new part.
void CPart::InitNew(CScore* pScore)
{
    m_pScore = pScore;
    m_pManager = std::make_unique<CSystemManager>(pScore ? pScore->GetIdCounter() : nullptr);
    m_pManager->InitNewPart(this);
}

// As InitNew, but the ids of the first staff, column, measure and its two barlines come from the
// caller.
void CPart::InitWithIds(
    CScore* pScore, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId, DWORD endBarlineId)
{
    m_pScore = pScore;
    m_pManager = std::make_unique<CSystemManager>(pScore ? pScore->GetIdCounter() : nullptr);
    m_pManager->InitNewPartWithIds(this, staffId, systemId, measureId, startBarlineId, endBarlineId);
}

// Has to come before the first SetScore, which sizes the manager from the row.
void CPart::AddStaffId(DWORD id)
{
    PrepareLinkRows();
    AddLinkId(ROW_STAVES, id);
}

void CPart::AddSystemId(DWORD id)
{
    PrepareLinkRows();
    AddLinkId(ROW_SYSTEMS, id);
}

// Copies the part by saving it to memory and reading it back as a load would, so whatever Save
// leaves out is missing from the copy too. Null when writing or reading fails. The copy comes back
// with no score set; a later SetScore sets the pointer and keeps the manager made here.
std::unique_ptr<CPart> CPart::Clone(CScore* pTarget)
{
    CZAVWriter writer;
    Save(writer, false);
    if (writer.HasError())
        return nullptr;
    CZAVReader reader(writer, pTarget ? pTarget->GetDocument() : nullptr);
    CScoreObjectList objects;
    const bool bRead = ReadScoreObjects(objects, reader);
    CPart* pClone = nullptr;
    for (CScoreObject* pObject : objects) {
        if (pObject->GetTag() == TAG) {
            pClone = dynamic_cast<CPart*>(pObject);
            break;
        }
    }
    // Nothing has been linked yet, so no object owns another and the whole list, a part included,
    // is deleted one by one.
    if (!bRead || !pClone) {
        for (CScoreObject* pObject : objects)
            delete pObject;
        return nullptr;
    }
    // Creates the manager from the id rows just read; without it AttachChild would return at once
    // and the linking below would place nothing.
    pClone->SetScore(pTarget);
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    LinkScoreObjects(objects, idMap);
    pClone->GetSystemManager()->RepairGrid();
    pClone->GetSystemManager()->RenumberBars();
    AfterLoadScoreObjects(objects);
    // Renumbering has to wait until linking is done, because the links are found through the saved
    // ids, which equal those of the source part. New ids come from the target's counter, or from a
    // local one starting at 0 when there is none.
    DWORD ownCounter = 0;
    DWORD* pCounter = pTarget ? pTarget->GetIdCounter() : nullptr;
    RenumberObjectIds(pCounter ? *pCounter : ownCounter, objects);
    // Without a score, IsOwned answers false for the clone, so it is taken off the list first;
    // otherwise it would count among the unowned objects deleted next.
    pClone->m_pScore = nullptr;
    objects.erase(std::remove(objects.begin(), objects.end(), pClone), objects.end());
    DeleteUnownedObjects(objects);
    return std::unique_ptr<CPart>(pClone);
}

// Moves the other part's contents behind this one's and leaves its image list empty. Does nothing
// for the part itself or when either manager is missing.
void CPart::Append(CPart& other, bool bAlignFromBottom)
{
    if (&other == this || !m_pManager || !other.m_pManager)
        return;
    // Must come before the images are appended, while the count is still this part's own. With 3
    // slots here and 2 there, the other part's slots 0 and 1 become 3 and 4; taken afterwards, the
    // count would be 5.
    other.m_pManager->ShiftPageImageIndices(m_pageImages.GetCount());
    m_pageImages.Append(other.m_pageImages);
    other.m_pageImages.Clear();
    m_pageTemplates.AppendPages(other.m_pageTemplates);
    m_pManager->AppendPart(*other.m_pManager, bAlignFromBottom);
}

// Without a recording transaction the name is set at once and leaves no undo step; otherwise an
// operation object makes the change through the transaction. ChangeParam chooses the same way.
void CPart::ChangeName(CEditTransaction* pTransaction, const CString& strName)
{
    if (!pTransaction || !pTransaction->IsRecording())
        SetNameDirect(strName);
    else
        pTransaction->Execute(std::make_unique<COpPartName>(this, strName));
}

// Indices 0 and 1 live in m_params01, 2 and 3 in m_params23; any other index answers 0.
int CPart::GetParam(int nIndex) const
{
    if (nIndex == 0 || nIndex == 1)
        return m_params01[nIndex];
    if (nIndex == 2 || nIndex == 3)
        return m_params23[nIndex - 2];
    return 0;
}

// The first two parameters are flags, the other two keep the value as given: SetParam(1, 5) stores
// 1, SetParam(3, 5) stores 5 in m_params23[1]. Other indices are ignored.
void CPart::SetParam(int nIndex, int nValue)
{
    if (nIndex == 0 || nIndex == 1)
        m_params01[nIndex] = nValue != 0 ? 1 : 0;
    else if (nIndex == 2 || nIndex == 3)
        m_params23[nIndex - 2] = nValue;
}

void CPart::ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (!pTransaction || !pTransaction->IsRecording())
        SetParam(nIndex, nValue);
    else
        pTransaction->Execute(std::make_unique<COpPartParam>(this, nIndex, nValue));
}

void CPart::Touch()
{
    if (m_pScore)
        m_pScore->BumpChangeCounter();
}

bool CPart::GetImage(int nSlot, CString& strPath, int& nPage) const
{
    return m_pageImages.GetImage(nSlot, strPath, nPage);
}

// Takes the page counted from 1 and stores it from 0, so page 1 becomes 0. GetImage answers the
// stored number, which needs 1 added before it is passed in here.
bool CPart::SetImage(int nSlot, const CString& strPath, int nPageFromOne)
{
    return m_pageImages.Set(nSlot, strPath, nPageFromOne - 1, CString(), CString());
}

// Adds one item per page, up to the larger of the laid-out page count and the slot count: 4 pages
// and 6 slots give 6 items. A page without an image still gets an item, with an empty path and a
// page count of 0.
void CPart::CollectPageImages(CImgList& list) const
{
    const int nPart = GetIndex();
    const int nPages = std::max(GetPageCount(), m_pageImages.GetCount());
    for (int nPage = 0; nPage < nPages; ++nPage) {
        auto pItem = std::make_unique<CImgItem>();
        pItem->m_nPart = nPart;
        pItem->m_nPage = nPage;
        if (const TPageImageEntry* pEntry = m_pageImages.GetEntry(nPage)) {
            pItem->m_strPath = pEntry->strPath;
            pItem->m_nImagePage = pEntry->nPage + 1;
            // The entry's count is -1 until its file has been opened. It is raised to 1 because 0
            // in the item means that there is no image.
            pItem->m_nPageCount = std::max(1, pEntry->nPageCount);
        }
        list.AddTail(std::move(pItem));
    }
}

namespace {

// The laid-out pages of the part whose frame in the painter's layout cache meets the clip.
template <typename Visit>
void ForEachPageInClip(const std::vector<std::unique_ptr<CZAVPage>>& pages, const CScorePainter& painter,
    const CRect& clip, Visit visit)
{
    const int nLaidOut = int(painter.GetPages().size());
    for (const auto& pPage : pages) {
        // A page may have no place in the painter's layout; such an index must not reach
        // GetPageFrameRect.
        const int nIndex = pPage->GetScorePageIndex();
        if (nIndex < 0 || nIndex >= nLaidOut)
            continue;
        const CRect frame = painter.GetPageFrameRect(nIndex);
        // Frames that only touch the clip are skipped: a frame ending at x = 100 does not meet a
        // clip starting there.
        if (frame.right <= clip.left || frame.left >= clip.right || frame.bottom <= clip.top
            || frame.top >= clip.bottom)
            continue;
        visit(*pPage);
    }
}

} // namespace

void CPart::DrawVisiblePages(CScorePainter& painter, IPageDrawContext* pContext, const CRect& clip) const
{
    ForEachPageInClip(
        GetPages(), painter, clip, [&](CZAVPage& page) { page.Draw(painter, pContext, &clip); });
}

// Draws the backgrounds, making missing bitmaps on the way. The cache belongs to the caller, who
// has to delete the bitmaps put into it. A filled slot is used as it stands, whatever the
// painter's scale is by now.
void CPart::DrawPageImages(CScorePainter& painter, const CRect& clip, std::vector<CBitmap*>& cache) const
{
    ForEachPageInClip(GetPages(), painter, clip, [&](CZAVPage& page) {
        // Cache and image list are indexed by the page number, not by the score page index that
        // the clip test uses.
        const int nSlot = page.GetPageNumber();
        CBitmap* pBitmap = nullptr;
        CString strMissing;
        if (nSlot >= 0 && nSlot < int(cache.size())) {
            // A reference into the cache, so that the assignment below fills the slot itself.
            CBitmap*& pCached = cache[std::size_t(nSlot)];
            // The bitmap is made at the zoom of the first drawing that needs it.
            if (!pCached && m_pageImages.GetEntry(nSlot)) {
                int nWidth = 0;
                int nHeight = 0;
                page.GetSize(nWidth, nHeight);
                // Ownership passes from the unique_ptr to the cache slot. For an image that is not
                // loaded the result is null and strMissing gets the text to show; the slot stays
                // null, so the next drawing tries again.
                pCached = m_pageImages.CreateBitmap(nSlot, painter.GetScale(), nWidth, nHeight, strMissing)
                              .release();
            }
            pBitmap = pCached;
        }
        page.DrawBackground(painter, pBitmap, pBitmap ? CRect() : clip, strMissing);
    });
}

CStaff* CPart::FindStaff(DWORD id) const
{
    return m_pManager ? m_pManager->FindStaff(id) : nullptr;
}

CSystem* CPart::FindSystem(DWORD id) const
{
    return m_pManager ? m_pManager->FindSystem(id) : nullptr;
}

CBarlineChunk* CPart::FindBarline(DWORD id) const
{
    return m_pManager ? m_pManager->FindBarline(id) : nullptr;
}

CLongChunkData* CPart::FindLongChunkData(DWORD id) const
{
    return m_pManager ? m_pManager->FindLongChunkData(id) : nullptr;
}

// Takes no transaction and passes the index on unchanged, whereas InsertStaff clamps it and keeps
// clear of ossia staves.
CStaff* CPart::InsertEmptyStaff(int nIndex, int nKind)
{
    return m_pManager ? m_pManager->InsertStaff(0, nKind, nIndex) : nullptr;
}

// Parameter 1 is kept on the first column only and parameter 2 is zeroed throughout: a value of 5
// over three columns gives 5, 0, 0 for parameter 1.
void CPart::SetFirstBarParam(CEditTransaction* pTransaction, int nValue)
{
    if (!m_pManager)
        return;
    for (CSystem* pSystem : m_pManager->GetSystems()) {
        pSystem->ChangeParam(pTransaction, 1, pSystem == m_pManager->GetFirstSystem() ? nValue : 0);
        pSystem->ChangeParam(pTransaction, 2, 0);
    }
}

void CPart::UnfoldRepeats(CPlayOrder& order)
{
    CRepeatWalker walker(this);
    walker.Run(order);
}

namespace {

// The staff's selected stems in measure order.
void PartAppendSelectedStems(CStaff& staff, std::vector<CStemChunk*>& stems)
{
    for (int nBar = 0; nBar < staff.GetMeasureCount(); ++nBar) {
        CMeasure* pMeasure = staff.GetMeasure(nBar);
        std::vector<CVerticalEventChunk*> events;
        if (pMeasure)
            pMeasure->CollectVerticalEvents(events);
        // The cast drops empty voices and entries that are not stems.
        for (CVerticalEventChunk* pEvent : events)
            for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v)
                if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(v));
                    pStem && pStem->IsSelected())
                    stems.push_back(pStem);
    }
}

// The part's selected stems, staff by staff, in measure order.
std::vector<CStemChunk*> PartSelectedStems(CSystemManager& manager)
{
    std::vector<CStemChunk*> stems;
    for (CStaff* pStaff : manager.GetStaves())
        PartAppendSelectedStems(*pStaff, stems);
    return stems;
}

// True if at least one stem was flipped. The call stands left of the ||, since the other way round
// the first success would stop the later stems from being flipped.
bool PartFlipStems(const std::vector<CStemChunk*>& stems, CEditTransaction* pTransaction)
{
    bool bFlipped = false;
    for (CStemChunk* pStem : stems)
        bFlipped = pStem->FlipStem(pTransaction, false) || bFlipped;
    return bFlipped;
}

} // namespace

// Works on neighbouring pairs, each stem with the next one in its voice. With chords A, B, C
// selected, the pair A-B starts a beam at A and takes in B; at the pair B-C, B is beamed already,
// so C just joins it. The selection is cleared even if nothing was beamed.
void CPart::BeamSelection(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    const std::vector<CStemChunk*> stems = PartSelectedStems(*m_pManager);
    // The null test matters for the next chunk, which is null at the end of a voice or when it is
    // not a stem.
    const auto beamable = [](const CStemChunk* pStem) {
        return pStem && pStem->GetDurationCode() >= 5 && pStem->GraceKind() == 0;
    };
    // A run starts a beam at its first chord; each following chord joins its previous one's beam.
    for (CStemChunk* pStem : stems) {
        auto* pNext = dynamic_cast<CStemChunk*>(pStem->GetNextInVoice());
        // beamable(pNext) has to stand before the calls on pNext, because it is what rules out
        // null. Pairs across a barline are left alone.
        if (!beamable(pStem) || !beamable(pNext) || !pNext->IsSelected()
            || pNext->GetMeasure() != pStem->GetMeasure())
            continue;
        if (!pStem->IsBeamed())
            pStem->BeamToNext(pTransaction);
        // BeamToNext may already have taken the next chord in; it is joined only if it has no beam
        // or a different one.
        if (!pNext->IsBeamed() || pNext->GetBeam() != pStem->GetBeam())
            pNext->BeamToPrevious(pTransaction);
    }
    m_pManager->ClearSelection();
}

bool CPart::FlipSelectedStems(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return false;
    const bool bFlipped = PartFlipStems(PartSelectedStems(*m_pManager), pTransaction);
    // When nothing was flipped the selection stays.
    if (bFlipped)
        m_pManager->ClearSelection();
    return bFlipped;
}

// Flips the staff's selected stems and, only if one did flip, reorders the voices from the first
// measure on. It leaves the selection alone, so that the part's version can clear it once after
// the last staff.
bool CStaff::ReverseSelectedStems(CEditTransaction* pTransaction)
{
    std::vector<CStemChunk*> stems;
    PartAppendSelectedStems(*this, stems);
    if (!PartFlipStems(stems, pTransaction))
        return false;
    if (CMeasure* pFirst = GetMeasure(0))
        CMeasure::ReorderVoices(pFirst, pTransaction, false, false);
    return true;
}

bool CPart::ReverseSelectedStems(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return false;
    bool bFlipped = false;
    // Loops over a copy of the staff list, and calls before the || so that a success on one staff
    // does not skip the rest.
    for (CStaff* pStaff : std::vector<CStaff*>(m_pManager->GetStaves()))
        bFlipped = pStaff->ReverseSelectedStems(pTransaction) || bFlipped;
    if (bFlipped)
        m_pManager->ClearSelection();
    return bFlipped;
}

// Works in two passes: first the selected chunks of all staves lose their permanent voice, then
// the voices are reordered once per staff. The selection is kept.
void CPart::SetDefaultVoices(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    for (CStaff* pStaff : m_pManager->GetStaves())
        for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar) {
            CMeasure* pMeasure = pStaff->GetMeasure(nBar);
            std::vector<CVerticalEventChunk*> events;
            if (pMeasure)
                pMeasure->CollectVerticalEvents(events);
            for (CVerticalEventChunk* pEvent : events)
                for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                    CDurationChunk* pChunk = pEvent->GetVoice(v);
                    if (pChunk && pChunk->IsSelected())
                        pChunk->ResetPermanentVoice(pTransaction);
                }
        }
    // Goes down from the top measure, one measure per staff, and starts the reordering there.
    for (CMeasure* pMeasure = m_pManager->GetTopMeasure(false); pMeasure;
         pMeasure = pMeasure->GetMeasureBelow(false))
        CMeasure::ReorderVoices(pMeasure, pTransaction, false, false);
}

// Toggles the parameter of each selected stem: any value other than 0 becomes 0, and 0 becomes 1.
void CPart::FlipHalfBeams(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    for (CStemChunk* pStem : PartSelectedStems(*m_pManager))
        pStem->RecordParamChange(
            pTransaction, CStemChunk::PARAM_HALF_BEAM, pStem->GetParam(CStemChunk::PARAM_HALF_BEAM) ? 0 : 1);
    m_pManager->ClearSelection();
}

namespace {

// Accepts a null manager, which spares the callers the check, and loops over a copy of the list so
// that changes made by apply do not disturb the loop.
template <class TApply> void ForEveryPartStaff(CSystemManager* pManager, TApply apply)
{
    if (pManager)
        for (CStaff* pStaff : std::vector<CStaff*>(pManager->GetStaves()))
            apply(*pStaff);
}

} // namespace

void CPart::DeleteSelection(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->DeleteSelection(pTransaction);
    m_pManager->ClearSelection();
}

void CPart::ClearSelection()
{
    if (m_pManager)
        m_pManager->ClearSelection();
}

void CPart::CollectRange(CSelectionSet& selection, int nFirst, int nLast, int nRow) const
{
    if (m_pManager)
        m_pManager->CollectRange(selection, nFirst, nLast, nRow);
}

void CPart::CollectMeasuresInRange(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nRow) const
{
    if (m_pManager)
        m_pManager->CollectMeasuresInRange(measures, nFirst, nLast, nRow);
}

void CPart::CollectSelection(CSelectionSet& selection) const
{
    if (m_pManager)
        m_pManager->CollectSelection(selection);
}

// Goes through the laid-out pages rather than the manager, so objects that are not on a page
// cannot be picked.
void CPart::SelectInRect(CScoreSelection& selection, CScorePainter& painter) const
{
    for (const auto& pPage : m_pages)
        if (pPage)
            pPage->SelectAllObjectsInRect(selection, painter);
}

void CPart::SelectObjectsInRect(
    CScoreSelection& selection, CScorePainter& painter, unsigned nMode, int nToolId, int nExtra) const
{
    for (const auto& pPage : m_pages)
        if (pPage)
            pPage->SelectObjectsInRect(selection, painter, nMode, nToolId, nExtra);
}

void CPart::ClearHighlights()
{
    if (m_pManager)
        m_pManager->ClearHighlights();
}

void CPart::ClearMeasureSelection()
{
    if (!m_pManager)
        return;
    // A null column ends the inner loop before its first turn, and empty places in a column are
    // skipped.
    for (CSystem* pSystem : m_pManager->GetSystems())
        for (int nRow = 0; pSystem && nRow < pSystem->GetMeasureCount(); ++nRow)
            if (CMeasure* pMeasure = pSystem->GetMeasure(nRow)) {
                pMeasure->ClearWholeSelected();
                pMeasure->HideSelection();
                pMeasure->Unhighlight();
            }
}

void CPart::ToggleBeamSelected(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->ToggleBeamSelected(pTransaction);
    m_pManager->ClearSelection();
}

void CPart::UpdateSpannerAnchors()
{
    if (m_pManager)
        m_pManager->UpdateAllSpannerAnchors();
}

void CPart::ToggleSelectedStemParam5(CEditTransaction* pTransaction)
{
    ForEveryPartStaff(m_pManager.get(), [&](CStaff& staff) { staff.ToggleSelectedStemParam5(pTransaction); });
    ClearSelection();
}

void CPart::ApplyToSelectedStems(
    CEditTransaction* pTransaction, const std::function<void(CDurationChunk&, CEditTransaction*)>& operation)
{
    ForEveryPartStaff(
        m_pManager.get(), [&](CStaff& staff) { staff.ApplyToSelectedStems(pTransaction, operation); });
    ClearSelection();
}

// True if at least one staff reports a change; the staff is called before the || so that none is
// left out.
bool CPart::ChangeSelectedNoteHeads(CEditTransaction* pTransaction)
{
    bool bJoined = false;
    ForEveryPartStaff(m_pManager.get(),
        [&](CStaff& staff) { bJoined = staff.ChangeSelectedNoteHeads(pTransaction) || bJoined; });
    ClearSelection();
    return bJoined;
}

// Keeps the selection, as do the next two methods, so that further changes can be made to the same
// notes.
void CPart::ClearSelectedArticulations(CEditTransaction* pTransaction)
{
    ForEveryPartStaff(
        m_pManager.get(), [&](CStaff& staff) { staff.ClearSelectedArticulations(pTransaction); });
}

void CPart::ChangeSelectedArticulation(CEditTransaction* pTransaction, int nType, bool bAbove)
{
    ForEveryPartStaff(m_pManager.get(),
        [&](CStaff& staff) { staff.ChangeSelectedArticulation(pTransaction, nType, bAbove); });
}

void CPart::ShiftSelectedPitch(CEditTransaction* pTransaction, int nSteps, int nStaffShift)
{
    ForEveryPartStaff(m_pManager.get(),
        [&](CStaff& staff) { staff.ShiftSelectedPitch(pTransaction, nSteps, nStaffShift); });
}

// ClearVoices spells the array type out; this stops the build if the manager's type ever differs.
static_assert(std::is_same_v<std::array<int, 400>, CSystemManager::VoiceUsage>);

void CPart::ClearVoices(CEditTransaction* pTransaction, const std::array<int, 400>& usage)
{
    if (!m_pManager)
        return;
    m_pManager->ClearVoices(pTransaction, usage);
    Reformat();
}

void CPart::MergeVoiceEvents(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->MergeVoiceEvents(pTransaction);
    m_pManager->ClearSelection();
}

void CPart::AlignVertically(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    for (CStaff* pStaff : std::vector<CStaff*>(m_pManager->GetStaves()))
        pStaff->MergeSelectedEvents(pTransaction);
    m_pManager->ClearSelection();
}

void CPart::SwapSelectedVoiceLayers(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    for (CStaff* pStaff : std::vector<CStaff*>(m_pManager->GetStaves()))
        pStaff->SwapSelectedVoiceLayers(pTransaction);
    m_pManager->ClearSelection();
}

namespace {

constexpr UINT kPartCreateStaffStep = 44112;
constexpr UINT kPartChangeBracketingStep = 44106; // "Change bracketing"

} // namespace

// Works out the corrected flags on a copy first and opens the edit group only if some staff
// differs, which avoids an empty undo step. flags[i] belongs to staves[i] throughout.
void CPart::NormalizeBracketing(CEditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    const std::vector<CStaff*> staves = m_pManager->GetStaves();
    std::vector<DWORD> flags;
    for (const CStaff* pStaff : staves)
        flags.push_back(pStaff->GetGroupFlags());
    CStaff::NormalizeGroupFlags(flags);
    bool bChanged = false;
    for (std::size_t i = 0; i < staves.size(); ++i)
        bChanged = bChanged || flags[i] != staves[i]->GetGroupFlags();
    if (!bChanged)
        return;
    CEditGroup group(pTransaction, kPartChangeBracketingStep);
    for (std::size_t i = 0; i < staves.size(); ++i)
        if (flags[i] != staves[i]->GetGroupFlags())
            staves[i]->SetGroupFlags(pTransaction, flags[i]);
}

// Inserts a staff with its measures hidden and, given a model staff, fits it into the model's
// groupings. Null when there is no manager or the insertion fails.
CStaff* CPart::InsertStaff(CEditTransaction* pTransaction, int nIndex, int nKind, const CStaff* pModel)
{
    if (!m_pManager)
        return nullptr;
    CSystemManager& manager = *m_pManager;
    int nAt = std::clamp(nIndex, 0, manager.GetStaffCount());
    // A main staff goes around the ossia staves at the place, never between one and its staff.
    if (nKind == CStaff::KIND_MAIN) {
        // With a main staff, an ossia above and its main staff at 0, 1 and 2, a request for 2
        // moves to 1. In the mirrored case, with an ossia below at 1, a request for 1 moves on to
        // 2.
        while (nAt > 0 && manager.GetStaff(nAt - 1)->GetKind() == CStaff::KIND_OSSIA_ABOVE)
            --nAt;
        while (nAt < manager.GetStaffCount() && manager.GetStaff(nAt)->GetKind() == CStaff::KIND_OSSIA_BELOW)
            ++nAt;
    }
    // The model is compared by its index in this manager, so a staff of another one is ignored.
    if (pModel && pModel->GetSystemManager() != m_pManager.get())
        pModel = nullptr;
    // Stays open to the end of the method, so that the insertion, the hiding and the bracketing
    // group nested in it belong together.
    CEditGroup group(pTransaction, kPartCreateStaffStep);
    CStaff* pStaff = manager.InsertStaffUndoable(pTransaction, nKind, nAt, pModel);
    if (!pStaff)
        return nullptr;
    pStaff->HideAllMeasures(pTransaction);
    if (pModel) {
        // Fetched after the insertion, so that the list has the new staff and nNew fits as an
        // index into flags.
        const std::vector<CStaff*> staves = manager.GetStaves();
        std::vector<DWORD> flags;
        for (const CStaff* pEntry : staves)
            flags.push_back(pEntry->GetGroupFlags());
        const int nNew = manager.GetStaffIndex(pStaff);
        const bool bModelAbove = manager.GetStaffIndex(pModel) < nNew;
        // Each triple names a grouping's membership, start and end flags. The three groupings are
        // handled in turn on the same flags, and only staves whose flags came out different are
        // written.
        for (const auto& kind : { std::array<DWORD, 3> { CStaff::GROUP_BARLINE, CStaff::GROUP_BARLINE_START,
                                      CStaff::GROUP_BARLINE_END },
                 std::array<DWORD, 3> {
                     CStaff::GROUP_BRACKET, CStaff::GROUP_BRACKET_START, CStaff::GROUP_BRACKET_END },
                 std::array<DWORD, 3> { CStaff::GROUP_GRAND_STAFF, CStaff::GROUP_GRAND_STAFF_START,
                     CStaff::GROUP_GRAND_STAFF_END } })
            CStaff::JoinGroupFlags(flags, nNew, pStaff->IsOssia(), bModelAbove, kind[0], kind[1], kind[2]);
        CEditGroup bracketing(pTransaction, kPartChangeBracketingStep);
        for (std::size_t i = 0; i < staves.size(); ++i)
            if (flags[i] != staves[i]->GetGroupFlags())
                staves[i]->SetGroupFlags(pTransaction, flags[i]);
    }
    return pStaff;
}

// voiceShown has one row per staff index, and a 0 clears that voice: the row 1, 0, 1, 1 clears
// voice 1 only. Ossia staves and staves beyond the last row are left as they are.
void CPart::HideVoices(CEditTransaction* pTransaction, const std::vector<std::array<int, 4>>& voiceShown)
{
    for (CStaff* pStaff : m_pManager->GetStaves()) {
        const int nIndex = pStaff->IsOssia() ? -1 : pStaff->GetIndex();
        if (nIndex < 0 || nIndex >= int(voiceShown.size()))
            continue;
        for (int v = 0; v < 4; ++v)
            if (voiceShown[std::size_t(nIndex)][std::size_t(v)] == 0)
                pStaff->ClearVoiceInRange(pTransaction, nullptr, nullptr, v);
    }
    Reformat();
}

// Sets parameter 0 of each column and the two spaces of its measures. Values that already match
// are skipped, so unchanged measures add nothing to the transaction; SetLineDistance does the
// same.
void CPart::SetDistances(CEditTransaction* pTransaction, int nBarParam, int nSpaceAbove, int nSpaceBelow)
{
    for (CSystem* pBar : m_pManager->GetSystems()) {
        if (pBar->GetParam(0) != nBarParam)
            pBar->ChangeParam(pTransaction, 0, nBarParam);
        for (int r = 0; r < pBar->GetMeasureCount(); ++r)
            if (CMeasure* pMeasure = pBar->GetMeasure(r))
                for (const auto& [nIndex, nValue] : { std::pair { CMeasure::PARAM_SPACE_ABOVE, nSpaceAbove },
                         std::pair { CMeasure::PARAM_SPACE_BELOW, nSpaceBelow } })
                    if (pMeasure->GetParam(nIndex) != nValue)
                        pMeasure->SetParamUndoable(pTransaction, nIndex, nValue);
    }
}

void CPart::SetLineDistance(CEditTransaction* pTransaction, int nValue)
{
    for (CSystem* pBar : m_pManager->GetSystems())
        for (int r = 0; r < pBar->GetMeasureCount(); ++r)
            if (CMeasure* pMeasure = pBar->GetMeasure(r);
                pMeasure && pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE) != nValue)
                pMeasure->SetParamUndoable(pTransaction, CMeasure::PARAM_LINE_DISTANCE, nValue);
}

} // namespace qm
