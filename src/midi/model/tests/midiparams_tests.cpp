// Event parameters: their text rules, the editors they ask for, and edits applied to events.
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiparams.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

using test::Bytes;
using test::TMidiBench;

// Records the editors asked for and answers reads with what a test sets. The controls are tokens
// that are never dereferenced.
class CRecordingEditorFactory : public IMidiParamEditorFactory
{
public:
    // The setter hands back the factory it replaces, and the destructor puts that one back.
    // Factories must therefore be destroyed in the reverse order of their construction, or a
    // former pointer would reinstall one that is already gone.
    CRecordingEditorFactory() { m_pFormer = SetMidiParamEditorFactory(this); }
    ~CRecordingEditorFactory() override { SetMidiParamEditorFactory(m_pFormer); }

    CWnd* CreateEditor(const TMidiParamEditor& editor, CWnd* /*pParent*/) override
    {
        // The request is stored by value, so a test can inspect it after the call. A reference
        // into the vector holds only until the next request is recorded, since growth may move the
        // elements.
        editors.push_back(editor);
        // Anything other than EDIT gets the combo token, COLOR_COMBO included.
        return editor.kind == TMidiParamEditor::EDIT ? EditControl() : ComboControl();
    }
    bool ReadEditText(CWnd* pControl, CString& text) const override
    {
        // The text is handed out even for a wrong control; only the result tells the caller
        // whether it may be used. ReadComboSelection works the same way.
        text = editText;
        return pControl == EditControl();
    }
    bool ReadComboSelection(CWnd* pControl, int& nSelection) const override
    {
        nSelection = nComboSelection;
        return pControl == ComboControl();
    }
    // The addresses of two bytes inside this object serve as controls: they differ from each other
    // and from null, and stay the same as long as the factory lives.
    CWnd* EditControl() const { return reinterpret_cast<CWnd*>(const_cast<char*>(&m_tokens[0])); }
    CWnd* ComboControl() const { return reinterpret_cast<CWnd*>(const_cast<char*>(&m_tokens[1])); }

    std::vector<TMidiParamEditor> editors;
    CString editText;
    int nComboSelection = 0;

private:
    IMidiParamEditorFactory* m_pFormer;
    char m_tokens[2] = { 0, 0 };
};

TEST(MidiParamTest, TextRules)
{
    TMidiBench bench(8);
    auto* pNote = bench.AddNote(0);
    CMidiTimeParam time(pNote, 2, 0);
    time.SetTimeBase(0);
    struct TCase
    {
        const char* text;
        bool bValid;
        // Compared only in the valid rows; the -1 of the invalid ones is a filler.
        int nValue;
    };
    // Bars of 480 ticks, beats of 120; bars and beats count from 1.
    const TCase times[] = { { "5", true, 4 * 480 }, { "3:2:120", true, 2 * 480 + 120 + 120 },
        { "0:1:0", false, -1 }, { "1:0", false, -1 }, { "", true, 0 } };
    // For example, 3:2:120 is two whole bars (960), one whole beat (120) and 120 ticks, so 1200.
    // Empty text falls back to 1:1:0, which is tick 0, while a bar or beat of 0 is refused because
    // both count from 1.
    for (const TCase& c : times) {
        EXPECT_EQ(time.IsValidText(c.text), c.bValid) << c.text;
        if (c.bValid) {
            EXPECT_TRUE(time.Parse(c.text)) << c.text;
            EXPECT_EQ(time.GetValue(), c.nValue) << c.text;
        }
    }
    EXPECT_EQ(time.GetValidChars(), "0123456789:");
    // The last bar whose start a tick can hold, and the next one, which leaves the time as it was.
    EXPECT_TRUE(time.Parse("4473925:1:0"));
    // 4473924 * 480 is 2147483520, only 127 below the largest 32-bit int, so one more bar of 480
    // would overflow. The refused text must leave this value untouched.
    EXPECT_EQ(time.GetValue(), 4473924 * 480);
    EXPECT_FALSE(time.Parse("4473926:1:0"));
    EXPECT_EQ(time.GetValue(), 4473924 * 480);
    // A length must be written out, in either time format.
    CMidiDurationParam length(pNote, 3, 120);
    // The last text has well-formed parts, but 99999999 beats of 120 ticks are far more than an
    // int can hold. The 120 checked afterwards shows that none of the four texts changed the
    // length.
    for (const char* lpszBad : { "", "1x", "-1", "0:99999999:0" })
        EXPECT_FALSE(length.Parse(lpszBad)) << lpszBad;
    EXPECT_EQ(length.GetValue(), 120);
    // Lengths count bars and beats from 0: a beat is 0:1:0000. Missing parts keep the starting
    // values 1, 1 and 0, so 2 reads as two bars and a beat.
    length.SetTimeBase(0);
    // The ticks are padded to four digits.
    EXPECT_EQ(length.Format(), "0:1:0000");
    const TCase lengths[]
        = { { "1:0:0", true, 480 }, { "0:2:30", true, 270 }, { "2", true, 1080 }, { "0:0:-1", false, -1 } };
    // 0:2:30 is two beats and 30 ticks, so 270. Unlike the loop over the times, this one also
    // parses the invalid row, so the check and the parser must agree. That row comes last, which
    // leaves the 1080 of the row before it to be compared below.
    for (const TCase& c : lengths) {
        EXPECT_EQ(length.IsValidText(c.text), c.bValid) << c.text;
        EXPECT_EQ(length.Parse(c.text), c.bValid) << c.text;
        if (c.bValid) {
            EXPECT_EQ(length.GetValue(), c.nValue) << c.text;
        }
    }
    EXPECT_EQ(length.GetValue(), 1080) << "an invalid length leaves the value";
    {
        test::CRecordingMidiServices services;
        // Setting 1282 at 1 switches both columns to plain ticks: the colon is no longer offered,
        // and 700 is tick 700 instead of bar 700. Empty text stays invalid for a length here too.
        services.settings[1282] = 1;
        EXPECT_EQ(time.GetValidChars(), "0123456789") << "time shown as ticks";
        EXPECT_TRUE(time.Parse("700"));
        EXPECT_EQ(time.GetValue(), 700);
        EXPECT_EQ(time.Format(), "700");
        EXPECT_FALSE(length.Parse(""));
    }

    CMidiNumericParam number(nullptr, 5, 0);
    EXPECT_EQ(number.GetValidChars(), "+-0123456789");
    // A plain number is checked less strictly than a time: a letter after 12 passes, one after 0
    // does not, and empty text counts as valid.
    EXPECT_TRUE(number.IsValidText("12x"));
    EXPECT_FALSE(number.IsValidText("0x"));
    EXPECT_TRUE(number.IsValidText(""));
    EXPECT_FALSE(number.Parse("abc"));
    EXPECT_TRUE(number.Parse("-17"));
    EXPECT_EQ(number.GetValue(), -17);

    CMidiHexDataParam hex(nullptr, 5, {});
    EXPECT_EQ(hex.GetValidChars(), "0123456789ABCDEF ");
    // The input needs no space at its end, but Format writes one after each byte, the last
    // included.
    EXPECT_TRUE(hex.Parse("F0 43 10 F7"));
    EXPECT_EQ(hex.GetBytes(), Bytes({ 0xF0, 0x43, 0x10, 0xF7 }));
    EXPECT_EQ(hex.Format(), "F0 43 10 F7 ");
    EXPECT_FALSE(hex.IsValidText("f0")) << "lower case";
    EXPECT_FALSE(hex.Parse("F0 123")) << "a token of three digits is no byte";
    EXPECT_EQ(hex.GetBytes().size(), 4u);
    // Empty text is a valid edit that clears the bytes, unlike the refused texts above, which kept
    // all four.
    EXPECT_TRUE(hex.Parse(""));
    EXPECT_TRUE(hex.GetBytes().empty());

    CMidiStringParam text(nullptr, 5, "", 3);
    // The last constructor argument limits the length to three characters; longer text is cut, not
    // refused.
    EXPECT_TRUE(text.Parse("abcdef"));
    EXPECT_EQ(text.GetText(), "abc");

    CMidiKeySignatureParam key(nullptr, 5, -3);
    EXPECT_EQ(key.Format(), "3 b");
    CMidiChannelParam voices(nullptr, 1, 2, true);
    // With true as its last argument the parameter lists four entries, each padded to three
    // characters.
    EXPECT_EQ(voices.GetEntries(), (std::vector<CString> { "  1", "  2", "  3", "  4" }));
}

// A parameter is modified while its value differs from the last load; reloading takes the event's
// value again, and without an event goes back to the value last loaded.
TEST(MidiParamTest, ReloadTakesTheEventsValueOrTheLastLoad)
{
    TMidiBench bench(2);
    CMidiNote* pNote = bench.AddNote(0, 64);
    CMidiPitchParam pitch(pNote, 4, 64);
    EXPECT_FALSE(pitch.IsModified());
    pitch.SetValue(70);
    EXPECT_TRUE(pitch.IsModified());
    pitch.Reload();
    EXPECT_EQ(pitch.GetValue(), 64);
    EXPECT_FALSE(pitch.IsModified());

    // Without an event there is nothing to write to, so Apply reports failure, and Reload can only
    // return to the 60 given at construction.
    CMidiPitchParam loose(nullptr, 4, 60);
    loose.SetValue(72);
    EXPECT_FALSE(loose.Apply(&bench.transaction)) << "no event";
    loose.Reload();
    EXPECT_EQ(loose.GetValue(), 60);

    CMidiStringParam text(nullptr, 5, "Intro");
    EXPECT_FALSE(text.IsModified());
    EXPECT_TRUE(text.Parse("Coda"));
    EXPECT_TRUE(text.IsModified());
    CMidiHexDataParam hex(nullptr, 5, Bytes({ 0xF0, 0xF7 }));
    EXPECT_FALSE(hex.IsModified());
    // Modified means that the content differs from the load, not that a parse took place.
    EXPECT_TRUE(hex.Parse("F0 F7"));
    EXPECT_FALSE(hex.IsModified()) << "the same bytes";
    EXPECT_TRUE(hex.Parse("F0 00 F7"));
    EXPECT_TRUE(hex.IsModified());
}

TEST(MidiParamTest, PercentDisplay)
{
    test::CRecordingMidiServices services;
    services.settings[1283] = 0;
    // At setting 0 the value shows as a share of the upper bound: 64 of 127 is 50.4, shown as 50.
    // Reading 50 back gives 63.5, cut to 63, so a value can shift by one on its way through the
    // text.
    CMidiNumericBoundParam velocity(nullptr, 5, 64, 0, 127, 1283);
    EXPECT_EQ(velocity.Format(), "50 %");
    EXPECT_TRUE(velocity.Parse("50"));
    EXPECT_EQ(velocity.GetValue(), 63);
    // The same parameter follows the changed setting at once, so the setting is read at each call
    // and not kept from construction.
    services.settings[1283] = 1;
    EXPECT_EQ(velocity.Format(), "63");
    EXPECT_TRUE(velocity.Parse("300"));
    EXPECT_EQ(velocity.GetValue(), 127) << "limited to the bounds";
}

TEST(MidiParamTest, EditorsAndTheirReadBack)
{
    CRecordingEditorFactory factory;
    const CRect cell(10, 20, 110, 36);
    // The list covers the keys -7 to 7, so the index is the key plus 7: -2 selects 5, C sits at 7,
    // and picking 10 below gives key 3.
    CMidiKeySignatureParam key(nullptr, 5, -2);
    ASSERT_EQ(key.CreateEditor(cell, nullptr, 7), factory.ComboControl());
    const TMidiParamEditor& combo = factory.editors.back();
    EXPECT_EQ(combo.kind, TMidiParamEditor::COMBO);
    EXPECT_EQ(combo.entries.size(), 15u);
    EXPECT_EQ(combo.entries[7], "C");
    EXPECT_EQ(combo.nSelection, 5);
    EXPECT_EQ(combo.rect.Height(), 12 * 16) << "the drop-down spans twelve cell heights";
    factory.nComboSelection = 10;
    EXPECT_TRUE(key.ReadEditor(factory.ComboControl()));
    EXPECT_EQ(key.GetValue(), 3);
    EXPECT_FALSE(key.ReadEditor(factory.EditControl())) << "a control of the wrong kind";

    CMidiMetrumDenominator denominator(nullptr, 6, 8);
    denominator.CreateEditor(cell, nullptr, 8);
    // The entries are powers of two and the index is the exponent: 8 is entry 3, and entry 1 reads
    // back as 2.
    EXPECT_EQ(factory.editors.back().nSelection, 3);
    factory.nComboSelection = 1;
    EXPECT_TRUE(denominator.ReadEditor(factory.ComboControl()));
    EXPECT_EQ(denominator.GetValue(), 2);

    CMidiPitchParam pitch(nullptr, 4, 60);
    pitch.CreateEditor(cell, nullptr, 9);
    // Pitch 60 is at 127 - 60 = 67, so the list runs from the highest pitch down.
    EXPECT_EQ(factory.editors.back().nSelection, 67);
    EXPECT_EQ(factory.editors.back().entries[67], "C-5");

    test::CRecordingMidiServices services;
    CMidiChannelParam channel(nullptr, 1, 3, false);
    // With false as the last argument the column asks for a coloured combo box, whose colours are
    // looked up by the same index as its entries.
    channel.CreateEditor(cell, nullptr, 10);
    EXPECT_EQ(factory.editors.back().kind, TMidiParamEditor::COLOR_COMBO);
    EXPECT_EQ(factory.editors.back().colors[3], COLORREF(300));

    CMidiHexDataParam hex(nullptr, 5, Bytes({ 0x7E }));
    hex.CreateEditor(cell, nullptr, 11);
    EXPECT_EQ(factory.editors.back().text, "7E ");
    factory.editText = "41 42";
    // The text read back replaces the old bytes; the 7E is gone.
    EXPECT_TRUE(hex.ReadEditor(factory.EditControl()));
    EXPECT_EQ(hex.GetBytes(), Bytes({ 0x41, 0x42 }));
    CMidiStringParam text(nullptr, 5, "old");
    text.CreateEditor(cell, nullptr, 12);
    EXPECT_TRUE(factory.editors.back().text.IsEmpty()) << "the text line starts empty";
}

TEST(MidiParamTest, EditsAppliedToEvents)
{
    TMidiBench bench(2);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(0);
    // Edits one column the way a user would: make the parameter, set its time base, parse, apply.
    // A false result can mean that the event has no such column, that the text was refused or that
    // Apply had nothing to do. Each call makes a new parameter, so it starts from the event's
    // present value.
    auto apply = [&](CMidiTrackEvent& event, int nIndex, const CString& text) {
        std::unique_ptr<CMidiParam> pParam(event.CreateParam(nIndex));
        if (!pParam)
            return false;
        pParam->SetTimeBase(0);
        return pParam->Parse(text) && pParam->Apply(&bench.transaction);
    };

    auto* pBank = new CMidiControlEvent(bench.midi->NextObjectId(), 0, 1);
    bench.pTrack->MoveEventTo(pBank, 0, false);
    pBank->SetLsb(5);
    // The two columns share one 14-bit value: 2 * 128 + 5 = 261, then 2 * 128 + 9 = 265. Repeating
    // the MSB of 2 leaves the parameter equal to its load, so Apply returns false.
    EXPECT_TRUE(apply(*pBank, 5, "2"));
    EXPECT_EQ(pBank->GetValue(), 261) << "a new MSB keeps the LSB";
    EXPECT_TRUE(apply(*pBank, 6, "9"));
    EXPECT_EQ(pBank->GetValue(), 265);
    EXPECT_FALSE(apply(*pBank, 5, "2")) << "nothing modified";

    auto* pTempo = new CMidiTempo(bench.midi->NextObjectId(), 500000);
    bench.pTrack->MoveEventTo(pTempo, 0, false);
    // A minute has 60,000,000 microseconds, so 100 beats per minute give 600000 for a quarter
    // note.
    EXPECT_TRUE(apply(*pTempo, 5, "100"));
    EXPECT_EQ(pTempo->GetMicroseconds(), 600000);
    std::unique_ptr<CMidiParam> pZero(pTempo->CreateParam(5));
    // The cast is unchecked and relies on column 5 of a tempo being a numeric parameter. The value
    // is limited as it is set, and the event keeps its tempo because Apply is not called.
    auto* pBpm = static_cast<CMidiNumericParam*>(pZero.get());
    pBpm->SetValue(0);
    EXPECT_EQ(pBpm->GetValue(), 1) << "the tempo column starts at 1";
    EXPECT_EQ(pTempo->GetMicroseconds(), 600000);

    pInstrument->SetProgram(40);
    auto* pProgram = new CMidiProgramChange(bench.midi->NextObjectId());
    bench.pTrack->MoveEventTo(pProgram, 0, false);
    pProgram->SetInstrument(pInstrument);
    pProgram->SetFollowsInstrument(true);
    EXPECT_TRUE(apply(*pProgram, 5, "41"));
    EXPECT_EQ(pInstrument->GetProgram(), 41) << "a following program change changes its instrument";

    auto* pSysEx = new CMidiSysExEvent(bench.midi->NextObjectId());
    bench.pTrack->MoveEventTo(pSysEx, 0, false);
    EXPECT_TRUE(apply(*pSysEx, 5, "F0 43 10 F7"));
    EXPECT_EQ(pSysEx->GetRawData(), Bytes({ 0xF0, 0x43, 0x10, 0xF7 }));

    auto* pKey = new CMidiMetaKeySignature(bench.midi->NextObjectId());
    bench.pTrack->MoveEventTo(pKey, 0, false);
    EXPECT_TRUE(apply(*pKey, 5, "-3"));
    // Key and mode are separate columns of one event, so setting the mode must keep the -3 written
    // just before.
    EXPECT_TRUE(apply(*pKey, 6, "1"));
    EXPECT_EQ(pKey->GetKey(), -3);
    EXPECT_TRUE(pKey->IsMinor());

    auto* pText = new CMidiMetaText(bench.midi->NextObjectId(), META_MARKER);
    bench.pTrack->MoveEventTo(pText, 0, false);
    EXPECT_TRUE(apply(*pText, 5, "Coda"));
    EXPECT_EQ(pText->GetText(), "Coda");

    auto* pBend = new CMidiPitchBend(bench.midi->NextObjectId(), 0);
    bench.pTrack->MoveEventTo(pBend, 0, false);
    // Bar 1, beat 3 is two beats of 120 ticks after the start.
    EXPECT_TRUE(apply(*pBend, 2, "1:3:0"));
    EXPECT_EQ(pBend->GetAbsTime(), 240) << "the time column moves the event";
    // -8192 is the lowest value of a 14-bit bend, so -9000 is limited, not refused.
    EXPECT_TRUE(apply(*pBend, 5, "-9000"));
    EXPECT_EQ(pBend->GetBend(), -8192);
    // An end of track has no column 5; the null result is what the helper above tests for.
    EXPECT_EQ(CMidiMetaEOT(1).CreateParam(5), nullptr);
}

} // namespace
} // namespace qm
