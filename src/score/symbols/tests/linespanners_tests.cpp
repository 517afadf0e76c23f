// Octave lines, trills, tempo spanners and ossias: their records by format version, what they do
// to the notes under them, their value changes, deletion and paste with undo, the ossia's snapping
// ends, the stems' spanner moves, and the recorded drawing of a line over two measures.
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/ossiachunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/trillchunk.h"

#include "editing/pasteassociationsmap.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midi.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midisystem.h"
#include "score/model/longchunkend.h"
#include "score/model/tests/scorefixtures.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// Builds each record by hand as an older or newer format would hold it, reads it at that version,
// and checks both the fields present and the defaults filled in for those the format lacks.
TEST(LineSpannerTest, RecordsByFormatVersion)
{
    struct Case
    {
        const char* pszName;
        const char* pszTag;
        int nVersion;
        // A width of 1 or 2 writes that many bytes; the other width used is 4.
        std::vector<int> body; // after the 13-byte base: (value, width) pairs
        int nVoice;
        int nBasePitch;
        int nValue; // kind, trill value or tempo begin
        int nAccidental; // trill accidental, or tempo end
        const char* pszText;
    };
    // In "acc- 577" the body is a 4-byte height, then kind 9, 90 and 40 as words, then the text's
    // length 3 and its letters. Version 576 stops before the text, so the name comes back empty. A
    // trill at 520 has no voice or height and gets voice 0 and 0x8801000; at 519 the accidental is
    // absent too and reads as 0. The voice byte 0xFF stands for -1, and the trill word 0x48 yields
    // the value 8.
    const Case cases[] = {
        { "acc- 577", "acc-", 577, { 0x8801200, 4, 9, 2, 90, 2, 40, 2, 3, 2, 'r', 1, 'i', 1, 't', 1 }, -1,
            0x8801200, 9, 40, "rit" },
        { "acc- 576", "acc-", 576, { 0x8801200, 4, 4, 2, 100, 2, 35, 2 }, -1, 0x8801200, 4, 35, "" },
        { "tri- 529", "tri-", 529, { 2, 1, 0x48, 2, 32, 1, 0x8801400, 4 }, 2, 0x8801400, 8, 32, "" },
        { "tri- 520", "tri-", 520, { 0x48, 2, 128, 1 }, 0, 0x8801000, 8, 128, "" },
        { "tri- 519", "tri-", 519, { 5, 2 }, 0, 0x8801000, 5, 0, "" },
        { "al8- voice 0xFF", "al8-", 519, { 6, 2, 0xFF, 1, 0x87FF800, 4 }, -1, 0x87FF800, 6, 0, "" },
        { "al8- voice 2", "al8-", 586, { 5, 2, 2, 1, 0x8801100, 4 }, 2, 0x8801100, 5, 0, "" },
        { "oss- 13 bytes", "oss-", 586, {}, -1, COssiaChunkData::BASE_PITCH, 0, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CByteBuilder body;
        // The shared base is 4 + 4 + 4 + 1 = 13 bytes, and with it each case reads back as hidden.
        body.U32(0).U32(0).U32(0).U8(1);
        // Steps over value and width together, so a body with an odd number of entries would read
        // past its end.
        for (std::size_t i = 0; i < c.body.size(); i += 2) {
            const DWORD value = DWORD(c.body[i]);
            if (c.body[i + 1] == 1)
                body.U8(value);
            else if (c.body[i + 1] == 2)
                body.U16(value);
            else
                body.U32(value);
        }
        CByteBuilder record;
        const std::string tag = c.pszTag;
        // One char longer than the tag, so the last stays zero and ends the string.
        char frameTag[5] = {};
        std::copy(tag.begin(), tag.end(), frameTag);
        // The length counts the 10 bytes of the frame as well as the body.
        record.Frame(frameTag, int(10 + body.bytes.size()), 91);
        record.bytes.insert(record.bytes.end(), body.bytes.begin(), body.bytes.end());
        std::unique_ptr<CScoreObject> pObject = ReadOneRecord(record.bytes, c.nVersion);
        auto* pData = dynamic_cast<CLongChunkData*>(pObject.get());
        ASSERT_NE(pData, nullptr);
        EXPECT_TRUE(pData->IsHidden());
        EXPECT_EQ(pData->GetVoice(), c.nVoice);
        EXPECT_EQ(pData->GetBasePitch(), c.nBasePitch);
        EXPECT_EQ(pData->GetUncommonName(), CString(c.pszText));
        // A tempo spanner is compared by kind and end, 9 and 40 in the first case; the last two
        // number columns change meaning with the type found here.
        if (auto* pTempo = dynamic_cast<CAccelerandoChunkData*>(pData)) {
            EXPECT_EQ(pTempo->GetKind(), c.nValue);
            EXPECT_EQ(pTempo->GetEnd(), c.nAccidental);
        } else if (auto* pTrill = dynamic_cast<CTrillChunkData*>(pData)) {
            EXPECT_EQ(pTrill->GetValue(), c.nValue);
            EXPECT_EQ(pTrill->GetAccidental(), c.nAccidental);
        } else if (auto* pLine = dynamic_cast<CAll8ChunkData*>(pData)) {
            EXPECT_EQ(pLine->GetKind(), c.nValue);
        } else {
            ASSERT_NE(dynamic_cast<COssiaChunkData*>(pData), nullptr);
        }
        // The newest form reads back byte for byte.
        const std::vector<BYTE> written = SpannerRecord(*pData);
        if (tag == "oss-") {
            // An ossia adds nothing to the base: 10 bytes of frame and 13 of base.
            EXPECT_EQ(written.size(), 10u + 13u);
        }
        std::unique_ptr<CScoreObject> pAgain = ReadOneRecord(written, 586);
        ASSERT_NE(dynamic_cast<CLongChunkData*>(pAgain.get()), nullptr);
        EXPECT_TRUE(SpannerRecord(*dynamic_cast<CLongChunkData*>(pAgain.get())) == written);
        ReadEveryTruncatedRecord(written);
    }
}

// Default values are checked on objects made by their constructors alone, with no staff or score
// around them.
TEST(LineSpannerTest, NewSpannersTakeTheirKindsDefaults)
{
    struct Case
    {
        int nKind;
        int nBegin;
        int nEnd;
        int nTool;
    };
    // Kind 0 is not kept: it becomes 3, with that kind's end of 150 and its tool.
    const Case cases[]
        = { { 3, 100, 150, 16527 }, { 4, 100, 35, 16552 }, { 9, 100, 50, 16526 }, { 0, 100, 150, 16527 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKind);
        CAccelerandoChunkData data(1, c.nKind);
        EXPECT_EQ(data.GetKind(), c.nKind == 0 ? 3 : c.nKind);
        EXPECT_EQ(data.GetBegin(), c.nBegin);
        EXPECT_EQ(data.GetEnd(), c.nEnd);
        EXPECT_EQ(data.GetSegmentToolId(), c.nTool);
        EXPECT_EQ(data.GetBasePitch(), 0x8801000);
    }
    EXPECT_EQ(CAll8ChunkData(1, 5).GetBasePitch(), 0x8801000);
    // Kind 6 lies below the staff and so starts from a lower height than kind 5.
    EXPECT_EQ(CAll8ChunkData(1, 6).GetBasePitch(), 0x87FFA00);
    CTrillChunkData trill(1);
    EXPECT_EQ(trill.GetValue(), 8);
    EXPECT_EQ(trill.GetVoice(), 0);
    // The setter takes the whole word, but the getter gives only the value part, 8 out of 0x48.
    trill.SetValue(0x48);
    EXPECT_EQ(trill.GetValue(), 8);
    // Whatever its value, a trill has no kind to re-create it with.
    EXPECT_EQ(trill.GetKind(), 0);
    EXPECT_EQ(static_cast<const CLongChunkData&>(trill).GetCreationValue(), 0);
}

// Follows one note's sounding pitch while octave lines are laid over it, limited to a voice and
// deleted. A second chord at the same position in voice 2 shows which stems a line collects.
TEST(LineSpannerTest, NotesUnderOctaveLinesSoundShifted)
{
    CSpannerBench bench;
    CStemChunk* pStem = bench.AddChord(1, 8000, 0, { 0x88004 });
    CStemChunk* pOther = bench.AddChord(1, 8000, 2, { 0x88000 });
    CNoteChunk* pNote = pStem->GetFirstNote();
    // Taken before any line exists, as the written pitch the shifts are measured from.
    const int nWritten = pNote->GetMidiPitch();
    // Runs from bar index 0 to 2 and so covers the chords in between. Kind 5 raises them by 12
    // semitones.
    auto* pAlto = MakeSpanner<CAll8ChunkData>(bench, 0, 1000, 2, 1000, 5);
    ASSERT_NE(pAlto, nullptr);
    EXPECT_EQ(pNote->GetMidiPitch(), nWritten + 12);
    // The MIDI note follows at once, with no rendering in between.
    EXPECT_EQ(pNote->GetMidiNote()->GetKey(), nWritten + 12);
    // Kind 6 lowers by 12, and shifts from overlapping lines add up: 12 - 12 leaves the written
    // pitch.
    auto* pBasso = MakeSpanner<CAll8ChunkData>(bench, 1, 1000, 1, 30000, 6);
    ASSERT_NE(pBasso, nullptr);
    EXPECT_EQ(pNote->GetMidiPitch(), nWritten);
    // A line in voice 2 collects only that slot.
    ASSERT_TRUE(bench.Edit([&] { pBasso->ChangeVoice(&bench.context.transaction, 2); }));
    EXPECT_EQ(pBasso->GetStems(), std::vector<CStemChunk*>({ pOther }));
    EXPECT_EQ(pNote->GetMidiPitch(), nWritten + 12);
    // Released stems forget the line (and keep the alto line) until it collects them again.
    const auto listsBasso = [&] {
        const auto& spanners = pOther->GetStemSpanners();
        return std::find(spanners.begin(), spanners.end(), pBasso) != spanners.end();
    };
    ASSERT_TRUE(listsBasso());
    pBasso->ReleaseStems();
    EXPECT_TRUE(pBasso->GetStems().empty());
    EXPECT_FALSE(listsBasso());
    // The one line left on the stem is the upper one, which ReleaseStems must not touch.
    EXPECT_EQ(pOther->GetStemSpanners().size(), 1u);
    pBasso->RebuildStems();
    EXPECT_EQ(pBasso->GetStems(), std::vector<CStemChunk*>({ pOther }));
    EXPECT_TRUE(listsBasso());
    // Deleting the alto line lets the note sound as written; undo brings the line back.
    const std::vector<BYTE> before = bench.context.Save();
    // Called outside Edit, because Delete makes its own named undo step; the front of the history
    // is the newest one.
    EXPECT_TRUE(pAlto->Delete(&bench.context.transaction, 0));
    EXPECT_EQ(
        bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Delete ottava alto"));
    EXPECT_EQ(pNote->GetMidiPitch(), nWritten);
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_TRUE(bench.context.Save() == before);
}

// Takes both kinds through their tool number, the tools and modes their segments answer to, their
// drawn height and the name of their undo step.
TEST(LineSpannerTest, OctaveLinesAnswerTheirToolsAndAreDeletedUnderTheirKindsName)
{
    struct Case
    {
        int nKind;
        int nTool;
        const char* pszDelete;
    };
    for (const Case& c :
        { Case { 5, 16546, "Delete ottava alto" }, Case { 6, 16547, "Delete ottava baso" } }) {
        SCOPED_TRACE(c.nKind);
        // The pool outlives the segments that list its records.
        CDrawnObjectPool pool;
        CSpannerBench bench;
        auto* pLine = MakeSpanner<CAll8ChunkData>(bench, 0, 1000, 1, 3000, c.nKind);
        ASSERT_NE(pLine, nullptr);
        ASSERT_FALSE(pLine->GetSegments().empty());
        EXPECT_EQ(pLine->GetSegments()[0]->GetToolId(0), c.nTool);
        // Either octave tool erases either kind, and so does having no tool. The accelerando tool
        // 16527 does not.
        EXPECT_TRUE(pLine->SegmentAcceptsTool(0x40, 16546, 0));
        EXPECT_TRUE(pLine->SegmentAcceptsTool(0x40, 16547, 0));
        EXPECT_TRUE(pLine->SegmentAcceptsTool(0x40, 0, 0));
        EXPECT_FALSE(pLine->SegmentAcceptsTool(0x40, 16527, 0));
        // In the adding mode even the line's own tool passes it by, so a new line can be started
        // on top of an old one.
        EXPECT_FALSE(pLine->SegmentAcceptsTool(0x10, c.nTool, 0));
        // Option 1, a Control click, overrides mode and tool.
        EXPECT_TRUE(pLine->SegmentAcceptsTool(0x10, 16402, 1));
        for (DWORD mode : { 0x100u, 0x400u, 0x100000u })
            EXPECT_TRUE(pLine->SegmentAcceptsTool(mode, 16402, 0)) << mode;
        // This mode picks the line only while no tool is chosen.
        EXPECT_TRUE(pLine->SegmentAcceptsTool(0x10010, 0, 0));
        EXPECT_FALSE(pLine->SegmentAcceptsTool(0x10010, 16546, 0));

        // The line's band is a step each way of its height.
        std::vector<int> indices;
        // Adds one index to the list for the piece it puts in the pool.
        pLine->GetSegments()[0]->BuildDrawnObject(pool, 0, 160, indices, 0);
        ASSERT_EQ(indices.size(), 1u);
        EXPECT_EQ(pool.Get(indices[0])->GetTop(), pLine->GetBasePitch() - 256);
        EXPECT_EQ(pool.Get(indices[0])->GetBottom(), pLine->GetBasePitch() + 256);

        EXPECT_TRUE(pLine->Delete(&bench.context.transaction, 0));
        EXPECT_EQ(
            bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString(c.pszDelete));
    }
}

// An octave line given another's properties takes its voice only: kind, height and visibility
// stay its own, and undo gives the voice back.
TEST(LineSpannerTest, AnOctaveLineTakesOnlyTheVoiceOfAnother)
{
    CSpannerBench bench;
    bench.AddChord(1, 8000, 0, { 0x88004 });
    CStemChunk* pSecond = bench.AddChord(1, 8000, 2, { 0x88000 });
    auto* pAlto = MakeSpanner<CAll8ChunkData>(bench, 0, 1000, 2, 1000, 5);
    auto* pBasso = MakeSpanner<CAll8ChunkData>(bench, 0, 1000, 2, 1000, 6);
    ASSERT_TRUE(pAlto && pBasso);
    CEditTransaction& transaction = bench.context.transaction;
    // The source is made to differ in voice, height and visibility, so a property copied by
    // mistake would be seen below.
    ASSERT_TRUE(bench.Edit([&] {
        pBasso->ChangeVoice(&transaction, 2);
        pBasso->ChangeBasePitch(&transaction, 0x87FF800);
        pBasso->ChangeVisibility(&transaction, true);
    }));
    const int nBase = pAlto->GetBasePitch();
    // Voice -1 takes in every voice, which is why both chords are held again after the undo.
    ASSERT_EQ(pAlto->GetVoice(), -1);

    // The voice has to go through the line's own change, since the stems must be collected anew:
    // two before, one after.
    ASSERT_TRUE(bench.Edit([&] { pAlto->CopyPropertiesFrom(&transaction, pBasso); }));
    EXPECT_EQ(pAlto->GetVoice(), 2);
    EXPECT_EQ(pAlto->GetKind(), 5);
    EXPECT_EQ(pAlto->GetBasePitch(), nBase);
    EXPECT_FALSE(pAlto->IsHidden());
    EXPECT_EQ(pAlto->GetStems(), std::vector<CStemChunk*>({ pSecond })) << "it holds only voice 2";
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pAlto->GetVoice(), -1);
    EXPECT_EQ(pAlto->GetStems().size(), 2u);
}

// Changes a trill's accidental and value, each as a separate undo step, then deletes it and checks
// that undo restores it with its voice, height, accidental and value.
TEST(LineSpannerTest, TrillValuesAccidentalAndDeletionUndo)
{
    CSpannerBench bench;
    CStemChunk* pStem = bench.AddChord(0, 8000, 0, { 0x88004 });
    bench.AddChord(0, 8000, 1, { 0x88000 });
    auto* pTrill = MakeSpanner<CTrillChunkData>(bench, 0, 1000, 1, 1000);
    ASSERT_NE(pTrill, nullptr);
    // Voice 0 only: the group holds the first voice's note.
    EXPECT_EQ(pTrill->GetMidiTrill()->GetNotes(),
        std::vector<CMidiNote*>({ pStem->GetFirstNote()->GetMidiNote() }));
    // Makes its own undo step, so no surrounding Edit is needed.
    ASSERT_TRUE(pTrill->ChangeAccidental(&bench.context.transaction, CTrillChunkData::FLAT));
    EXPECT_EQ(pTrill->GetAccidental(), 32);
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(),
        CString("Change trill accidental"));
    ASSERT_TRUE(pTrill->ChangeValue(&bench.context.transaction, 12));
    EXPECT_EQ(pTrill->GetValue(), 12);
    // Takes back only the value; the accidental, one step earlier, stays in place.
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pTrill->GetValue(), 8);
    ASSERT_TRUE(bench.context.stack.Redo());
    // A stored word with bits above the value (as a file may hold) comes back whole on undo.
    pTrill->SetValue(0x14C);
    ASSERT_TRUE(pTrill->ChangeValue(&bench.context.transaction, 5));
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pTrill->GetStoredValue(), 0x14C);
    // Puts a plain 12 back, the value expected after the deletion is undone.
    pTrill->SetValue(12);
    // Moves voice and height off their defaults, so that a deletion record that dropped them would
    // fail the byte comparison.
    ASSERT_TRUE(bench.Edit([&] {
        pTrill->ChangeVoice(&bench.context.transaction, 1);
        pTrill->ChangeBasePitch(&bench.context.transaction, 0x8801800);
    }));
    const std::vector<BYTE> before = bench.context.Save();
    const DWORD id = pTrill->GetObjectId();
    EXPECT_TRUE(pTrill->Delete(&bench.context.transaction, 0));
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Delete trill"));
    EXPECT_EQ(bench.Staff()->FindLongChunkData(id), nullptr);
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_TRUE(bench.context.Save() == before);
    // Looked up again by id, as the deletion took the old object off the staff.
    auto* pBack = dynamic_cast<CTrillChunkData*>(bench.Staff()->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetAccidental(), 32);
    EXPECT_EQ(pBack->GetValue(), 12);
}

// First the tools a trill answers to, then what it takes over from another trill.
TEST(LineSpannerTest, ATrillTakesAccidentalToolsAndAnotherTrillsVoiceAndValue)
{
    CSpannerBench bench;
    bench.AddChord(0, 8000, 0, { 0x88004 });
    CStemChunk* pSecondVoice = bench.AddChord(0, 8000, 2, { 0x88000 });
    // Both trills cover the same stretch in the default voice 0, so the stem found after the copy
    // can only come from the new voice.
    auto* pTrill = MakeSpanner<CTrillChunkData>(bench, 0, 1000, 1, 1000);
    auto* pOther = MakeSpanner<CTrillChunkData>(bench, 0, 1000, 1, 1000);
    ASSERT_TRUE(pTrill && pOther);
    ASSERT_FALSE(pTrill->GetSegments().empty());
    EXPECT_EQ(pTrill->GetSegments()[0]->GetToolId(0), 16440);
    struct Case
    {
        DWORD mode;
        int nTool;
        bool bAccepts;
    };
    // Unlike an octave line, a trill reacts in the adding mode 0x10, but only to the accidental
    // tools 16416, 16418 and 16420; 16417 lies between them and is refused, as is its own tool.
    // Erasing (0x40) works with its own tool, an accidental tool or none, and not with an octave
    // tool.
    const Case cases[] = {
        { 0x10, 16416, true },
        { 0x10, 16418, true },
        { 0x10, 16420, true },
        { 0x10, 16417, false },
        { 0x10, 16440, false },
        { 0x40, 16440, true },
        { 0x40, 16416, true },
        { 0x40, 0, true },
        { 0x40, 16546, false },
        { 0x400, 12345, true },
        { 0x10010, 0, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pTrill->SegmentAcceptsTool(c.mode, c.nTool, 0), c.bAccepts) << c.mode << " " << c.nTool;
    EXPECT_TRUE(pTrill->SegmentAcceptsTool(0, 12345, 1)) << "a Control click";

    // Properties: the voice and the value, not the accidental or the height.
    ASSERT_TRUE(bench.Edit([&] {
        pOther->ChangeVoice(&bench.context.transaction, 2);
        pOther->ChangeValue(&bench.context.transaction, 14);
        pOther->ChangeAccidental(&bench.context.transaction, CTrillChunkData::SHARP);
        pOther->ChangeBasePitch(&bench.context.transaction, 0x8801800);
    }));
    ASSERT_TRUE(bench.Edit([&] { pTrill->CopyPropertiesFrom(&bench.context.transaction, pOther); }));
    EXPECT_EQ(pTrill->GetVoice(), 2);
    EXPECT_EQ(pTrill->GetValue(), 14);
    EXPECT_EQ(pTrill->GetAccidental(), 0);
    EXPECT_EQ(pTrill->GetBasePitch(), 0x8801000);
    // Taking voice 2 also exchanges the stems: the first voice's chord is out and the other is in.
    EXPECT_EQ(pTrill->GetStems(), std::vector<CStemChunk*>({ pSecondVoice }));
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pTrill->GetVoice(), 0);
    EXPECT_EQ(pTrill->GetValue(), 8);
}

// An accidental put on a trill changes the auxiliary note that playback alternates with, and
// undo gives the old one back.
TEST(LineSpannerTest, ATrillsNewAccidentalReachesItsAuxiliaryNote)
{
    CSpannerBench bench;
    // The start time places the chord at the beginning of its bar for playback.
    bench.AddChord(1, 8000, 0, { 0x88004 })->GetVerticalEvent()->SetStartTime(0);
    auto* pTrill = MakeSpanner<CTrillChunkData>(bench, 1, 1000, 1, 30000);
    ASSERT_NE(pTrill, nullptr);
    // The partners of the bench's eight measures are dropped first, so that attaching the score
    // below gives the measures new ones from this MIDI document.
    for (int b = 0; b < 8; ++b)
        bench.Measure(b)->SetMidiObject(nullptr);
    CMidi midi;
    midi.AttachScore(&bench.context.Score());
    // Renders what is pending before reading, since the added notes exist only after rendering.
    // The -1 for an empty list cannot be mistaken for a key.
    const auto auxiliary = [&] {
        midi.FlushRendering(true);
        const std::vector<CMidiNote*>& added = pTrill->GetMidiTrill()->GetAddedNotes().GetNotes();
        return added.empty() ? -1 : added.front()->GetKey();
    };
    // Rules out the -1, so the trill did get an auxiliary note.
    ASSERT_GT(auxiliary(), 0);
    ASSERT_TRUE(pTrill->ChangeAccidental(&bench.context.transaction, CTrillChunkData::NATURAL));
    // The natural serves as the reference: a sharp must lie one semitone above it and a flat one
    // below, whatever the key is.
    const int nNatural = auxiliary();
    ASSERT_TRUE(pTrill->ChangeAccidental(&bench.context.transaction, CTrillChunkData::SHARP));
    EXPECT_EQ(auxiliary(), nNatural + 1);
    ASSERT_TRUE(pTrill->ChangeAccidental(&bench.context.transaction, CTrillChunkData::FLAT));
    EXPECT_EQ(auxiliary(), nNatural - 1);
    // Undoes the flat alone, so the sharp is in force again.
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(auxiliary(), nNatural + 1);
    // Parts the score from the MIDI document while both still exist.
    midi.AttachScore(nullptr);
}

// A trill placed by recognition may start a little off its note. Within one head width it is
// tightened around that note, and beyond that it stays where it was.
TEST(LineSpannerTest, RecognisedTrillsFitToTheNearestNoteWithinTheTolerance)
{
    struct Case
    {
        const char* pszName;
        // Counted in halves so that it can stay an integer: 1 is half a tolerance, 4 is two.
        int nDistanceInTolerances; // halves
        bool bFits;
    };
    const Case cases[] = { { "half a tolerance away", 1, true }, { "two tolerances away", 4, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSpannerBench bench;
        bench.AddChord(0, 10000, 0, { 0x88004 });
        const int nTolerance = bench.Measure(0)->GetHeadWidthInBar();
        // Above 2, half a tolerance is still at least one position and does not round to nothing.
        ASSERT_GT(nTolerance, 2);
        const int nStart = 10000 - nTolerance * c.nDistanceInTolerances / 2;
        auto* pTrill = MakeSpanner<CTrillChunkData>(bench, 0, nStart, 0, 20000);
        ASSERT_NE(pTrill, nullptr);
        // Through the staff, as finishing recognition does.
        bench.Staff()->RecalcTrillsAndTuplets();
        // The fitted ends sit one position either side of the note at 10000. The far end is drawn
        // in as well, from 20000 to 10001.
        EXPECT_EQ(pTrill->GetStart()->GetPosition(), c.bFits ? 9999 : nStart);
        EXPECT_EQ(pTrill->GetEnd()->GetPosition(), c.bFits ? 10001 : 20000);
    }
}

// Takes a ritenuto through its value and text changes, a paste into another measure, and deletion
// with undo.
TEST(LineSpannerTest, TempoSpannerValuesDeletionAndPaste)
{
    CSpannerBench bench;
    // The two voices share a position, so the spanner holds one vertical event but two MIDI notes.
    bench.AddChord(0, 8000, 0, { 0x88004 });
    bench.AddChord(0, 8000, 3, { 0x88000 });
    auto* pRit = MakeSpanner<CAccelerandoChunkData>(bench, 0, 1000, 0, 30000, 9);
    ASSERT_NE(pRit, nullptr);
    EXPECT_EQ(pRit->GetVerticalEvents().size(), 1u);
    EXPECT_EQ(pRit->GetMidiAccelerando()->GetNotes().size(), 2u);
    ASSERT_TRUE(pRit->ChangeBeginEnd(&bench.context.transaction, 90, 60));
    EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(),
        CString("Accelerando/descelerando properties"));
    // This setter records into the transaction it is given, hence the group around it. The begin
    // value set earlier must survive it.
    ASSERT_TRUE(bench.Edit([&] { pRit->SetUncommonName(&bench.context.transaction, "allarg."); }));
    EXPECT_EQ(pRit->GetBegin(), 90);

    CPasteAssociationsMap map;
    // Sends what started in bar index 0 to index 4. With the shift of 4000 the start goes from
    // 1000 to 5000, while the end would reach 34000, past the last position 32767 of a bar.
    map.AddPastedMeasure(bench.Measure(0)->GetObjectId(), 0, bench.Measure(4));
    ASSERT_TRUE(bench.Edit([&] { pRit->CopyTo(bench.Staff(), &bench.context.transaction, &map, 0, 4000); }));
    auto* pCopy = dynamic_cast<CAccelerandoChunkData*>(bench.Staff()->GetSpanners().back());
    ASSERT_TRUE(pCopy && pCopy != pRit);
    EXPECT_EQ(pCopy->GetKind(), 9);
    EXPECT_EQ(pCopy->GetBegin(), 90);
    EXPECT_EQ(pCopy->GetEnd(), 60);
    EXPECT_EQ(pCopy->GetUncommonName(), CString("allarg."));
    EXPECT_EQ(pCopy->GetStart()->GetMeasure(), bench.Measure(4));
    EXPECT_EQ(pCopy->GetStart()->GetPosition(), 5000);
    // The end at 30000 is carried across the barline.
    EXPECT_EQ(static_cast<CLongChunkData*>(pCopy)->GetEnd()->GetMeasure(), bench.Measure(5));

    // Saved after the paste, so the undone deletion must leave the copy untouched too.
    const std::vector<BYTE> before = bench.context.Save();
    const DWORD id = pRit->GetObjectId();
    EXPECT_TRUE(pRit->Delete(&bench.context.transaction, 0));
    EXPECT_EQ(
        bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Delete rittenuto"));
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_TRUE(bench.context.Save() == before);
    auto* pBack = dynamic_cast<CAccelerandoChunkData*>(bench.Staff()->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetBegin(), 90);
    // The text is part of what the deletion records, along with the numbers.
    EXPECT_EQ(pBack->GetUncommonName(), CString("allarg."));
}

// The three kinds share one class, so the undo name has to be chosen from the kind.
TEST(LineSpannerTest, EachTempoSpannerKindIsDeletedUnderItsOwnName)
{
    struct Case
    {
        int nKind;
        const char* pszName;
    };
    for (const Case& c : { Case { 3, "Delete accelerando" }, Case { 4, "Delete descelerando" },
             Case { 9, "Delete rittenuto" } }) {
        SCOPED_TRACE(c.nKind);
        // A new bench per kind keeps one kind's history out of the next.
        CSpannerBench bench;
        auto* pData = MakeSpanner<CAccelerandoChunkData>(bench, 0, 1000, 1, 3000, c.nKind);
        ASSERT_NE(pData, nullptr);
        EXPECT_TRUE(pData->Delete(&bench.context.transaction, 0));
        EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString(c.pszName));
    }
}

// Covers what a segment of a tempo spanner lets itself be picked by.
TEST(LineSpannerTest, ATempoSpannerAcceptsItsEraserTheSelectingModesAndAControlClick)
{
    // Stands alone without a staff, because the answer needs only the mode, the tool and the
    // options.
    CAccelerandoChunkData data(1, 4);
    struct Case
    {
        const char* what;
        DWORD mode;
        int nTool;
        int nOptions;
        bool bAccepts;
    };
    // The object is a deceleration, yet the tools of all three kinds erase it, and its own tool
    // does not pick it while adding. A note tool erases nothing here, although the same tool with
    // a Control click is accepted.
    const Case cases[] = {
        { "Control click", 0, 16402, 1, true },
        { "erasing with no tool", 0x40, 0, 0, true },
        { "erasing with the ritenuto tool", 0x40, 16526, 0, true },
        { "erasing with the accelerando tool", 0x40, 16527, 0, true },
        { "erasing with the deceleration tool", 0x40, 16552, 0, true },
        { "erasing with a note tool", 0x40, 16402, 0, false },
        { "adding with its own tool", 0x10, 16552, 0, false },
        { "the selecting mode", 0x100, 16402, 0, true },
        { "the other selecting mode", 0x100000, 16402, 0, true },
        { "select without a tool", 0x10010, 0, 0, true },
        { "select with a tool", 0x10010, 16552, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(data.SegmentAcceptsTool(c.mode, c.nTool, c.nOptions), c.bAccepts);
    }
}

// An ossia's ends are corrected after a move, in OnEndsMoved, and not while they are being moved.
TEST(LineSpannerTest, OssiaEndsSnapToTheBarEdgesAndNeverCross)
{
    struct Case
    {
        const char* pszName;
        int nStart;
        int nEnd;
        int nMovedStart; // -1: move the end instead
        int nMovedEnd;
        int nWantStart;
        int nWantEnd;
    };
    // An end at 31500 is close enough to the bar's edge to become 32767, and a start at 1000
    // becomes 0. In the crossed case the start is put at 20000 and the end at 12000; they change
    // places and each moves one position outward, giving 11999 and 20001.
    const Case cases[] = {
        { "end near the bar end", 4000, 20000, -1, 31500, 4000, 32767 },
        { "start near the bar start", 4000, 20000, 1000, -1, 0, 20000 },
        { "crossed ends", 4000, 20000, 20000, 12000, 11999, 20001 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSpannerBench bench;
        auto* pOssia = MakeSpanner<COssiaChunkData>(bench, 0, c.nStart, 0, c.nEnd);
        ASSERT_NE(pOssia, nullptr);
        ASSERT_TRUE(bench.Edit([&] {
            // -1 leaves that end alone, so a case can move one end or both.
            if (c.nMovedStart >= 0)
                pOssia->GetStart()->SetPositionAndRefresh(c.nMovedStart);
            if (c.nMovedEnd >= 0)
                pOssia->GetEnd()->SetPositionAndRefresh(c.nMovedEnd);
            // Called once both ends have moved. In between they may be crossed, which is a state
            // this call has to resolve.
            pOssia->OnEndsMoved(&bench.context.transaction);
        }));
        EXPECT_EQ(pOssia->GetStart()->GetPosition(), c.nWantStart);
        EXPECT_EQ(pOssia->GetEnd()->GetPosition(), c.nWantEnd);
    }
    // From 0 to the bar's end it covers the whole bar; its value is its id.
    CSpannerBench bench;
    auto* pOssia = MakeSpanner<COssiaChunkData>(bench, 1, 0, 1, 32767);
    ASSERT_NE(pOssia, nullptr);
    ASSERT_EQ(pOssia->GetSegments().size(), 1u);
    EXPECT_EQ(pOssia->GetSegments()[0]->GetFromX(), 0);
    // The position 32767 counts as the bar's full width, so no sliver is left before the barline.
    EXPECT_EQ(pOssia->GetSegments()[0]->GetToX(), bench.Measure(1)->GetWidth());
    EXPECT_EQ(pOssia->GetOssiaValue(), int(pOssia->GetObjectId()));
    EXPECT_TRUE(pOssia->GetStems().empty());
}

// When a stem moves, a spanner starting or ending at it can move along. This depends on the
// spanner's type, on how many stems it holds and on the caller's wish to keep it.
TEST(LineSpannerTest, StemMovesCarryTheirSpannersEnds)
{
    struct Case
    {
        const char* pszName;
        bool bTrill;
        bool bKeep;
        int nStems;
        bool bEnd;
        int nWant;
    };
    // The start lies at 1000, before the new position 3000 of the first stem; the end at 20000,
    // after the new position 15000 of the last stem.
    const Case cases[] = {
        { "line of two stems follows", false, false, 2, false, 3000 },
        { "line kept", false, true, 2, false, 1000 },
        { "line of one stem stays", false, false, 1, false, 1000 },
        { "trill of one stem follows", true, false, 1, false, 3000 },
        { "trill kept", true, true, 1, false, 1000 },
        { "end of a line of two stems follows", false, false, 2, true, 15000 },
        { "end of a line kept", false, true, 2, true, 20000 },
        { "end of a line of one stem stays", false, false, 1, true, 20000 },
        { "end of a trill of one stem follows", true, false, 1, true, 15000 },
        { "end of a trill kept", true, true, 1, true, 20000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSpannerBench bench;
        CStemChunk* pFirst = bench.AddChord(0, 2000, 0, { 0x88004 });
        // With one stem, the first chord is also the last.
        CStemChunk* pLast = c.nStems > 1 ? bench.AddChord(0, 10000, 0, { 0x88004 }) : pFirst;
        CLongChunkData* pData = nullptr;
        if (c.bTrill)
            pData = MakeSpanner<CTrillChunkData>(bench, 0, 1000, 0, 20000);
        else
            pData = MakeSpanner<CAll8ChunkData>(bench, 0, 1000, 0, 20000, 5);
        ASSERT_NE(pData, nullptr);
        // The result of Edit is not checked, because the cases that keep their ends may have
        // nothing to record.
        bench.Edit([&] {
            if (c.bEnd)
                pLast->MoveSpannerEnds(&bench.context.transaction, 15000, false, c.bKeep);
            else
                pFirst->MoveSpannerStarts(&bench.context.transaction, 3000, false, c.bKeep);
        });
        EXPECT_EQ((c.bEnd ? pData->GetEnd() : pData->GetStart())->GetPosition(), c.nWant);
    }
}

// Writes down the painter calls as text in the order they come, so the colour set before a line
// and the pop after it are compared together with the line itself.
class CLinePainter : public CScorePainter
{
public:
    // The last argument is left unnamed and does not appear in the recorded text.
    void PushObjectColor(int nFlags, int nVoice, unsigned) override
    {
        calls.push_back("colour " + std::to_string(nFlags) + " " + std::to_string(nVoice));
    }
    void PopColors(int) override { calls.push_back("pop"); }
    // Flags are written as 1 or 0, in the order of the parameters.
    void DrawOctavaLine(
        bool bFirst, int nStartX, int nClipStart, int nClipEnd, int nEndX, bool bAlto, int y) override
    {
        calls.push_back(
            "8va " + Join({ bFirst ? 1 : 0, nStartX, nClipStart, nClipEnd, nEndX, bAlto ? 1 : 0, y }));
    }
    void DrawTrill(
        bool bFirst, int nStartX, int nClipStart, int nClipEnd, int nEndX, int y, int nAccidental) override
    {
        calls.push_back(
            "trill " + Join({ bFirst ? 1 : 0, nStartX, nClipStart, nClipEnd, nEndX, y, nAccidental }));
    }
    void DrawAccelerando(int nTextX, int y, int nKind, int nFlags, bool bLine, int nStartX, int nClipStart,
        int nClipEnd, int nEndX) override
    {
        calls.push_back("accel "
            + Join({ nTextX, y, nKind, nFlags, bLine ? 1 : 0, nStartX, nClipStart, nClipEnd, nEndX }));
    }
    // Puts single spaces between the numbers, so 1, 20 and 300 become "1 20 300".
    static std::string Join(const std::vector<int>& values)
    {
        std::string text;
        for (int n : values)
            text += (text.empty() ? "" : " ") + std::to_string(n);
        return text;
    }
    std::vector<std::string> calls;
};

// Gives one list of calls per piece, so a piece that draws nothing shows as an empty list.
std::vector<std::vector<std::string>> DrawLinePieces(CDrawnObjectPool& pool, CLongChunkData& data)
{
    return DrawSpannerPieces<CLinePainter>(pool, data, 0);
}

TEST(LineSpannerTest, AnOssiaIsPickedOnlyInSelectModeAndShowsNothingOfItsOwn)
{
    // The pool outlives the segment that lists its record.
    CDrawnObjectPool pool;
    CSpannerBench bench;
    auto* pOssia = MakeSpanner<COssiaChunkData>(bench, 1, 4000, 1, 20000);
    ASSERT_NE(pOssia, nullptr);
    // Of the modes tried here, only 0x100 picks an ossia. A Control click, which wins over the
    // mode for the other spanners, turns even this one down.
    EXPECT_TRUE(pOssia->SegmentAcceptsTool(0x100, 16402, 0));
    EXPECT_FALSE(pOssia->SegmentAcceptsTool(0x100, 16402, 1)) << "never forced";
    EXPECT_FALSE(pOssia->SegmentAcceptsTool(0x40, 0, 0));
    EXPECT_FALSE(pOssia->SegmentAcceptsTool(0x10010, 0, 0));
    EXPECT_FALSE(pOssia->SegmentAcceptsTool(0x400, 0, 0));

    // Its height is the middle line whatever is asked of it, and nothing is recorded.
    EXPECT_FALSE(bench.Edit([&] { pOssia->ChangeBasePitch(&bench.context.transaction, 0x8801800); }));
    EXPECT_EQ(pOssia->GetBasePitch(), 0x8800400);
    EXPECT_EQ(pOssia->GetVoice(), -1);

    // The piece spans the ends without overhang, a step each way of the middle line, and draws
    // nothing.
    std::vector<int> indices;
    ASSERT_EQ(pOssia->GetSegments().size(), 1u);
    // The offset 100 is added to both ends. An octave line would reach further right than its end;
    // an ossia stops exactly there.
    pOssia->GetSegments()[0]->BuildDrawnObject(pool, 100, 160, indices, 0);
    ASSERT_EQ(indices.size(), 1u);
    CDrawnObject* pObject = pool.Get(indices[0]);
    EXPECT_EQ(pObject->GetLeft(), 100 + pOssia->GetStart()->GetX());
    EXPECT_EQ(pObject->GetRight(), 100 + pOssia->GetEnd()->GetX());
    EXPECT_EQ(pObject->GetTop(), 0x8800400 - 256);
    EXPECT_EQ(pObject->GetBottom(), 0x8800400 + 256);
    // The painter records colours too, so an empty list means that no object colour was set
    // either.
    CLinePainter painter;
    pObject->SetStaffSpacing(160);
    pObject->GetChunk()->Draw(painter, pObject, 0, 0);
    EXPECT_TRUE(painter.calls.empty());
}

TEST(LineSpannerTest, LinesOverTwoMeasuresDrawTheirTextOnTheFirstPieceOnly)
{
    CDrawnObjectPool pool;
    CSpannerBench bench;
    // All three have the same ends, the middle of bar index 0 and the middle of the next, so one
    // set of x values serves every comparison below.
    auto* pLine = MakeSpanner<CAll8ChunkData>(bench, 0, 16384, 1, 16384, 6);
    auto* pTrill = MakeSpanner<CTrillChunkData>(bench, 0, 16384, 1, 16384);
    auto* pAccel = MakeSpanner<CAccelerandoChunkData>(bench, 0, 16384, 1, 16384, 3);
    ASSERT_TRUE(pLine && pTrill && pAccel);
    // A value that must turn up as the last number of both trill calls.
    ASSERT_TRUE(bench.Edit([&] { pTrill->ChangeAccidental(&bench.context.transaction, 128); }));
    const int w0 = bench.Measure(0)->GetWidth();
    const int x0 = pLine->GetStart()->GetX();
    // 9/8 of 160 behind the end.
    const int nEnd = w0 + pLine->GetEnd()->GetX() + 180;
    // Both pieces are told the full extent of the line, x0 to nEnd, and differ in the first-piece
    // flag and the clip range: x0 to w0, then w0 to nEnd. The voice in the colour call is -1 for a
    // line that takes every voice and 0 for the trill.
    const std::vector<std::vector<std::string>> line = {
        { "colour 0 -1", "8va " + CLinePainter::Join({ 1, x0, x0, w0, nEnd, 0, 0x87FFA00 }), "pop" },
        { "colour 0 -1", "8va " + CLinePainter::Join({ 0, x0, w0, nEnd, nEnd, 0, 0x87FFA00 }), "pop" },
    };
    EXPECT_EQ(DrawLinePieces(pool, *pLine), line);
    const std::vector<std::vector<std::string>> trill = {
        { "colour 0 0", "trill " + CLinePainter::Join({ 1, x0, x0, w0, nEnd, 0x8801000, 128 }), "pop" },
        { "colour 0 0", "trill " + CLinePainter::Join({ 0, x0, w0, nEnd, nEnd, 0x8801000, 128 }), "pop" },
    };
    EXPECT_EQ(DrawLinePieces(pool, *pTrill), trill);
    // Without its line, an accelerando is nothing but its text. The second piece therefore makes
    // no calls at all, not even for a colour.
    const std::vector<std::vector<std::string>> accel = {
        { "colour 0 -1", "accel " + CLinePainter::Join({ x0, 0x8801000, 3, 0, 0, x0, x0, w0, nEnd }), "pop" },
        {},
    };
    EXPECT_EQ(DrawLinePieces(pool, *pAccel), accel);
}

// An accelerando over two chords a quarter apart in bar 1.
CAccelerandoChunkData* TwoChordAccelerando(CSpannerBench& bench)
{
    // A quarter in the units of an event's start time. The tests below expect it to come out as
    // one MIDI division.
    constexpr int kQuarter = 43008;
    bench.AddChord(1, 4000, 0, { 0x88004 })->GetVerticalEvent()->SetStartTime(0);
    bench.AddChord(1, 12000, 0, { 0x88006 })->GetVerticalEvent()->SetStartTime(kQuarter);
    return MakeSpanner<CAccelerandoChunkData>(
        bench, 1, 1000, 1, 30000, CAccelerandoChunkData::KIND_ACCELERANDO);
}

// Looks at the ticks the ramp spans, then at the events that rendering puts there.
TEST(LineSpannerTest, ATempoSpannerRampsFromItsFirstChordToTheEndOfItsLast)
{
    CSpannerBench bench;
    auto* pRamp = TwoChordAccelerando(bench);
    ASSERT_NE(pRamp, nullptr);
    EXPECT_EQ(pRamp->GetStartTick(), 0) << "no MIDI document yet";
    // Clears the partners of the eight measures so that the ones found below belong to this MIDI
    // document.
    for (int b = 0; b < 8; ++b)
        bench.Measure(b)->SetMidiObject(nullptr);
    CMidi midi;
    midi.AttachScore(&bench.context.Score());
    // Taken from the second bar, so it is above 0 and cannot be confused with the 0 returned when
    // there is no document.
    const long long barStart = bench.Measure(1)->GetMidiMeasure()->GetSystem()->GetStartTime();
    ASSERT_GT(barStart, 0);
    EXPECT_EQ(pRamp->GetStartTick(), barStart);
    // The second chord starts one quarter into the bar and lasts another, so the ramp ends two
    // divisions after the barline, where that chord stops sounding.
    EXPECT_EQ(pRamp->GetEndTick(), barStart + 2 * midi.GetDivision());
    midi.FlushRendering(true);
    // Filled by the rendering just before; the spanner's MIDI group keeps the events added on its
    // behalf.
    const std::vector<CMidiTrackEvent*>& added = pRamp->GetMidiAccelerando()->GetAddedEvents();
    ASSERT_FALSE(added.empty());
    for (const CMidiTrackEvent* pEvent : added) {
        // No event falls on the barline itself: the ramp's first step comes later, and its last
        // may lie exactly on the end.
        EXPECT_GT(pEvent->GetAbsTime(), barStart);
        EXPECT_LE(pEvent->GetAbsTime(), barStart + 2 * midi.GetDivision());
    }
    // Detached before the MIDI document and the score are destroyed.
    midi.AttachScore(nullptr);
}

// The properties dialog changes begin and end: the ramp is written again from the new values.
TEST(LineSpannerTest, ATempoSpannersNewBeginAndEndReachItsRamp)
{
    CSpannerBench bench;
    auto* pRamp = TwoChordAccelerando(bench);
    ASSERT_NE(pRamp, nullptr);
    // Set explicitly, so the comparison does not lean on the default values; no transaction is
    // passed and nothing here is undone.
    pRamp->ChangeBeginEnd(nullptr, 100, 150);
    for (int b = 0; b < 8; ++b)
        bench.Measure(b)->SetMidiObject(nullptr);
    CMidi midi;
    midi.AttachScore(&bench.context.Score());
    midi.FlushRendering(true);
    // Reads the current events on each call and keeps only the tempo ones, in their order, so it
    // can be used before and after the change.
    const auto tempos = [&] {
        std::vector<int> bpm;
        for (const CMidiTrackEvent* pEvent : pRamp->GetMidiAccelerando()->GetAddedEvents())
            if (const auto* pTempo = dynamic_cast<const CMidiTempo*>(pEvent))
                bpm.push_back(pTempo->GetBpm());
        return bpm;
    };
    const std::vector<int> before = tempos();
    // Two at least, so that the first step and the final restoring event are different ones.
    ASSERT_GE(before.size(), 2u);
    pRamp->ChangeBeginEnd(nullptr, 50, 80);
    // The events are written again only through rendering, so it has to run before the second
    // reading.
    midi.FlushRendering(true);
    const std::vector<int> after = tempos();
    // The chords did not move, so the ramp keeps its number of steps and differs only in their
    // tempos.
    ASSERT_EQ(after.size(), before.size());
    // The last event gives back the tempo in force; the first step of a ramp from 100 % up lies
    // above it, of one from 50 % to 80 % below it.
    EXPECT_EQ(after.back(), before.back());
    EXPECT_GT(before.front(), before.back());
    EXPECT_LT(after.front(), after.back());
    midi.AttachScore(nullptr);
}

// Every kind together in one score: saving, loading and saving again gives the same bytes. With
// QM_WRITE_FUZZ_SEED set to a file name the bytes are written there, as a seed for the score-file
// fuzzer.
TEST(LineSpannerTest, AScoreWithEveryKindSavesAndLoadsToTheSameBytes)
{
    CSpannerBench bench;
    // The two chords in the first bar double as the ends of the long tremolo created further down.
    CStemChunk* pFirst = bench.AddChord(0, 4000, 0, { 0x88002, 0x88004 });
    CStemChunk* pSecond = bench.AddChord(0, 12000, 0, { 0x88006 });
    bench.AddChord(1, 4000, 0, { 0x88004 });
    bench.AddChord(2, 4000, 0, { 0x88000 });
    ASSERT_NE(MakeSpanner<CAll8ChunkData>(bench, 0, 1000, 1, 30000, 5), nullptr);
    ASSERT_NE(MakeSpanner<CTrillChunkData>(bench, 1, 1000, 1, 30000), nullptr);
    ASSERT_NE(
        MakeSpanner<CAccelerandoChunkData>(bench, 0, 1000, 2, 30000, CAccelerandoChunkData::KIND_RITENUTO),
        nullptr);
    ASSERT_NE(MakeSpanner<COssiaChunkData>(bench, 2, 0, 3, 32768), nullptr);
    bench.Edit([&] { CLongTremoloChunkData::Create(&bench.context.transaction, pFirst, pSecond); });
    // The rubato is created in a measure and not on the staff, so it takes part in the byte
    // comparison but not in the list of spanners.
    bench.Edit([&] {
        CTempoRubatoChunk::Create(
            &bench.context.transaction, bench.Measure(1), 8000, bench.context.transaction.NewObjectId(), -40);
    });
    const std::vector<BYTE> once = bench.context.Save();
    // Loading gives objects fresh ids, so the second save is the fixed point.
    CStandaloneScoreDocument first;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(once, first);
    ASSERT_NE(pLoaded, nullptr);
    const std::vector<BYTE> twice = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument second;
    std::unique_ptr<CScore> pAgain = LoadScoreBytes(twice, second);
    ASSERT_NE(pAgain, nullptr);
    EXPECT_TRUE(SaveScoreBytes(*pAgain) == twice);
    const CStaff* pStaff = pAgain->GetPart(0)->GetSystemManager()->GetStaff(0);
    // Equal bytes alone would not show a spanner lost on the first load, since both later saves
    // would lack it. The tags are therefore compared with those of the original score, in order.
    std::vector<DWORD> tags;
    for (const CLongChunkData* pSpanner : pStaff->GetSpanners())
        tags.push_back(pSpanner->GetTag());
    std::vector<DWORD> expected;
    for (const CLongChunkData* pSpanner : bench.Staff()->GetSpanners())
        expected.push_back(pSpanner->GetTag());
    EXPECT_EQ(tags, expected);
    // Four made with MakeSpanner and the long tremolo, whose creation is checked nowhere else.
    EXPECT_EQ(expected.size(), 5u);
    // Without the variable nothing is written. The seed is the first save, opened as binary so
    // that no byte is translated on the way to the file.
    if (const char* pszSeed = std::getenv("QM_WRITE_FUZZ_SEED"))
        std::ofstream(pszSeed, std::ios::binary)
            .write(reinterpret_cast<const char*>(once.data()), once.size());
}

} // namespace
} // namespace qm::test
