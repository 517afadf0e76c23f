// Articulation marks of a located stem and its hand-over to the page score builder.
#include "recognition/analysis/markprobe.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/recogpage.h"

#include "score/symbols/durationchunk.h"
#include "score/symbols/stemchunk.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cassert>

namespace qm {

namespace {

// Searches the surroundings of a located stem for articulation and fermata marks, and passes the
// stem with its heads to the page score builder. FindArticulations records its finds as bits in
// m_nArticulationFlags, with a box per bit in m_aArticulations. InFermataBox reads those boxes,
// and TransferToScore turns the bits into articulation bytes and chunk parameters. Both readers
// treat a flag word of -1 as no marks.
constexpr DWORD kSecondArticulationDetector = 523;

// Bits of the flag word and the articulation byte each pair fills: the value of the first bit
// and of the second; the higher bit wins when both are set.
struct TArticulationPair
{
    int nLowBit;
    int nHighBit;
    int nByte;
    int nLowValue;
    int nHighValue;
};

// The bits of a pair are neighbouring powers of two, the layout the search stores them in: a first
// bit and that bit shifted left by one. Fermatas are absent because they are passed on as a chunk
// parameter.
constexpr TArticulationPair kArticulationPairs[] = {
    { 1, 2, TArticulations::BOWING, 254, 255 },
    { 16, 32, TArticulations::ACCENT, 255, 1 },
    { 64, 128, TArticulations::SOFT_ACCENT, 255, 1 },
    { 256, 512, TArticulations::TENUTO, 255, 1 },
    { 1024, 2048, TArticulations::STACCATO, 255, 1 },
    { 4096, 8192, TArticulations::MORDENT, 255, 1 },
    { 16384, 32768, TArticulations::INVERTED_MORDENT, 255, 1 },
};

// Index of a single bit, used to find its box: 64 gives 6. Both 0 and 1 give 0.
int SlotOfBit(int bit)
{
    int slot = 0;
    while (bit > 1) {
        bit >>= 1;
        ++slot;
    }
    return slot;
}

} // namespace

void CLocStem::FindArticulations(const TLocStaveParams& params)
{
    CRect area = m_stem;
    // Heads reaching beyond the stem belong to the area, so marks are sought around the whole
    // note.
    area.UnionRect(&area, &m_headUnion);
    TShortRect box;
    box.Set(area.left, area.top, area.right, area.bottom);
    // Cleared before the early return, so a stem without page or trace ends up with no marks.
    m_nArticulationFlags = 0;
    CRecogPage* pRecog = m_pPage ? m_pPage->GetOwner() : nullptr;
    if (!pRecog || !params.trace)
        return;
    const int t = params.trace->nLineThickness;
    const int w = std::int16_t(params.nSolidHeadWidth.nMean);
    const int c = (box.left + box.right) / 2;
    const TStaffLineSample& first = params.trace->aSample[0];
    // The staff's rows are taken at the centre column of the box, following the slope from the
    // first trace sample.
    const int top = int((c - first.nX) * params.slope) + first.anY[0];
    const int bottom = top + params.staffHeight;
    std::int16_t** buffers = params.traceBuffers;

    // Adds one detector's result to the marks found before. A box is stored just for a bit that is
    // set, so an entry of m_aArticulations has meaning only together with its flag.
    const auto keep = [this](int bits, int firstBit, const CRect& firstBox, const CRect& secondBox) {
        m_nArticulationFlags |= bits;
        if (bits & firstBit)
            m_aArticulations[SlotOfBit(firstBit)] = firstBox;
        if (bits & (firstBit << 1))
            m_aArticulations[SlotOfBit(firstBit << 1)] = secondBox;
    };
    CRect a;
    CRect b;
    keep(pRecog->FindFermata(box, t, w, top, bottom, buffers, params.staffHeight, a, b), ART_FERMATA_ABOVE, a,
        b);
    // Without a settings object this detector is skipped.
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (pSettings && pSettings->GetHiddenBool(kSecondArticulationDetector)) {
        // The first box belongs to bit 2, the second to bit 1.
        const int bits = pRecog->FindArticulation2(box, t, w, top, bottom, buffers, a, b);
        keep(bits, ART_ARC_ABOVE, b, a);
    }
    keep(pRecog->FindArticulation3(box, t, w, top, bottom, buffers, a, b), 16, a, b);
    keep(pRecog->FindArticulation4(box, t, w, top, bottom, buffers, a, b, m_nDirection == 0), 64, a, b);
    keep(pRecog->FindArticulation5(box, t, w, buffers, a, b), 256, a, b);
    // Depends on the fermata search above having run: once a fermata is found, the detector for
    // the STACCATO pair is left out.
    if (!(m_nArticulationFlags & (ART_FERMATA_ABOVE | ART_FERMATA_BELOW)))
        keep(pRecog->FindArticulation6(box, t, buffers, a, b), 1024, a, b);

    TMarkProbe probe(&pRecog->m_rle, &params);
    int kind = 0;
    int side = 0;
    CRect found;
    // A stem with a known direction is probed along the stem, with 1 for down and -1 for up;
    // otherwise the whole box is probed.
    const bool hit = (m_nDirection != 0 && m_nDirection != 1)
        ? probe.ProbeBox(box, kind, side, found)
        : probe.ProbeAtStem(box, m_stem, m_nDirection == 1 ? 1 : -1, kind, side, found);
    if (hit) {
        const int bit = kind == 2 ? (side ? ART_FULL_BLOB_SIDE : ART_FULL_BLOB_OTHER_SIDE)
                                  : (side ? ART_BLOB_SIDE : ART_BLOB_OTHER_SIDE);
        m_nArticulationFlags |= bit;
        m_aArticulations[SlotOfBit(bit)] = found;
    }
}

// Tells whether both points lie inside the same enlarged fermata box; one point in each of two
// boxes is not enough.
bool CLocStem::InFermataBox(CPoint p, CPoint q) const
{
    for (const int bit : { int(ART_FERMATA_ABOVE), int(ART_FERMATA_BELOW) }) {
        // -1 has all its bits set and would pass the mask test, so it is excluded by name.
        if (m_nArticulationFlags == -1 || !(m_nArticulationFlags & bit))
            continue;
        CRect grown = m_aArticulations[SlotOfBit(bit)];
        // Half the size is added on each side, which doubles the box: 20 by 10 becomes 40 by 20.
        grown.InflateRect(grown.Width() / 2, grown.Height() / 2);
        if (grown.PtInRect(p) && grown.PtInRect(q))
            return true;
    }
    return false;
}

int CLocStem::DurationCode(int nEnd) const
{
    // Heads entered through AddNote get this code whatever their kind, beams or flags.
    if (m_nAddedByPosition)
        return 2;
    const TStemEndBeams& end = m_aEndBeams[nEnd];
    const int beams = std::max(end.nLeft, end.nRight);
    // Beams join filled heads only: a beamed head judged hollow is a dark head read badly (thin
    // ink, a ledger line through it), never a half note.
    if (m_nFilled == 0 && beams == 0)
        return 3;
    // Beams take precedence over flags, and the side with more beams counts: 1 left and 2 right
    // give 6. A filled head with neither gives 4.
    return 4 + (beams > 0 ? beams : m_nFlags);
}

// Hands the stem over in the order the builder is called here: stem, parameters, heads, finish. A
// nonzero nForcedKind replaces the kind of each head, and pBeam may be null.
void CLocStem::TransferToScore(
    CPageScoreBuilder& builder, int nCursor, int nForcedKind, int nEnd, const TLocBeam* pBeam)
{
    assert(nEnd == 0 || nEnd == 1);
    const int code = DurationCode(nEnd);
    // Fills m_apOrdered, from which the heads are sent below.
    SortNotes();
    // The stem's column starts one left of its line and moves out to the leftmost head.
    int x = m_stem.left - 1;
    for (int k = 0; k < m_nNotes; ++k)
        x = std::min(x, int(m_aNotes[k].head.left));
    const bool up = m_nDirection == 0;
    CStemChunk* pChunk
        = builder.AddStem(nCursor, x, code, m_nDots, up, pBeam ? pBeam->m_pScoreBeam : nullptr);
    // Without a chunk no heads are sent and m_nTransferKind keeps its value.
    if (!pChunk)
        return;

    const TStemEndBeams& end = m_aEndBeams[nEnd];
    // Unequal sides mark a partial beam on the side with more: 2 left and 1 right set 0. Equal
    // sides set nothing.
    if (end.nLeft > end.nRight)
        pChunk->SetParam(CStemChunk::PARAM_HALF_BEAM, 0);
    else if (end.nLeft < end.nRight)
        pChunk->SetParam(CStemChunk::PARAM_HALF_BEAM, 1);

    const int flags = m_nArticulationFlags == -1 ? 0 : m_nArticulationFlags;
    TArticulations articulations;
    for (const TArticulationPair& pair : kArticulationPairs) {
        if (flags & pair.nHighBit)
            articulations.bytes[std::size_t(pair.nByte)] = std::int8_t(pair.nHighValue);
        else if (flags & pair.nLowBit)
            articulations.bytes[std::size_t(pair.nByte)] = std::int8_t(pair.nLowValue);
    }
    pChunk->SetArticulations(articulations);
    if (flags & ART_FERMATA_ABOVE)
        pChunk->SetParam(CDurationChunk::PARAM_FERMATA, 255);
    if (flags & ART_FERMATA_BELOW)
        pChunk->SetParam(CDurationChunk::PARAM_FERMATA, 1);

    // Works on a copy, so m_stem keeps its full length.
    CRect stem = m_stem;
    for (int k = 0; k < m_nNotes; ++k) {
        const TLocNote* pNote = m_apOrdered[k];
        if (!pNote)
            break;
        CRect head = pNote->head;
        // The head handed over is widened to cover the stem's columns; the stored head is not
        // changed.
        head.left = std::min(head.left, m_stem.left);
        head.right = std::max(head.right, m_stem.right);
        // An accidental of -1 arrives as 255 after the cast.
        builder.AddNote(
            pNote->nPosition, BYTE(pNote->nAccidental), nForcedKind != 0 ? nForcedKind : pNote->nKind, head);
        const int row = (head.top + head.bottom) / 2;
        // Leaves just the free part of the stem: going up from rows 60 to 120 with heads centred
        // at 100 and 120, it ends at 100, the topmost head. A downward stem starts at its lowest
        // head.
        if (up)
            stem.bottom = std::min(int(stem.bottom), row);
        else
            stem.top = std::max(int(stem.top), row);
    }
    builder.FinishStem(nCursor, pChunk, up, stem);
    m_nTransferKind = 1;
}

} // namespace qm
