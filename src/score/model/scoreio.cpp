// Reading and writing a whole score: the file head, the score record and the records of every part.
#include "score/model/score.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/io/paths.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "framework/progress/progressinterface.h"
#include "layout/drumset.h"
#include "midi/model/midi.h"
#include "resources/resourcestrings.h"
#include "score/model/formatlimits.h"
#include "score/model/lineslottable.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/scorelogging.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "scorefile/chunklistreader.h"
#include "scorefile/musicxml/musicxmlimport.h"
#include "scorefile/oldzav/zavimporter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

namespace {

// Objects read but not linked stand alone: each is deleted by itself.
void DeleteUnlinkedObjects(CScoreObjectList& objects)
{
    for (CScoreObject* pObject : objects)
        delete pObject;
    objects.clear();
}

constexpr UINT kIdsLoadingFile = 262; // "Loading file\n%s\nplease wait..."
constexpr UINT kIdsRemoveUselessClefsAfterReading = 44094;

// A grid needs a cell for every staff and bar column; a file cannot hold many more cells than it
// holds records, so a grid far larger than its records is damaged (and would take the memory of
// millions of new measures).
bool ScoreIoGridFits(const std::vector<CPart*>& parts, std::size_t nObjects)
{
    long long nCells = 0;
    for (const CPart* pPart : parts) {
        if (pPart && pPart->GetSystemManager())
            nCells += pPart->GetSystemManager()->GetGridCellCount();
    }
    return nCells <= static_cast<long long>(nObjects) + 65536;
}

// The ids a score's file gives its objects: each object of a record the place of its record (the
// record of the score itself, id 0, aside), then the objects without a record of their own (a
// link may still name them) as collected. Written objects that nothing collected, two objects of
// one id or an object written twice leave every id as it is: the file then keeps the ids of the
// objects, which links just as well. The objects keep their own ids in memory.
//
// A large score's objects lie all over memory: each object's id is read once, and the order is
// worked out on these ids and the objects' places in the list alone.
class ScoreIoRecordOrderIds
{
public:
    // The ids of the objects collected, in their order.
    static std::vector<DWORD> ReadIds(const CScoreObjectList& objects)
    {
        std::vector<DWORD> ids;
        ids.reserve(objects.size());
        for (const CScoreObject* pObject : objects)
            ids.push_back(pObject->GetObjectId());
        return ids;
    }
    // Whether the ids are 1 to their count, each once: only then can the file keep them.
    static bool IdsAreOneToCount(const std::vector<DWORD>& ids)
    {
        const std::size_t nCount = ids.size();
        std::vector<char> seen(nCount + 1);
        for (const DWORD id : ids) {
            if (id == 0 || id > nCount || seen[id])
                return false;
            seen[id] = 1;
        }
        return true;
    }

    // bOneToCount: what IdsAreOneToCount says of the ids.
    ScoreIoRecordOrderIds(
        const std::vector<DWORD>& ids, bool bOneToCount, const DWORD* pRecordIds, std::size_t nRecords)
    {
        if (bOneToCount && IdsFollowRecords(ids, pRecordIds, nRecords))
            return;
        if (!m_byId.Build(ids)) {
            qCWarning(lcScoreModel) << "an object id 0 or used twice: the ids are written as they are";
            return;
        }
        // The new order as places in the list.
        std::vector<char> taken(ids.size());
        std::vector<std::uint32_t> renumbered;
        renumbered.reserve(ids.size());
        for (std::size_t r = 0; r < nRecords; ++r) {
            const DWORD id = pRecordIds[r];
            if (id == 0)
                continue;
            const std::uint32_t nIndex = m_byId.Find(id);
            if (nIndex == CIndexById::kNone || taken[nIndex]) {
                qCWarning(lcScoreModel)
                    << "record" << id << "of no single object: the ids are written as they are";
                return;
            }
            taken[nIndex] = 1;
            renumbered.push_back(nIndex);
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!taken[i])
                renumbered.push_back(std::uint32_t(i));
        }
        // Ids that already follow the records (a score saved as it was loaded) stay as they are.
        bool bInOrder = true;
        for (std::size_t k = 0; k < renumbered.size() && bInOrder; ++k)
            bInOrder = ids[renumbered[k]] == DWORD(k + 1);
        if (bInOrder)
            return;
        m_newIds.resize(ids.size());
        for (std::size_t k = 0; k < renumbered.size(); ++k)
            m_newIds[renumbered[k]] = DWORD(k + 1);
        // Each id written is then looked up once, not its place and then its new id.
        m_bTableOfFileIds = m_byId.ReplacePlacesBy(m_newIds);
    }
    // Whether any object's id in the file is not its own.
    bool ChangesIds() const { return !m_newIds.empty(); }
    // The id in the file of the object of an id; an id of no collected object stays as it is.
    DWORD GetFileId(DWORD id) const
    {
        const std::uint32_t nFound = m_byId.Find(id);
        if (nFound == CIndexById::kNone)
            return id;
        return m_bTableOfFileIds ? DWORD(nFound) : m_newIds[nFound];
    }

private:
    // Each id's place in the object list: a table over the ids' range when they are about as many
    // as the range is wide (a score's ids are drawn from one counter), a sorted list otherwise.
    class CIndexById
    {
    public:
        static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

        // False when an id is 0 or used twice.
        bool Build(const std::vector<DWORD>& ids)
        {
            if (ids.empty())
                return true;
            const auto [pMin, pMax] = std::minmax_element(ids.begin(), ids.end());
            if (*pMin == 0)
                return false;
            m_first = *pMin;
            const std::uint64_t nRange = std::uint64_t(*pMax) - *pMin + 1;
            if (nRange <= 4 * std::uint64_t(ids.size()) + 1024) {
                m_table.assign(std::size_t(nRange), kNone);
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    std::uint32_t& nIndex = m_table[ids[i] - m_first];
                    if (nIndex != kNone)
                        return false;
                    nIndex = std::uint32_t(i);
                }
                return true;
            }
            m_sorted.reserve(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i)
                m_sorted.push_back({ ids[i], std::uint32_t(i) });
            std::sort(m_sorted.begin(), m_sorted.end());
            return std::adjacent_find(m_sorted.begin(), m_sorted.end(), [](const auto& a, const auto& b) {
                return a.first == b.first;
            }) == m_sorted.end();
        }
        // In the table, each place is replaced by the value at that place; false (and nothing
        // changed) when the places are in a sorted list instead. Find then returns the values.
        bool ReplacePlacesBy(const std::vector<DWORD>& values)
        {
            if (m_table.empty())
                return false;
            for (std::uint32_t& nEntry : m_table) {
                if (nEntry != kNone)
                    nEntry = std::uint32_t(values[nEntry]);
            }
            return true;
        }
        std::uint32_t Find(DWORD id) const
        {
            if (!m_table.empty()) {
                const std::size_t nSlot = std::size_t(DWORD(id - m_first));
                return nSlot < m_table.size() ? m_table[nSlot] : kNone;
            }
            const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::make_pair(id, 0u));
            return found != m_sorted.end() && found->first == id ? found->second : kNone;
        }

    private:
        DWORD m_first = 0;
        std::vector<std::uint32_t> m_table;
        std::vector<std::pair<DWORD, std::uint32_t>> m_sorted;
    };

    // Whether the renumbering would give every object of ids 1 to their count the id it has: the
    // records' in order, then the others' in the order collected.
    static bool IdsFollowRecords(const std::vector<DWORD>& ids, const DWORD* pRecordIds, std::size_t nRecords)
    {
        DWORD nRecorded = 0;
        for (std::size_t r = 0; r < nRecords; ++r) {
            if (pRecordIds[r] != 0 && pRecordIds[r] != ++nRecorded)
                return false;
        }
        DWORD next = nRecorded;
        for (const DWORD id : ids) {
            if (id > nRecorded && id != ++next)
                return false;
        }
        return true;
    }

    CIndexById m_byId;
    std::vector<DWORD> m_newIds;
    bool m_bTableOfFileIds = false;
};

// Whether the records written from the nFirstRecord-th on are numbered 1, 2, 3 and so on (the
// score's own record, id 0, aside) and no id written is above the last of them. Every id written
// is then a record's, which the record order gives the id it has: the stream keeps its ids as
// they are, whatever objects without a record of their own the score holds.
bool ScoreIoRecordsKeepObjectIds(const CZAVWriter& writer, std::size_t nFirstRecord)
{
    const std::vector<DWORD>& recordIds = writer.GetRecordIds();
    DWORD nRecorded = 0;
    for (std::size_t r = nFirstRecord; r < recordIds.size(); ++r) {
        if (recordIds[r] != 0 && recordIds[r] != ++nRecorded)
            return false;
    }
    return writer.GetLargestObjectId() <= nRecorded;
}

} // namespace

void CScore::Save(CZAVWriter& writer)
{
    // The records are written with the objects' own ids. When the order of the records gives the
    // objects other ids, the ids written are replaced in place, at the places noted while the
    // records were written. A score whose ids followed its records at its last save or load is
    // written without noting them, and only written again with their places noted should its
    // records no longer keep its ids.
    const bool bTracking = writer.IsTrackingObjectIds();
    const bool bTrack = bTracking || !m_lastSave.bIdsFollowedRecords;
    // The buffers grow once, to the size of the last stream, not by doubling and copying.
    writer.ReserveMore(m_lastSave.nBytes, m_lastSave.nRecords, bTrack ? m_lastSave.nObjectIds : 0);
    const int nStart = writer.GetLength();
    const std::size_t nStartRecords = writer.GetRecordIds().size();
    const std::size_t nStartIds = writer.GetTrackedObjectIdCount();
    writer.SetLargestObjectId(0);
    writer.TrackObjectIds(bTrack);
    SaveWithObjectIds(writer);
    const bool bKept = ScoreIoRecordsKeepObjectIds(writer, nStartRecords);
    if (!bKept && !bTrack) {
        writer.RollBack(nStart, nStartRecords);
        writer.SetLargestObjectId(0);
        writer.TrackObjectIds(true);
        SaveWithObjectIds(writer);
    }
    writer.TrackObjectIds(bTracking);
    m_lastSave.bIdsFollowedRecords = bKept;
    m_lastSave.nBytes = std::size_t(writer.GetLength() - nStart);
    m_lastSave.nRecords = writer.GetRecordIds().size() - nStartRecords;
    m_lastSave.nObjectIds = std::max(m_lastSave.nObjectIds, writer.GetTrackedObjectIdCount() - nStartIds);
    if (bKept)
        return;
    CScoreObjectList objects;
    objects.reserve(m_lastSave.nObjects);
    CollectObjects(objects);
    m_lastSave.nObjects = objects.size();
    const std::vector<DWORD> ids = ScoreIoRecordOrderIds::ReadIds(objects);
    const std::vector<DWORD>& recordIds = writer.GetRecordIds();
    const ScoreIoRecordOrderIds fileIds(ids, ScoreIoRecordOrderIds::IdsAreOneToCount(ids),
        recordIds.data() + nStartRecords, recordIds.size() - nStartRecords);
    if (fileIds.ChangesIds())
        writer.ReplaceObjectIds(
            nStartIds, nStartRecords, [&fileIds](DWORD id) { return fileIds.GetFileId(id); });
}

void CScore::SaveWithObjectIds(CZAVWriter& writer)
{
    writer.WriteFileHeader();
    WriteRecord(writer);
    for (CPart* pPart : m_parts)
        pPart->Save(writer, false);
}

void CScore::WriteRecord(CZAVWriter& writer) const
{
    writer.BeginRecord(GetTag(), GetObjectId());
    writer.Write(DWORD(m_parts.size()), 2);
    for (const CPart* pPart : m_parts)
        writer.WriteObjectId(pPart->GetObjectId());
    writer.WriteCString(m_strTitle, ZAV_ENCODING_NATIVE);
    writer.WriteCString(m_strComposer, ZAV_ENCODING_NATIVE);
    writer.Write(DWORD(m_tempo.nNoteValue), 2);
    writer.Write(DWORD(m_tempo.nDots), 1);
    writer.Write(DWORD(m_tempo.nBpm), 2);
    m_instrumentTemplates.WriteRecord(writer);
    m_textStyles.WriteZav(writer);
    // Every reader reads the property maps, so they are written even without a document (empty).
    if (m_pOwner)
        m_pOwner->WriteProperties(writer);
    else
        CDocumentPropertiesBlock().Write(writer);
    writer.Write(0, 1);
    m_drumTrack.Write(writer);
    writer.WriteObjectId(m_pDrumPart ? m_pDrumPart->GetObjectId() : 0);
    // The bound MIDI document holds the programs in use; a score without one keeps those it read.
    const CMidi* pMidi = dynamic_cast<const CMidi*>(GetMidiObject());
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        writer.Write(pMidi ? DWORD(pMidi->GetProgram(i)) : m_programs[std::size_t(i)], 2);
        writer.Write(pMidi ? DWORD(pMidi->GetBank(i)) : m_banks[std::size_t(i)], 2);
    }
    writer.Write(DWORD(GetDrumPan()), 4);
    writer.Write(DWORD(GetDrumVolume()), 4);
    writer.Write(m_scoreFlag, 1);
    writer.EndRecord();
}

void CScore::ReportFileProblem(UINT nMessageId, UINT nStyle) const
{
    if (m_pOwner)
        m_pOwner->ReportFileProblem(nMessageId, nStyle);
    else
        IScoreDocument::LogScoreFileProblem(nMessageId, nStyle);
}

bool CScore::SaveToFile(const CString& strPath)
{
    CZAVWriter writer(strPath);
    Save(writer);
    if (writer.SaveToFile())
        return true;
    qCWarning(lcScoreModel) << "score not saved to" << strPath.GetString()
                            << (writer.HasError() ? "(a record or count too large)" : "");
    ReportFileProblem(IDS_SAVE_FAILED, MB_ICONEXCLAMATION);
    return false;
}

// The eight steps a file's loading shows, from the records read to the measures timed; nothing
// without a progress. Every way out of the loading closes them.
class CScoreLoadSteps
{
public:
    static constexpr int kCount = 8;

    explicit CScoreLoadSteps(CProgressInterface* pProgress)
        : m_pProgress(pProgress)
    {
        if (m_pProgress)
            m_pProgress->BeginSteps(kCount);
    }
    ~CScoreLoadSteps()
    {
        for (; m_pProgress && m_nOpenLevels > 0; --m_nOpenLevels)
            m_pProgress->EndSteps();
    }
    CScoreLoadSteps(const CScoreLoadSteps&) = delete;
    CScoreLoadSteps& operator=(const CScoreLoadSteps&) = delete;

    // Whether the reading goes on: false once the user cancelled it.
    bool Step(int nSteps = 1)
    {
        if (!m_pProgress)
            return true;
        m_pProgress->StepBy(nSteps);
        return !m_pProgress->IsCancelled();
    }
    // One step per part inside the next step of the loading.
    void BeginPartSteps(int nParts)
    {
        if (m_pProgress)
            m_pProgress->BeginSteps(nParts);
        ++m_nOpenLevels;
    }
    void EndPartSteps()
    {
        if (m_pProgress)
            m_pProgress->EndSteps();
        --m_nOpenLevels;
    }

private:
    CProgressInterface* m_pProgress;
    int m_nOpenLevels = 1;
};

bool CScore::Load(IScoreDocument* pDocument, CZAVReader& reader)
{
    m_pOwner = pDocument;
    m_loadDamage = TScoreLoadDamage();
    bool bOldLayout = false;
    switch (reader.CheckHeader()) {
    case ZAVHeaderCheck::UnknownTag:
        return false;
    case ZAVHeaderCheck::TooNew:
        ReportFileProblem(ZAV_IDS_INCORRECT_VERSION, MB_ICONERROR);
        return false;
    case ZAVHeaderCheck::Truncated:
        ReportFileProblem(ZAV_IDS_FILE_CORRUPTED, MB_ICONERROR);
        return false;
    case ZAVHeaderCheck::OldLayout:
        bOldLayout = true;
        break;
    case ZAVHeaderCheck::Records:
        break;
    }
    switch (ReadBodyWithProgress(reader, bOldLayout)) {
    case EBodyRead::read:
        break;
    case EBodyRead::damaged:
        ReportFileProblem(ZAV_IDS_FILE_CORRUPTED, MB_ICONERROR);
        return false;
    case EBodyRead::cancelled:
        qCInfo(lcScoreModel) << "loading of" << reader.GetFileName().GetString() << "cancelled";
        DeleteParts();
        m_loadDamage = TScoreLoadDamage();
        return false;
    }
    // The document's instruments may be playing: they take the file's drum mix here, on the
    // thread that plays them, and only from a file that loaded.
    if (!bOldLayout && reader.GetVersion() >= DRUM_MIX_VERSION)
        ApplyDrumMixToInstruments();
    LayOutAfterLoading();
    return true;
}

CScore::EBodyRead CScore::ReadBodyWithProgress(CZAVReader& reader, bool bOldLayout)
{
    CProgressInterface progress([this, &reader, bOldLayout](CProgressInterface& task) {
        // The damage is noted by the thread that reads; the caller reads it once the task ended.
        CScoreLoadDamageScope damageScope(m_loadDamage);
        // The load breaks the score into pages next (LayOutAfterLoading), which lays out the spanners.
        CStaff::CSpannerLayoutDeferral spannerLayout;
        return bOldLayout ? ReadOldBody(reader, &task) : ReadBody(reader, &task);
    });
    CString text;
    text.Format(
        GetResourceString(kIdsLoadingFile), GetPathFileName(reader.GetFileName().GetString()).GetString());
    progress.SetText(text);
    const bool bRead = progress.Run();
    // A cancel pressed as the last step ended still keeps the file closed.
    if (progress.IsCancelled())
        return EBodyRead::cancelled;
    return bRead ? EBodyRead::read : EBodyRead::damaged;
}

void CScore::AbandonLinkedObjects(CScoreObjectList& objects)
{
    m_parts.clear();
    m_pDrumPart = nullptr;
    DeleteUnownedObjects(objects);
}

bool CScore::ImportMusicXml(IScoreDocument* pDocument, const CString& strPath)
{
    m_pOwner = pDocument;
    if (!pDocument)
        return false;
    CProgressInterface progress([this, pDocument, &strPath](CProgressInterface& task) {
        // Nothing of an import is undone: the transaction records nothing. The score is not the
        // document's yet: an edit group would prepare the document's own score for editing.
        CEditTransaction transaction(nullptr, &pDocument->GetObjectIdCounter());
        transaction.SetScoreRootOverride(this);
        MusicXmlImportContext context(this, &transaction);
        context.pInstruments = pDocument->GetInstrumentList();
        context.pProgress = &task;
        const bool bImported = qm::ImportMusicXml(context, strPath);
        m_strImportError = context.strError;
        return bImported;
    });
    m_strImportError.Empty();
    CString text;
    text.Format(GetResourceString(kIdsLoadingFile), strPath.GetString());
    progress.SetText(text);
    if (!progress.Run())
        return false;
    // A score the file format cannot hold is refused now, not accepted and then lost at its first
    // save. The listing records say which limit it passed; a trial save finds any other record
    // too long.
    CString strLimit = FindFormatLimitPassed(*this);
    if (strLimit.IsEmpty()) {
        CZAVWriter trial { CString() };
        Save(trial);
        if (trial.HasError())
            strLimit = "A symbol of the score holds more text or data than a score file can store.";
    }
    if (!strLimit.IsEmpty()) {
        qCWarning(lcScoreModel) << "imported score does not fit the score format:" << strLimit.GetString();
        m_strImportError = "The score in this file is too large to be kept. " + strLimit;
        return false;
    }
    LayOutAfterLoading();
    return true;
}

void CScore::LayOutAfterLoading()
{
    // Texts are measured with a view's context; a score without view is laid out all the same, so
    // that its pages exist when a view comes.
    if (m_pOwner && m_pOwner->HasView()) {
        const std::unique_ptr<CDC> pDC(CDC::CreateScratchDC(nullptr));
        if (pDC) {
            PrepareAndReformat(*pDC, true);
            return;
        }
    }
    ReformatTwice(nullptr, true);
}

bool CScore::ReadHeader(CZAVReader& reader)
{
    const int nVersion = reader.GetVersion();
    reader.ReadCString(m_strTitle, ZAV_ENCODING_NATIVE);
    reader.ReadCString(m_strComposer, ZAV_ENCODING_NATIVE);
    m_tempo.nNoteValue = reader.ReadU16();
    m_tempo.nDots = reader.ReadU8();
    m_tempo.nBpm = reader.ReadU16();
    if (!m_instrumentTemplates.ReadRecord(reader) || !m_textStyles.ReadZav(reader))
        return false;
    const bool bProperties
        = m_pOwner ? m_pOwner->ReadProperties(reader) : CDocumentPropertiesBlock().Read(reader);
    if (!bProperties)
        return false;
    if (nVersion >= EXTRA_BLOCK_VERSION && !SkipExtraBlock(reader))
        return false;
    if (!m_drumTrack.Read(reader))
        return false;
    m_drumPartId = nVersion >= DRUM_PART_VERSION ? reader.ReadU32() : 0;
    if (nVersion < CDrumSet::FULL_MAP_VERSION) {
        auto pDrumSet = std::make_shared<CDrumSet>();
        pDrumSet->ReadFiveLineRow(reader);
        reader.SetDrumSet(pDrumSet);
    }
    if (nVersion >= PROGRAMS_VERSION) {
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            m_programs[std::size_t(i)] = reader.ReadU16();
            m_banks[std::size_t(i)] = reader.ReadU16();
        }
    }
    if (nVersion >= DRUM_MIX_VERSION) {
        m_nDrumPan = int(reader.ReadU32());
        m_nDrumVolume = int(reader.ReadU32());
    }
    if (nVersion >= SCORE_FLAG_VERSION)
        m_scoreFlag = reader.ReadBool() ? 1 : 0;
    return !reader.IsCorrupt();
}

bool CScore::ReadBody(CZAVReader& reader, CProgressInterface* pProgress)
{
    CScoreLoadSteps steps(pProgress);
    DeleteParts();
    // The head of the score record; its length is not used (the header is read field by field).
    if (!reader.CanRead(ZAV_RECORD_FRAME_SIZE))
        return false;
    reader.Skip(ZAV_RECORD_FRAME_SIZE);
    const WORD nPartCount = reader.ReadU16();
    if (!reader.RequireCount(nPartCount, 4))
        return false;
    std::vector<DWORD> partIds(nPartCount);
    for (DWORD& id : partIds)
        id = reader.ReadU32();
    if (!ReadHeader(reader)) {
        // Data that ends inside the score's head is a file cut short: what the head names is
        // missing, and the damage is counted so the user is asked, not refused outright.
        if (!reader.IsCorrupt())
            return false;
        qCWarning(lcScoreModel) << "the score's head is cut off by the end of the data";
        CScoreLoadDamageScope::NoteCutRecord();
        CScoreObjectList none;
        return steps.Step() && LinkLoadedObjects(none, partIds, false, steps);
    }

    CScoreObjectList objects;
    CReadObjectKeys keys;
    if (!ReadScoreObjects(objects, reader, &keys)) {
        DeleteUnlinkedObjects(objects);
        return false;
    }

    if (!steps.Step()) {
        DeleteUnlinkedObjects(objects);
        return false;
    }
    const std::size_t nRecords = objects.size();
    if (!LinkLoadedObjects(objects, partIds, false, steps, &keys))
        return false;
    // A file's objects take the ids of their records in order: a save as loaded keeps them.
    m_lastSave.bIdsFollowedRecords = true;
    m_lastSave.nBytes = std::size_t(reader.GetSize());
    m_lastSave.nRecords = nRecords + 1;
    return true;
}

bool CScore::ReadOldBody(CZAVReader& reader, CProgressInterface* pProgress)
{
    CScoreLoadSteps steps(pProgress);
    DeleteParts();
    m_drumPartId = 0;
    CScoreObjectList objects;
    std::vector<DWORD> partIds;
    CZAVImporter importer(reader, *this, objects, partIds);
    if (!importer.Import()) {
        qCWarning(lcScoreModel) << "old file of version" << reader.GetVersion() << "damaged at byte"
                                << reader.GetPosition();
        DeleteUnlinkedObjects(objects);
        return false;
    }
    if (!steps.Step()) {
        DeleteUnlinkedObjects(objects);
        return false;
    }
    return LinkLoadedObjects(objects, partIds, true, steps);
}

bool CScore::LinkLoadedObjects(CScoreObjectList& objects, const std::vector<DWORD>& partIds, bool bImported,
    CScoreLoadSteps& steps, const CReadObjectKeys* pKeys)
{
    // The parts take their places; an id listed twice gives its part the first place only.
    m_parts.assign(partIds.size(), nullptr);
    std::vector<CPart*> readParts;
    // The objects' tags and ids, from the reader or read here once: the passes before linking
    // need not visit the objects again.
    CReadObjectKeys ownKeys;
    if (!pKeys || pKeys->size() != objects.size()) {
        ownKeys.reserve(objects.size());
        for (const CScoreObject* pObject : objects)
            ownKeys.push_back({ pObject->GetTag(), pObject->GetObjectId() });
        pKeys = &ownKeys;
    }
    for (std::size_t nObject = 0; nObject < objects.size(); ++nObject) {
        CScoreObject* pObject = objects[nObject];
        auto* pPart = (*pKeys)[nObject].tag == CPart::TAG ? dynamic_cast<CPart*>(pObject) : nullptr;
        if (!pPart || pPart->GetSystemManager())
            continue;
        pPart->SetScore(this);
        readParts.push_back(pPart);
        for (std::size_t i = 0; i < partIds.size(); ++i) {
            if (partIds[i] == pPart->GetObjectId() && !m_parts[i]) {
                m_parts[i] = pPart;
                if (m_drumPartId != 0 && m_drumPartId == pPart->GetObjectId())
                    m_pDrumPart = pPart;
                break;
            }
        }
    }
    if (!steps.Step()) {
        // The parts are placed but nothing is linked yet.
        m_parts.clear();
        m_pDrumPart = nullptr;
        DeleteUnlinkedObjects(objects);
        return false;
    }
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap, pKeys);
    {
        CMeasure::CColumnTimesDeferral deferral;
        CLineSlotTable::CArrangementDeferral arrangements;
        LinkScoreObjects(objects, idMap);
    }
    if (!steps.Step()) {
        AbandonLinkedObjects(objects);
        return false;
    }
    // Every part read is completed, also one that no place takes (it is deleted afterwards).
    if (!ScoreIoGridFits(readParts, objects.size())) {
        qCWarning(lcScoreModel) << "the grid of the parts is far larger than the file";
        AbandonLinkedObjects(objects);
        return false;
    }
    // A part the score names that no record holds (the file was cut before it) is missing.
    for (std::size_t i = 0; i < partIds.size(); ++i) {
        const DWORD id = partIds[i];
        if (!m_parts[i] && id != 0
            && std::none_of(readParts.begin(), readParts.end(),
                [id](const CPart* pPart) { return pPart->GetObjectId() == id; }))
            CScoreLoadDamageScope::NoteMissingId(id);
    }
    // The missing parts leave no empty slots: every for-every-part operation takes its parts as
    // present.
    m_parts.erase(std::remove(m_parts.begin(), m_parts.end(), nullptr), m_parts.end());
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->RepairGrid();
    if (bImported)
        CZAVImporter::FinishLinkedObjects(objects);
    // The columns are timed once, when every object is complete (a tuplet only takes its stems
    // then). Nothing before uses a time or a length; a column given a time signature meanwhile
    // checks its measures, but that timing sets every flag again.
    RenumberObjectIds(*GetIdCounter(), objects);
    {
        // The chains are relinked below, from the complete and sorted measures: the staves derive
        // their clefs and contexts once, there.
        CMeasure::CColumnTimesDeferral deferral;
        CStaff::CClefChainDeferral clefChains;
        CStaff::CWholeScoreCompletion wholeScore;
        AfterLoadScoreObjects(objects);
        DropIncompleteObjects(objects);
    }
    if (!steps.Step()) {
        AbandonLinkedObjects(objects);
        return false;
    }
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->RelinkAllStaves();
    if (!steps.Step()) {
        AbandonLinkedObjects(objects);
        return false;
    }
    for (CPart* pPart : m_parts)
        pPart->GetSystemManager()->RecalcLoadedMeasureTimes();
    if (!steps.Step()) {
        AbandonLinkedObjects(objects);
        return false;
    }
    NumberParts();
    DeleteUnownedObjects(objects, true);
    // A deleted orphan may have been the note or stem of a spanner that was whole before: such a
    // spanner would be saved and then dropped by the next load, so it goes now.
    for (CPart* pPart : m_parts) {
        CSystemManager* pManager = pPart->GetSystemManager();
        for (int s = 0; pManager && s < pManager->GetStaffCount(); ++s) {
            CStaff* pStaff = pManager->GetStaff(s);
            const std::vector<CLongChunkData*> spanners
                = pStaff ? pStaff->GetSpanners() : std::vector<CLongChunkData*>();
            for (CLongChunkData* pSpanner : spanners) {
                if (!pSpanner->IsComplete())
                    pSpanner->DropIfIncomplete(nullptr);
            }
        }
    }
    if (bImported) {
        // The score is not the document's yet: an edit group would prepare the document's own
        // score for editing, from this worker.
        CEditTransaction transaction(nullptr, GetIdCounter());
        transaction.SetScoreRootOverride(this);
        steps.BeginPartSteps(int(m_parts.size()));
        RunEditGroup(transaction, kIdsRemoveUselessClefsAfterReading, [this, &transaction, &steps] {
            for (CPart* pPart : m_parts) {
                pPart->RemoveUselessClefs(&transaction);
                steps.Step();
            }
            return true;
        });
        steps.EndPartSteps();
    }
    steps.Step(2);
    return true;
}

} // namespace qm
