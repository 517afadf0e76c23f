// zavcheck: loads score files and prints, per file, a digest of what a load gives: the bytes the
// score saves again and the layout state a load derives but does not store (times, voice columns,
// stem directions and heights, note sides, accidental columns, beam geometry). Two builds that
// print the same lines load those files into the same scores.
//   zavcheck FILE...       one line per file
//   zavcheck --generated   the same for scores built in code (the load benchmark's score among them)
//   zavcheck --layout FILE... and zavcheck --generated --layout: instead, a digest of the page
//                          layout a load makes: the measures' places on their lines, the pages,
//                          lines and bar slots, and per laid-out staff its drawn, wide and staff
//                          objects and its anchors, in list order
//   zavcheck --midi FILE... and zavcheck --generated --midi: instead, a digest of the MIDI document
//                          built from the score as a window builds it: every system's start,
//                          meter and bar count, and the bytes of the MIDI file in both time bases
//                          (ZAVCHECK_VERBOSE=1 prints them before the digest, to find a difference)
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/layoutpools.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/midi.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tiechunk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Collects the values in one buffer and hashes them at the end. The bytes carry no names or
// separators, so the digest depends on the order of the Add calls: adding, dropping or moving one
// in the functions below changes the result, and digests printed before such a change can no
// longer be compared with those printed after it.
class CZavCheckDigest
{
public:
    // Ints, bools and enumerators that convert arrive here widened to one type, so each takes the
    // same number of bytes whatever its getter returns. The bytes go in as the machine holds them,
    // so digests compare between machines of the same byte order.
    void Add(long long nValue) { m_data.append(reinterpret_cast<const char*>(&nValue), sizeof nValue); }
    void Add(const std::vector<qm::BYTE>& bytes)
    {
        m_data.append(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    QByteArray Hex() const
    {
        // Keeps the first 16 of the 40 hex digits of the SHA-1, that is 64 bits. The buffer is
        // left as it was.
        return QCryptographicHash::hash(m_data, QCryptographicHash::Sha1).toHex().left(16);
    }

private:
    QByteArray m_data;
};

// Called for the voices that are stems. It adds what the stem derives as a whole first, then its
// notes.
void ZavCheckStem(CZavCheckDigest& digest, const qm::CStemChunk& stem)
{
    digest.Add(stem.GetEffectiveHeight());
    digest.Add(stem.IsStemDown());
    digest.Add(stem.GetStemTipY());
    digest.Add(stem.GetWidth());
    digest.Add(stem.GetAccidentalWidth());
    // Two sides by three references, a maximum and a minimum for each: twelve values per stem, the
    // side changing slowest.
    for (int nSide = 0; nSide < 2; ++nSide) {
        for (int nReference = 0; nReference < 3; ++nReference) {
            digest.Add(stem.GetSideMaximum(nSide, nReference));
            digest.Add(stem.GetSideMinimum(nSide, nReference));
        }
    }
    // The notes go in as the stem lists them, so the same notes in another order give another
    // digest.
    for (const qm::CNoteChunk* pNote : stem.GetNotes()) {
        digest.Add(pNote->GetObjectId());
        digest.Add(pNote->GetCode());
        digest.Add(pNote->GetSide());
        digest.Add(pNote->GetAccidentalColumn());
        digest.Add(pNote->GetHeadColumn());
        digest.Add(pNote->GetCachedMidiPitch());
    }
}

// Bytes saved, then every staff's measures, events, voices and beams.
QByteArray ZavCheckScore(qm::CScore& score, int* pObjects)
{
    CZavCheckDigest digest;
    // The saved bytes show a difference in what is stored. The walk below shows one in what is
    // derived, which can differ while the bytes agree.
    digest.Add(qm::test::SaveScoreBytes(score));
    int nObjects = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const qm::CSystemManager* pManager = score.GetPart(p)->GetSystemManager();
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            const qm::CStaff* pStaff = pManager->GetStaff(s);
            for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
                const qm::CMeasure* pMeasure = pStaff->GetMeasure(b);
                digest.Add(pMeasure->GetBarLength());
                digest.Add(pMeasure->HasTimingError());
                digest.Add(pMeasure->GetWidth());
                digest.Add(pMeasure->GetLineDistanceInForce());
                for (qm::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    // Counts every chunk of the measures, vertical event or not. The total is
                    // printed after the digest, and a changed count tells at once that chunks were
                    // gained or lost.
                    ++nObjects;
                    digest.Add(pChunk->GetObjectId());
                    digest.Add(pChunk->GetX());
                    // A chunk that is no vertical event has only its id and x in the digest; the
                    // times, extents and voices that follow exist on events alone.
                    auto* pEvent = dynamic_cast<const qm::CVerticalEventChunk*>(pChunk);
                    if (!pEvent)
                        continue;
                    digest.Add(pEvent->GetStartTime());
                    digest.Add(pEvent->GetGraceShift());
                    digest.Add(pEvent->GetTop());
                    digest.Add(pEvent->GetBottom());
                    digest.Add(pEvent->GetAccidentalWidth());
                    digest.Add(pEvent->GetVoicesWidth());
                    for (int v = 0; v < qm::CVerticalEventChunk::VOICE_COUNT; ++v) {
                        const qm::CDurationChunk* pVoice = pEvent->GetVoice(v);
                        // An empty voice still adds a 0, which keeps the voice number in the
                        // digest: a single stem in voice 1 gives 0 and then its id, in voice 0 its
                        // id comes first.
                        digest.Add(pVoice ? pVoice->GetObjectId() : 0);
                        if (!pVoice)
                            continue;
                        digest.Add(pVoice->GetHorizontalShift());
                        digest.Add(pVoice->GetWidth());
                        digest.Add(pVoice->GetStartTime());
                        digest.Add(pVoice->GetGraceShare());
                        if (const qm::CStemChunk* pStem = pVoice->AsStem())
                            ZavCheckStem(digest, *pStem);
                    }
                }
            }
            // The spanners belong to the staff rather than to a measure, so they come once, after
            // all its measures. Other spanners than beams add their id alone.
            for (const qm::CLongChunkData* pSpanner : pStaff->GetSpanners()) {
                digest.Add(pSpanner->GetObjectId());
                if (auto* pBeam = dynamic_cast<const qm::CBeamChunkData*>(pSpanner)) {
                    digest.Add(pBeam->GetTotalLength());
                    digest.Add(pBeam->GetEndDifference());
                    digest.Add(pBeam->GetFirstEnd());
                    digest.Add(pBeam->GetStartPitch());
                    digest.Add(pBeam->GetEndPitch());
                }
            }
        }
    }
    // A caller that does not want the count may pass null.
    if (pObjects)
        *pObjects = nObjects;
    return digest.Hex();
}

// The place of the index in a chunk's list of records, -1 when it is not listed.
template <class TList> long long ZavCheckListPlace(const TList& list, int nIndex)
{
    // Searches from the front and gives the first match: in a list 7, 4, 9 the index 4 has place 1
    // and the index 5 gives -1.
    const auto it = std::find(list.begin(), list.end(), nIndex);
    return it == list.end() ? -1 : it - list.begin();
}

// Adds two values with or without a chunk, -1 standing for both when there is none, so a missing
// chunk does not shift the values that follow.
void ZavCheckChunkKey(CZavCheckDigest& digest, const qm::CChunk* pChunk)
{
    digest.Add(pChunk ? pChunk->GetObjectId() : -1);
    digest.Add(pChunk ? pChunk->GetTag() : -1);
}

// The list holds indexes into the pool, which are used for the lookup but not digested themselves.
// Two builds that hand out pool records in a different order therefore still agree, as long as the
// records hold the same and stand in the same order in the staff's list and the chunk's list.
void ZavCheckDrawnList(CZavCheckDigest& digest, qm::CDrawnObjectPool& pool, const std::vector<int>& list,
    const qm::CZAVStaff* pStaff, int* pRecords)
{
    digest.Add(static_cast<long long>(list.size()));
    for (int nIndex : list) {
        // Counted before the lookup, so an index for which the pool gives no object is in the
        // printed total too.
        ++*pRecords;
        const qm::CDrawnObject* pObject = pool.Get(nIndex);
        digest.Add(pool.IsInUse(nIndex));
        if (!pObject)
            continue;
        const qm::CChunk* pChunk = pObject->GetChunk();
        ZavCheckChunkKey(digest, pChunk);
        // Checks the link back from the chunk: 0 or more is the record's place in the chunk's own
        // list, -1 a chunk that does not list it, -2 a record without a chunk.
        digest.Add(pChunk ? ZavCheckListPlace(pChunk->GetDrawnObjectIndices(), nIndex) : -2);
        // The staff pointer goes in as a yes or no, since an address would differ from run to run.
        digest.Add(pObject->GetStaff() == pStaff);
        digest.Add(pObject->GetLeft());
        digest.Add(pObject->GetTop());
        digest.Add(pObject->GetRight());
        digest.Add(pObject->GetBottom());
        digest.Add(pObject->GetRefX());
        digest.Add(pObject->GetFlags());
        // The context is a clef when set.
        const auto* pClef = reinterpret_cast<const qm::CClefChunk*>(pObject->GetContext());
        // The cast is not checked at run time, so code that stores anything but a clef as the
        // context has to change this line too.
        digest.Add(pClef ? static_cast<long long>(pClef->GetObjectId()) : -1);
        // The widths of a tie's other pieces mean something on a tie's records only; a reused
        // record of another chunk keeps whatever an earlier tie left there, unread.
        if (dynamic_cast<const qm::CTieChunk*>(pChunk)) {
            digest.Add(pObject->GetFollowingWidth());
            digest.Add(pObject->GetPrecedingWidth());
        }
        digest.Add(pObject->GetStaffSpacing());
    }
}

// Works as ZavCheckDrawnList does, on the anchor pool: the length of the list first, then the
// anchors in order, with their pool indexes left out of the digest and their links to chunk and
// staff checked.
void ZavCheckAnchors(
    CZavCheckDigest& digest, qm::CChunkAnchorPool& pool, const qm::CZAVStaff& staff, int* pAnchors)
{
    digest.Add(static_cast<long long>(staff.GetAnchors().size()));
    digest.Add(staff.AreAnchorsBuilt());
    for (int nIndex : staff.GetAnchors()) {
        ++*pAnchors;
        const qm::CChunkAnchor* pAnchor = pool.Get(nIndex);
        digest.Add(pool.IsInUse(nIndex));
        if (!pAnchor)
            continue;
        const qm::CChunk* pChunk = pAnchor->GetChunk();
        ZavCheckChunkKey(digest, pChunk);
        // The same three answers as for drawn objects: the place in the chunk's placement list, -1
        // when the chunk does not list the anchor, -2 without a chunk.
        digest.Add(pChunk ? ZavCheckListPlace(pChunk->GetPlacementIndices(), nIndex) : -2);
        digest.Add(pAnchor->GetStaff() == &staff);
        digest.Add(pAnchor->GetX());
        digest.Add(pAnchor->GetY());
        digest.Add(pAnchor->GetKind());
        digest.Add(pAnchor->GetHandleId());
        digest.Add(pAnchor->GetDragFlags());
        digest.Add(pAnchor->GetExtension());
        const qm::CChunkAnchor* pLinked = pAnchor->GetLinked();
        digest.Add(pLinked != nullptr);
        if (pLinked) {
            // The linked anchor is told by its chunk, kind and handle, not by its address or pool
            // index. The flag before says whether these five values follow.
            const qm::TChunkAnchorKey key = pLinked->GetKey();
            digest.Add(key.chunkId);
            digest.Add(key.nKind);
            digest.Add(key.nHandleId);
            digest.Add(pLinked->GetX());
            digest.Add(pLinked->GetY());
        }
    }
}

// Every part's pages and lines as the load left them, each line laid out.
QByteArray ZavCheckLayout(qm::CScore& score, int* pRecords, int* pAnchors)
{
    CZavCheckDigest digest;
    // The pools belong to the score and serve the staffs of all its parts; the indexes read from a
    // staff below mean something only in them.
    qm::TLayoutPools& pools = score.GetLayoutPools();
    int nRecords = 0;
    int nAnchors = 0;
    // The layout the pages show: a page that lays itself out when first shown does so now.
    for (int p = 0; p < score.GetPartCount(); ++p)
        for (const auto& pPage : score.GetPart(p)->GetPages())
            pPage->EnsureLaidOut();
    // Reading begins once the pages of all parts are laid out. The measures' places are read ahead
    // of their part's pages, so laying a page out on the way could digest a place that then
    // changes.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const qm::CPart* pPart = score.GetPart(p);
        // Every measure's place on its line, those on no laid-out staff included.
        if (const qm::CSystemManager* pManager = pPart->GetSystemManager()) {
            for (int s = 0; s < pManager->GetStaffCount(); ++s) {
                const qm::CStaff* pStaff = pManager->GetStaff(s);
                for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
                    digest.Add(pStaff->GetMeasure(b)->GetXOnLine());
                    digest.Add(pStaff->GetMeasure(b)->IsOnLine());
                }
            }
        }
        digest.Add(pPart->GetPageCount());
        for (const auto& pPage : pPart->GetPages()) {
            int nWidth = 0;
            int nHeight = 0;
            pPage->GetSize(nWidth, nHeight);
            digest.Add(nWidth);
            digest.Add(nHeight);
            digest.Add(pPage->GetPageNumber());
            digest.Add(pPage->GetScorePageIndex());
            digest.Add(pPage->GetUsedHeight());
            digest.Add(pPage->GetTitleHeight());
            digest.Add(pPage->GetCreditHeight());
            digest.Add(pPage->GetLineCount());
            for (int l = 0; l < pPage->GetLineCount(); ++l) {
                qm::CZAVSystem* pLine = pPage->GetLine(l);
                digest.Add(pLine->GetTop());
                digest.Add(pLine->GetHeight());
                digest.Add(pLine->GetLeftIndent());
                digest.Add(pLine->GetRightIndent());
                digest.Add(pLine->GetLabelOffset());
                digest.Add(pLine->GetLineMargin());
                digest.Add(pLine->GetExtraSpaceAbove());
                digest.Add(pLine->GetNaturalWidth());
                digest.Add(pLine->GetBarAreaWidth());
                for (const qm::CZAVBarSlot& slot : pLine->GetBarSlots()) {
                    // A slot without a bar adds -1 and still its nine measurements.
                    digest.Add(slot.pBar ? slot.pBar->GetObjectId() : -1);
                    for (int nValue : { slot.nHalfGap, slot.nClefEnd, slot.nKeyEnd, slot.nTimeEnd,
                             slot.nContentStart, slot.nCourtesyTimeWidth, slot.nCourtesyKeyEnd,
                             slot.nCourtesyWidth, slot.nEndTotal })
                        digest.Add(nValue);
                }
                for (int nSlot : pLine->GetStaffSlotIndexes()) {
                    const qm::CZAVStaffSlot* pSlot = pLine->GetStaffSlot(nSlot);
                    // Says first whether the index leads to a slot, so a missing one leaves a mark
                    // in the digest before it is skipped.
                    digest.Add(pSlot != nullptr);
                    if (!pSlot)
                        continue;
                    digest.Add(pSlot->m_pStaff ? pSlot->m_pStaff->GetObjectId() : -1);
                    // The laid-out staff is recorded by what FindStaff gives for it on this line
                    // instead of by its pointer; -1 stands for a slot that has none.
                    digest.Add(pSlot->m_pLaidOutStaff ? pLine->FindStaff(pSlot->m_pLaidOutStaff) : -1);
                    digest.Add(pSlot->m_pLine == pLine);
                    digest.Add(pSlot->m_nY);
                }
                digest.Add(pLine->GetStaffCount());
                for (int s = 0; s < pLine->GetStaffCount(); ++s) {
                    const qm::CZAVStaff* pStaff = pLine->GetStaff(s);
                    digest.Add(pStaff->GetStaff() ? pStaff->GetStaff()->GetObjectId() : -1);
                    for (const qm::CMeasure* pMeasure : pStaff->GetMeasures())
                        digest.Add(pMeasure->GetObjectId());
                    const qm::CRect& bounds = pStaff->GetBounds();
                    // The braced list takes its type from its members, which must all be int. A
                    // value of another type needs an Add of its own, as the flags below have.
                    for (int nValue :
                        { bounds.left, bounds.top, bounds.right, bounds.bottom, pStaff->GetLineSpacing(),
                            pStaff->GetSpaceAbove(), pStaff->GetSpaceBelow(), pStaff->GetTopPosition(),
                            pStaff->GetBottomPosition(), pStaff->GetDotUnit(), pStaff->GetTablatureValue() })
                        digest.Add(nValue);
                    digest.Add(pStaff->GetGroupFlags());
                    digest.Add(pStaff->IsLaidOut());
                    for (const qm::CZAVStaff::TOssiaRange& range : pStaff->GetOssiaRanges()) {
                        digest.Add(range.nLeft);
                        digest.Add(range.nRight);
                        digest.Add(range.nValue);
                    }
                    // The three lists share one record counter, but each is headed by its own
                    // length, so an object that moves from one list to another changes the digest
                    // even where the total stays the same.
                    ZavCheckDrawnList(
                        digest, pools.drawnObjects, pStaff->GetDrawnObjects(), pStaff, &nRecords);
                    ZavCheckDrawnList(
                        digest, pools.drawnObjects, pStaff->GetWideObjects(), pStaff, &nRecords);
                    ZavCheckDrawnList(
                        digest, pools.drawnObjects, pStaff->GetStaffObjects(), pStaff, &nRecords);
                    ZavCheckAnchors(digest, pools.anchors, *pStaff, &nAnchors);
                }
            }
        }
    }
    // Records held by no staff list would leak.
    digest.Add(pools.drawnObjects.GetSize() - pools.drawnObjects.GetFreeCount());
    // Records in use are the pool's size less its free ones: 500 with 120 free gives 380. A record
    // no staff refers to is missed by the walk above but counted here.
    digest.Add(pools.anchors.GetSize() - pools.anchors.GetFreeCount());
    digest.Add(pools.staffSlots.GetSize() - pools.staffSlots.GetFreeCount());
    *pRecords = nRecords;
    *pAnchors = nAnchors;
    return digest.Hex();
}

// Set in main before any score is loaded and only read afterwards. ZavCheckPrint asks for MIDI
// first, so with both flags given the MIDI digest is the one printed.
bool g_bLayout = false;
bool g_bMidi = false;

// The MIDI document built from the score: the systems' timing and the file bytes.
QByteArray ZavCheckMidi(qm::CScore& score, int* pSystems)
{
    qm::CMidi midi;
    midi.AttachScore(&score);
    // Fed directly instead of through CZavCheckDigest, because verbose mode prints the values as
    // they go in. The whole hash is returned, so a MIDI line shows 40 hex digits where the others
    // show 16.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Only the presence of the variable counts: ZAVCHECK_VERBOSE=0 prints the values as well.
    const bool bVerbose = std::getenv("ZAVCHECK_VERBOSE") != nullptr;
    const auto add = [&hash, bVerbose](long long value) {
        if (bVerbose)
            std::printf("%lld ", value);
        hash.addData(reinterpret_cast<const char*>(&value), int(sizeof value));
    };
    int nSystems = 0;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        qm::CMidiPart* pPart = midi.GetPart(p);
        add(pPart->GetTrackCount());
        // The index starts again in each part while nSystems runs on, so two parts of five systems
        // are reported as 10.
        for (int i = 0; i < pPart->GetSystemCount(); ++i, ++nSystems) {
            const qm::CMidiSystem* pSystem = pPart->GetSystem(i);
            add(pSystem->GetStartTime());
            add(pSystem->GetTimeSignature().nNumerator);
            add(pSystem->GetTimeSignature().nDenominator);
            add(pSystem->GetLength());
            // Only whether the system has a time signature event goes in, as a pointer's value
            // would not repeat between runs.
            add(pSystem->GetTimeSignatureEvent() != nullptr);
        }
    }
    for (int nTimeBase : { 0, 1 }) {
        // A new writer for each time base, so the bytes of the first file cannot run into the
        // second. Assemble has to come before GetBytes, and its result is hashed too.
        qm::CMidiFileWriter writer(midi);
        add(writer.Assemble(nTimeBase));
        const std::vector<qm::BYTE>& bytes = writer.GetBytes();
        if (bVerbose) {
            std::printf("\n");
            for (qm::BYTE b : bytes)
                std::printf("%02x", b);
            std::printf("\n");
        }
        hash.addData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    // Detached while both still exist: midi ends with this function, the score lives on in the
    // caller.
    midi.AttachScore(nullptr);
    *pSystems = nSystems;
    return hash.result().toHex();
}

// The line of a loaded score: the load digest, or with --layout the layout digest.
void ZavCheckPrint(const char* pName, qm::CScore& score)
{
    if (g_bMidi) {
        int nSystems = 0;
        const QByteArray hex = ZavCheckMidi(score, &nSystems);
        std::printf("%s midi %s %d\n", pName, hex.constData(), nSystems);
        return;
    }
    if (g_bLayout) {
        int nRecords = 0;
        int nAnchors = 0;
        const QByteArray hex = ZavCheckLayout(score, &nRecords, &nAnchors);
        std::printf("%s layout %s %d %d\n", pName, hex.constData(), nRecords, nAnchors);
        return;
    }
    int nObjects = 0;
    const QByteArray hex = ZavCheckScore(score, &nObjects);
    std::printf("%s %s %d\n", pName, hex.constData(), nObjects);
}

// Drops the problems a load reports to its document. A file that fails to load then shows only as
// its "refused" line.
class CZavCheckDocument : public qm::CStandaloneScoreDocument
{
public:
    void ReportFileProblem(qm::UINT /*nMessageId*/, qm::UINT /*nStyle*/) override { }
};

// Returns 1 only for a file that cannot be opened. A refused file returns 0, its line being a
// result that two builds can be compared on, like a digest.
int ZavCheckFile(const char* pPath)
{
    QFile file(QString::fromLocal8Bit(pPath));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%s unreadable\n", pPath);
        return 1;
    }
    const QByteArray data = file.readAll();
    qm::CZAVReader reader(qm::CString(pPath), nullptr);
    reader.LoadFromBytes(data.constData(), data.size());
    // Declared before the score, as are the bytes and the reader, so all three outlive it.
    CZavCheckDocument document;
    auto pScore = std::make_unique<qm::CScore>();
    if (!pScore->Load(&document, reader)) {
        std::printf("%s refused\n", pPath);
        return 0;
    }
    // The document is given the score only once it has loaded, and is cleared again below because
    // the score is destroyed first when the function ends.
    document.SetScore(pScore.get());
    ZavCheckPrint(pPath, *pScore);
    document.SetScore(nullptr);
    return 0;
}

// Saves a score built in code, loads the bytes and digests the loaded score.
void ZavCheckGenerated(const char* pName, qm::CScore& built)
{
    // The built score itself is not digested. It passes through its saved bytes, so the line
    // describes what a load makes of them, as it does for a file.
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(built);
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    if (!pScore) {
        std::printf("%s refused\n", pName);
        return;
    }
    // The bytes are read as a file load reads them; the layout digest wants the layout a file
    // load makes after them.
    if (g_bLayout)
        pScore->LayOutAfterLoading();
    ZavCheckPrint(pName, *pScore);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Turns off the program's own log categories, which would otherwise mix messages with the
    // lines to be compared.
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    std::vector<std::string> args(argv + 1, argv + argc);
    // The flags are taken out wherever they stand, so what remains is --generated or file paths.
    // The search for --midi starts anew after this erase, since erasing from a vector invalidates
    // iterators into it.
    const auto layoutFlag = std::find(args.begin(), args.end(), std::string("--layout"));
    if (layoutFlag != args.end()) {
        g_bLayout = true;
        args.erase(layoutFlag);
    }
    const auto midiFlag = std::find(args.begin(), args.end(), std::string("--midi"));
    if (midiFlag != args.end()) {
        g_bMidi = true;
        args.erase(midiFlag);
    }
    // Holds only when --generated is the sole argument left after the flags. Beside a file name it
    // is treated as a path like the rest.
    if (args.size() == 1 && args.front() == "--generated") {
        {
            // A document for each generated score, in a block of its own and declared first, so
            // the score is gone before its document.
            qm::CStandaloneScoreDocument document;
            auto pScore = qm::test::MakeFixtureScore(document);
            ZavCheckGenerated("fixture-score", *pScore);
        }
        for (bool bTriplets : { false, true }) {
            qm::CStandaloneScoreDocument document;
            auto pScore = qm::test::MakeLargeScore(document, 4, 200);
            qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
            // Staffs take one and two groups in turn: staffs 0 and 2 get one, 1 and 3 get two, so
            // the staffs of a system do not all carry the same rhythm.
            for (int r = 0; r < manager.GetStaffCount(); ++r)
                qm::test::AddFixtureBeamGroups(*pScore, manager.GetStaff(r), 1 + r % 2, bTriplets);
            ZavCheckGenerated(bTriplets ? "beamed-triplets" : "beamed", *pScore);
        }
        return 0;
    }
    int nResult = 0;
    // One unreadable file makes the exit status 1, but the files after it are still loaded and
    // printed. Without arguments nothing is printed and the status is 0.
    for (const std::string& path : args)
        nResult |= ZavCheckFile(path.c_str());
    return nResult;
}
