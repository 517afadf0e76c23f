// Handing a located stem to the page score builder: duration code, beam side, articulations,
// fermata, heads and the trimmed stem, as the builder receives them.
#include "recognition/detect/locstem.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/pagescorebuilder.h"

#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// Keeps a copy of the arguments of each AddStem, AddNoteHead and SetStemLength call, so that a
// test can run TransferToScore on a hand-built stem and compare what came out. AddStem comes
// first: the chunk it returns takes the articulations, fermata and half-beam parameter, and a null
// return ends the transfer before heads or length are sent. The chunks stay owned here and can be
// inspected afterwards, so a builder must outlive the checks on them.
struct RecordingBuilder : CPageScoreBuilder
{
    struct Stem
    {
        int cursor, x, code, dots;
        bool up;
        CBeamChunkData* beam;
    };
    struct Head
    {
        int position;
        BYTE accidental;
        int kind;
        CRect rect;
    };
    std::vector<Stem> stems;
    std::vector<Head> heads;
    std::vector<CRect> lengths;
    std::vector<std::unique_ptr<CStemChunk>> chunks;
    // Set before the transfer to make AddStem fail.
    bool refuse = false;

    CStemChunk* AddStem(int nCursor, int x, int nCode, int nDots, bool bUp, CBeamChunkData* pBeam) override
    {
        // Recorded before the refusal, so a refused transfer still shows its one attempt.
        stems.push_back({ nCursor, x, nCode, nDots, bUp, pBeam });
        if (refuse)
            return nullptr;
        // Held by unique_ptr, so the returned pointer stays valid when the vector grows. The id is
        // taken before the push and therefore starts at 1.
        chunks.push_back(std::make_unique<CStemChunk>(DWORD(chunks.size() + 1), nCode, nDots));
        return chunks.back().get();
    }
    CNoteChunk* AddNoteHead(int nPosition, BYTE nAccidental, int nKind, const CRect& rect) override
    {
        heads.push_back({ nPosition, nAccidental, nKind, rect });
        // Null is enough here: the transfer goes on to the next head and to the stem length
        // without a note chunk.
        return nullptr;
    }
    void SetStemLength(int /*nCursor*/, CStemChunk* /*pStem*/, bool /*bUp*/, const CRect& rect) override
    {
        lengths.push_back(rect);
    }
};

// A stem at columns 50..52, rows 40..120 with filled heads at 130 (left, rows 100..108).
std::unique_ptr<CLocStem> FilledStem()
{
    // Neither SortNotes nor UpdateRects is called, so the order of heads seen by the builder comes
    // out of the transfer itself.
    auto stem = std::make_unique<CLocStem>(nullptr, true);
    test::SetStemRect(*stem, 50, 40, 52, 120);
    TLocNote& note = stem->GetNote(stem->m_nNotes++);
    note.Set(130, CRect(40, 100, 50, 108));
    note.nLeftOfStem = 1;
    note.nFilled = 1;
    return stem;
}

TEST(LocStemTransfer, DurationCodeFromHeadsBeamsAndFlags)
{
    struct Case
    {
        const char* name;
        // These values go straight into the stem. The head from FilledStem stays filled even where
        // filled is 0, so the code 3 in those rows shows that the stem's m_nFilled decides, not
        // the note's nFilled.
        int addedByPosition, filled, leftBeams, rightBeams, flags;
        // Stemless gives 2 before anything else is looked at. Beams give 4 plus the larger side,
        // even over hollow heads: 1 and 3 make 7. Without beams, filled heads give 4 plus the
        // flags and hollow heads give 3, whatever their flags.
        int code;
    };
    const Case cases[] = {
        { "stemless whole note", 1, 1, 0, 0, 0, 2 },
        { "hollow heads", 0, 0, 0, 0, 1, 3 },
        { "hollow heads under two beams", 0, 0, 2, 0, 1, 6 },
        { "two flags, no beam", 0, 1, 0, 0, 2, 6 },
        { "quarter", 0, 1, 0, 0, 0, 4 },
        { "beams win over flags", 0, 1, 1, 3, 1, 7 },
    };
    for (const Case& c : cases) {
        auto stem = FilledStem();
        stem->m_nAddedByPosition = c.addedByPosition;
        stem->m_nFilled = c.filled;
        stem->EndBeams(1).nLeft = c.leftBeams;
        stem->EndBeams(1).nRight = c.rightBeams;
        stem->m_nFlags = c.flags;
        RecordingBuilder builder;
        // The fourth argument, 1, picks the end whose beams are counted, which is why the beams
        // above are set on EndBeams(1).
        stem->TransferToScore(builder, 2, 0, 1, nullptr);
        ASSERT_EQ(builder.stems.size(), 1u) << c.name;
        EXPECT_EQ(builder.stems[0].code, c.code) << c.name;
        EXPECT_EQ(builder.stems[0].cursor, 2);
        // Beams at the other end do not count.
        auto other = FilledStem();
        other->m_nFilled = c.filled;
        other->m_nAddedByPosition = c.addedByPosition;
        other->EndBeams(0).nLeft = 3;
        other->m_nFlags = c.flags;
        // With the beams out of account the flags decide again: the last row drops from 7 to 4 + 1
        // = 5.
        EXPECT_EQ(other->DurationCode(1), c.addedByPosition ? 2 : (c.filled ? 4 + c.flags : 3)) << c.name;
    }
}

TEST(LocStemTransfer, HeadsAndTrimmedStemReachTheBuilder)
{
    auto stem = FilledStem(); // stem up: heads at the bottom
    // The upper head is added second, so the top-to-bottom order checked below cannot be mere
    // insertion order.
    TLocNote& upper = stem->GetNote(stem->m_nNotes++);
    upper.Set(134, CRect(53, 80, 63, 88)); // right of the stem
    upper.nFilled = 1;
    upper.nAccidental = 32;
    upper.nKind = -1;
    stem->m_nDots = 1;
    RecordingBuilder builder;
    stem->TransferToScore(builder, 0, 0, 1, nullptr);
    ASSERT_EQ(builder.stems.size(), 1u);
    EXPECT_EQ(builder.stems[0].x, 40); // the leftmost head left of stem left - 1
    EXPECT_EQ(builder.stems[0].dots, 1);
    EXPECT_TRUE(builder.stems[0].up);
    ASSERT_EQ(builder.heads.size(), 2u);
    // Top to bottom; each head widened to reach the stem; no accidental is 255 as a byte.
    EXPECT_EQ(builder.heads[0].position, 134);
    // The near edge moves to the stem's far side: from 53 to 50 for this right head, and from 50
    // to 52 for the left one below.
    EXPECT_EQ(builder.heads[0].rect, CRect(50, 80, 63, 88));
    EXPECT_EQ(builder.heads[0].accidental, 32);
    EXPECT_EQ(builder.heads[0].kind, -1);
    EXPECT_EQ(builder.heads[1].position, 130);
    EXPECT_EQ(builder.heads[1].rect, CRect(40, 100, 52, 108));
    EXPECT_EQ(builder.heads[1].accidental, 255);
    // The stem ends at the centre of its highest head.
    ASSERT_EQ(builder.lengths.size(), 1u);
    // Row 84 is (80 + 88) / 2.
    EXPECT_EQ(builder.lengths[0], CRect(50, 40, 52, 84));
    EXPECT_EQ(stem->m_nTransferKind, 1);

    // A forced kind replaces each note's own; a stem down is trimmed from the top.
    stem->m_nDirection = 1;
    RecordingBuilder forced;
    // The same stem is sent again. Its foot is still at 120 below, so the first trim to row 84
    // changed only the rectangle handed over. The new top is the centre of the lowest head, (100 +
    // 108) / 2 = 104.
    stem->TransferToScore(forced, 0, 5, 1, nullptr);
    EXPECT_FALSE(forced.stems[0].up);
    EXPECT_EQ(forced.heads[0].kind, 5);
    EXPECT_EQ(forced.heads[1].kind, 5);
    EXPECT_EQ(forced.lengths[0], CRect(50, 104, 52, 120));

    // Without a chunk nothing more is asked.
    auto refused = FilledStem();
    RecordingBuilder none;
    none.refuse = true;
    refused->TransferToScore(none, 0, 0, 1, nullptr);
    EXPECT_EQ(none.stems.size(), 1u);
    EXPECT_TRUE(none.heads.empty());
    EXPECT_TRUE(none.lengths.empty());
    // Still 0, where the accepted transfer above left 1: the field is written only once a chunk
    // has been returned.
    EXPECT_EQ(refused->m_nTransferKind, 0);
}

TEST(LocStemTransfer, BeamSideArticulationBytesAndFermata)
{
    struct Case
    {
        int flags;
        std::vector<std::pair<int, int>> bytes; // byte, value (as a signed byte)
        int fermata;
    };
    // Where both bits of a pair are set, the higher one decides: 16 alone gives -1, 16 with 32
    // gives 1. In the last row -1 has all bits set, so the marker has to be recognised before
    // single bits are tested.
    const Case cases[] = {
        { 1 | 2, { { TArticulations::BOWING, -1 } }, 0 }, // bit 2 wins
        { 1, { { TArticulations::BOWING, -2 } }, 0 }, { 16, { { TArticulations::ACCENT, -1 } }, 0 },
        { 16 | 32, { { TArticulations::ACCENT, 1 } }, 0 }, { 64, { { TArticulations::SOFT_ACCENT, -1 } }, 0 },
        { 512, { { TArticulations::TENUTO, 1 } }, 0 }, { 1024, { { TArticulations::STACCATO, -1 } }, 0 },
        { 2048, { { TArticulations::STACCATO, 1 } }, 0 },
        { 4096 | 32768, { { TArticulations::MORDENT, -1 }, { TArticulations::INVERTED_MORDENT, 1 } }, 0 },
        { 8192 | 16384, { { TArticulations::MORDENT, 1 }, { TArticulations::INVERTED_MORDENT, -1 } }, 0 },
        { 4, {}, -1 }, // fermata 255
        { 8, {}, 1 }, { 4 | 8, {}, 1 }, // bit 8 is set after bit 4
        { -1, {}, 0 }, // the marker that leaves slot 0 out holds no marks
    };
    for (const Case& c : cases) {
        auto stem = FilledStem();
        stem->m_nArticulationFlags = c.flags;
        RecordingBuilder builder;
        stem->TransferToScore(builder, 0, 0, 1, nullptr);
        ASSERT_EQ(builder.chunks.size(), 1u);
        const CStemChunk& chunk = *builder.chunks[0];
        TArticulations expected;
        for (const auto& b : c.bytes)
            expected.bytes[std::size_t(b.first)] = std::int8_t(b.second);
        // The whole set is compared, so a mark written to a byte not listed in the case fails too.
        EXPECT_EQ(chunk.GetArticulations(), expected) << c.flags;
        EXPECT_EQ(chunk.GetFermata(), c.fermata) << c.flags;
    }

    struct Side
    {
        int left, right;
        int param; // -1: not set
    };
    // More beams on the left give 0, more on the right give 1, and a tie leaves the parameter
    // alone.
    for (const Side& side : { Side { 2, 1, 0 }, Side { 1, 2, 1 }, Side { 1, 1, -1 } }) {
        auto stem = FilledStem();
        stem->EndBeams(0).nLeft = side.left;
        stem->EndBeams(0).nRight = side.right;
        RecordingBuilder builder;
        builder.chunks.clear();
        stem->TransferToScore(builder, 0, 0, 0, nullptr);
        // A fresh chunk supplies the untouched value, so the tie case does not depend on what that
        // default is.
        const int initial = CStemChunk(99, 4, 0).GetParam(CStemChunk::PARAM_HALF_BEAM);
        EXPECT_EQ(
            builder.chunks[0]->GetParam(CStemChunk::PARAM_HALF_BEAM), side.param < 0 ? initial : side.param);
    }

    TLocBeam beam;
    // Merely a distinct non-null address: the recording builder stores and compares the pointer
    // but does not read through it.
    beam.m_pScoreBeam = reinterpret_cast<CBeamChunkData*>(&beam);
    auto beamed = FilledStem();
    RecordingBuilder builder;
    beamed->TransferToScore(builder, 0, 0, 0, &beam);
    EXPECT_EQ(builder.stems[0].beam, beam.m_pScoreBeam);
}

} // namespace
} // namespace qm
