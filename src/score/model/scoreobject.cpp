#include "score/model/scoreobject.h"

#include "midi/model/midinote.h"
#include "midi/model/spellpitch.h"
#include "score/model/scorelogging.h"
#include "score/symbols/notechunk.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qm {

void CScoreObject::PlayNote(const CNoteBaseChunk& note)
{
    if (const CMidiNote* pMidi = note.GetMidiNote())
        PlayNotePreview(pMidi->GetKey(), pMidi->GetDuration() / 2, pMidi->GetInstrumentId(), false);
    else
        PlayNotePreview(0, 0, 0, false);
}

namespace {

// The row entry LinkIds is attaching: the child's checks that the object lists it need no search
// of the row (a staff lists thousands of spanners).
struct TLinkingEntry
{
    const CScoreObject* pObject = nullptr;
    std::size_t nRow = 0;
    std::size_t nIndex = 0;
};
thread_local TLinkingEntry g_linkingEntry;
thread_local TScoreLoadDamage* g_pLoadDamage = nullptr;

} // namespace

CScoreIdMap::CScoreIdMap(std::initializer_list<std::pair<DWORD, CScoreObject*>> entries)
{
    reserve(entries.size());
    for (const auto& entry : entries) {
        if (find(entry.first) == end())
            (*this)[entry.first] = entry.second;
    }
}

void CScoreIdMap::clear()
{
    m_slots.clear();
    m_nSize = 0;
    m_bDirect = false;
    m_directBase = 0;
}

void CScoreIdMap::reserve(std::size_t nCount)
{
    if (m_bDirect)
        return;
    // At most half full.
    std::size_t nSlots = 16;
    while (nSlots < 2 * nCount)
        nSlots *= 2;
    if (nSlots > m_slots.size())
        Rehash(nSlots);
}

void CScoreIdMap::ReserveRange(DWORD first, DWORD last, std::size_t nCount)
{
    constexpr std::size_t kDirectSlotsPerId = 4;
    constexpr std::size_t kDirectSlack = 64;
    const std::size_t nSpan = first <= last ? std::size_t(last - first) + 1 : 0;
    if (m_nSize != 0 || nSpan == 0 || nSpan > kDirectSlotsPerId * nCount + kDirectSlack) {
        reserve(nCount);
        return;
    }
    m_slots.assign(nSpan, TEntry());
    m_bDirect = true;
    m_directBase = first;
}

std::size_t CScoreIdMap::SlotOf(DWORD id) const
{
    // Fibonacci hashing: consecutive ids spread over the table.
    return std::size_t((std::uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
}

void CScoreIdMap::Rehash(std::size_t nSlots)
{
    std::vector<TEntry> old;
    old.swap(m_slots);
    m_bDirect = false;
    m_slots.assign(nSlots, TEntry());
    for (const TEntry& entry : old) {
        if (!entry.bUsed)
            continue;
        std::size_t i = SlotOf(entry.first);
        while (m_slots[i].bUsed)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = entry;
    }
}

CScoreObject*& CScoreIdMap::InsertHashed(DWORD id)
{
    if (m_bDirect) {
        // An id outside the range: the entries move into the hashed table.
        std::size_t nSlots = 16;
        while (nSlots < 2 * (m_nSize + 1))
            nSlots *= 2;
        Rehash(nSlots);
    }
    if (2 * (m_nSize + 1) > m_slots.size())
        Rehash(std::max<std::size_t>(16, 2 * m_slots.size()));
    std::size_t i = SlotOf(id);
    while (m_slots[i].bUsed) {
        if (m_slots[i].first == id)
            return m_slots[i].second;
        i = (i + 1) & (m_slots.size() - 1);
    }
    m_slots[i].bUsed = true;
    m_slots[i].first = id;
    m_slots[i].second = nullptr;
    ++m_nSize;
    return m_slots[i].second;
}

CScoreIdMap::const_iterator CScoreIdMap::FindHashed(DWORD id) const
{
    if (m_slots.empty())
        return end();
    std::size_t i = SlotOf(id);
    while (m_slots[i].bUsed) {
        if (m_slots[i].first == id)
            return &m_slots[i];
        i = (i + 1) & (m_slots.size() - 1);
    }
    return end();
}

CScoreObject* CScoreIdMap::at(DWORD id) const
{
    const const_iterator it = find(id);
    if (it == end())
        throw std::out_of_range("no object of that id");
    return it->second;
}

DWORD NextObjectId(DWORD& counter)
{
    // One atomic step: recognition workers draw ids from one document counter at the same time.
    DWORD id = __atomic_add_fetch(&counter, 1u, __ATOMIC_RELAXED);
    if (id == 0)
        id = __atomic_add_fetch(&counter, 1u, __ATOMIC_RELAXED);
    return id;
}

QString ScoreTagText(DWORD tag)
{
    QString text;
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        const char c = char((tag >> nShift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    }
    return text;
}

CScoreObject::CScoreObject(DWORD tag, DWORD id)
    : m_tag(tag)
    , m_id(id)
{
}

CScoreObject::~CScoreObject()
{
    if (m_bFlagged) {
        m_bSelected = m_bMarked = m_bMarkingFlag = false;
        ChangeFlagged();
    }
}

namespace {

// The flagged objects, hashed by address into one array probed in turn: every clef is flagged from
// its construction, so a load inserts and a close erases one entry per clef, and a node allocated
// for each (as a node-based set does) cost a load more than its clefs' reading.
class CFlaggedObjectSet
{
public:
    void Insert(CScoreObject* pObject)
    {
        if ((m_nSize + 1) * 2 > m_slots.size())
            Grow();
        std::size_t i = Home(pObject);
        while (m_slots[i]) {
            if (m_slots[i] == pObject)
                return;
            i = (i + 1) & m_nMask;
        }
        m_slots[i] = pObject;
        ++m_nSize;
    }
    void Erase(const CScoreObject* pObject)
    {
        if (m_slots.empty())
            return;
        std::size_t i = Home(pObject);
        while (m_slots[i] != pObject) {
            if (!m_slots[i])
                return;
            i = (i + 1) & m_nMask;
        }
        // The entries after the hole that may stand in it (their home is not between the hole and
        // them) move back, so that no search stops at the hole before reaching them.
        for (std::size_t j = (i + 1) & m_nMask; m_slots[j]; j = (j + 1) & m_nMask) {
            if (((j - Home(m_slots[j])) & m_nMask) >= ((j - i) & m_nMask)) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = nullptr;
        --m_nSize;
    }
    template <typename TVisit> void Visit(const TVisit& visit) const
    {
        for (CScoreObject* pObject : m_slots) {
            if (pObject)
                visit(pObject);
        }
    }

private:
    std::size_t Home(const CScoreObject* pObject) const
    {
        return std::size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(pObject)) * 0x9E3779B97F4A7C15ull)
                   >> m_nShift)
            & m_nMask;
    }
    void Grow()
    {
        std::vector<CScoreObject*> old(std::max<std::size_t>(m_slots.size() * 2, 64), nullptr);
        old.swap(m_slots);
        m_nMask = m_slots.size() - 1;
        m_nShift = 64;
        for (std::size_t n = m_slots.size(); n > 1; n >>= 1)
            --m_nShift;
        m_nSize = 0;
        for (CScoreObject* pObject : old) {
            if (pObject)
                Insert(pObject);
        }
    }

    std::vector<CScoreObject*> m_slots;
    std::size_t m_nSize = 0;
    std::size_t m_nMask = 0;
    int m_nShift = 64;
};

// Flags change on the editing thread; the lock keeps the set whole when objects of another
// thread's score are destroyed flagged.
struct TFlaggedObjects
{
    std::mutex mutex;
    CFlaggedObjectSet objects;
};

TFlaggedObjects& FlaggedObjects()
{
    static TFlaggedObjects* pFlagged = new TFlaggedObjects;
    return *pFlagged;
}

} // namespace

void CScoreObject::ChangeFlagged()
{
    TFlaggedObjects& flagged = FlaggedObjects();
    const std::lock_guard<std::mutex> lock(flagged.mutex);
    m_bFlagged = m_bSelected || m_bMarked || m_bMarkingFlag;
    if (m_bFlagged)
        flagged.objects.Insert(this);
    else
        flagged.objects.Erase(this);
}

void CScoreObject::VisitFlaggedObjects(const std::function<void(CScoreObject*)>& visit)
{
    TFlaggedObjects& flagged = FlaggedObjects();
    const std::lock_guard<std::mutex> lock(flagged.mutex);
    flagged.objects.Visit(visit);
}

bool CScoreObject::UpdateMarked()
{
    m_bMarked = m_bSelected;
    SyncFlagged();
    return m_bMarked;
}

void CScoreObject::Read(CZAVReader& /*reader*/) { }

void CScoreObject::AttachChild(CScoreObject* /*pObject*/) { }

bool CScoreObject::DropIfIncomplete(CScoreObjectList* /*pRemoved*/)
{
    return false;
}

void CScoreObject::CollectObjects(CScoreObjectList& objects)
{
    objects.push_back(this);
}

CScoreLoadDamageScope::CScoreLoadDamageScope(TScoreLoadDamage& damage)
    : m_pOuter(g_pLoadDamage)
{
    g_pLoadDamage = &damage;
}

CScoreLoadDamageScope::~CScoreLoadDamageScope()
{
    g_pLoadDamage = m_pOuter;
}

void CScoreLoadDamageScope::NoteMissingId(DWORD id)
{
    if (!g_pLoadDamage)
        return;
    std::vector<DWORD>& ids = g_pLoadDamage->missingIds;
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        ids.insert(at, id);
}

void CScoreLoadDamageScope::NoteCutRecord()
{
    if (g_pLoadDamage)
        ++g_pLoadDamage->nCutRecords;
}

void CScoreObject::LinkIds(const CScoreIdMap& idMap)
{
    // The entry HasLinkId sees is put back once the object is done: nothing reads it between two
    // calls of AttachChild.
    const TLinkingEntry outer = g_linkingEntry;
    // The ids of all rows are scanned as one run (most are in short rows, many are 0); the row of
    // an id is found only when it names an object. AttachChild may reshape the rows, so the block
    // is read again after each call, and the scan goes on after the same row and index.
    const DWORD* pBlock = m_linkBlock.data();
    std::size_t nRows = std::size_t(GetLinkRowCount());
    std::size_t nBase = nRows + 1;
    std::size_t nEnd = nRows == 0 ? 0 : pBlock[nRows];
    std::size_t nRow = 0;
    std::size_t nNext = 0;
    while (nNext < nEnd) {
        const std::size_t nPos = nNext++;
        const DWORD id = pBlock[nBase + nPos];
        if (id == 0)
            continue;
        const auto it = idMap.find(id);
        if (it == idMap.end() || !it->second) {
            qCWarning(lcScoreModel) << "link dropped:" << ScoreTagText(m_tag) << m_id
                                    << "names missing object" << id;
            CScoreLoadDamageScope::NoteMissingId(id);
            continue;
        }
        if (it->second == this)
            continue;
        // Rows end in order; an empty row ends where the one before it does.
        while (pBlock[nRow + 1] <= nPos)
            ++nRow;
        const std::size_t nIndex = nPos - (nRow == 0 ? 0 : pBlock[nRow]);
        g_linkingEntry = { this, nRow, nIndex };
        AttachChild(it->second);
        pBlock = m_linkBlock.data();
        nRows = std::size_t(GetLinkRowCount());
        if (nRow >= nRows)
            break;
        nBase = nRows + 1;
        nEnd = pBlock[nRows];
        // The next index of the same row, or the start of the next row when the row is done.
        const std::size_t nRowStart = nRow == 0 ? 0 : pBlock[nRow];
        nNext = std::min(nRowStart + nIndex + 1, std::size_t(pBlock[nRow + 1]));
    }
    g_linkingEntry = outer;
}

void CScoreObject::PrefetchLinkedObjects(const CScoreIdMap& idMap) const
{
    const std::size_t nRows = std::size_t(GetLinkRowCount());
    if (nRows == 0)
        return;
    const DWORD* pIds = m_linkBlock.data() + nRows + 1;
    const std::size_t nIds = m_linkBlock[nRows];
    for (std::size_t i = 0; i < nIds; ++i) {
        if (pIds[i] == 0)
            continue;
        const auto it = idMap.find(pIds[i]);
        if (it != idMap.end())
            PrefetchScoreObject(it->second);
    }
}

bool CScoreObject::HasLinkId(int nRow, DWORD id) const
{
    if (nRow < 0 || nRow >= GetLinkRowCount())
        return false;
    const CLinkRow row = GetLinkRow(nRow);
    // Checked again, as AttachChild may have reshaped the row.
    if (g_linkingEntry.pObject == this && g_linkingEntry.nRow == std::size_t(nRow)
        && g_linkingEntry.nIndex < row.size() && row[g_linkingEntry.nIndex] == id)
        return true;
    return std::find(row.begin(), row.end(), id) != row.end();
}

DWORD CScoreObject::GetLinkId(int nRow, int nIndex) const
{
    if (nRow < 0 || nRow >= GetLinkRowCount() || nIndex < 0)
        return 0;
    const std::size_t nStart = LinkRowStart(nRow);
    if (std::size_t(nIndex) >= LinkRowEnd(nRow) - nStart)
        return 0;
    return m_linkBlock[LinkDataBase() + nStart + std::size_t(nIndex)];
}

CLinkRow CScoreObject::GetLinkRow(int nRow) const
{
    if (nRow < 0 || nRow >= GetLinkRowCount())
        return CLinkRow();
    const std::size_t nStart = LinkRowStart(nRow);
    return CLinkRow(m_linkBlock.data() + LinkDataBase() + nStart, LinkRowEnd(nRow) - nStart);
}

void CScoreObject::EnsureLinkRows(int nRows)
{
    const int nHave = GetLinkRowCount();
    if (nRows <= nHave)
        return;
    if (nHave == 0) {
        m_linkBlock.assign(std::size_t(nRows) + 1, 0);
    } else {
        const DWORD dataEnd = m_linkBlock[std::size_t(nHave)];
        m_linkBlock.insert(m_linkBlock.begin() + nHave + 1, std::size_t(nRows - nHave), dataEnd);
    }
    m_linkBlock[0] = DWORD(nRows);
}

void CScoreObject::ShiftLinkRowEnds(int nFromRow, std::ptrdiff_t nDelta)
{
    // Read once: the ends are written through a pointer of the same type as the count.
    DWORD* pBlock = m_linkBlock.data();
    const std::size_t nRows = pBlock[0];
    for (std::size_t nRow = std::size_t(nFromRow); nRow < nRows; ++nRow)
        pBlock[nRow + 1] += DWORD(nDelta);
}

void CScoreObject::ShapeLinkRows(int nRows)
{
    nRows = std::max(nRows, 0);
    const int nHave = GetLinkRowCount();
    if (nRows >= nHave) {
        EnsureLinkRows(nRows);
        return;
    }
    if (nRows == 0) {
        m_linkBlock.clear();
        return;
    }
    const std::size_t nKeptEnd = LinkDataBase() + LinkRowEnd(nRows - 1);
    m_linkBlock.erase(m_linkBlock.begin() + nKeptEnd, m_linkBlock.end());
    m_linkBlock.erase(m_linkBlock.begin() + 1 + nRows, m_linkBlock.begin() + 1 + nHave);
    m_linkBlock[0] = DWORD(nRows);
}

void CScoreObject::SizeLinkRow(int nRow, int nEntries)
{
    if (nRow < 0)
        return;
    if (nRow >= GetLinkRowCount())
        EnsureLinkRows(nRow + 1);
    const std::size_t nWanted = std::size_t(std::max(nEntries, 0));
    // Read once: the ends are written through a pointer of the same type as the counts.
    const DWORD* pBlock = m_linkBlock.data();
    const std::size_t nRows = pBlock[0];
    const std::size_t nStart = nRow == 0 ? 0 : pBlock[nRow];
    const std::size_t nEnd = pBlock[nRow + 1];
    const std::size_t nSize = nEnd - nStart;
    if (nWanted == nSize)
        return;
    const std::size_t nRowEnd = nRows + 1 + nEnd;
    if (nWanted > nSize)
        m_linkBlock.insert(m_linkBlock.begin() + nRowEnd, nWanted - nSize, 0);
    else
        m_linkBlock.erase(m_linkBlock.begin() + (nRowEnd - (nSize - nWanted)), m_linkBlock.begin() + nRowEnd);
    DWORD* pEnds = m_linkBlock.data() + 1;
    const DWORD delta = DWORD(nWanted - nSize);
    for (std::size_t r = std::size_t(nRow); r < nRows; ++r)
        pEnds[r] += delta;
}

void CScoreObject::ShapeLinkRows(const TLinkRowShape& shape)
{
    const int nRows = std::max(shape.nRows, 0);
    if (m_linkBlock.empty()) {
        // Without rows, and every sized row among them: the count, the ends and the zero ids in
        // one block, each entry written once.
        const std::array<int, TLinkRowShape::MAX_SIZED_ROWS>& sizes = shape.sizes;
        static_assert(TLinkRowShape::MAX_SIZED_ROWS == 4, "the sizes are read one by one");
        const bool bInside = (sizes[0] < 0 || nRows > 0) && (sizes[1] < 0 || nRows > 1)
            && (sizes[2] < 0 || nRows > 2) && (sizes[3] < 0 || nRows > 3);
        if (bInside) {
            if (nRows == 0)
                return;
            const std::size_t nCounted
                = std::min<std::size_t>(std::size_t(nRows), TLinkRowShape::MAX_SIZED_ROWS);
            std::size_t nIds = 0;
            for (std::size_t r = 0; r < nCounted; ++r)
                nIds += std::size_t(std::max(sizes[r], 0));
            DWORD* pBlock = m_linkBlock.resize_for_overwrite(std::size_t(nRows) + 1 + nIds);
            pBlock[0] = DWORD(nRows);
            DWORD end = 0;
            for (std::size_t r = 0; r < nCounted; ++r) {
                end += DWORD(std::max(sizes[r], 0));
                pBlock[r + 1] = end;
            }
            for (std::size_t r = nCounted; r < std::size_t(nRows); ++r)
                pBlock[r + 1] = end;
            std::fill(pBlock + nRows + 1, pBlock + nRows + 1 + nIds, 0);
            return;
        }
    }
    ShapeLinkRows(nRows);
    for (std::size_t r = 0; r < TLinkRowShape::MAX_SIZED_ROWS; ++r) {
        if (shape.sizes[r] >= 0)
            SizeLinkRow(int(r), shape.sizes[r]);
    }
}

void CScoreObject::SetLinkIdGrowing(int nRow, int nIndex, DWORD id)
{
    if (nRow < 0 || nIndex < 0)
        return;
    SizeLinkRow(nRow, nIndex + 1);
    m_linkBlock[LinkDataBase() + LinkRowStart(nRow) + std::size_t(nIndex)] = id;
}

void CScoreObject::AddLinkId(int nRow, DWORD id)
{
    if (nRow < 0)
        return;
    EnsureLinkRows(nRow + 1);
    const std::size_t nRows = m_linkBlock[0];
    m_linkBlock.insert(m_linkBlock.begin() + (nRows + 1 + m_linkBlock[std::size_t(nRow) + 1]), 1, id);
    ShiftLinkRowEnds(nRow, 1);
}

void CScoreObject::ClearLinkRow(int nRow)
{
    if (nRow >= 0 && nRow < GetLinkRowCount())
        SizeLinkRow(nRow, 0);
}

int CLinkPositionIndex::Find(const CScoreObject& object, int nRow, DWORD id)
{
    constexpr std::size_t kSearchedRowSize = 16;
    const CLinkRow row = object.GetLinkRow(nRow);
    if (row.size() <= kSearchedRowSize) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] == id)
                return int(i);
        }
        return -1;
    }
    if (nRow != m_nRow || row.size() != m_nIndexedSize) {
        // Sorted by id, then position: the first entry of an id holds its first position.
        m_positions.clear();
        m_positions.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            m_positions.emplace_back(row[i], int(i));
        std::sort(m_positions.begin(), m_positions.end());
        m_nRow = nRow;
        m_nIndexedSize = row.size();
    }
    const auto it = std::lower_bound(m_positions.begin(), m_positions.end(), id,
        [](const std::pair<DWORD, int>& entry, DWORD key) { return entry.first < key; });
    return it == m_positions.end() || it->first != id ? -1 : it->second;
}

void CLinkPositionIndex::Reset()
{
    std::vector<std::pair<DWORD, int>>().swap(m_positions);
    m_nRow = -1;
    m_nIndexedSize = 0;
}

} // namespace qm
