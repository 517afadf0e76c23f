// Texts, rehearsal marks and chord symbols: the text editor's steps, the records and their
// older forms, damaged records, the chord names, the palette tools and what reaches the painter.
#include "editing/tests/editingfixtures.h"
#include "framework/gdi/dc.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/tests/spannertestsupport.h"
#include "score/symbols/textchunk.h"

#include "recordingdc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;

// Passing every record through a fresh writer lets two results be compared byte for byte, which is
// how the tests below notice a field that is lost or changed.
std::vector<BYTE> TextChunksRecord(CChunk& chunk)
{
    CZAVWriter writer;
    chunk.Write(writer, false);
    return test::WrittenBytes(writer);
}

// The bar goes after each line, not between lines, so the number of bars is the number of lines:
// "Allegro||ma|" is three lines with an empty one in the middle.
std::string TextChunksLines(const CTextData& text)
{
    std::string all;
    for (const std::u32string& line : text.GetLines())
        all += U32StringToStdString(line) + "|";
    return all;
}

TEST(TextChunksTest, TheEditorsStepsKeepTheCaretInsideTheLines)
{
    // The lambdas in the table capture nothing, so they convert to the plain function pointer held
    // here.
    struct Case
    {
        const char* what;
        void (*edit)(CTextData&);
        const char* expected;
    };
    // Positions run from 0 to the line's length, which is the place after its last character.
    // "Allegro" has 7 characters, so an insert at 99 lands at 7 and one at -3 lands at 0. Erasing
    // at 2 in "ma" is already the line end, so there is no character to take.
    const Case cases[] = {
        { "insert clamped to the line end", [](CTextData& t) { t.InsertChar(99, 0, U'!'); }, "Allegro!|ma|" },
        { "insert before the start lands at 0", [](CTextData& t) { t.InsertChar(-3, 1, U'X'); },
            "Allegro|Xma|" },
        { "erase at the line end changes nothing", [](CTextData& t) { t.EraseChar(2, 1); }, "Allegro|ma|" },
        { "erase at a negative position takes the first", [](CTextData& t) { t.EraseChar(-1, 0); },
            "llegro|ma|" },
        { "split at the line end adds an empty line", [](CTextData& t) { t.SplitLine(7, 0); },
            "Allegro||ma|" },
        { "split inside", [](CTextData& t) { t.SplitLine(3, 0); }, "All|egro|ma|" },
        { "split then join restores the line",
            [](CTextData& t) {
                t.SplitLine(7, 0);
                t.JoinLines(0);
            },
            "Allegro|ma|" },
        { "joining the last line does nothing", [](CTextData& t) { t.JoinLines(1); }, "Allegro|ma|" },
        { "a line outside the text does nothing",
            [](CTextData& t) {
                t.InsertChar(0, 5, U'x');
                t.EraseChar(0, -1);
                t.SplitLine(0, 2);
            },
            "Allegro|ma|" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new text for each case keeps one edit from shifting the positions the next one relies
        // on.
        CTextData text(U"Allegro", 0);
        text.AppendLine(U"ma");
        c.edit(text);
        EXPECT_EQ(TextChunksLines(text), c.expected);
    }
    CTextData empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetLineCount(), 1);
}

TEST(TextChunksTest, RecordsReadBackToTheSameBytes)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CTextChunk* pText = CTextChunk::Insert(nullptr, pMeasure, 1000, f.transaction.NewObjectId());
    ASSERT_NE(pText, nullptr);
    // The note sign is outside the ASCII range and the middle line is empty, so the record has to
    // keep both a wide character and a line of length zero.
    CTextData content(U"Tempo di valse \u266A", 7);
    content.AppendLine(U"");
    content.AppendLine(U"dolce");
    pText->SetData(content);
    // The hidden state and a position word other than the 0x8801000 used for the hand-made records
    // show that the common head is written and read as well.
    pText->SetHidden(true);
    pText->SetPitchDirect(0x8801400);
    CRehearsalChunk* pMark = CRehearsalChunk::Insert(nullptr, pMeasure, 2000, f.transaction.NewObjectId());
    ASSERT_NE(pMark, nullptr);
    // Style 3 is given on purpose: the last check of this test expects the mark to answer with
    // style 5 whatever style it was handed.
    pMark->SetData(CTextData(U"B2", 3));
    CGuitarChordChunk* pChord
        = CGuitarChordChunk::Insert(nullptr, pMeasure, 3000, f.transaction.NewObjectId());
    ASSERT_NE(pChord, nullptr);
    TGuitarChordData chord = CGuitarChordChunk::EmptyChord();
    chord.root = 0x41;
    chord.bass = 5;
    // Quality is a 4-byte field and "maj7" fills it completely, so a reader that relied on a
    // terminator inside the field would run into the next one.
    TGuitarChordData::SetField(chord.quality.data(), 4, "maj7");
    TGuitarChordData::SetField(chord.extension1.data(), 6, "(b9)");
    // The high half of the byte counts the strings and the low half the frets: 0x43 is four
    // strings and three frets, which is why four string words follow.
    chord.stringsAndFrets = 0x43;
    chord.firstFret = 5;
    chord.strings = { 0x10, 0x20, 0x3281, 0x12 };
    pChord->SetChordDirect(chord, 3);
    for (CChunk* pChunk : std::vector<CChunk*> { pText, pMark, pChord }) {
        SCOPED_TRACE(ScoreTagText(pChunk->GetTag()).toStdString());
        const std::vector<BYTE> bytes = TextChunksRecord(*pChunk);
        // The round trip is write, read at version 586, write again. Comparing the two byte runs
        // covers each stored field without naming it.
        std::unique_ptr<CScoreObject> pRead = test::ReadOneRecord(bytes, 586);
        auto* pCopy = dynamic_cast<CChunk*>(pRead.get());
        ASSERT_NE(pCopy, nullptr);
        std::vector<BYTE> again = TextChunksRecord(*pCopy);
        // The sizes must agree before the copy below, which writes into the second record at fixed
        // offsets. The frame takes the first 10 bytes, so the measure id is in bytes 10 to 13.
        ASSERT_EQ(again.size(), bytes.size());
        // Unlinked, the copy names no measure.
        std::copy(bytes.begin() + 10, bytes.begin() + 14, again.begin() + 10);
        EXPECT_TRUE(again == bytes);
        test::ReadEveryTruncatedRecord(bytes);
    }
    // The text "B2" survives SetData but the style does not: 3 went in and 5 comes out.
    EXPECT_EQ(pMark->GetData(), CTextData(U"B2", 5)) << "a rehearsal mark keeps its own style";
}

// A record frame (its length set by TextChunksRecordOf), then measure id, position and position
// word; the hidden byte follows.
test::CByteBuilder TextChunksHead(const char (&tag)[5])
{
    // The length is 0 at this point because the size is not known until the caller has appended
    // its own fields. A record used without TextChunksRecordOf would keep that 0.
    test::CByteBuilder bytes;
    bytes.Frame(tag, 0, 77).U32(0).U32(0).U32(0x8801000);
    return bytes;
}

std::vector<BYTE> TextChunksRecordOf(const test::CByteBuilder& builder)
{
    // The length covers the whole record, frame included, and is stored high byte first in bytes 4
    // and 5. A record of 32 bytes gets 0x00 and 0x20. Two bytes hold at most 65535.
    std::vector<BYTE> record = builder.bytes;
    record[4] = BYTE(record.size() >> 8);
    record[5] = BYTE(record.size());
    return record;
}

TEST(TextChunksTest, OlderRecordsReadAsTheirVersionsWroteThem)
{
    // After the head come the hidden byte, the style word, the line count and then each line as a
    // byte 3, a character count and the characters. Here that is one line, "pp", and the style is
    // the varied part.
    const auto textRecord = [](int nStyle) {
        test::CByteBuilder bytes = TextChunksHead("text");
        bytes.U8(0).U16(DWORD(nStyle)).U16(1).U8(3).U16(2).U8('p').U8('p');
        return TextChunksRecordOf(bytes);
    };
    struct Case
    {
        const char* what;
        std::vector<BYTE> record;
        int nVersion;
        CTextData expected;
    };
    // This form stores a number instead of text. The value counts from 0 and the mark shows it
    // from 1, so 2 becomes the text "3".
    test::CByteBuilder oldMarkBytes = TextChunksHead("fing");
    oldMarkBytes.U8(0).U16(2).U8(1);
    const std::vector<BYTE> oldMark = TextChunksRecordOf(oldMarkBytes);
    // Style 5 belongs to rehearsal marks. In records read as version 585 the styles after that
    // place are numbered one lower, so 7 is read as 8 while 4, which lies before it, stays. From
    // 586 on the number is taken as stored, and shifting it there would give texts the wrong
    // style.
    const Case cases[] = {
        { "style 7 before the rehearsal style", textRecord(7), 585, CTextData(U"pp", 8) },
        { "style 4 stays before it", textRecord(4), 585, CTextData(U"pp", 4) },
        { "style 7 from then on", textRecord(7), 586, CTextData(U"pp", 7) },
        { "an old rehearsal mark of value 2", oldMark, 585, CTextData(U"3", 5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CScoreObject> pRead = test::ReadOneRecord(c.record, c.nVersion);
        // The cast to the text class also holds for the old mark, so one loop can compare both
        // kinds through GetData.
        auto* pText = dynamic_cast<CTextChunk*>(pRead.get());
        ASSERT_NE(pText, nullptr);
        EXPECT_EQ(pText->GetData(), c.expected);
    }
    std::unique_ptr<CScoreObject> pOldMark = test::ReadOneRecord(oldMark, 585);
    // The byte after the position word is 0 in this record, yet the mark must come back hidden. A
    // reader that took the hidden state from that byte alone would fail here.
    EXPECT_TRUE(dynamic_cast<CChunk&>(*pOldMark).IsHidden());
    // A newly made mark starts with the text "A" and already carries the rehearsal style.
    EXPECT_EQ(CRehearsalChunk(1, 16).GetData(), CTextData(U"A", 5));

    // A chord from before the display mode ends after its diagram.
    CGuitarChordChunk chord(5);
    // Mode 2 is stored so that the 0 expected at the end can come only from the default, not from
    // a byte that was read after all.
    chord.SetChordDirect(CGuitarChordChunk::EmptyChord(), 2);
    CZAVWriter writer;
    chord.Write(writer, false);
    std::vector<BYTE> bytes = test::WrittenBytes(writer);
    // The display mode is the last byte of the record. Dropping it means the length has to be
    // corrected too, and changing the low byte is enough as long as both lengths share the same
    // high byte.
    bytes.pop_back();
    bytes[5] = BYTE(bytes.size());
    std::unique_ptr<CScoreObject> pOld = test::ReadOneRecord(bytes, 514);
    ASSERT_NE(dynamic_cast<CGuitarChordChunk*>(pOld.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CGuitarChordChunk&>(*pOld).GetDisplayMode(), 0);
}

TEST(TextChunksTest, ChordNamesFollowTheLongNamesSetting)
{
    // A note byte holds the letter in its low six bits, 1 for C up to 7 for B, with 0x40 for a
    // sharp and 0x80 for a flat. So 0x41 is C#, 0x86 is Ab, and 0xC7 has both signs and reads
    // "B#b".
    struct Case
    {
        BYTE root;
        const char* quality;
        const char* extension;
        BYTE bass;
        const char* longName;
        const char* shortName;
    };
    // The setting changes a quality only when the whole field matches: "ma" and "M" become "maj"
    // or "M", "m" becomes "min" or "m", while "min7" stays as typed. A chord with no root and no
    // texts gives one blank. An index without a letter adds nothing, but a bass other than 0 still
    // brings its slash, as in "add9/".
    const Case cases[] = {
        { 0x41, "ma", "", 5, "C#maj/G", "C#M/G" },
        { 0x03, "min7", "", 0, "Emin7", "Emin7" },
        { 0x86, "m", "7", 0, "Abmin7", "Abm7" },
        { 0xC7, "M", "9", 0x84, "B#bmaj9/Fb", "B#bM9/Fb" },
        { 0x00, "", "", 0, " ", " " },
        { 63, "", "add9", 8, "add9/", "add9/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longName);
        TGuitarChordData chord;
        chord.root = c.root;
        chord.bass = c.bass;
        TGuitarChordData::SetField(chord.quality.data(), 4, c.quality);
        TGuitarChordData::SetField(chord.extension1.data(), 6, c.extension);
        CString name;
        // The return value is the length of the name. The same string is then reused for the short
        // form, so FormatName has to replace its content and not append to it.
        EXPECT_EQ(CGuitarChordChunk::FormatName(chord, true, name), int(std::strlen(c.longName)));
        EXPECT_STREQ(name.GetString(), c.longName);
        CGuitarChordChunk::FormatName(chord, false, name);
        EXPECT_STREQ(name.GetString(), c.shortName);
    }
}

TEST(TextChunksTest, ADamagedChordRecordLoadsAndNamesOnlyItsFields)
{
    // No terminators in the three texts (each longer than its field), index 63 in both notes.
    test::CByteBuilder bytes = TextChunksHead("guch");
    // Six characters go to the 4-byte quality, eight to the 6-byte first extension and ten to the
    // 10-byte second one. The reader has to consume the full counts, or the fields after them
    // would be read from the wrong place, but may keep no more than each field holds.
    bytes.U8(0).U8(63).U8(63);
    bytes.U8(3).U16(6).U8('m').U8('a').U8('j').U8('o').U8('r').U8('!');
    bytes.U8(3).U16(8);
    for (int i = 0; i < 8; ++i)
        bytes.U8('x');
    bytes.U8(3).U16(10);
    for (int i = 0; i < 10; ++i)
        bytes.U8('y');
    // The tail is the strings byte (one string, five frets), the first fret, one string word and
    // the display mode, five bytes in all.
    bytes.U8(0x15).U8(0xFF).U16(0x10).U8(0);
    const std::vector<BYTE> record = TextChunksRecordOf(bytes);
    std::unique_ptr<CScoreObject> pRead = test::ReadOneRecord(record, 586);
    auto* pChord = dynamic_cast<CGuitarChordChunk*>(pRead.get());
    ASSERT_NE(pChord, nullptr);
    CString name;
    pChord->FormatName(name);
    // The name is "majo", six x and ten y, each cut at its field's width. The root 63 gives no
    // letter, and the bass 63 leaves just the slash.
    EXPECT_STREQ(name.GetString(), "majoxxxxxxyyyyyyyyyy/");
    test::ReadEveryTruncatedRecord(record);
    // More strings than the record holds: an error, not a read past the record.
    std::vector<BYTE> tooMany = record;
    // The fifth byte from the end is the strings byte. 0xF5 claims 15 strings where a single
    // string word is present, so the read has to give up and return null.
    tooMany[tooMany.size() - 5] = 0xF5;
    EXPECT_EQ(test::ReadOneRecord(tooMany, 586), nullptr);
}

TEST(TextChunksTest, EachAnswersItsOwnPaletteTools)
{
    // The three objects stand alone, without a score or a measure, since the answers depend on the
    // object's kind, the mode, the tool and the options.
    CTextChunk text(1);
    CRehearsalChunk mark(2);
    CGuitarChordChunk chord(3);
    const DWORD ins = PALETTE_INSERT;
    const DWORD del = PALETTE_DELETE;
    // The hidden view is a flag added to a mode, not a mode of its own, so AcceptsTool has to tell
    // the two apart.
    const DWORD hiddenIns = PALETTE_INSERT | PALETTE_HIDDEN_VIEW;
    struct Case
    {
        const char* what;
        const CChunk* pChunk;
        DWORD mode;
        int nTool;
        int nOptions;
        bool bExpected;
    };
    // Tool 16529 belongs to texts, 16577 to rehearsal marks and 16531 to chords, and each kind
    // refuses the others' tools. Tool 0 with the delete mode takes a text or a chord. The kinds
    // differ in two places: a chord accepts the properties mode and tool 0 in the hidden view, a
    // text accepts neither. TOOL_FORCE wins even with mode 0 and a tool that is not the text's
    // own.
    const Case cases[] = {
        { "text forced", &text, 0, 1, TOOL_FORCE, true },
        { "text tool inserts on a text", &text, ins, 16529, 0, true },
        { "rehearsal tool on a text", &text, ins, 16577, 0, false },
        { "text selected", &text, PALETTE_SELECT, 0, 0, true },
        { "text deleted by tool 0", &text, del, 0, 0, true },
        { "text not by another tool", &text, del, 16531, 0, false },
        { "text not in properties mode", &text, PALETTE_PROPERTIES, 0, 0, false },
        { "text not by tool 0 in the hidden view", &text, hiddenIns, 0, 0, false },
        { "rehearsal tool on a mark", &mark, del, 16577, 0, true },
        { "text tool on a mark", &mark, ins, 16529, 0, false },
        { "chord tool inserts", &chord, ins, 16531, 0, true },
        { "chord deleted by tool 0", &chord, del, 0, 0, true },
        { "chord in properties mode", &chord, PALETTE_PROPERTIES, 0, 0, true },
        { "chord by tool 0 in the hidden view", &chord, hiddenIns, 0, 0, true },
        { "chord not by tool 0 outside it", &chord, ins, 0, 0, false },
        { "text tool on a chord", &chord, del, 16529, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pChunk->AcceptsTool(c.mode, c.nTool, c.nOptions), c.bExpected);
    }
    // GetToolId must name the same numbers that AcceptsTool compares with in the table above.
    EXPECT_EQ(text.GetToolId(0), 16529);
    EXPECT_EQ(mark.GetToolId(0), 16577);
    EXPECT_EQ(chord.GetToolId(0), 16531);
}

// Each overridden call is turned into one string and nothing is drawn, so a test can compare the
// order of the calls and their arguments in a single step. The painter needs no device for this.
class CTextChunksPainter : public CScorePainter
{
public:
    void PushObjectColor(int nFlags, int /*nVoice*/, unsigned colour) override
    {
        calls.push_back("colour " + std::to_string(nFlags) + " " + std::to_string(colour));
    }
    void DrawTextChunk(int x, int nFineY, const CTextData& text, int nStyle) override
    {
        calls.push_back("text " + std::to_string(x) + " " + std::to_string(nFineY) + " "
            + TextChunksLines(text) + " " + std::to_string(nStyle));
    }
    void DrawGuitarChord(int x, int nFineY, TGuitarChordData& chord, const TGuitarChordLook& look) override
    {
        // Taking the string count from the chord, not from the look, shows what the chord object
        // itself reports when it arrives here.
        calls.push_back("chord " + std::to_string(x) + " " + std::to_string(nFineY) + " "
            + std::to_string(chord.GetStringCount()) + " " + look.name.GetString() + " "
            + std::to_string(look.nMode) + " " + std::to_string(look.nNameHeight) + " "
            + std::to_string(look.nWeight) + " " + std::to_string(look.nScale));
    }
    std::vector<std::string> calls;
};

TEST(TextChunksTest, TextsAndChordsReachThePainterInTheirStylesAndModes)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CDrawnObject placement;
    // The 500 is the x that each expected call shows. The y comes from the object's position word
    // instead: 142610432 is 0x8801000.
    placement.Set(nullptr, 500, 0, 600, 100, 500);

    CTextChunk* pText = CTextChunk::Insert(nullptr, pMeasure, 1000, f.transaction.NewObjectId());
    ASSERT_NE(pText, nullptr);
    tagETextStyle red = f.Score().GetTextStyles().GetAt(0);
    red.crColor = 0xFF;
    // The styles are edited in a local copy and handed back as a whole. The size is raised to 7
    // first so that index 6 exists when the red style is put there.
    CETextStyleMgr styles = f.Score().GetTextStyles();
    styles.SetSize(7);
    styles.SetAt(6, red);
    f.Score().SetTextStyles(styles);
    // Style 0's own colour is read from the table, so the fallback cases do not depend on what the
    // standard colour happens to be.
    const std::string first = "colour 64 " + std::to_string(styles.GetAt(0).crColor);
    struct Case
    {
        int nStyle;
        bool bEditing;
        std::vector<std::string> expected;
    };
    // A style index past the table (9 or 40) or below it (-2) is drawn as style 0, in both colour
    // and number, and must not reach the painter unchecked. A text being edited draws nothing, not
    // even its colour call.
    const Case cases[] = {
        { 6, false, { "colour 64 255", "text 500 142610432 a| 6" } },
        { 9, false, { first, "text 500 142610432 a| 0" } },
        { 40, false, { first, "text 500 142610432 a| 0" } },
        { -2, false, { first, "text 500 142610432 a| 0" } },
        { 6, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStyle);
        pText->SetData(CTextData(U"a", c.nStyle));
        pText->SetBeingEdited(c.bEditing);
        CTextChunksPainter painter;
        pText->Draw(painter, &placement, 0, 0);
        EXPECT_EQ(painter.calls, c.expected);
    }

    CGuitarChordChunk* pChord
        = CGuitarChordChunk::Insert(nullptr, pMeasure, 2000, f.transaction.NewObjectId());
    ASSERT_NE(pChord, nullptr);
    TGuitarChordData chord;
    chord.root = 2;
    TGuitarChordData::SetField(chord.quality.data(), 4, "m");
    // Mode 0 means the chord has no mode of its own and follows the document's appearance setting.
    pChord->SetChordDirect(chord, 0);
    f.document.SetPropertyInt(CGuitarChordChunk::PROP_APPEARANCE, 2);
    f.document.SetPropertyInt(CGuitarChordChunk::PROP_LONG_NAMES, 1);
    f.document.SetPropertyInt(CGuitarChordChunk::PROP_NAME_SIZE, 150);
    f.document.SetPropertyInt(CGuitarChordChunk::PROP_BOLD, 1);
    f.document.SetPropertyInt(CGuitarChordChunk::PROP_SCALE, 80);
    CTextChunksPainter painter;
    pChord->Draw(painter, &placement, 0, 0);
    // The document's appearance 2 reaches the painter as 2, while the chord's own modes are
    // numbered one higher: its mode 2 arrives as 1. The long name "Dmin", the weight 700 for bold
    // and the scale 80 come from the document both times.
    pChord->SetChordDirect(chord, 2);
    pChord->Draw(painter, &placement, 0, 0);
    EXPECT_EQ(painter.calls,
        std::vector<std::string>({ "colour 0 0", "chord 500 142609408 6 Dmin 2 -15 700 80", "colour 0 0",
            "chord 500 142609408 6 Dmin 1 -12 700 80" }))
        << "the document's name-only mode draws a larger name; the chord's own mode wins";
    // An object without a placement has not been laid out, so Draw must return before the first
    // painter call.
    CTextChunksPainter none;
    pChord->Draw(none, nullptr, 0, 0);
    EXPECT_TRUE(none.calls.empty());
}

// A chord in the fixture score's first bar and a real painter over a recording device to draw it.
struct CChordOnAPage
{
    CEditContext f;
    CDrawnObject placement;
    CGuitarChordChunk* pChord = nullptr;
    // The order of these members matters. The Qt painter draws on the image and the device uses
    // the Qt painter, so each must be built after the one it needs. Destruction runs in reverse,
    // and the image goes after both.
    QImage image { 200, 200, QImage::Format_RGB32 };
    QPainter qp { &image };
    test::CRecordingDC dc { &qp };
    CScorePainter painter;

    explicit CChordOnAPage(const TGuitarChordData& chord)
    {
        placement.Set(nullptr, 500, 0, 600, 100, 500);
        // A constructor cannot use the fatal assertions, so a failed insert leaves the pointer
        // null and each test has to check it before use.
        pChord = CGuitarChordChunk::Insert(nullptr, f.Measure(0, 0, 1), 2000, f.transaction.NewObjectId());
        if (pChord)
            pChord->SetChordDirect(chord, 3);
        painter.BeginPaint(&dc, false, false);
    }
    // The destructor's body runs before the members are destroyed, so painting ends while the
    // device is still there.
    ~CChordOnAPage() { painter.EndPaint(); }
};

// The drawing flags reach the chord drawer with the look: a selected chord's name takes the
// selection colour, an unselected one on the active staff the document's chord colour.
TEST(TextChunksTest, AChordNameIsDrawnInTheColourOfItsDrawingFlags)
{
    TGuitarChordData chord;
    chord.root = 2;
    CChordOnAPage page(chord);
    ASSERT_NE(page.pChord, nullptr);
    CGuitarChordChunk* pChord = page.pChord;
    test::CRecordingDC& dc = page.dc;
    CScorePainter& painter = page.painter;
    page.f.document.SetPropertyInt(CGuitarChordChunk::PROP_COLOUR, 0x0000FF);
    // The unselected pass has to come first, because nothing takes the selection back afterwards.
    for (const bool bSelected : { false, true }) {
        SCOPED_TRACE(bSelected);
        dc.texts.clear();
        if (bSelected)
            pChord->Select();
        // Both passes hand in the same flags, 8. The chord adds its selection itself, which is why
        // the expected colour for the selected pass is asked for with 9.
        pChord->Draw(painter, &page.placement, 8, 0);
        ASSERT_FALSE(dc.texts.empty());
        EXPECT_EQ(dc.texts[0].bytes, "D");
        EXPECT_EQ(dc.texts[0].colour, bSelected ? painter.GetDrawColor(-1, 9) : COLORREF(0x0000FF));
    }
}

TEST(TextChunksTest, AMeasuredTextTakesTheRoomOfItsLinesBelowItsPositionWord)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CTextChunk* pText = CTextChunk::Insert(nullptr, pMeasure, 0, f.transaction.NewObjectId());
    ASSERT_NE(pText, nullptr);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    CDC dc(nullptr, new QPainter(&image));
    // The steps depend on each other: the text is set, then measured, and the box is then built
    // from the measured size. Building first would use the size of the previous text or none at
    // all.
    const auto box = [&](const CTextData& text) {
        pText->SetData(text);
        pMeasure->MeasureTexts(dc);
        // The pool lives only for this call while the text lives on, so the text has to drop its
        // drawn objects before returning. Otherwise it would refer to a pool that is gone.
        CDrawnObjectPool pool;
        std::vector<int> indices;
        pText->BuildDrawnObject(pool, 1000, 256, indices, 0);
        EXPECT_EQ(indices.size(), 1U);
        const CDrawnObject* pObject = pool.Get(indices.front());
        EXPECT_EQ(pObject->GetBottom(), pText->GetPitch());
        const std::vector<int> size { pObject->GetRight() - pObject->GetLeft(),
            pObject->GetBottom() - pObject->GetTop() };
        // The pool goes before the text.
        pText->ClearDrawnObjects();
        return size;
    };
    const std::vector<int> one = box(CTextData(U"Andante", 0));
    EXPECT_GT(one[0], 0);
    EXPECT_GT(one[1], 0);
    CTextData two(U"Andante", 0);
    two.AppendLine(U"con moto e molto espressivo");
    const std::vector<int> both = box(two);
    EXPECT_GT(both[0], one[0]) << "the longest line sets the width";
    // Both lines use the same style, so the height doubles exactly, while the width is that of the
    // longer line and not a sum.
    EXPECT_EQ(both[1], 2 * one[1]);
}

// Scaling the score scales the styles past the standard ones: a text in such a style takes the
// size a new measuring gives it at once, one in a standard style or not measured yet keeps its
// own, and undoing the scaling gives the old size back.
TEST(TextChunksTest, ScalingTheScoreScalesTheMeasuredSizesOfTextsInItsAddedStyles)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CETextStyleMgr styles = f.Score().GetTextStyles();
    // The table has to be one larger than the first added index for that index to be valid.
    styles.SetSize(CETextStyleMgr::FIRST_ADDED_STYLE + 1);
    tagETextStyle added = styles.GetAt(0);
    added.lf.lfHeight = -40;
    styles.SetAt(CETextStyleMgr::FIRST_ADDED_STYLE, added);
    f.Score().SetTextStyles(styles);
    // The lambda returns a value, so it cannot use the fatal assertions. It may return null, and
    // the callers check that.
    const auto insert = [&](int nPosition, int nStyle) {
        CTextChunk* pText = CTextChunk::Insert(nullptr, pMeasure, nPosition, f.transaction.NewObjectId());
        if (pText)
            pText->SetData(CTextData(U"Allegro moderato", nStyle));
        return pText;
    };
    CTextChunk* pAdded = insert(1000, CETextStyleMgr::FIRST_ADDED_STYLE);
    CTextChunk* pStandard = insert(2000, 0);
    ASSERT_NE(pAdded, nullptr);
    ASSERT_NE(pStandard, nullptr);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    CDC dc(nullptr, new QPainter(&image));
    pMeasure->MeasureTexts(dc);
    // This text is inserted after the measuring, so its cached width is still -1. Scaling must
    // leave that mark alone: -1 times 150 percent would look like a measured size.
    CTextChunk* pUnmeasured = insert(3000, CETextStyleMgr::FIRST_ADDED_STYLE);
    ASSERT_NE(pUnmeasured, nullptr);
    const std::pair<int, int> added100 { pAdded->GetCachedWidth(), pAdded->GetCachedHeight() };
    const std::pair<int, int> standard { pStandard->GetCachedWidth(), pStandard->GetCachedHeight() };
    ASSERT_GT(added100.first, 0);

    // The group makes the style change and the changed text sizes one step, so the single Undo
    // below takes back both.
    f.transaction.BeginGroup(44050);
    f.Score().ScaleTextStyles(&f.transaction, 150);
    f.transaction.EndGroup();
    const std::pair<int, int> added150 { pAdded->GetCachedWidth(), pAdded->GetCachedHeight() };
    // The factor is 150 percent in whole numbers, rounded down: a width of 101 becomes 151.
    EXPECT_EQ(added150, std::make_pair(added100.first * 3 / 2, added100.second * 3 / 2));
    EXPECT_EQ(std::make_pair(pStandard->GetCachedWidth(), pStandard->GetCachedHeight()), standard);
    EXPECT_EQ(pUnmeasured->GetCachedWidth(), -1);
    // What measuring in the scaled style gives, within the rounding of the font's sizes.
    pMeasure->MeasureTexts(dc);
    // Font sizes do not scale exactly, so a twentieth of the old size plus 2 is allowed. For a
    // width of 200 that is 12 units either way.
    EXPECT_NEAR(pAdded->GetCachedWidth(), added150.first, added100.first / 20 + 2);
    EXPECT_NEAR(pAdded->GetCachedHeight(), added150.second, added100.second / 20 + 2);

    // The measuring above replaced the scaled size outside the undo stack. Putting it back lets
    // the undo start from the state that the scaling left.
    pAdded->SetMeasuredSize(added150.first, added150.second);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(std::make_pair(pAdded->GetCachedWidth(), pAdded->GetCachedHeight()), added100);
    EXPECT_EQ(f.Score().GetTextStyles().GetAt(CETextStyleMgr::FIRST_ADDED_STYLE).lf.lfHeight, -40);
}

TEST(TextChunksTest, DrawingAChordWithoutCountsStoresSixStringsAndFiveFretsInItsRecord)
{
    TGuitarChordData chord = CGuitarChordChunk::EmptyChord();
    chord.root = 2;
    // A zero byte means the record gives no counts at all. Two string words are set as well, so
    // the test sees whether drawing disturbs them.
    chord.stringsAndFrets = 0;
    chord.strings = { 0x10, 0x12 };
    CChordOnAPage page(chord);
    CGuitarChordChunk* pChord = page.pChord;
    ASSERT_NE(pChord, nullptr);
    const std::vector<BYTE> before = TextChunksRecord(*pChord);
    pChord->Draw(page.painter, &page.placement, 8, 0);
    ASSERT_FALSE(page.dc.texts.empty()) << "the chord was drawn";
    // Drawing fills in the default, 6 strings in the high half and 5 frets in the low half. Draw
    // therefore changes the object, although it records nothing for undo.
    EXPECT_EQ(pChord->GetChord().stringsAndFrets, 0x65);
    // A save after drawing writes the counts the page showed, and nothing else changes.
    const std::vector<BYTE> after = TextChunksRecord(*pChord);
    EXPECT_NE(after, before);
    // Setting the same byte by hand and writing again gives the record that is expected after
    // drawing. Equal bytes show that no other field moved.
    chord.stringsAndFrets = 0x65;
    pChord->SetChordDirect(chord, 3);
    EXPECT_EQ(after, TextChunksRecord(*pChord));
    EXPECT_EQ(page.f.stack.GetUndoCount(), 0) << "drawing records no step";
}

TEST(TextChunksTest, AChordWithoutAStringsByteTakesTheRoomOfSixStringsAndFiveRows)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CGuitarChordChunk* pChord
        = CGuitarChordChunk::Insert(nullptr, pMeasure, 2000, f.transaction.NewObjectId());
    ASSERT_NE(pChord, nullptr);
    // The edges come back as left, right, top and bottom, so a width is element 1 minus element 0.
    const auto box = [&](BYTE stringsAndFrets, int nMode) {
        TGuitarChordData chord = CGuitarChordChunk::EmptyChord();
        chord.stringsAndFrets = stringsAndFrets;
        chord.root = 1;
        TGuitarChordData::SetField(chord.extension2.data(), 10, "7sus4add9");
        pChord->SetChordDirect(chord, nMode);
        CDrawnObjectPool pool;
        std::vector<int> indices;
        pChord->BuildDrawnObject(pool, 0, 400, indices, 0);
        EXPECT_EQ(indices.size(), 1U);
        const CDrawnObject* pObject = pool.Get(indices.front());
        const std::vector<int> edges { pObject->GetLeft(), pObject->GetRight(), pObject->GetTop(),
            pObject->GetBottom() };
        // The pool goes before the chord.
        pChord->ClearDrawnObjects();
        return edges;
    };
    // Mode 0 is left out because it takes its appearance from the document. The other modes must
    // each treat a missing strings byte as 0x65, and 0x44 shows that the byte does affect the box.
    for (int nMode : { 1, 2, 3 }) {
        SCOPED_TRACE(nMode);
        EXPECT_EQ(box(0, nMode), box(0x65, nMode));
        EXPECT_NE(box(0x44, nMode), box(0x65, nMode));
    }
    EXPECT_LT(box(0x65, 2)[1] - box(0x65, 2)[0], box(0x65, 1)[1] - box(0x65, 1)[0])
        << "a long name widens the box";
}

TEST(TextChunksTest, AChordHandleCarriesTheDiagramWidthAtItsScale)
{
    CEditContext f;
    CMeasure* pMeasure = f.Measure(0, 0, 1);
    CGuitarChordChunk* pChord
        = CGuitarChordChunk::Insert(nullptr, pMeasure, 2000, f.transaction.NewObjectId());
    ASSERT_NE(pChord, nullptr);
    std::vector<TDragHandle> handles;
    pChord->GetHandles(handles);
    EXPECT_TRUE(handles.empty()) << "no handle before layout";
    // The widths fit 14.4 units per string times the scale, rounded down once at the end. Six
    // strings give 86.4, so 86, and 43 at half scale. Four strings give 57.6, so 57, but 144 at
    // 250 percent; scaling the already rounded 57 would give 142.
    const struct
    {
        BYTE stringsAndFrets;
        int nScale;
        int nWidth;
    } cases[]
        = { { 0x65, 100, 86 }, { 0x00, 100, 86 }, { 0x45, 100, 57 }, { 0x65, 50, 43 }, { 0x45, 250, 144 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nScale);
        TGuitarChordData chord = CGuitarChordChunk::EmptyChord();
        chord.stringsAndFrets = c.stringsAndFrets;
        pChord->SetChordDirect(chord, 2);
        f.document.SetPropertyInt(CGuitarChordChunk::PROP_SCALE, c.nScale);
        CDrawnObjectPool pool;
        std::vector<int> indices;
        pChord->BuildDrawnObject(pool, 0, 400, indices, 0);
        // The vector is reused for each case, so it is emptied first to make the count of one hold
        // for this layout alone.
        handles.clear();
        pChord->GetHandles(handles);
        ASSERT_EQ(handles.size(), 1U);
        EXPECT_EQ(handles[0].nKind, CGuitarChordChunk::HANDLE_MOVE);
        EXPECT_EQ(handles[0].x, pChord->GetDrawObject()->GetRefX());
        EXPECT_EQ(handles[0].y, pChord->GetPitch());
        EXPECT_EQ(handles[0].nWidth, c.nWidth);
        pChord->ClearDrawnObjects();
    }
}

} // namespace
} // namespace qm
