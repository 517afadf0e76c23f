#include "scorefile/chunklistreader.h"

#include "framework/core/rangeworkers.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "score/model/chunktagorder.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace qm {

Q_LOGGING_CATEGORY(lcScoreFile, "qm.scorefile")

namespace {

// The smallest and the largest of some ids, and how many there are.
struct TScoreIdRange
{
    DWORD first = 0;
    DWORD last = 0;
    std::size_t nCount = 0;

    void Add(DWORD id)
    {
        first = nCount == 0 || id < first ? id : first;
        last = nCount == 0 || id > last ? id : last;
        ++nCount;
    }
};

// Where one record lies, as the walk over the frames found it.
struct TRecordSpan
{
    int nStart = 0;
    int nEnd = 0; // of its body, within the data
    DWORD tag = 0;
    DWORD id = 0;
};

// How the walk over the frames ended.
enum class ERecordWalkEnd {
    end, // the data's end, or a record cut off there (noted)
    badLength, // a record too short for its own frame: the reading fails
};

// Walks the frames from the reader's position: every record's place, without reading a body.
// Damage found on the way (a record cut off by the end of the data) is noted as it is found.
ERecordWalkEnd WalkRecordFrames(CZAVReader& reader, std::vector<TRecordSpan>& spans)
{
    while (reader.GetPosition() < reader.GetSize() && !reader.IsCorrupt()) {
        CZAVRecordFrame frame;
        frame.nStart = reader.GetPosition();
        if (!reader.CanRead(6)) {
            qCWarning(lcScoreFile) << "record at" << frame.nStart << "cut off by the end of the data";
            CScoreLoadDamageScope::NoteCutRecord();
            reader.SetPosition(reader.GetSize());
            return ERecordWalkEnd::end;
        }
        reader.Read(frame.tag, 4);
        reader.Read(frame.length, 2);
        if (frame.length < ZAV_RECORD_FRAME_SIZE) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << "at" << frame.nStart
                                   << "has length" << frame.length;
            return ERecordWalkEnd::badLength;
        }
        if (!reader.CanRead(4)) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << "at" << frame.nStart
                                   << "cut off by the end of the data";
            CScoreLoadDamageScope::NoteCutRecord();
            reader.SetPosition(reader.GetSize());
            return ERecordWalkEnd::end;
        }
        reader.Read(frame.id, 4);
        const bool bCutOff = frame.GetEnd() > reader.GetSize();
        spans.push_back({ frame.nStart, std::min(frame.GetEnd(), reader.GetSize()), frame.tag, frame.id });
        reader.SkipToRecordEnd(frame);
        if (bCutOff) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << frame.id << "at" << frame.nStart
                                   << "runs past the end of the data";
            CScoreLoadDamageScope::NoteCutRecord();
            return ERecordWalkEnd::end;
        }
    }
    return ERecordWalkEnd::end;
}

// What reading one record gave: its object, or null for an unknown tag or a body that needs more
// bytes than its record holds (bShort). Such an object is dropped rather than kept: the fields
// after the cut, its link rows among them, hold no values of the file, and a half-read object
// would be linked and laid out as if it were whole.
struct TRecordObject
{
    CScoreObject* pObject = nullptr;
    TReadObjectKey key; // the object's, noted while it is at hand
    bool bShort = false;
};

// Reads the records of spans [nFirst, nEnd) into results at the same places. A body reader of its
// own sees each record's bytes alone, so ranges read on different threads need nothing of each other.
void ReadRecordRange(const CZAVReader& reader, const std::vector<TRecordSpan>& spans, std::size_t nFirst,
    std::size_t nEnd, std::vector<TRecordObject>& results)
{
    const CScoreObjectRegistry& registry = CScoreObjectRegistry::Instance();
    CZAVReader body(reader.GetFileName(), reader.GetDocument());
    body.SetVersion(reader.GetVersion());
    if (CDrumSet* pDrumSet = reader.GetDrumSet())
        body.SetDrumSet(std::shared_ptr<CDrumSet>(pDrumSet, [](CDrumSet*) {}));
    for (std::size_t i = nFirst; i < nEnd; ++i) {
        const TRecordSpan& span = spans[i];
        CScoreObjectCreateArgs args;
        args.tag = span.tag;
        args.id = span.id;
        std::unique_ptr<CScoreObject> pObject = registry.Create(args, SCORE_ROLE_RECORD);
        if (!pObject)
            continue;
        const int nBodyStart = span.nStart + ZAV_RECORD_FRAME_SIZE;
        body.ViewBytes(reader.GetData() + nBodyStart, span.nEnd - nBodyStart);
        pObject->Read(body);
        if (body.IsCorrupt()) {
            results[i].bShort = true;
        } else {
            results[i].key = { pObject->GetTag(), pObject->GetObjectId() };
            results[i].pObject = pObject.release();
        }
    }
}

// Records a worker reads at the least: fewer are read faster than a thread starts.
constexpr std::size_t kRecordsPerWorker = 8192;

// Reads every span, in contiguous ranges on several threads when there are many. An exception
// of any range deletes every object read and is thrown again here.
void ReadRecordRanges(
    const CZAVReader& reader, const std::vector<TRecordSpan>& spans, std::vector<TRecordObject>& results)
{
    results.assign(spans.size(), TRecordObject());
    try {
        RunOverRanges(spans.size(), RangeWorkerCount(spans.size(), kRecordsPerWorker),
            [&](std::size_t nFirst, std::size_t nEnd) {
                ReadRecordRange(reader, spans, nFirst, nEnd, results);
            });
    } catch (...) {
        for (const TRecordObject& result : results)
            delete result.pObject;
        results.clear();
        throw;
    }
}

} // namespace

bool ReadScoreObjects(CScoreObjectList& objects, CZAVReader& reader, CReadObjectKeys* pKeys)
{
    // The frames are walked first, then the bodies read, in ranges on several threads when there
    // are many: a record's object needs nothing of another record until linking. Room for every
    // record at once: records are rarely shorter than this, so the list grows once.
    constexpr int kShortRecordBytes = 32;
    std::vector<TRecordSpan> spans;
    spans.reserve(std::size_t(reader.GetRemaining() / kShortRecordBytes) + 1);
    const ERecordWalkEnd walkEnd = WalkRecordFrames(reader, spans);
    std::vector<TRecordObject> results;
    ReadRecordRanges(reader, spans, results);
    objects.reserve(objects.size() + spans.size());
    if (pKeys)
        pKeys->reserve(pKeys->size() + spans.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].bShort) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(spans[i].tag) << spans[i].id << "at"
                                   << spans[i].nStart << "is shorter than its body; dropped";
            CScoreLoadDamageScope::NoteCutRecord();
        }
        if (CScoreObject* pObject = results[i].pObject) {
            if (pKeys)
                pKeys->push_back(results[i].key);
            objects.push_back(pObject);
        }
    }
    return walkEnd == ERecordWalkEnd::end;
}

void BuildIdMap(const CScoreObjectList& objects, CScoreIdMap& idMap, const CReadObjectKeys* pKeys)
{
    idMap.clear();
    if (pKeys && pKeys->size() != objects.size())
        pKeys = nullptr;
    const auto idAt = [&](std::size_t i) { return pKeys ? (*pKeys)[i].id : objects[i]->GetObjectId(); };
    TScoreIdRange range;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i])
            range.Add(idAt(i));
    }
    idMap.ReserveRange(range.first, range.last, range.nCount);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i])
            idMap[idAt(i)] = objects[i];
    }
}

void LinkScoreObjects(const CScoreObjectList& objects, const CScoreIdMap& idMap)
{
    // The objects each one links are asked for half as far ahead as the objects themselves:
    // their ids are read from the object, which is in the cache by then.
    constexpr std::size_t kLinksAhead = kScoreObjectsAhead / 2;
    const std::size_t nCount = objects.size();
    VisitPrefetched(objects, [&objects, &idMap, nCount, i = std::size_t(0)](CScoreObject* pObject) mutable {
        if (i + kLinksAhead < nCount && objects[i + kLinksAhead])
            objects[i + kLinksAhead]->PrefetchLinkedObjects(idMap);
        ++i;
        if (pObject)
            pObject->LinkIds(idMap);
    });
}

void RenumberObjectIds(DWORD& counter, const CScoreObjectList& objects)
{
    // The ids of the whole list are taken from the counter in one step, the same ids one after
    // the other would take. A run that would pass through 0 takes them one at a time, skipping it.
    const auto nCount
        = DWORD(objects.size() - std::size_t(std::count(objects.begin(), objects.end(), nullptr)));
    DWORD first = __atomic_load_n(&counter, __ATOMIC_RELAXED);
    bool bRun = true;
    do {
        if (DWORD(first + nCount) < nCount) {
            bRun = false;
            break;
        }
    } while (!__atomic_compare_exchange_n(
        &counter, &first, DWORD(first + nCount), true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    if (bRun && nCount == objects.size()) {
        // Without gaps each id follows from the object's place alone, and a write touches that
        // object alone: the list is renumbered in ranges.
        RunOverRanges(objects.size(), RangeWorkerCount(objects.size(), kRecordsPerWorker),
            [&objects, first](std::size_t nFirst, std::size_t nEnd) {
                for (std::size_t i = nFirst; i < nEnd; ++i) {
                    if (i + kScoreObjectsAhead < nEnd)
                        PrefetchScoreObject(objects[i + kScoreObjectsAhead]);
                    objects[i]->SetObjectIdUnnoted(DWORD(first + i + 1));
                }
            });
    } else {
        VisitPrefetched(objects, [&](CScoreObject* pObject) {
            if (pObject)
                pObject->SetObjectIdUnnoted(bRun ? ++first : NextObjectId(counter));
        });
    }
    CScoreObject::NoteObjectIdsChanged();
}

void AfterLoadScoreObjects(const CScoreObjectList& objects)
{
    VisitPrefetched(objects, [](CScoreObject* pObject) {
        if (pObject)
            pObject->AfterLoad();
    });
}

void DropIncompleteObjects(CScoreObjectList& objects)
{
    // What a drop took out (deleted) is passed by; in a sound file nothing drops, and the set
    // stays empty.
    std::unordered_set<const CScoreObject*> removed;
    CScoreObjectList removedHere;
    VisitPrefetched(objects, [&](CScoreObject* pObject) {
        if (!pObject || (!removed.empty() && removed.count(pObject)))
            return;
        removedHere.clear();
        if (pObject->DropIfIncomplete(&removedHere)) {
            removed.insert(pObject);
            removed.insert(removedHere.begin(), removedHere.end());
        }
    });
    if (removed.empty())
        return;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                      [&](const CScoreObject* pObject) { return !pObject || removed.count(pObject); }),
        objects.end());
}

void DeleteUnownedObjects(CScoreObjectList& objects, bool bInRanges)
{
    // Asked in ranges, each object's answer lands in its own entry; the orphans are then taken in
    // list order, as one pass would, and deleted here (a deletion changes its owners).
    std::vector<unsigned char> owned(objects.size(), 0);
    const auto askRange = [&objects, &owned](std::size_t nFirst, std::size_t nEnd) {
        for (std::size_t i = nFirst; i < nEnd; ++i) {
            if (i + kScoreObjectsAhead < nEnd)
                PrefetchScoreObject(objects[i + kScoreObjectsAhead]);
            owned[i] = objects[i] && objects[i]->IsOwned() ? 1 : 0;
        }
    };
    const int nWorkers = bInRanges ? RangeWorkerCount(objects.size(), kRecordsPerWorker) : 1;
    if (nWorkers > 1) {
        // A spanner asks its staff, whose answer builds a lookup on first use: every listed staff
        // builds it first, so that the asking only reads.
        std::mutex stavesMutex;
        std::vector<const CStaff*> staves;
        RunOverRanges(objects.size(), nWorkers, [&](std::size_t nFirst, std::size_t nEnd) {
            for (std::size_t i = nFirst; i < nEnd; ++i) {
                if (objects[i] && objects[i]->GetTag() == CStaff::TAG) {
                    const std::lock_guard<std::mutex> lock(stavesMutex);
                    if (const auto* pStaff = dynamic_cast<const CStaff*>(objects[i]))
                        staves.push_back(pStaff);
                }
            }
        });
        for (const CStaff* pStaff : staves)
            pStaff->BuildSpannerLookup();
        RunOverRanges(objects.size(), nWorkers, askRange);
    } else {
        askRange(0, objects.size());
    }
    CScoreObjectList orphans;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] && !owned[i])
            orphans.push_back(objects[i]);
    }
    objects.clear();
    if (!orphans.empty())
        qCWarning(lcScoreFile) << orphans.size() << "loaded objects belong to nothing; deleted";
    for (CScoreObject* pOrphan : orphans)
        delete pOrphan;
}

bool LoadScoreObjects(CZAVReader& reader, DWORD& counter, bool bSortByTagOrder, CScoreObjectList& objects)
{
    if (!ReadScoreObjects(objects, reader))
        return false;
    if (bSortByTagOrder)
        SortByTagOrder(objects);
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    LinkScoreObjects(objects, idMap);
    RenumberObjectIds(counter, objects);
    AfterLoadScoreObjects(objects);
    DropIncompleteObjects(objects);
    return true;
}

} // namespace qm
