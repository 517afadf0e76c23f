#include "scorefile/chunklistreader.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "score/model/chunktagorder.h"
#include "score/model/scoreobjectregistry.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>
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

} // namespace

bool ReadScoreObjects(CScoreObjectList& objects, CZAVReader& reader, CReadObjectKeys* pKeys)
{
    const CScoreObjectRegistry& registry = CScoreObjectRegistry::Instance();
    // One reader over the body of each record in turn, so that no body reader sees another record.
    CZAVReader body(reader.GetFileName(), reader.GetDocument());
    body.SetVersion(reader.GetVersion());
    if (CDrumSet* pDrumSet = reader.GetDrumSet())
        body.SetDrumSet(std::shared_ptr<CDrumSet>(pDrumSet, [](CDrumSet*) {}));

    // Room for every record at once: records are rarely shorter than this, so the lists grow
    // once instead of doubling through a large file.
    constexpr int kShortRecordBytes = 32;
    const std::size_t nExpected = objects.size() + std::size_t(reader.GetRemaining() / kShortRecordBytes) + 1;
    objects.reserve(nExpected);
    if (pKeys)
        pKeys->reserve(pKeys->size() + nExpected);
    while (reader.GetPosition() < reader.GetSize() && !reader.IsCorrupt()) {
        CZAVRecordFrame frame;
        frame.nStart = reader.GetPosition();
        if (!reader.CanRead(6)) {
            qCWarning(lcScoreFile) << "record at" << frame.nStart << "cut off by the end of the data";
            CScoreLoadDamageScope::NoteCutRecord();
            reader.SetPosition(reader.GetSize());
            return true;
        }
        reader.Read(frame.tag, 4);
        reader.Read(frame.length, 2);
        if (frame.length < ZAV_RECORD_FRAME_SIZE) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << "at" << frame.nStart
                                   << "has length" << frame.length;
            return false;
        }
        if (!reader.CanRead(4)) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << "at" << frame.nStart
                                   << "cut off by the end of the data";
            CScoreLoadDamageScope::NoteCutRecord();
            reader.SetPosition(reader.GetSize());
            return true;
        }
        reader.Read(frame.id, 4);
        const int nEnd = std::min(frame.GetEnd(), reader.GetSize());
        const bool bCutOff = frame.GetEnd() > reader.GetSize();

        CScoreObjectCreateArgs args;
        args.tag = frame.tag;
        args.id = frame.id;
        if (std::unique_ptr<CScoreObject> pObject = registry.Create(args, SCORE_ROLE_RECORD)) {
            const int nBodyStart = frame.nStart + ZAV_RECORD_FRAME_SIZE;
            body.ViewBytes(reader.GetData() + nBodyStart, nEnd - nBodyStart);
            pObject->Read(body);
            if (body.IsCorrupt()) {
                qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << frame.id << "at"
                                       << frame.nStart << "is shorter than its body; dropped";
                CScoreLoadDamageScope::NoteCutRecord();
            } else {
                if (pKeys)
                    pKeys->push_back({ pObject->GetTag(), pObject->GetObjectId() });
                objects.push_back(pObject.release());
            }
        }
        reader.SkipToRecordEnd(frame);
        if (bCutOff) {
            qCWarning(lcScoreFile) << "record" << ScoreTagText(frame.tag) << frame.id << "at" << frame.nStart
                                   << "runs past the end of the data";
            CScoreLoadDamageScope::NoteCutRecord();
            return true;
        }
    }
    return true;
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
    VisitPrefetched(objects, [&](CScoreObject* pObject) {
        if (pObject)
            pObject->SetObjectIdUnnoted(bRun ? ++first : NextObjectId(counter));
    });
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

void DeleteUnownedObjects(CScoreObjectList& objects)
{
    CScoreObjectList orphans;
    VisitPrefetched(objects, [&orphans](CScoreObject* pObject) {
        if (pObject && !pObject->IsOwned())
            orphans.push_back(pObject);
    });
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
