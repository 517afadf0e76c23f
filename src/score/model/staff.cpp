/*
 * Keeps one staff's measures, spanners and voice settings and derives from them the clefs, keys
 * and dynamics in force in each bar. Loading goes in stages: Read stores ids and empty slots,
 * AttachChild puts objects to the ids, and AfterLoad fills gaps, rebuilds spanners and relinks the
 * chains. Measures sit in slots indexed by bar, and a slot may be empty. The spanner list is the
 * master; a sorted pointer lookup and an id map are caches beside it, so changes to the list must
 * update or drop them. Voice settings are stored here, but a live MIDI instrument overrides them
 * when they are read or saved.
 */
#include "score/model/staff.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/miditrack.h"
#include "resources/resourcestrings.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

namespace qm {

const DWORD CStaff::TAG = MakeZAVTag("staf");

QM_REGISTER_SCORE_CLASSES(CStaff)
{
    // The factory makes a staff that has nothing but its id; the loading stages fill in the rest.
    registry.Register(
        CStaff::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CStaff>(args.id);
        },
        SCORE_ROLE_RECORD);
}

namespace {

constexpr UINT kStaffIdsOssiaTop = 63065;
constexpr UINT kStaffIdsOssiaBottom = 63066;

// Up to this many spanners a staff searches its list; beyond, it keeps a lookup.
constexpr std::size_t kSearchedSpannerCount = 16;

// Calls the visitor with every slot of the list in order (empty ones too), each measure, its
// chunk list and its chunks asked from memory a few measures ahead: the walks over a staff's
// measures read every chunk, and the chunks of a large score do not stay in the cache.
template <typename TVisit>
void VisitMeasuresPrefetched(const std::vector<CMeasure*>& measures, TVisit&& visit)
{
    // Each measure passes three stages before its visit. At index 0 the object of measure 3, the
    // chunk list of measure 2 and the chunks of measure 1 are requested, then measure 0 is
    // visited. The object must come first, as the later stages read from it.
    constexpr std::size_t kMeasuresAhead = 3;
    constexpr std::size_t kListsAhead = 2;
    constexpr std::size_t kChunksAhead = 1;
    const std::size_t nCount = measures.size();
    for (std::size_t i = 0; i < nCount; ++i) {
        if (i + kMeasuresAhead < nCount)
            PrefetchScoreObject(measures[i + kMeasuresAhead]);
        if (i + kListsAhead < nCount && measures[i + kListsAhead])
            measures[i + kListsAhead]->PrefetchChunkList();
        if (i + kChunksAhead < nCount && measures[i + kChunksAhead])
            measures[i + kChunksAhead]->PrefetchChunks();
        visit(measures[i]);
    }
}

// The row becomes the ids, sized once.
void StaffSetLinkRow(CScoreObject& object, int nRow, const std::vector<DWORD>& ids)
{
    object.ClearLinkRow(nRow);
    object.SizeLinkRow(nRow, int(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i)
        object.SetLinkId(nRow, int(i), ids[i]);
}

// Reads the fields in the order StaffWriteVoice writes them. Files older than the mix fields end
// after the program, and the voice keeps the volume, pan, mute and solo it had.
void StaffReadVoice(CZAVReader& reader, TStaffVoice& voice)
{
    const int nVersion = reader.GetVersion();
    voice.port = reader.ReadU32();
    voice.channel = reader.ReadU8();
    voice.bFixedChannel = reader.ReadBool();
    // The four bytes go through a signed 32-bit local, so a transposition of -12 comes back as
    // -12.
    std::int32_t nTransposition = 0;
    reader.Read(nTransposition, 4);
    voice.nTransposition = nTransposition;
    voice.program = reader.ReadU8();
    if (nVersion < CStaff::VOICE_MIX_VERSION)
        return;
    // Files of versions 527 to 529 always hold volume and pan.
    const BYTE presence = nVersion >= CStaff::VOICE_PRESENCE_VERSION ? reader.ReadU8() : BYTE(3);
    // Bit 1 announces a volume byte and bit 2 a pan byte. A presence of 2 means that only the pan
    // byte follows, so reading a volume regardless would shift everything after it.
    voice.bHasVolume = (presence & 1) != 0;
    if (voice.bHasVolume)
        voice.volume = reader.ReadU8();
    voice.bHasPan = (presence & 2) != 0;
    if (voice.bHasPan)
        voice.pan = reader.ReadU8();
    voice.bMute = reader.ReadBool();
    voice.bSolo = reader.ReadBool();
}

void StaffWriteVoice(CZAVWriter& writer, const TStaffVoice& voice)
{
    writer.Write(voice.port, 4);
    writer.Write(voice.channel, 1);
    writer.Write(voice.bFixedChannel ? 1 : 0, 1);
    writer.Write(DWORD(voice.nTransposition), 4);
    writer.Write(voice.program, 1);
    // The presence byte has to precede the optional bytes, since the reader learns from it how
    // many follow: 0 for neither, 3 for both.
    writer.Write((voice.bHasVolume ? 1 : 0) | (voice.bHasPan ? 2 : 0), 1);
    if (voice.bHasVolume)
        writer.Write(voice.volume, 1);
    if (voice.bHasPan)
        writer.Write(voice.pan, 1);
    writer.Write(voice.bMute ? 1 : 0, 1);
    writer.Write(voice.bSolo ? 1 : 0, 1);
}

} // namespace

// Volume and pan count only when set. Two voices without a volume are equal even if one holds a
// leftover 90 and the other 0.
bool TStaffVoice::operator==(const TStaffVoice& other) const
{
    return port == other.port && channel == other.channel && bFixedChannel == other.bFixedChannel
        && nTransposition == other.nTransposition && program == other.program
        && bHasVolume == other.bHasVolume && (!bHasVolume || volume == other.volume)
        && bHasPan == other.bHasPan && (!bHasPan || pan == other.pan) && bMute == other.bMute
        && bSolo == other.bSolo;
}

CStaff::CStaff(DWORD id)
    : CScoreObject(TAG, id)
{
}

CStaff::~CStaff()
{
    // An instrument is unlinked only if it still names this staff, as it may have moved on to
    // another. Only those with their bit set in m_ownedVoiceInstruments are deleted; the others
    // came from elsewhere and are left alone.
    for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice) {
        CMidiInstrument* pInstrument = m_voiceInstruments[std::size_t(nVoice)];
        if (pInstrument && pInstrument->GetStaff() == this)
            pInstrument->SetStaff(nullptr, -1);
        if (pInstrument && (m_ownedVoiceInstruments & (1u << nVoice)) != 0)
            delete pInstrument;
    }
    // The list is swapped into a local and the caches dropped first, so nothing a spanner does
    // while it is destroyed can change the vector being walked.
    std::vector<CLongChunkData*> spanners;
    spanners.swap(m_spanners);
    ForgetSpannerLookup();
    for (CLongChunkData* pSpanner : spanners) {
        if (pSpanner->GetStaff() != this)
            continue;
        // The staff pointer is cleared before Destroy so that the spanner no longer names a staff
        // that is itself being destroyed.
        pSpanner->SetStaffPointer(nullptr);
        pSpanner->Destroy(nullptr);
    }
}

void CStaff::SetMarked(bool bMarked)
{
    CScoreObject::SetMarked(bMarked);
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetMarked(bMarked);
    }
    for (CLongChunkData* pSpanner : m_spanners)
        pSpanner->SetMarked(bMarked);
}

// Measure marks are only read here, not recomputed, so they must be up to date before this call.
// The overload then adds the spanners.
bool CStaff::UpdateMarked()
{
    bool bMeasureMarked = false;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsMarked())
            bMeasureMarked = true;
    }
    return UpdateMarked(bMeasureMarked);
}

// The loop does not stop at the first marked spanner, because UpdateMarked has to run on each one
// to refresh its own mark.
bool CStaff::UpdateMarked(bool bMeasureMarked)
{
    bool bMarked = bMeasureMarked;
    for (CLongChunkData* pSpanner : m_spanners) {
        if (pSpanner->UpdateMarked())
            bMarked = true;
    }
    // The base method is called on purpose: this class's SetMarked would spread the staff's mark
    // to every measure and spanner.
    CScoreObject::SetMarked(bMarked);
    return IsMarked();
}

// Takes the fields in the order WriteRecord puts them. Measures and spanners arrive as ids only;
// their objects are linked later by AttachChild.
void CStaff::Read(CZAVReader& reader)
{
    ShapeLinkRows(LINK_ROW_COUNT);
    SizeLinkRow(ROW_PART, 1);
    m_measurePositions.Reset();
    const int nVersion = reader.GetVersion();
    SetLinkId(ROW_PART, 0, reader.ReadU32());
    m_nRowIndex = int(reader.ReadU32());
    reader.ReadCString(m_strName, ZAV_ENCODING_NATIVE);
    reader.ReadCString(m_strShortName, ZAV_ENCODING_NATIVE);
    m_groupFlags = reader.ReadU32();
    m_nTemplate = int(reader.ReadU32());
    m_nKind = reader.ReadU8();
    if (nVersion >= VOICES_VERSION) {
        for (TStaffVoice& voice : m_voices)
            StaffReadVoice(reader, voice);
    }
    // Without a full map in the staff record, the reader's drum set is copied if it has one;
    // failing that, the staff keeps its own.
    if (nVersion >= CDrumSet::FULL_MAP_VERSION)
        m_drumSet.Read(reader);
    else if (const CDrumSet* pDrumSet = reader.GetDrumSet())
        m_drumSet = *pDrumSet;
    std::vector<DWORD> ids;
    reader.ReadIntVector(ids);
    StaffSetLinkRow(*this, ROW_MEASURES, ids);
    // One empty slot is made for each id, so that the position of an id in the link row is also
    // the index of its slot.
    m_measures.assign(ids.size(), nullptr);
    reader.ReadIntVector(ids);
    StaffSetLinkRow(*this, ROW_SPANNERS, ids);
}

void CStaff::AttachChild(CScoreObject* pObject)
{
    if (auto* pSpanner = LinkCast<CLongChunkData>(pObject)) {
        // A spanner listed by two staves stays with the first that took it. A staff holds only
        // spanners that name it as theirs: one that names no staff yet is not in the list.
        const CStaff* pOwner = pSpanner->GetStaff();
        // A spanner is taken when it names no staff, or names this one but is not listed yet, and
        // in both cases only if the file listed its id here. One that names another staff is left
        // there.
        if ((!pOwner || (pOwner == this && !HoldsSpanner(pSpanner)))
            && HasLinkId(ROW_SPANNERS, pSpanner->GetObjectId())) {
            pSpanner->SetStaffPointer(this);
            AppendSpannerToList(pSpanner);
        }
        return;
    }
    if (!pObject || pObject->GetTag() != CMeasure::TAG)
        return;
    auto* pMeasure = LinkCast<CMeasure>(pObject);
    // The slot is found from the position of the id in the row. Only an empty slot is filled, so a
    // second object with the same id does not replace the first.
    const int nBar = m_measurePositions.Find(*this, ROW_MEASURES, pObject->GetObjectId());
    if (pMeasure && nBar >= 0 && nBar < int(m_measures.size()) && !m_measures[std::size_t(nBar)])
        m_measures[std::size_t(nBar)] = pMeasure;
}

void CStaff::AfterLoad()
{
    m_measurePositions.Reset();
    // A staff its manager does not list gets no links at all: its slots are dropped and none of
    // the steps below run.
    if (!IsOwned()) {
        m_measures.clear();
        return;
    }
    // The slots come first because the later steps walk the measures. Spanner segments are rebuilt
    // next, since the layout after that works on them.
    FillMissingMeasures();
    UpdateLongChunks();
    if (!CSpannerLayoutDeferral::IsActive())
        VisitPrefetched(m_spanners, [](CLongChunkData* pSpanner) { pSpanner->LayoutSegments(); });
    // In a document that holds MIDI instruments every voice has its instrument there.
    const CScore* pScore = GetScore();
    if (pScore && pScore->GetOwner() && pScore->GetOwner()->GetInstrumentList()) {
        for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice)
            GetMidiInstrument(nVoice);
    }
    // The visitors of pedal marks are never stored: every mark visits its grand staff again.
    ShareGrandStaffPedals();
    // While clef chaining is deferred only the keys are relinked, without applying them to the
    // measures; otherwise keys and clefs are done together.
    if (CClefChainDeferral::IsActive())
        RelinkKeySignatures(false);
    else
        RelinkChains();
    RelinkDynamics();
    // An ossia staff's stale track names are still in the loader's object list: they drop out with
    // the incomplete objects (CMetaEvChunk::DropIfIncomplete), not here.
    if (!IsOssia())
        SyncTrackName(nullptr);
}

void CStaff::CollectObjects(CScoreObjectList& objects)
{
    for (CLongChunkData* pSpanner : m_spanners)
        pSpanner->CollectObjects(objects);
    CScoreObject::CollectObjects(objects);
}

bool CStaff::IsOwned() const
{
    // Having a manager pointer is not enough: the manager must also list this staff.
    return m_pManager && m_pManager->HoldsStaff(this);
}

void CStaff::Write(CZAVWriter& writer, bool bMarkedOnly, int nFirstColumn, int nLastColumn)
{
    std::vector<CLongChunkData*> marked;
    if (bMarkedOnly)
        std::copy_if(m_spanners.begin(), m_spanners.end(), std::back_inserter(marked),
            [](const CLongChunkData* pSpanner) { return pSpanner->IsMarked(); });
    // The same list supplies the ids in the staff record and the spanner records after it, so the
    // record names exactly the spanners that follow.
    const std::vector<CLongChunkData*>& written = bMarkedOnly ? marked : m_spanners;
    WriteRecord(writer, written, nFirstColumn, nLastColumn);
    for (CLongChunkData* pSpanner : written)
        pSpanner->Write(writer);
}

void CStaff::WriteRecord(CZAVWriter& writer) const
{
    // INT_MAX as the last column means to the end; the overload cuts it down to the last slot.
    WriteRecord(writer, m_spanners, 0, INT_MAX);
}

void CStaff::WriteRecord(
    CZAVWriter& writer, const std::vector<CLongChunkData*>& spanners, int nFirstColumn, int nLastColumn) const
{
    writer.BeginRecord(GetTag(), GetObjectId());
    const CPart* pPart = GetPart();
    writer.WriteObjectId(pPart ? pPart->GetObjectId() : 0);
    writer.Write(DWORD(m_nRowIndex), 4);
    writer.WriteCString(m_strName, ZAV_ENCODING_NATIVE);
    writer.WriteCString(m_strShortName, ZAV_ENCODING_NATIVE);
    writer.Write(m_groupFlags, 4);
    writer.Write(DWORD(m_nTemplate), 4);
    writer.Write(DWORD(m_nKind), 1);
    // The live settings are written and not the stored ones, so changes made on the playing
    // instrument reach the file.
    for (int nVoice = 0; nVoice < VOICE_COUNT; ++nVoice)
        StaffWriteVoice(writer, GetLiveVoice(nVoice));
    m_drumSet.Write(writer);
    // With five slots, columns 0 to INT_MAX become 0 to 4 and a count of 5. For columns 3 to 1 the
    // count is raised from -1 to 0 and the loop does not run.
    const int nFirst = std::max(nFirstColumn, 0);
    const int nEnd = std::min(nLastColumn, int(m_measures.size()) - 1);
    writer.Write(DWORD(std::max(nEnd - nFirst + 1, 0)), 2);
    for (int c = nFirst; c <= nEnd; ++c) {
        const CMeasure* pMeasure = m_measures[std::size_t(c)];
        // An empty slot is written as id 0, so the measures after it keep their bar numbers.
        writer.WriteObjectId(pMeasure ? pMeasure->GetObjectId() : 0);
    }
    writer.Write(DWORD(spanners.size()), 2);
    for (const CLongChunkData* pSpanner : spanners)
        writer.WriteObjectId(pSpanner->GetObjectId());
    writer.EndRecord();
}

// Returns true whenever the staff ends up with the spanner, also if it was listed already; only
// null is refused.
bool CStaff::AddSpanner(CLongChunkData* pSpanner)
{
    if (!pSpanner)
        return false;
    if (pSpanner->GetStaff() != this) {
        // Re-homing calls back here with this staff set.
        pSpanner->SetStaff(this);
        return true;
    }
    if (!HoldsSpanner(pSpanner))
        AppendSpannerToList(pSpanner);
    return true;
}

// Does not look for duplicates, so callers check first. The pointer joins the unsorted tail of the
// lookup, and the id map is extended only while valid. If the id is already there, the earlier
// spanner stays in the map and the repeat is noted.
void CStaff::AppendSpannerToList(CLongChunkData* pSpanner)
{
    m_spanners.push_back(pSpanner);
    if (m_bSpannerLookupValid)
        m_spannerLookup.push_back(pSpanner);
    if (m_bSpannerIdsValid && !m_spannerIds.emplace(pSpanner->GetObjectId(), pSpanner).second)
        m_bSpannerIdsRepeat = true;
}

// Needed whenever the list is replaced or emptied as a whole. m_bSpannerIdsRepeat may stay as it
// is, since FindLongChunkData resets it when it makes the map again.
void CStaff::ForgetSpannerLookup()
{
    m_spannerLookup.clear();
    m_nSortedSpanners = 0;
    m_bSpannerLookupValid = false;
    m_spannerIds.clear();
    m_bSpannerIdsValid = false;
}

void CStaff::RemoveSpanner(CLongChunkData* pSpanner)
{
    m_spanners.erase(std::remove(m_spanners.begin(), m_spanners.end(), pSpanner), m_spanners.end());
    if (m_bSpannerIdsValid) {
        // Another spanner of the same id would take its place: the map is made again then.
        const auto it = m_spannerIds.find(pSpanner ? pSpanner->GetObjectId() : 0);
        // With repeated ids the map cannot tell which spanner should come next for this id, so it
        // is dropped; without them, removing the one entry is enough.
        if (m_bSpannerIdsRepeat)
            m_bSpannerIdsValid = false;
        else if (it != m_spannerIds.end() && it->second == pSpanner)
            m_spannerIds.erase(it);
    }
    if (!m_bSpannerLookupValid)
        return;
    // The appended part first: erasing there leaves the sorted part where it is.
    const auto sortedEnd = m_spannerLookup.begin() + std::ptrdiff_t(m_nSortedSpanners);
    m_spannerLookup.erase(std::remove(sortedEnd, m_spannerLookup.end(), pSpanner), m_spannerLookup.end());
    const auto sortedBegin = m_spannerLookup.begin();
    // The front part is in pointer order, so a binary search finds the entry. With 20 sorted and 3
    // appended pointers, removing a sorted one leaves a sorted count of 19, and the tail begins at
    // 19.
    const auto range = std::equal_range(
        sortedBegin, sortedBegin + std::ptrdiff_t(m_nSortedSpanners), pSpanner, std::less<>());
    // The count is taken before the erase, which invalidates the iterators of the range.
    m_nSortedSpanners -= std::size_t(range.second - range.first);
    m_spannerLookup.erase(range.first, range.second);
}

void CStaff::MoveSpanner(CLongChunkData* pSpanner, int nIndex)
{
    const auto it = std::find(m_spanners.begin(), m_spanners.end(), pSpanner);
    if (!pSpanner || it == m_spanners.end() || nIndex < 0)
        return;
    m_spanners.erase(it);
    // The map answers a repeated id with the first spanner in list order, and the move may change
    // which one that is. The pointer lookup does not depend on list order and stays valid.
    if (m_bSpannerIdsRepeat)
        m_bSpannerIdsValid = false;
    // The index counts positions after the removal. Moving the first of four spanners to index 9
    // is cut to 3, which puts it at the end.
    const std::size_t nAt = std::min(std::size_t(nIndex), m_spanners.size());
    m_spanners.insert(m_spanners.begin() + std::ptrdiff_t(nAt), pSpanner);
}

// Makes or tidies the pointer lookup: a sorted front part of m_nSortedSpanners entries and a short
// unsorted tail of later additions. Short lists are left alone, as HoldsSpanner searches them
// directly.
void CStaff::BuildSpannerLookup() const
{
    if (m_spanners.size() <= kSearchedSpannerCount)
        return;
    // std::less gives a total order over unrelated pointers, which the built-in comparison does
    // not promise.
    const std::less<> before;
    if (!m_bSpannerLookupValid) {
        m_spannerLookup.assign(m_spanners.begin(), m_spanners.end());
        std::sort(m_spannerLookup.begin(), m_spannerLookup.end(), before);
        m_nSortedSpanners = m_spannerLookup.size();
        m_bSpannerLookupValid = true;
    } else if (m_spannerLookup.size() - m_nSortedSpanners > kSearchedSpannerCount) {
        // With 100 sorted pointers and 17 new ones, only the 17 are sorted and then merged in. Up
        // to 16 stay unsorted, so single additions do not cost a sort each.
        const auto sortedEnd = m_spannerLookup.begin() + std::ptrdiff_t(m_nSortedSpanners);
        std::sort(sortedEnd, m_spannerLookup.end(), before);
        std::inplace_merge(m_spannerLookup.begin(), sortedEnd, m_spannerLookup.end(), before);
        m_nSortedSpanners = m_spannerLookup.size();
    }
}

// Compares addresses and never reads the spanner, so callers walking a copied list can ask about
// one that an earlier step deleted.
bool CStaff::HoldsSpanner(const CLongChunkData* pSpanner) const
{
    if (m_spanners.size() <= kSearchedSpannerCount)
        return std::find(m_spanners.begin(), m_spanners.end(), pSpanner) != m_spanners.end();
    BuildSpannerLookup();
    const std::less<> before;
    const auto sortedEnd = m_spannerLookup.begin() + std::ptrdiff_t(m_nSortedSpanners);
    return std::binary_search(m_spannerLookup.begin(), sortedEnd, pSpanner, before)
        || std::find(sortedEnd, m_spannerLookup.end(), pSpanner) != m_spannerLookup.end();
}

CLongChunkData* CStaff::FindLongChunkData(DWORD id) const
{
    if (id == 0)
        return nullptr;
    // Building a staff looks up every new spanner's id: a search of the list would make it
    // quadratic in the spanners.
    if (m_spanners.size() <= kSearchedSpannerCount) {
        for (CLongChunkData* pSpanner : m_spanners) {
            if (pSpanner->GetObjectId() == id)
                return pSpanner;
        }
        return nullptr;
    }
    // The map is keyed by ids, which can change without the list changing. A different generation
    // number therefore makes it stale, even if its valid flag is set.
    const std::uint64_t nGeneration = CScoreObject::GetObjectIdGeneration();
    if (!m_bSpannerIdsValid || m_nSpannerIdsGeneration != nGeneration) {
        m_spannerIds.clear();
        m_spannerIds.reserve(m_spanners.size());
        m_bSpannerIdsRepeat = false;
        for (CLongChunkData* pSpanner : m_spanners) {
            // emplace keeps the first spanner of an id, the same one that the search of a short
            // list would return.
            if (!m_spannerIds.emplace(pSpanner->GetObjectId(), pSpanner).second)
                m_bSpannerIdsRepeat = true;
        }
        m_nSpannerIdsGeneration = nGeneration;
        m_bSpannerIdsValid = true;
    }
    const auto it = m_spannerIds.find(id);
    return it == m_spannerIds.end() ? nullptr : it->second;
}

void CStaff::UpdateLongChunks()
{
    // A rebuild may not change the list, but a copy keeps the walk safe whatever a kind does.
    const std::vector<CLongChunkData*> spanners = m_spanners;
    for (std::size_t i = 0; i < spanners.size(); ++i) {
        if (i + kScoreObjectsAhead < spanners.size())
            PrefetchScoreObject(spanners[i + kScoreObjectsAhead]);
        CLongChunkData* pSpanner = spanners[i];
        // While the list is unchanged the spanner is at its own index: the search (which makes the
        // walk quadratic on a staff of thousands of spanners) is for lists a rebuild changed.
        const bool bHeld = (i < m_spanners.size() && m_spanners[i] == pSpanner) || HoldsSpanner(pSpanner);
        if (bHeld)
            pSpanner->RebuildSegments();
    }
    // The track is flushed once after the whole walk and not after each spanner.
    FlushMidiTrack();
}

void CStaff::FlushMidiTrack() const
{
    if (CMidiTrack* pTrack = GetMidiTrack())
        pTrack->FlushRendering(true);
}

void CStaff::DeleteSpanners(CEditTransaction* pTransaction)
{
    // The part is reformatted only after the last spanner is gone, so the layout work is done
    // once.
    DeleteSpannerList(pTransaction);
    if (CPart* pPart = GetPart())
        pPart->Reformat();
}

void CStaff::DeleteSpannerList(CEditTransaction* pTransaction)
{
    // Each delete takes its spanner out of the list; one that stays (a kind refusing) is passed by.
    std::size_t nSkipped = 0;
    // With A, B and C where B refuses, A goes, B stays and raises nSkipped to 1, then C at index 1
    // goes. One spanner is left, equal to nSkipped, and the loop ends.
    while (m_spanners.size() > nSkipped) {
        CLongChunkData* pSpanner = m_spanners[nSkipped];
        pSpanner->Delete(pTransaction, 0);
        // Only the pointer is compared, because the spanner itself may no longer exist after
        // Delete.
        if (nSkipped < m_spanners.size() && m_spanners[nSkipped] == pSpanner)
            ++nSkipped;
    }
}

void CStaff::DeleteDanglingSpanners(CEditTransaction* pTransaction)
{
    const std::vector<CLongChunkData*> spanners = m_spanners;
    for (CLongChunkData* pSpanner : spanners) {
        // The membership test comes first: an earlier deletion may have taken this spanner along,
        // and then IsValid must not be called on it.
        if (HoldsSpanner(pSpanner) && !pSpanner->IsValid())
            pSpanner->Delete(pTransaction, 0);
    }
}

void CStaff::RebuildSpanners(CEditTransaction* pTransaction)
{
    const std::vector<CLongChunkData*> spanners = m_spanners;
    for (CLongChunkData* pSpanner : spanners) {
        // Rebuilding or deleting an earlier spanner may have removed this one, so membership is
        // checked before each use.
        if (!HoldsSpanner(pSpanner))
            continue;
        pSpanner->RebuildSegments();
        // Completeness is judged after the rebuild, so a spanner is deleted for what its new
        // segments show.
        if (!pSpanner->IsComplete())
            pSpanner->Delete(pTransaction, 0);
    }
    FlushMidiTrack();
}

// Deletes the spanners that have an end before the staff's first vertical event or after its last.
// One walk from each side collects them first, since deleting at once could change the chunk lists
// being read. Returns the number of successful deletions made here.
int CStaff::TrimEnds(CEditTransaction* pTransaction)
{
    std::vector<CLongChunkData*> outside;
    // The ends of one measure before its first vertical event (or after its last); true when the
    // measure holds an event, which ends the walk. Ends at an event's own position stay whatever
    // their order in the chunk list.
    const auto collect = [&](const CMeasure& measure, bool bFront) {
        // The starting values are crossed, so a measure without events keeps nFirst above nLast
        // and bHasEvent is false.
        int nFirst = INT_MAX;
        int nLast = INT_MIN;
        for (const CMeasureChunk* pChunk : measure.GetChunks()) {
            if (pChunk->GetTag() == CVerticalEventChunk::TAG) {
                nFirst = std::min(nFirst, pChunk->GetPosition());
                nLast = std::max(nLast, pChunk->GetPosition());
            }
        }
        const bool bHasEvent = nFirst <= nLast;
        for (const CMeasureChunk* pChunk : measure.GetChunks()) {
            if (!pChunk->IsLongChunkEnd())
                continue;
            // With events at 4 and 20, the front walk collects ends below 4 and the back walk ends
            // above 20. In a measure without events every end is collected.
            if (bHasEvent && (bFront ? pChunk->GetPosition() >= nFirst : pChunk->GetPosition() <= nLast))
                continue;
            CLongChunkData* pSpanner = static_cast<const CLongChunkEnd*>(pChunk)->GetPartner();
            // A spanner with both ends outside turns up twice, so it is added only once.
            if (pSpanner && std::find(outside.begin(), outside.end(), pSpanner) == outside.end())
                outside.push_back(pSpanner);
        }
        return bHasEvent;
    };
    for (int nBar = 0; nBar < GetMeasureCount(); ++nBar) {
        if (GetMeasure(nBar) && collect(*GetMeasure(nBar), true))
            break;
    }
    for (int nBar = GetMeasureCount() - 1; nBar >= 0; --nBar) {
        if (GetMeasure(nBar) && collect(*GetMeasure(nBar), false))
            break;
    }
    int nDeleted = 0;
    for (CLongChunkData* pSpanner : outside) {
        // Deleting one spanner may take others with it (a tuplet with its beam).
        if (HoldsSpanner(pSpanner) && pSpanner->Delete(pTransaction, 0))
            ++nDeleted;
    }
    return nDeleted;
}

void CStaff::RelinkDynamics()
{
    if (!m_bChain)
        return;
    // All links are cleared before the walk, so no bar can pick up a mark from the old chain,
    // possibly one that has since been removed.
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure) {
            pMeasure->SetStartDynamic(nullptr);
            pMeasure->SetEndDynamic(nullptr);
        }
    }
    // The walk starts with no dynamic in force; each measure receives the one from the bar before
    // and returns the one it passes on, and empty slots pass it through unchanged.
    IDynamicContext* pCurrent = nullptr;
    VisitMeasuresPrefetched(m_measures, [&pCurrent](CMeasure* pMeasure) {
        if (pMeasure)
            pCurrent = pMeasure->DeriveDynamics(pCurrent);
    });
}

// The voice instruments are made on first use (GetMidiInstrument): a staff being placed may not be
// in its document yet, and only there does it find the instrument list to take them from.
void CStaff::Init(CSystemManager* pManager, int nRowIndex, int nMeasureCount)
{
    // Only the staff's own side is set here; the manager has to list the staff itself. A negative
    // count gives no slots.
    m_pManager = pManager;
    m_nRowIndex = nRowIndex;
    m_measures.assign(std::size_t(std::max(nMeasureCount, 0)), nullptr);
}

CPart* CStaff::GetPart() const
{
    return m_pManager ? m_pManager->GetPart() : nullptr;
}

CScore* CStaff::GetScore() const
{
    const CPart* pPart = GetPart();
    return pPart ? pPart->GetScore() : nullptr;
}

const CInstrumentTemplates* CStaff::GetInstrumentTemplates() const
{
    const CScore* pScore = m_pManager ? GetScore() : nullptr;
    return pScore ? &pScore->GetInstrumentTemplates() : nullptr;
}

DWORD* CStaff::GetIdCounter() const
{
    CScore* pScore = GetScore();
    return pScore ? pScore->GetIdCounter() : nullptr;
}

int CStaff::GetProgram(int nVoice) const
{
    // Asking for the program can create the voice's instrument, although the method is const. The
    // result is -1 when there is none, as for a voice out of range.
    const CMidiInstrument* pInstrument = GetMidiInstrument(nVoice);
    return pInstrument ? pInstrument->GetProgram() : -1;
}

int CStaff::GetListIndex() const
{
    // INT_MAX stands for a staff without a manager, so it sorts after every placed staff.
    // FillMissingMeasures tests for the same value.
    return m_pManager ? m_pManager->GetStaffIndex(this) : INT_MAX;
}

int CStaff::GetIndex() const
{
    // An ossia staff has no place among the main staves and answers -1, whereas GetListIndex
    // counts it in the full list.
    if (IsOssia())
        return -1;
    return m_pManager ? m_pManager->GetMainStaffIndex(this) : INT_MAX;
}

CMeasure* CStaff::GetMeasure(int nBar) const
{
    // Any index is allowed, so callers can ask for the bar after the last or before the first and
    // get null.
    if (nBar < 0 || nBar >= int(m_measures.size()))
        return nullptr;
    return m_measures[std::size_t(nBar)];
}

void CStaff::SetMeasure(int nBar, CMeasure* pMeasure)
{
    if (nBar < 0)
        return;
    // The list grows to reach the bar. With three slots, setting bar 5 gives six, and bars 3 and 4
    // are empty. A measure that was in the slot is overwritten there but not deleted.
    if (nBar >= int(m_measures.size()))
        m_measures.resize(std::size_t(nBar) + 1, nullptr);
    m_measures[std::size_t(nBar)] = pMeasure;
    if (pMeasure)
        pMeasure->SetStaff(this);
}

void CStaff::InsertMeasure(int nBar, CMeasure* pMeasure)
{
    // The bar is clamped: a negative one inserts at the front and one past the end appends. The
    // bars behind it move up by one.
    const int nAt = std::clamp(nBar, 0, int(m_measures.size()));
    m_measures.insert(m_measures.begin() + nAt, pMeasure);
    if (pMeasure)
        pMeasure->SetStaff(this);
}

CMeasure* CStaff::RemoveMeasureAt(int nBar, bool bKeepSlot)
{
    CMeasure* pMeasure = GetMeasure(nBar);
    if (nBar >= 0 && nBar < int(m_measures.size()))
        m_measures[std::size_t(nBar)] = nullptr;
    // Without bKeepSlot the list is compacted: every empty slot goes, not just this one.
    // EraseMeasureSlot takes out a single slot and leaves other empty ones alone.
    if (!bKeepSlot)
        m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), nullptr), m_measures.end());
    return pMeasure;
}

// The slot stays and becomes empty, so the bars after it keep their index.
void CStaff::ClearMeasureSlot(const CMeasure* pMeasure)
{
    for (CMeasure*& pSlot : m_measures) {
        if (pSlot == pMeasure)
            pSlot = nullptr;
    }
}

CMeasure* CStaff::EraseMeasureSlot(int nBar)
{
    if (nBar < 0 || nBar >= int(m_measures.size()))
        return nullptr;
    CMeasure* pMeasure = m_measures[std::size_t(nBar)];
    m_measures.erase(m_measures.begin() + nBar);
    return pMeasure;
}

void CStaff::ResizeMeasureSlots(int nCount)
{
    // Shrinking only drops pointers; the measures in the cut slots are not deleted.
    m_measures.resize(std::size_t(std::max(nCount, 0)), nullptr);
}

int CStaff::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    // The slot of the measure's bar column first, then a search.
    const CSystem* pSystem = pMeasure->GetSystem();
    // The column's bar index is only a hint and is checked against the slot, because the two can
    // differ while bars are being inserted or removed.
    if (pSystem && GetMeasure(pSystem->GetBarIndex()) == pMeasure)
        return pSystem->GetBarIndex();
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : int(it - m_measures.begin());
}

CMeasure* CStaff::FindMeasure(DWORD id) const
{
    if (id == 0)
        return nullptr;
    const auto it = std::find_if(m_measures.begin(), m_measures.end(),
        [id](const CMeasure* pMeasure) { return pMeasure && pMeasure->GetObjectId() == id; });
    return it == m_measures.end() ? nullptr : *it;
}

CMeasure* CStaff::GetNextMeasure(const CMeasure* pMeasure) const
{
    // Null asks for the first measure, so a walk can begin with null. A measure not on this staff
    // gives null, as does the last one.
    if (!pMeasure)
        return GetMeasure(0);
    const int nIndex = IndexOfMeasure(pMeasure);
    return nIndex < 0 ? nullptr : GetMeasure(nIndex + 1);
}

CMeasure* CStaff::GetPrevMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return GetMeasure(0);
    const int nIndex = IndexOfMeasure(pMeasure);
    return nIndex <= 0 ? nullptr : GetMeasure(nIndex - 1);
}

void CStaff::FillMissingMeasures()
{
    if (!m_pManager)
        return;
    const int nRow = m_pManager->GetStaffIndex(this);
    // INT_MAX means the manager does not list this staff, so there is no row to take measures
    // from.
    if (nRow == INT_MAX)
        return;
    m_nRowIndex = nRow;
    const int nColumns = m_pManager->GetSystemCount();
    // The slots are made anew with one for each bar column, replacing what loading had put there;
    // the columns decide which measure belongs where.
    m_measures.assign(std::size_t(nColumns), nullptr);
    for (int i = 0; i < nColumns; ++i) {
        CSystem* pSystem = m_pManager->GetSystem(i);
        if (!pSystem)
            continue;
        CMeasure* pMeasure = pSystem->GetMeasure(nRow);
        if (!pMeasure) {
            // Hidden, as attaching leaves a new measure; its key, clef and MIDI links come from the
            // chains rebuilt after every slot is filled, so the attach protocol is not run here.
            pMeasure = new CMeasure(m_pManager->NewObjectId());
            pMeasure->SetVisible(false);
            pSystem->SetMeasure(nRow, pMeasure);
        }
        // Goes through SetMeasure so that the measure also learns its staff, whether it was found
        // or just made.
        SetMeasure(i, pMeasure);
    }
}

void CStaff::AppendMeasuresFrom(CStaff& other)
{
    // Appending a staff to itself would push into the vector being walked.
    if (&other == this)
        return;
    for (CMeasure*& pSlot : other.m_measures) {
        // The other staff keeps its number of slots but gives up each measure, so that no measure
        // is listed by two staves.
        CMeasure* pMeasure = pSlot;
        pSlot = nullptr;
        m_measures.push_back(pMeasure);
        if (pMeasure)
            pMeasure->SetStaff(this);
    }
    // Walks a copy, since moving a spanner to this staff can take it out of the other staff's
    // list.
    const std::vector<CLongChunkData*> spanners = other.m_spanners;
    for (CLongChunkData* pSpanner : spanners)
        pSpanner->SetStaff(this);
    other.m_spanners.clear();
    other.ForgetSpannerLookup();
}

CString CStaff::GetName() const
{
    // An ossia staff gets a fixed name for its kind. A main staff uses its own name first, then
    // its template's, and has an empty name outside a score.
    if (m_nKind == KIND_OSSIA_ABOVE)
        return GetResourceString(kStaffIdsOssiaTop);
    if (m_nKind != KIND_MAIN)
        return GetResourceString(kStaffIdsOssiaBottom);
    if (!m_strName.IsEmpty())
        return m_strName;
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetInstrumentTemplateName(m_nTemplate, false) : CString();
}

CString CStaff::GetShortName() const
{
    if (m_nKind != KIND_MAIN)
        return CString();
    if (!m_strShortName.IsEmpty())
        return m_strShortName;
    const CScore* pScore = GetScore();
    return pScore ? pScore->GetInstrumentTemplateName(m_nTemplate, true) : CString();
}

const TStaffVoice& CStaff::GetVoice(int nVoice) const
{
    // An index out of range is clamped, so -1 reads voice 0. SetVoice ignores such an index
    // instead.
    return m_voices[std::size_t(std::clamp(nVoice, 0, VOICE_COUNT - 1))];
}

void CStaff::SetVoice(int nVoice, const TStaffVoice& voice)
{
    if (nVoice < 0 || nVoice >= VOICE_COUNT)
        return;
    // The comparison is with what plays now, taken before the store. If the instrument was muted
    // in the mixer and the new voice is not, the mute is lifted; compared with the stored setting,
    // no change would be seen.
    const TStaffVoice old = GetLiveVoice(nVoice);
    m_voices[std::size_t(nVoice)] = voice;
    CMidiInstrument* pInstrument = LiveVoiceInstrument(nVoice);
    if (!pInstrument)
        return;
    // The live instrument is what plays and what is saved, so it takes every changed setting.
    if (voice.port != old.port)
        pInstrument->SetPort(int(voice.port));
    if (voice.channel != old.channel)
        pInstrument->SetChannel(voice.channel);
    if (voice.bFixedChannel != old.bFixedChannel)
        pInstrument->SetFixedChannel(voice.bFixedChannel);
    // The instrument's own transposition is reset and not given the new value; GetLiveVoice then
    // takes the stored one, because HasOwnTranspose no longer holds. The program below works
    // alike.
    if (voice.nTransposition != old.nTransposition)
        pInstrument->ResetTranspose();
    if (voice.program != old.program)
        pInstrument->SetProgram(CMidiInstrument::kOwnProgramNone);
    if (voice.bHasVolume && (!old.bHasVolume || voice.volume != old.volume))
        pInstrument->SetVolume(voice.volume);
    if (voice.bHasPan && (!old.bHasPan || voice.pan != old.pan))
        pInstrument->SetPan(voice.pan);
    if (voice.bMute != old.bMute)
        pInstrument->SetMute(voice.bMute);
    if (voice.bSolo != old.bSolo)
        pInstrument->SetSolo(voice.bSolo);
}

// Only looks at the slot and creates nothing, so reading or saving settings makes no instruments.
// Null tells the callers to use the stored settings.
CMidiInstrument* CStaff::LiveVoiceInstrument(int nVoice) const
{
    // A free-standing instrument knows no solo and no mixer changes it; a percussion staff plays
    // the list's shared drum instrument, not its voice instruments.
    CMidiInstrument* pInstrument = PeekVoiceInstrument(nVoice);
    return pInstrument && pInstrument->GetList() && !IsPercussion() ? pInstrument : nullptr;
}

TStaffVoice CStaff::GetLiveVoice(int nVoice) const
{
    // Starts from the stored voice and overlays what the instrument knows, so a program or
    // transposition it does not own remains the stored one.
    TStaffVoice voice = GetVoice(nVoice);
    const CMidiInstrument* pInstrument = LiveVoiceInstrument(nVoice);
    if (!pInstrument)
        return voice;
    // The device manager moves an instrument without a fixed channel as the use of channels
    // changes; only a fixed port and channel are the user's.
    voice.bFixedChannel = pInstrument->IsFixedChannel();
    if (voice.bFixedChannel) {
        voice.port = DWORD(pInstrument->GetPort());
        voice.channel = BYTE(pInstrument->GetChannel());
    }
    if (pInstrument->HasOwnTranspose())
        voice.nTransposition = pInstrument->GetTranspose();
    if (pInstrument->HasOwnProgram())
        voice.program = BYTE(pInstrument->GetProgram());
    voice.bHasVolume = pInstrument->IsVolumeSet();
    // An unset volume is given as 0 and not as the instrument's current level; bHasVolume tells
    // the two apart.
    voice.volume = voice.bHasVolume ? BYTE(pInstrument->GetVolume()) : BYTE(0);
    voice.bHasPan = pInstrument->IsPanSet();
    voice.pan = voice.bHasPan ? BYTE(pInstrument->GetPan()) : BYTE(0);
    voice.bMute = pInstrument->IsMuted();
    voice.bSolo = pInstrument->IsSolo();
    return voice;
}

// Returns the instrument of a voice and makes it on first use, even though the method is const.
// The given document's list is preferred, then that of the score's owner; without either, the
// staff makes and owns a free-standing one.
CMidiInstrument* CStaff::GetMidiInstrument(int nVoice, IScoreDocument* pDocument) const
{
    if (nVoice < 0 || nVoice >= VOICE_COUNT)
        return nullptr;
    CMidiInstrumentList* pList = pDocument ? pDocument->GetInstrumentList() : nullptr;
    if (!pList) {
        const CScore* pScore = GetScore();
        const IScoreDocument* pOwner = pScore ? pScore->GetOwner() : nullptr;
        pList = pOwner ? pOwner->GetInstrumentList() : nullptr;
    }
    // Decided before the slot is touched, so a percussion staff never fills its voice slots here.
    // Without a list it has no instrument.
    if (IsPercussion())
        return pList ? pList->GetPercussionInstrument() : nullptr;
    CMidiInstrument*& pSlot = m_voiceInstruments[std::size_t(nVoice)];
    if (pSlot)
        return pSlot;
    CMidiInstrument* pInstrument = pList ? pList->NewInstrument() : new CMidiInstrument();
    // The bit records that this staff must delete the instrument: voice 2 sets the value 4.
    // Instruments from a list get no bit.
    if (!pList)
        m_ownedVoiceInstruments |= 1u << nVoice;
    const TStaffVoice& voice = m_voices[std::size_t(nVoice)];
    pInstrument->SetPort(int(voice.port));
    pInstrument->SetChannel(voice.channel);
    pInstrument->SetFixedChannel(voice.bFixedChannel);
    // The slot is filled before SetStaff, so a call back to this staff for the same voice would
    // find the instrument instead of making a second one.
    pSlot = pInstrument;
    pInstrument->SetStaff(const_cast<CStaff*>(this), nVoice);
    if (voice.bHasVolume)
        pInstrument->SetVolume(voice.volume);
    if (voice.bHasPan)
        pInstrument->SetPan(voice.pan);
    if (voice.bMute)
        pInstrument->SetMute(true);
    if (voice.bSolo)
        pInstrument->SetSolo(true);
    return pInstrument;
}

CMidiInstrument* CStaff::PeekVoiceInstrument(int nVoice) const
{
    return nVoice >= 0 && nVoice < VOICE_COUNT ? m_voiceInstruments[std::size_t(nVoice)] : nullptr;
}

void CStaff::SetVoiceInstrument(CMidiInstrument* pInstrument, int nVoice)
{
    if (nVoice < 0 || nVoice >= VOICE_COUNT)
        return;
    CMidiInstrument*& pSlot = m_voiceInstruments[std::size_t(nVoice)];
    // This return protects an owned instrument: going on would clear its bit and then delete the
    // object that is still in the slot.
    if (pSlot == pInstrument)
        return;
    CMidiInstrument* pOld = pSlot;
    const unsigned ownedBit = 1u << nVoice;
    const bool bOwnedOld = (m_ownedVoiceInstruments & ownedBit) != 0;
    // The bit goes with the old instrument. The new one counts as not owned, so whoever passes it
    // in stays responsible for deleting it.
    m_ownedVoiceInstruments &= ~ownedBit;
    pSlot = pInstrument;
    if (pInstrument)
        pInstrument->SetStaff(this, nVoice);
    // The old instrument is deleted only after the slot holds the new one, so the slot never
    // points at a deleted object.
    if (pOld && bOwnedOld) {
        pOld->SetStaff(nullptr, -1);
        delete pOld;
    }
}

const CClefChunk* CStaff::GetFirstClef() const
{
    const CMeasure* pFirst = GetMeasure(0);
    if (!pFirst)
        return nullptr;
    // The start clef wins. Otherwise a clef chunk at position 0 counts, and the search can stop at
    // the first later position because chunks are ordered by position.
    if (const CClefChunk* pClef = pFirst->GetStartClef())
        return pClef;
    for (const CMeasureChunk* pChunk : pFirst->GetChunks()) {
        if (pChunk->GetPosition() != 0)
            break;
        if (const auto* pClef = dynamic_cast<const CClefChunk*>(pChunk))
            return pClef;
    }
    return nullptr;
}

bool CStaff::IsPercussion() const
{
    // The clef at the start of the first measure decides for the whole staff, so a clef change
    // further on has no effect. Without a first measure or clef the answer is false.
    const CClefChunk* pClef = GetFirstClef();
    return pClef && pClef->GetKind() == CClefChunk::KIND_PERCUSSION;
}

bool CStaff::IsTablature() const
{
    const CClefChunk* pClef = GetFirstClef();
    return pClef && pClef->GetKind() == CClefChunk::KIND_TABLATURE;
}

void CStaff::RelinkClefs()
{
    if (!m_bChain)
        return;
    // Clears the old links in all bars before deriving new ones; ReChainClefs alone leaves them in
    // place while it walks.
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure) {
            pMeasure->SetStartClef(nullptr);
            pMeasure->SetEndClef(nullptr);
        }
    }
    ReChainClefs();
}

void CStaff::ReChainClefs()
{
    if (!m_bChain)
        return;
    CClefChunk* pClef = nullptr;
    VisitMeasuresPrefetched(m_measures, [&pClef](CMeasure* pMeasure) {
        if (pMeasure)
            pClef = pMeasure->DeriveClefs(pClef);
    });
}

void CStaff::RelinkChains()
{
    // With the chain off RelinkClefs returns at once, so the key pass is told to apply the context
    // to the measures itself.
    RelinkKeySignatures(!m_bChain);
    RelinkClefs();
}

// The chain between key signatures is not stored: a key signature finds the one before it through
// the measure before its first user (CKeySignatureChunk::GetPrevious), so relinking only makes
// every measure a user of the key in force.
void CStaff::RelinkKeySignatures(bool bApplyContext)
{
    CKeySignatureChunk* pCurrent = nullptr;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        CKeySignatureChunk* pOwn = pMeasure->GetKeySignature();
        // A key begins where its first user is. If bar 0 is the first user of one key and bar 2 of
        // another, bar 1 is given the first key and bar 3 the second.
        if (pOwn && pMeasure->IsFirstUserOfKeySignature()) {
            pCurrent = pOwn;
            continue;
        }
        // Before the first key there is nothing to hand on, and a bar that already uses the key in
        // force must not be added as its user again.
        if (!pCurrent || pOwn == pCurrent)
            continue;
        // The bar leaves the users of its old key before it joins the new one, so that it is not
        // counted under both.
        if (pOwn)
            CKeySignatureChunk::RemoveMeasure(pOwn, pMeasure, true, nullptr);
        // Measures come in bar order, so appending keeps the users sorted.
        pMeasure->SetKeySignature(pCurrent);
        pCurrent->AddUserDirect(pMeasure);
    }
    if (!bApplyContext)
        return;
    // Runs as a second pass, when every bar already has its final key.
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ApplyContext();
    }
}

void CStaff::ResetPendingIds()
{
    ShapeLinkRows(LINK_ROW_COUNT);
    SizeLinkRow(ROW_PART, 1);
    m_measurePositions.Reset();
}

void CStaff::SetPendingPartId(DWORD id)
{
    // The rows are shaped only on the first pending id; doing it on each call would lose the ids
    // set before.
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        ResetPendingIds();
    SetLinkId(ROW_PART, 0, id);
}

void CStaff::AddPendingMeasureId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        ResetPendingIds();
    AddLinkId(ROW_MEASURES, id);
    // Each pending id gets its empty slot at once, as in Read, so that AttachChild can place the
    // measure.
    m_measures.push_back(nullptr);
}

void CStaff::AddPendingSpannerId(DWORD id)
{
    if (GetLinkRowCount() < LINK_ROW_COUNT)
        ResetPendingIds();
    AddLinkId(ROW_SPANNERS, id);
}

CMidiTrack* CStaff::GetMidiTrack() const
{
    // The cast gives null both when the staff has no MIDI partner and when the partner is not a
    // track.
    return dynamic_cast<CMidiTrack*>(GetMidiObject());
}

} // namespace qm
