// CScoreObject: base of every object of the score model (score, part, staff, bar column, measure,
// chunk). It carries what every object of a ZAV file has: a four-letter tag, a persistent id, the
// selected, highlighted and marked flags and the ids read from a file that still have to become
// links. Its virtual operations are the load protocol of the whole model: read every record, then
// link by ids, then complete each object.
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/inlinevector.h"
#include "score/model/scoresyncobject.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

class CNoteBaseChunk;
class CScoreObject;
class CZAVReader;

// One row of an object's pending link ids, viewed in place; any change of the object's rows
// invalidates it.
class CLinkRow
{
public:
    using value_type = DWORD;
    using iterator = const DWORD*;
    using const_iterator = const DWORD*;

    CLinkRow() = default;
    CLinkRow(const DWORD* pIds, std::size_t nSize)
        : m_pIds(pIds)
        , m_nSize(nSize)
    {
    }
    const DWORD* begin() const { return m_pIds; }
    const DWORD* end() const { return m_pIds + m_nSize; }
    std::size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    DWORD operator[](std::size_t nIndex) const { return m_pIds[nIndex]; }
    std::vector<DWORD> ToVector() const { return std::vector<DWORD>(begin(), end()); }
    friend bool operator==(const CLinkRow& row, const std::vector<DWORD>& ids)
    {
        return row.size() == ids.size() && std::equal(row.begin(), row.end(), ids.begin());
    }

private:
    const DWORD* m_pIds = nullptr;
    std::size_t m_nSize = 0;
};

// The storage of one object's pending link ids. The ids of a typical record fit in the object
// itself, so that reading a record allocates nothing for them; a longer block (a staff's or a
// measure's rows) moves to the heap and stays there.
using CLinkIdBlock = CInlineVector<DWORD, 12>;

// The pending-id rows an object's class levels ask for, gathered before the rows are shaped in
// one step.
struct TLinkRowShape
{
    static constexpr std::size_t MAX_SIZED_ROWS = 4;

    int nRows = 0;
    // The entries of each of the first rows; -1 leaves a row as it is.
    std::array<int, MAX_SIZED_ROWS> sizes = { -1, -1, -1, -1 };

    // Throws std::out_of_range past the rows the shape can size.
    void SizeRow(int nRow, int nEntries) { sizes.at(std::size_t(nRow)) = nEntries; }
};

// Objects of one load, paste or duplication in record order. The list does not own them.
using CScoreObjectList = std::vector<CScoreObject*>;
// Stored id to object, for resolving the ids that objects read: an open-addressing table in one
// block, as a load looks up every id of every object. The ids of a saved file are nearly
// consecutive: for them the table is indexed by the id itself, so that the lookups of nearby
// records touch nearby entries.
class CScoreIdMap
{
public:
    struct TEntry
    {
        DWORD first = 0;
        bool bUsed = false;
        CScoreObject* second = nullptr;
    };
    using const_iterator = const TEntry*;

    CScoreIdMap() = default;
    // A repeated id keeps its first object.
    CScoreIdMap(std::initializer_list<std::pair<DWORD, CScoreObject*>> entries);

    void clear();
    void reserve(std::size_t nCount);
    // Room for nCount ids, all from first to last; a range no more than a few times the count is
    // indexed directly. An id outside it later turns the map into the hashed table.
    void ReserveRange(DWORD first, DWORD last, std::size_t nCount);
    std::size_t size() const { return m_nSize; }
    // The object of the id, inserted as null when missing.
    CScoreObject*& operator[](DWORD id)
    {
        if (m_bDirect) {
            const std::size_t nIndex = std::size_t(DWORD(id - m_directBase));
            if (nIndex < m_slots.size()) {
                TEntry& entry = m_slots[nIndex];
                if (!entry.bUsed) {
                    entry.bUsed = true;
                    entry.first = id;
                    entry.second = nullptr;
                    ++m_nSize;
                }
                return entry.second;
            }
        }
        return InsertHashed(id);
    }
    // The entry of the id, end() when missing.
    const_iterator find(DWORD id) const
    {
        if (m_bDirect) {
            const std::size_t nIndex = std::size_t(DWORD(id - m_directBase));
            return nIndex < m_slots.size() && m_slots[nIndex].bUsed ? &m_slots[nIndex] : end();
        }
        return FindHashed(id);
    }
    const_iterator end() const { return nullptr; }
    // Throws std::out_of_range when the id is missing.
    CScoreObject* at(DWORD id) const;

private:
    std::size_t SlotOf(DWORD id) const;
    const_iterator FindHashed(DWORD id) const;
    // operator[] for an id the direct range does not hold (the map turns hashed).
    CScoreObject*& InsertHashed(DWORD id);
    void Rehash(std::size_t nSlots);

    std::vector<TEntry> m_slots;
    std::size_t m_nSize = 0;
    // Direct: the entry of an id is m_slots[id - m_directBase].
    bool m_bDirect = false;
    DWORD m_directBase = 0;
};

// Asks the cache for the start of an object (its class and the fields most passes read); null
// is passed by.
inline void PrefetchScoreObject(const CScoreObject* pObject)
{
    if (pObject) {
        __builtin_prefetch(pObject);
        __builtin_prefetch(reinterpret_cast<const char*>(pObject) + 64);
    }
}

// How far ahead of a walk over many objects each one is asked from memory: the objects of a large
// score are far apart and do not stay in the cache from one walk to the next.
constexpr std::size_t kScoreObjectsAhead = 16;

// Calls the visitor with every entry of the list in order (null ones too), each object fetched
// some entries ahead, so that a walk over a large score seldom waits for memory.
template <typename TObject, typename TVisit>
void VisitPrefetched(const std::vector<TObject*>& objects, TVisit&& visit)
{
    const std::size_t nCount = objects.size();
    for (std::size_t i = 0; i < nCount; ++i) {
        if (i + kScoreObjectsAhead < nCount)
            PrefetchScoreObject(objects[i + kScoreObjectsAhead]);
        visit(objects[i]);
    }
}

// Takes the next persistent id from a document's object-id counter: the counter plus one, which
// the counter keeps. The counter is unsigned and wraps; 0 stands for "no object" and is skipped.
DWORD NextObjectId(DWORD& counter);

// The four letters of a tag, for log lines.
QString ScoreTagText(DWORD tag);

// What reading a file found missing: the ids its records name that no record holds, and the
// records cut off by an early end of the file. Gathered on the reading thread while a
// CScoreLoadDamageScope lives; outside one nothing is gathered.
struct TScoreLoadDamage
{
    std::vector<DWORD> missingIds; // sorted, each id once
    int nCutRecords = 0;

    bool IsDamaged() const { return !missingIds.empty() || nCutRecords > 0; }
};

class CScoreLoadDamageScope
{
public:
    explicit CScoreLoadDamageScope(TScoreLoadDamage& damage);
    ~CScoreLoadDamageScope();
    CScoreLoadDamageScope(const CScoreLoadDamageScope&) = delete;
    CScoreLoadDamageScope& operator=(const CScoreLoadDamageScope&) = delete;

    static void NoteMissingId(DWORD id);
    static void NoteCutRecord();

private:
    TScoreLoadDamage* m_pOuter;
};

class CScoreObject : public CScoreSyncObject
{
public:
    CScoreObject(DWORD tag, DWORD id);
    ~CScoreObject() override;

    DWORD GetTag() const { return m_tag; }
    DWORD GetObjectId() const { return m_id; }
    void SetObjectId(DWORD id)
    {
        m_id = id;
        NoteObjectIdsChanged();
    }
    // SetObjectId for one of many objects whose ids change together: the caller notes the change
    // once, before any map by id is asked again.
    void SetObjectIdUnnoted(DWORD id) { m_id = id; }
    // A count that grows whenever an object's id changes: a map by id made at one count holds
    // for as long as the count stays.
    static std::uint64_t GetObjectIdGeneration() { return s_idGeneration.load(std::memory_order_relaxed); }
    static void NoteObjectIdsChanged() { s_idGeneration.fetch_add(1, std::memory_order_relaxed); }

    // The value a MIDI-event chunk stores; 0 for every other object.
    virtual int GetMidiValue() const { return 0; }
    // The note sounds once, as its MIDI twin plays (half its length, its instrument): the
    // preview of an entered or changed note. Without a twin only the previous preview ends.
    static void PlayNote(const CNoteBaseChunk& note);

    virtual bool IsSelected() const { return m_bSelected; }
    virtual void Select()
    {
        m_bSelected = true;
        SyncFlagged();
    }
    virtual void Deselect()
    {
        m_bSelected = false;
        SyncFlagged();
    }
    virtual bool IsHighlighted() const { return m_bHighlighted; }
    virtual void Highlight() { m_bHighlighted = true; }
    virtual void Unhighlight() { m_bHighlighted = false; }
    virtual bool IsMarked() const { return m_bMarked; }
    // Containers also set the value on everything they contain.
    virtual void SetMarked(bool bMarked)
    {
        m_bMarked = bMarked;
        SyncFlagged();
    }
    // Base: marked = selected. Containers are marked when anything inside them is. The three
    // flags carry names (selected, highlighted, marked), so the update of the third is named for
    // the marked flag it sets.
    virtual bool UpdateMarked();

    // Reads the record body (after the frame); stores the ids of linked objects in the rows.
    virtual void Read(CZAVReader& reader);
    // Receives one object named by a pending id and stores it where it belongs. An object of a
    // kind the class does not expect is refused.
    virtual void AttachChild(CScoreObject* pObject);
    // An object left incomplete after loading takes itself out of its owner, adds what it removed
    // (itself included) to the list when one is given, deletes itself and answers true; the caller
    // must not touch it afterwards.
    virtual bool DropIfIncomplete(CScoreObjectList* pRemoved);
    // Completes the object once every object of its load is linked.
    virtual void AfterLoad() { }
    // Appends the object and, for containers, everything below it (contents first).
    virtual void CollectObjects(CScoreObjectList& objects);
    // Whether a container (or the score) holds the object and will delete it. A loaded object that
    // nothing owns after linking is an orphan of a damaged file; the loader deletes it.
    virtual bool IsOwned() const { return false; }

    // For each row in order and each id of a row in order: the object of that id, when the map
    // has one, reaches AttachChild. Id 0 names no object; ids without an object are skipped.
    void LinkIds(const CScoreIdMap& idMap);
    // Asks the cache for the objects LinkIds will hand to AttachChild, so that a walk over a
    // large load waits for them while it links the objects before.
    void PrefetchLinkedObjects(const CScoreIdMap& idMap) const;
    bool HasLinkId(int nRow, DWORD id) const;

    // Pending link ids: rows of ids whose meaning each class defines.
    int GetLinkRowCount() const { return m_linkBlock.empty() ? 0 : int(m_linkBlock[0]); }
    // The id at an index of a row, 0 outside the rows.
    DWORD GetLinkId(int nRow, int nIndex) const;
    CLinkRow GetLinkRow(int nRow) const;
    // Exactly n rows: extra rows dropped, missing rows added empty.
    void ShapeLinkRows(int nRows);
    // A row of exactly n entries (new entries 0); the row is created when missing.
    void SizeLinkRow(int nRow, int nEntries);
    // ShapeLinkRows(shape.nRows), then SizeLinkRow of every row the shape sizes; an object without
    // rows gets them in one step.
    void ShapeLinkRows(const TLinkRowShape& shape);
    void SetLinkId(int nRow, int nIndex, DWORD id)
    {
        // Most calls write into a row already sized: no row is added or grown.
        if (nRow >= 0 && nIndex >= 0 && nRow < GetLinkRowCount()) {
            DWORD* pBlock = m_linkBlock.data();
            const DWORD nStart = nRow == 0 ? 0 : pBlock[nRow];
            if (DWORD(nIndex) < pBlock[nRow + 1] - nStart) {
                pBlock[std::size_t(pBlock[0]) + 1 + nStart + DWORD(nIndex)] = id;
                return;
            }
        }
        SetLinkIdGrowing(nRow, nIndex, id);
    }
    void AddLinkId(int nRow, DWORD id);
    void ClearLinkRow(int nRow);

    // Calls the visitor with every living object that is selected or marked, or whose subclass
    // holds a flag that marks it (a measure selected whole), in no particular order. Marking a
    // part visits these alone, not every object of the part. The visitor must not change flags.
    static void VisitFlaggedObjects(const std::function<void(CScoreObject*)>& visit);

protected:
    // A subclass's own flag that makes the object marked (a measure selected whole).
    void SetMarkingFlag(bool bSet)
    {
        m_bMarkingFlag = bSet;
        SyncFlagged();
    }

private:
    // Keeps the object in the set of flagged objects while any of its flags is set.
    void SyncFlagged()
    {
        if ((m_bSelected || m_bMarked || m_bMarkingFlag) != m_bFlagged)
            ChangeFlagged();
    }
    void ChangeFlagged();

    static inline std::atomic<std::uint64_t> s_idGeneration { 0 };

    DWORD m_tag;
    DWORD m_id;
    // Rows needing at least n of them.
    void EnsureLinkRows(int nRows);
    // SetLinkId where the row is missing or too short.
    void SetLinkIdGrowing(int nRow, int nIndex, DWORD id);
    std::size_t LinkRowStart(int nRow) const { return nRow == 0 ? 0 : m_linkBlock[std::size_t(nRow)]; }
    std::size_t LinkRowEnd(int nRow) const { return m_linkBlock[std::size_t(nRow) + 1]; }
    std::size_t LinkDataBase() const { return std::size_t(GetLinkRowCount()) + 1; }
    void ShiftLinkRowEnds(int nFromRow, std::ptrdiff_t nDelta);

    // Every pending row in one block (one allocation an object, not one a row): the row count,
    // then the end of each row's ids, then the ids of all rows in row order. Empty: no rows.
    CLinkIdBlock m_linkBlock;
    bool m_bSelected = false;
    bool m_bHighlighted = false;
    bool m_bMarked = false;
    bool m_bMarkingFlag = false;
    // Listed in the set of flagged objects.
    bool m_bFlagged = false;
};

// The first position of each id in one pending-id row, so that linking the ids of a long row is
// linear: short rows are searched, long ones indexed once. The index follows the row's size; it is
// reset when the row is read again.
class CLinkPositionIndex
{
public:
    // The first position of the id in the object's row, -1 when the row does not hold it.
    int Find(const CScoreObject& object, int nRow, DWORD id);
    void Reset();

private:
    std::vector<std::pair<DWORD, int>> m_positions;
    int m_nRow = -1;
    std::size_t m_nIndexedSize = 0;
};

} // namespace qm
