// MusicXML import: the conversion tables, the structure a file builds (parts into staves, measures
// into bar columns, positions from the time cursor), and damaged or hostile files, which fail
// cleanly or import without harm.
#include "scorefile/musicxml/musicxmlimport.h"

#include "editing/edittransaction.h"
#include "framework/core/logging.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "framework/progress/progressinterface.h"
#include "layout/drumset.h"
#include "midi/model/midiinstrument.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scorefile/musicxml/qmxmldocument.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace qm {
namespace {

// A score with its document and a transaction that records nothing, as the import runs.
struct TMusicXmlImportRun
{
    // The order of these members matters: the transaction takes addresses from the document, and
    // the context takes the score and the transaction, so each must be declared after what it
    // uses. Destruction runs the other way, and the document goes last.
    CStandaloneScoreDocument document;
    CScore score;
    CEditTransaction transaction { &document, &document.GetObjectIdCounter() };
    MusicXmlImportContext context { &score, &transaction };
    bool bResult = false;

    // Runs a whole import from bytes in memory while the object is constructed, so a test just
    // reads bResult, the score and the context afterwards. It loads the XML tree itself and skips
    // the file handling of ImportMusicXml, which is why archives and paths are not covered by it.
    // The optional prepare function can change the context's settings, such as the bar limit or
    // the instrument list, before the import sees them.
    explicit TMusicXmlImportRun(
        const QByteArray& bytes, const std::function<void(MusicXmlImportContext&)>& prepare = {})
    {
        if (prepare)
            prepare(context);
        score.SetOwner(&document);
        document.SetScore(&score);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The tree lives only until the constructor ends, so whatever a test wants to check has to
        // be in the score or the context by then. Malformed XML ends the expression at Load, and
        // the import proper is not called.
        CQMXmlDocument tree;
        bResult = tree.Load(buffer) && ImportMusicXmlTree(context, tree);
    }
    // Valid only when a part exists, so tests assert bResult first. The parts of a file become
    // staves of this one score part, which is why index 0 serves for all of them.
    CSystemManager* Manager() const { return score.GetPart(0)->GetSystemManager(); }
    CMeasure* Measure(int nStaff, int nBar) const { return Manager()->GetStaff(nStaff)->GetMeasure(nBar); }
};

// The places the time cursor gives, before the finishing pass spaces the bar columns.
void KeepCursorPlaces(MusicXmlImportContext& context)
{
    // With the spacing off, a position can be calculated by hand from the cursor and the factor,
    // which is what the exact numbers in the tests using this rely on.
    context.bSpaceColumns = false;
}

// Picks the vertical events out of a measure's chunks in their stored order. The other chunks,
// such as dynamics and tempo marks, are left out, so the size of the answer counts note and rest
// places, not symbols.
std::vector<const CVerticalEventChunk*> EventsOf(const CMeasure* pMeasure)
{
    std::vector<const CVerticalEventChunk*> events;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
        if (auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
            events.push_back(pEvent);
    return events;
}

// Gives one number per event, in the order of EventsOf. A chord counts once, since its notes share
// an event.
std::vector<int> PositionsOf(const CMeasure* pMeasure)
{
    std::vector<int> positions;
    for (const CVerticalEventChunk* pEvent : EventsOf(pMeasure))
        positions.push_back(pEvent->GetPosition());
    return positions;
}

// Wraps a part list and parts into a complete document. The part arguments must already be whole
// elements; nothing is escaped or checked here, so a test can also pass odd content.
QByteArray Partwise(const QByteArray& partList, const QByteArray& parts)
{
    return "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list>" + partList + "</part-list>"
        + parts + "</score-partwise>\n";
}

// The id serves as the part's name too, so tests can expect a staff called "P1" or "P2". The extra
// bytes go inside the element, after the name, and carry the instruments.
QByteArray ScorePart(const char* pszId, const QByteArray& extra = QByteArray())
{
    return QByteArray("<score-part id=\"") + pszId + "\"><part-name>" + pszId + "</part-name>" + extra
        + "</score-part>";
}

// The usual frame for a test with a single part: the caller supplies whole measure elements and,
// if needed, the instruments for the part list.
QByteArray OnePart(const QByteArray& measures, const QByteArray& scorePartExtra = QByteArray())
{
    return Partwise(ScorePart("P1", scorePartExtra), "<part id=\"P1\">" + measures + "</part>");
}

// With one division to the quarter, a duration in the tests reads directly as a number of
// quarters: 1 is a quarter, 4 fills the bar. A full bar then has the factor 32768 / 4 = 8192.
const QByteArray kAttributes4_4 = "<attributes><divisions>1</divisions><time><beats>4</beats>"
                                  "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                                  "</attributes>";

// Builds one pitched note. The extra bytes come first inside the element, which suits grace and
// chord marks as well as voice, staff, beam and notations; the import finds its children by name
// in these tests whatever their order. The duration and the type name are independent, so a test
// may pass a pair that does not agree.
QByteArray Note(
    const char* pszStep, int nOctave, int nDuration, const char* pszType, const QByteArray& extra = {})
{
    return QByteArray("<note>") + extra + "<pitch><step>" + pszStep + "</step><octave>"
        + QByteArray::number(nOctave) + "</octave></pitch><duration>" + QByteArray::number(nDuration)
        + "</duration><type>" + pszType + "</type></note>";
}

TEST(MusicXmlTables, NamesAndNumbers)
{
    // The codes run from 1 to 9 as the notes get shorter. Names beyond either end share the end's
    // code, so "long" is 1 like "breve" and "256th" is 9 like "128th". An unknown name gives 0,
    // and the capital in "Quarter" shows that case counts.
    const struct
    {
        const char* pszName;
        int nValue;
    } types[] = { { "long", 1 }, { "breve", 1 }, { "whole", 2 }, { "half", 3 }, { "quarter", 4 },
        { "eighth", 5 }, { "16th", 6 }, { "32nd", 7 }, { "64th", 8 }, { "128th", 9 }, { "256th", 9 },
        { "Quarter", 0 }, { "", 0 } };
    for (const auto& type : types)
        EXPECT_EQ(NoteValueFromTypeName(type.pszName), type.nValue) << type.pszName;

    // Several names share a code, since a "natural-sharp" is stored like a plain sharp. A
    // quarter-tone name has no code and gives 0.
    const struct
    {
        const char* pszText;
        int nCode;
    } accidentals[] = { { "sharp", 128 }, { "natural-sharp", 128 }, { "flat", 32 }, { "natural-flat", 32 },
        { "natural", 8 }, { "double-sharp", 192 }, { "sharp-sharp", 192 }, { "flat-flat", 48 },
        { "quarter-flat", 0 } };
    for (const auto& accidental : accidentals)
        EXPECT_EQ(ImportAccidental(accidental.pszText), accidental.nCode) << accidental.pszText;
    // The same codes are reached from a number of semitones. Here 0 means a natural and has a code
    // of its own, so a value outside -2 to 2 needs another answer, -1.
    EXPECT_EQ(AccidentalOfAlter(-2), 48);
    EXPECT_EQ(AccidentalOfAlter(-1), 32);
    EXPECT_EQ(AccidentalOfAlter(0), 8);
    EXPECT_EQ(AccidentalOfAlter(1), 128);
    EXPECT_EQ(AccidentalOfAlter(2), 192);
    EXPECT_EQ(AccidentalOfAlter(99), -1);

    const struct
    {
        const char* pszSign;
        int nLine;
        int nKind;
    } clefs[] = { { "G", 2, 1 }, { "F", 4, 2 }, { "C", 2, 3 }, { "C", 3, 4 }, { "C", 4, 5 }, { "TAB", 7, 11 },
        { "percussion", 0, 10 }, { "G", 1, 0 }, { "F", 3, 0 }, { "C", 1, 0 }, { "C", 5, 0 },
        { "none", 2, 0 } };
    for (const auto& clef : clefs)
        EXPECT_EQ(ImportClefKind(clef.pszSign, clef.nLine), clef.nKind) << clef.pszSign << clef.nLine;

    // Four or more p share the code 13, and four or more f the code 14, so very soft and very loud
    // marks fall together. A name without a code gives 0, which a caller can take as "insert
    // nothing".
    const struct
    {
        const char* pszName;
        int nCode;
    } dynamics[] = { { "ppp", 3 }, { "pp", 4 }, { "p", 5 }, { "mp", 6 }, { "mf", 7 }, { "f", 8 }, { "ff", 9 },
        { "fff", 10 }, { "pppp", 13 }, { "pppppp", 13 }, { "ffff", 14 }, { "ffffff", 14 }, { "fp", 15 },
        { "sfz", 0 }, { "n", 0 } };
    for (const auto& dynamic : dynamics)
        EXPECT_EQ(ImportDynamicsCode(dynamic.pszName), dynamic.nCode) << dynamic.pszName;

    // The order of this list is the numbering: the kind is the index plus 1, which leaves 0 free
    // for text that is no tempo word.
    const char* const words[] = { "Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto",
        "Prestissimo", "a tempo" };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ImportTempoWordKind(words[i]), i + 1) << words[i];
    // The whole text is one word, case-sensitive, without surrounding spaces; a tempo word also
    // leads a longer marking when more words follow, as a whole word.
    const struct
    {
        const char* pszWords;
        int nKind;
    } markings[] = { { "Allegro ", 0 }, { " Allegro", 0 }, { "Allegro\t", 0 }, { "Allegro,", 0 },
        { "Allegro , ", 0 }, { "Andante con moto", 4 }, { "Allegro, ma non troppo", 5 },
        { "Andante con moto ", 0 }, { "a tempo primo", 9 }, { "allegro", 0 }, { "ALLEGRO", 0 },
        { "Allegrissimo", 0 }, { "Allegretto", 6 }, { "Prestissimo", 8 }, { "poco rit.", 0 }, { "", 0 } };
    for (const auto& marking : markings)
        EXPECT_EQ(ImportTempoWordKind(marking.pszWords), marking.nKind) << marking.pszWords;
    // Additive meters are summed, so "2+2+3" counts 7 beats.
    EXPECT_EQ(ImportBeatCount("3+2"), 5);
    EXPECT_EQ(ImportBeatCount("2+2+3"), 7);
    EXPECT_EQ(ImportBeatCount("6"), 6);
    // Channels are counted from 0 here, so 9 is the one for drums. Part 9 moves on to channel 10,
    // and with one channel left out part 15 starts again at 0. A part of drums gets 9 whatever its
    // index.
    EXPECT_EQ(ImportPartChannel(0, false), 0);
    EXPECT_EQ(ImportPartChannel(9, false), 10) << "channel 10 is the drums'";
    EXPECT_EQ(ImportPartChannel(15, false), 0);
    EXPECT_EQ(ImportPartChannel(2, true), 9);

    // The number at the front decides: " 120-132" gives 120. The two failing calls must leave
    // nTempo as it was, which the last check shows by finding 120 still there; the second of them
    // is a number too large for an int.
    int nTempo = 0;
    EXPECT_TRUE(ConvertImportTempo("132", nTempo));
    EXPECT_EQ(nTempo, 132);
    EXPECT_TRUE(ConvertImportTempo(" 120-132", nTempo));
    EXPECT_EQ(nTempo, 120);
    EXPECT_FALSE(ConvertImportTempo("fast", nTempo));
    EXPECT_FALSE(ConvertImportTempo("99999999999999999999", nTempo));
    EXPECT_EQ(nTempo, 120);

    // Degrees from -90 to 90 are spread over 0 to 127. The middle is 90 x 127 / 180 = 63.5, cut to
    // 63, and larger angles stop at the end of the range.
    EXPECT_EQ(ImportPanValue(90), 127);
    EXPECT_EQ(ImportPanValue(-90), 0);
    EXPECT_EQ(ImportPanValue(0), 63);
    EXPECT_EQ(ImportPanValue(2000000000), 127);
    // A volume is a percentage of 127: 80 gives 101.6, cut to 101, and anything above 100 percent
    // stops at 127.
    EXPECT_EQ(ImportVolumeValue(80), 101);
    EXPECT_EQ(ImportVolumeValue(1000), 127);

    // Leading spaces are skipped and the digits read up to the first other character. Text without
    // a number gives 0, and a number outside the int range saturates at its nearest end instead of
    // wrapping, a property the tests with huge numbers depend on.
    EXPECT_EQ(ParseImportNumber("  42abc"), 42);
    EXPECT_EQ(ParseImportNumber("-5"), -5);
    EXPECT_EQ(ParseImportNumber("x"), 0);
    EXPECT_EQ(ParseImportNumber("99999999999"), INT_MAX);
    EXPECT_EQ(ParseImportNumber("-99999999999"), INT_MIN);
}

TEST(MusicXmlTables, MetronomeMarks)
{
    // The tempo is kept within 30 to 200, so 20 becomes 30 and 240 becomes 200. It is not
    // converted to quarters: the beat unit and its dots are returned beside it. A mark without a
    // unit is taken as quarters, code 4.
    const struct
    {
        const char* pszXml;
        int nUnit;
        int nDots;
        int nTempo;
    } rows[] = {
        { "<metronome><beat-unit>half</beat-unit><beat-unit-dot/><per-minute>20</per-minute></metronome>", 3,
            1, 30 },
        { "<metronome><beat-unit>quarter</beat-unit><per-minute>240</per-minute></metronome>", 4, 0, 200 },
        { "<metronome><beat-unit>eighth</beat-unit><per-minute>120-132</per-minute></metronome>", 5, 0, 120 },
        { "<metronome><per-minute>96</per-minute></metronome>", 4, 0, 96 },
    };
    for (const auto& row : rows) {
        QBuffer buffer;
        buffer.setData(row.pszXml);
        buffer.open(QIODevice::ReadOnly);
        CQMXmlDocument tree;
        ASSERT_TRUE(tree.Load(buffer));
        TImportMetronome metronome;
        // The metronome element is the whole document here, so the root can be handed over
        // directly.
        ASSERT_TRUE(ImportMetronome(tree.m_pRoot, metronome)) << row.pszXml;
        EXPECT_EQ(metronome.nBeatUnit, row.nUnit) << row.pszXml;
        EXPECT_EQ(metronome.nDots, row.nDots) << row.pszXml;
        EXPECT_EQ(metronome.nTempo, row.nTempo) << row.pszXml;
    }
}

TEST(MusicXmlTables, DivisionsFactorAndNoteValues)
{
    // The factor is how many of a bar's 32768 position units one division gets, cut to a whole
    // number. One division per quarter in 4/4 makes 4 per bar, so 8192; 480 make 1920, so 17. With
    // 10080 there are 40320 divisions, more than there are units, and the factor is 0; callers
    // then have to work out the share of the bar instead.
    EXPECT_EQ(ComputeImportFactor(1, 4, 4), 8192);
    EXPECT_EQ(ComputeImportFactor(480, 4, 4), 17);
    EXPECT_EQ(ComputeImportFactor(10080, 4, 4), 0);
    EXPECT_EQ(ComputeImportFactor(4, 0, 0), 8);
    // The product of these arguments exceeds an int by far, so this also checks that it is formed
    // in a wider type or guarded.
    EXPECT_EQ(ComputeImportFactor(INT_MAX, INT_MAX, 1), 0);

    // Lengths are given in quarters. Two dots add a half and a quarter of the value: 3.5 is a half
    // note of 2 plus 1 plus 0.5. The codes are those of the type names, so 8 quarters give 1, a
    // breve.
    const struct
    {
        double dQuarters;
        int nValue;
        int nDots;
    } rows[] = { { 8, 1, 0 }, { 6, 2, 1 }, { 4, 2, 0 }, { 3.5, 3, 2 }, { 3, 3, 1 }, { 2, 3, 0 },
        { 1.5, 4, 1 }, { 1, 4, 0 }, { 0.75, 5, 1 }, { 0.5, 5, 0 }, { 0.375, 6, 1 }, { 0.25, 6, 0 },
        { 0.125, 7, 0 }, { 0.0625, 8, 0 }, { 0.03125, 9, 0 } };
    for (const auto& row : rows) {
        // The outputs start at -1, a value no row expects, so a call that leaves them untouched
        // cannot pass. With 10080 divisions to the quarter each length is a whole number: 0.03125
        // x 10080 = 315.
        int nValue = -1;
        int nDots = -1;
        ConvertDivisionsToNoteValue(10080, std::int64_t(row.dQuarters * 10080), nValue, nDots);
        EXPECT_EQ(nValue, row.nValue) << row.dQuarters;
        EXPECT_EQ(nDots, row.nDots) << row.dQuarters;
    }
}

TEST(MusicXmlTables, BarStylesAndKindChanges)
{
    EXPECT_EQ(ImportBarStyleCode("regular"), 0);
    EXPECT_EQ(ImportBarStyleCode("light-heavy"), 5);
    EXPECT_EQ(ImportBarStyleCode("none"), 8);
    // An unknown style answers -1, because 0 is the code of "regular".
    EXPECT_EQ(ImportBarStyleCode("tick"), -1);
    // Each row gives the kind before, the style, the repeat and the kind after. Kind 5 is what the
    // import tests find at a backward repeat and 4 at a forward one. When the other repeat arrives
    // at a barline that has one already, the two merge into 6: from 4 with repeat 1, or from 5
    // with repeat 2. So the order in which the two sides of a barline are read does not matter
    // there.
    const struct
    {
        int nBefore;
        int nStyle;
        int nRepeat;
        int nAfter;
    } rows[] = { { 1, 4, 0, 2 }, { 1, 7, 0, 2 }, { 3, 4, 0, 3 }, { 1, 5, 1, 5 }, { 4, 5, 1, 6 },
        { 1, 5, 0, 3 }, { 2, 5, 0, 2 }, { 1, 6, 2, 4 }, { 2, 6, 2, 7 }, { 3, 6, 2, 8 }, { 5, 6, 2, 6 },
        { 1, 6, 0, 1 }, { 1, 3, 0, 1 } };
    for (const auto& row : rows)
        EXPECT_EQ(ImportBarlineKind(row.nBefore, row.nStyle, row.nRepeat), row.nAfter)
            << row.nBefore << " " << row.nStyle << " " << row.nRepeat;
}

TEST(MusicXmlImport, TwoPartsShareBarColumnsAndExtraMeasuresAddColumns)
{
    // The second part is one bar longer than the first. Both parts have to end up with the same
    // number of bars, or the grid of staves and bar columns would have a hole.
    const QByteArray measure
        = "<measure number=\"1\">" + kAttributes4_4 + Note("C", 4, 4, "whole") + "</measure>";
    const QByteArray bytes = Partwise(ScorePart("P1") + ScorePart("P2"),
        "<part id=\"P1\">" + measure + "</part><part id=\"P2\">" + measure + "<measure number=\"2\">"
            + Note("D", 4, 4, "whole") + "</measure></part>");
    TMusicXmlImportRun run(bytes);
    ASSERT_TRUE(run.bResult);
    // Two parts of the file become two staves of a single score part. The two systems are the two
    // bar columns: each bar gets a system of its own in these imports.
    ASSERT_EQ(run.score.GetPartCount(), 1);
    EXPECT_EQ(run.Manager()->GetStaffCount(), 2);
    EXPECT_EQ(run.Manager()->GetSystemCount(), 2);
    EXPECT_TRUE(run.Manager()->CheckGrid());
    EXPECT_STREQ(run.Manager()->GetStaff(1)->GetOwnName(), "P2");
    EXPECT_EQ(EventsOf(run.Measure(0, 0)).size(), 1u);
    EXPECT_EQ(EventsOf(run.Measure(1, 0)).size(), 1u);
    // The first part's staff gets an empty measure in the second column.
    EXPECT_TRUE(EventsOf(run.Measure(0, 1)).empty());
    // The note of the longer part must stay in its own column and not slide into the first.
    EXPECT_EQ(EventsOf(run.Measure(1, 1)).size(), 1u);
}

TEST(MusicXmlImport, PositionsFollowTheCursor)
{
    // Two grace notes and a quarter: the bar holds a quarter, and is a quarter long (factor 32768).
    const QByteArray grace = "<grace/>";
    TMusicXmlImportRun graces(
        OnePart("<measure>" + kAttributes4_4 + Note("D", 5, 0, "eighth", grace)
            + Note("E", 5, 0, "eighth", grace) + Note("C", 5, 1, "quarter") + "</measure>"),
        KeepCursorPlaces);
    ASSERT_TRUE(graces.bResult);
    // The quarter starts at cursor 0 and gets (0 + 1) x 32768 - 1 = 32767. Grace notes take no
    // time, so they cannot be told apart by the cursor; they get the small positions 1 and 2 and
    // so still sort before their main note, in file order.
    EXPECT_EQ(PositionsOf(graces.Measure(0, 0)), (std::vector<int> { 1, 2, 32767 }));

    // Divisions 480, three quarters of 4/4 filled: factor 22, positions multiples of 22 minus 1; a
    // chord adds no event.
    TMusicXmlImportRun fine(OnePart("<measure><attributes><divisions>480</divisions><time><beats>4</beats>"
                                    "<beat-type>4</beat-type></time></attributes>"
                                + Note("C", 4, 480, "quarter") + Note("E", 4, 480, "quarter", "<chord/>")
                                + Note("D", 4, 960, "half") + "</measure>"),
        KeepCursorPlaces);
    // The bar is filled with 1440 divisions, so the factor is 32768 / 1440 = 22. An event stands
    // at (cursor + 1) x factor - 1: 21 for cursor 0, and 481 x 22 - 1 = 10581 for the half at
    // cursor 480. The chord note between them did not move the cursor.
    EXPECT_EQ(PositionsOf(fine.Measure(0, 0)), (std::vector<int> { 21, 481 * 22 - 1 }));
    // A chord note shares the event of the note before it, also at the end of the measure.
    TMusicXmlImportRun chord(OnePart("<measure>" + kAttributes4_4 + Note("C", 4, 4, "whole")
                                 + Note("E", 4, 4, "whole", "<chord/>") + "</measure>"),
        KeepCursorPlaces);
    // One whole note at cursor 0 with the factor 8192 gives 8191. If the chord note were placed at
    // the cursor after the first note, it would lie at the bar's end and make a second event.
    EXPECT_EQ(PositionsOf(chord.Measure(0, 0)), (std::vector<int> { 8191 }));

    // Divisions 10080 (factor 0): the exact share of the measure.
    TMusicXmlImportRun exact(OnePart("<measure><attributes><divisions>10080</divisions><time><beats>4</beats>"
                                     "<beat-type>4</beat-type></time></attributes>"
                                 + Note("C", 4, 10080, "quarter") + Note("D", 4, 10080, "quarter")
                                 + Note("E", 4, 20160, "half") + "</measure>"),
        KeepCursorPlaces);
    // The second quarter starts at 10080 of 40320 divisions, a fourth of 32768, less one: 8191.
    // The half gives 16384 - 1 = 16383. At the start the subtraction would go below zero, so the
    // position stays 0.
    EXPECT_EQ(PositionsOf(exact.Measure(0, 0)), (std::vector<int> { 0, 8191, 16383 }));
}

TEST(MusicXmlImport, AttributesKeysClefsAndDivisionsBelowOne)
{
    TMusicXmlImportRun run(OnePart(
        "<measure><attributes><divisions>1</divisions><key><fifths>-3</fifths></key><time><beats>3</beats>"
        "<beat-type>4</beat-type></time><staves>2</staves><clef "
        "number=\"1\"><sign>C</sign><line>3</line></clef>"
        "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>"
        + Note("C", 4, 3, "half", "")
        + "<attributes><divisions>0</divisions><clef><sign>G</sign></clef></attributes>" + "</measure>"));
    ASSERT_TRUE(run.bResult);
    ASSERT_EQ(run.Manager()->GetStaffCount(), 2);
    // The key element names no staff, so it has to reach both. The value -3 means three flats,
    // split into a count and a kind.
    for (int s = 0; s < 2; ++s) {
        const CKeySignatureChunk* pKey = run.Measure(s, 0)->GetKeySignature();
        ASSERT_NE(pKey, nullptr) << s;
        EXPECT_EQ(pKey->GetCount(), 3);
        EXPECT_EQ(pKey->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS);
    }
    EXPECT_EQ(run.Measure(0, 0)->GetClefAt(0)->GetKind(), 4);
    EXPECT_EQ(run.Measure(1, 0)->GetClefAt(0)->GetKind(), 2);
    // Divisions 0 end that attributes element: its treble clef is never read.
    EXPECT_EQ(run.Measure(0, 0)->GetClefAt(32767)->GetKind(), 4);
    // The refused 0 must not replace the divisions in force; every position is derived from a
    // division count and 0 would leave none to divide by.
    EXPECT_EQ(run.context.nDivisions, 1);
    // Three quarters at one division each make the bar 3 divisions long, so the factor is 32768 /
    // 3 = 10922.
    EXPECT_EQ(run.context.nFactor, 32768 / 3);
    // Two staves form one group, named after the first.
    EXPECT_EQ(run.Manager()->GetStaff(0)->GetGroupFlags() & 0x700u, 0x300u);
    EXPECT_EQ(run.Manager()->GetStaff(1)->GetGroupFlags() & 0x700u, 0x500u);
    EXPECT_STREQ(run.Manager()->GetStaff(1)->GetOwnName(), "P1");
}

// "staff-details" print-object hides every staff of its part from that measure on, until a "yes" or
// the next part; a key change later in a part reaches each of its staves; divisions given after the
// time signature rescale by that signature.
TEST(MusicXmlImport, VisibilityKeysAndDivisionsCarryAcrossTheMeasuresOfAPart)
{
    // The first part has two staves and four bars: bar 0 sets the signatures, bar 1 hides, bar 2
    // shows and bar 3 hides again. The "no" in bar 1 names staff 2 alone, and the one in bar 3
    // names none.
    const QByteArray two = "<attributes><divisions>1</divisions><key><fifths>2</fifths></key><time><beats>4"
                           "</beats><beat-type>4</beat-type></time><staves>2</staves></attributes>";
    const QByteArray whole = Note("C", 4, 4, "whole");
    const QByteArray first = "<part id=\"P1\"><measure>" + two + whole + "</measure>"
        + "<measure><attributes><key><fifths>-1</fifths></key><staff-details number=\"2\" "
          "print-object=\"no\"/></attributes>"
        + whole + "</measure><measure><attributes><staff-details print-object=\"yes\"/></attributes>" + whole
        + "</measure><measure><attributes><staff-details print-object=\"no\"/></attributes>" + whole
        + "</measure></part>";
    // The time signature stands before the divisions here. A bar length worked out when the time
    // is read would use the old division count, so the factor has to be made anew when the
    // divisions arrive.
    QByteArray second = "<part id=\"P2\"><measure><attributes><time><beats>3</beats><beat-type>4"
                        "</beat-type></time><divisions>2</divisions></attributes>"
        + Note("C", 4, 6, "half", "") + "</measure>";
    // The second part gets four bars as well, so that its staff has a note in each bar column the
    // first part uses.
    for (int b = 1; b < 4; ++b)
        second += "<measure>" + Note("C", 4, 6, "half", "") + "</measure>";
    second += "</part>";
    TMusicXmlImportRun run(Partwise(ScorePart("P1") + ScorePart("P2"), first + second));
    ASSERT_TRUE(run.bResult);
    ASSERT_EQ(run.Manager()->GetStaffCount(), 3);
    // Rows are staves, columns are bars. The first two rows are equal because hiding applies to
    // the whole part even when it names one staff. The third row belongs to the second part, which
    // starts visible although the first part ended hidden.
    const bool visible[3][4]
        = { { true, false, true, false }, { true, false, true, false }, { true, true, true, true } };
    for (int s = 0; s < 3; ++s)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(run.Measure(s, b)->IsVisible(), visible[s][b]) << "staff " << s << " bar " << b;
    for (int s = 0; s < 2; ++s) {
        // Bar 0 has two sharps and bar 1 one flat, so the sign of the fifths and the count both
        // change, on each of the two staves.
        const CKeySignatureChunk* pFirst = run.Measure(s, 0)->GetKeySignature();
        const CKeySignatureChunk* pLater = run.Measure(s, 1)->GetKeySignature();
        ASSERT_NE(pFirst, nullptr) << s;
        ASSERT_NE(pLater, nullptr) << s;
        EXPECT_EQ(pFirst->GetCount(), 2) << s;
        EXPECT_EQ(pFirst->GetAccidentalKind(), CKeySignatureChunk::KIND_SHARPS) << s;
        EXPECT_EQ(pLater->GetCount(), 1) << s;
        EXPECT_EQ(pLater->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS) << s;
    }
    // Three quarters at two divisions each: six divisions to the bar.
    EXPECT_EQ(run.context.nFactor, 32768 / 6);
}

TEST(MusicXmlImport, PrintBarlinesAndInstruments)
{
    // Two instruments for one part: the first is unpitched, the second is pitched with a channel
    // outside 1 to 16. Just the second can give the voices their sound.
    const QByteArray instruments
        = "<score-instrument id=\"I1\"><instrument-name>Drum</instrument-name>"
          "</score-instrument><score-instrument id=\"I2\"><instrument-name>Flute"
          "</instrument-name></score-instrument>"
          "<midi-instrument id=\"I1\"><midi-channel>10</midi-channel>"
          "<midi-unpitched>36</midi-unpitched></midi-instrument>"
          "<midi-instrument id=\"I2\"><midi-channel>99</midi-channel><midi-program>74"
          "</midi-program><volume>80</volume><pan>90</pan></midi-instrument>";
    TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4 + Note("C", 4, 4, "whole")
            + "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\" "
              "times=\"3\"/></barline></measure>"
            + "<measure><print new-page=\"yes\"/>" + Note("C", 4, 4, "whole") + "</measure>"
            + "<measure><print new-system=\"no\"/>" + Note("C", 4, 4, "whole") + "</measure>"
            + "<measure><print/>" + Note("C", 4, 4, "whole") + "</measure>",
        instruments));
    ASSERT_TRUE(run.bResult);
    CSystemManager* pManager = run.Manager();
    ASSERT_EQ(pManager->GetSystemCount(), 4);
    // The backward repeat gives kind 5, and its count of 3 is kept in parameter 3 of the end
    // barline.
    EXPECT_EQ(pManager->GetSystem(0)->GetEndBarline()->GetKind(), 5);
    EXPECT_EQ(pManager->GetSystem(0)->GetEndBarline()->GetParam(3), 3);
    // Playback reads the count where the section starts.
    EXPECT_EQ(pManager->GetSystem(0)->GetStartBarline()->GetParam(3), 3);
    // Parameter 2 of a bar's start barline tells what the print element asked for: 1 for a new
    // page, 2 for new-system="no", and 0 for a print element without either, which changes
    // nothing.
    EXPECT_EQ(pManager->GetSystem(1)->GetStartBarline()->GetParam(2), 1);
    EXPECT_EQ(pManager->GetSystem(2)->GetStartBarline()->GetParam(2), 2);
    EXPECT_EQ(pManager->GetSystem(3)->GetStartBarline()->GetParam(2), 0);
    // The unpitched instrument left the map: the voices take the flute, clamped to MIDI ranges.
    const ScorePartRecord& record = run.context.records.at(0);
    EXPECT_EQ(record.instruments.count("I1"), 0u);
    EXPECT_EQ(record.unpitched.at("I1"), 36);
    const TStaffVoice& voice = pManager->GetStaff(0)->GetVoice(0);
    // The file counts channels and programs from 1, the score from 0. Channel 99 would be 98 and
    // is held at 15; program 74 becomes 73. The volume of 80 percent is 101 and the pan of 90
    // degrees is 127, as in the table test.
    EXPECT_EQ(voice.channel, 15);
    EXPECT_EQ(voice.program, 73);
    EXPECT_EQ(voice.volume, 101);
    EXPECT_EQ(voice.pan, 127);
}

// A start repeat carries its own count; the end repeat's count, when it names one, is the one played.
TEST(MusicXmlImport, RepeatCountsOfStartAndEndRepeats)
{
    struct TCase
    {
        const char* pszName;
        QByteArray startTimes;
        QByteArray endTimes;
        int nStartCount;
        int nEndCount;
    };
    // Without a count a repeat is played 2 times. The third row shows the end's 4 also written at
    // the start; the fourth shows 5 from the end replacing the start's own 3. A count at the start
    // alone stays there, and the end keeps 2.
    const TCase cases[] = {
        { "no counts", "", "", 2, 2 },
        { "count at the start", " times=\"3\"", "", 3, 2 },
        { "count at the end", "", " times=\"4\"", 4, 4 },
        { "both", " times=\"3\"", " times=\"5\"", 5, 5 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Both repeats belong to the same bar, the left barline before the note and the right one
        // after it, so the section starts and ends in system 0.
        TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4
            + "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\""
            + c.startTimes + "/></barline>" + Note("C", 4, 4, "whole")
            + "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\""
            + c.endTimes + "/></barline></measure>"));
        ASSERT_TRUE(run.bResult);
        const CSystem* pSystem = run.Manager()->GetSystem(0);
        EXPECT_EQ(pSystem->GetStartBarline()->GetKind(), 4);
        EXPECT_EQ(pSystem->GetStartBarline()->GetParam(3), c.nStartCount);
        EXPECT_EQ(pSystem->GetEndBarline()->GetKind(), 5);
        EXPECT_EQ(pSystem->GetEndBarline()->GetParam(3), c.nEndCount);
    }
}

TEST(MusicXmlImport, VoicesGetNewInstrumentsOfTheDocumentsListAndTheProgressEndsWhole)
{
    const QByteArray instruments
        = "<score-instrument id=\"I1\"><instrument-name>Drum</instrument-name>"
          "</score-instrument><score-instrument id=\"I2\"><instrument-name>Flute"
          "</instrument-name></score-instrument>"
          "<midi-instrument id=\"I1\"><midi-unpitched>36</midi-unpitched></midi-instrument>"
          "<midi-instrument id=\"I2\"><midi-channel>3</midi-channel><midi-program>74"
          "</midi-program><volume>80</volume><pan>-90</pan></midi-instrument>";
    // Each part has one slur over two half notes. The notations are put in by replacing the
    // closing type tag, so they follow it inside the note. Two parts with the same bar give the
    // two slurs counted below.
    const QByteArray slurred = "<measure>" + kAttributes4_4
        + Note("C", 4, 2, "half", "")
              .replace("</type>", "</type><notations><slur type=\"start\"/></notations>")
        + Note("D", 4, 2, "half").replace("</type>", "</type><notations><slur type=\"stop\"/></notations>")
        + "</measure>";
    const QByteArray bytes = Partwise(ScorePart("P1", instruments) + ScorePart("P2"),
        "<part id=\"P1\">" + slurred + "</part><part id=\"P2\">" + slurred + "</part>");
    // The list must be declared before the run, and so outlive it, because the voices and the
    // list's instruments refer to each other. The same holds for the progress object, which the
    // context points to.
    CMidiInstrumentList list;
    list.NewInstrument(); // an instrument of before: the import starts a new list
    CProgressInterface progress;
    TMusicXmlImportRun run(bytes, [&](MusicXmlImportContext& context) {
        context.pInstruments = &list;
        context.pProgress = &progress;
    });
    ASSERT_TRUE(run.bResult);
    ASSERT_EQ(run.context.createdSlurs.size(), 2u);
    // The list starts empty; every voice slot gets its own, also in the part without instruments.
    ASSERT_EQ(list.GetCount(), 2 * CStaff::VOICE_COUNT);
    CStaff* pFlutes = run.Manager()->GetStaff(0);
    for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice) {
        SCOPED_TRACE(nVoice);
        // The binding is checked from both sides: the slot gives the instrument, and the
        // instrument gives back the staff and the same slot number.
        CMidiInstrument* pInstrument = pFlutes->GetMidiInstrument(nVoice);
        ASSERT_NE(pInstrument, nullptr);
        int nSlot = -1;
        EXPECT_EQ(pInstrument->GetStaff(&nSlot), pFlutes);
        EXPECT_EQ(nSlot, nVoice);
        EXPECT_EQ(std::string(pInstrument->GetName()), "P1") << "a bound instrument goes by its staff's name";
        // Channel 3 and program 74 are counted from 1 in the file, so they become 2 and 73. A pan
        // of -90 degrees is the left end, 0.
        EXPECT_EQ(pInstrument->GetChannel(), 2);
        EXPECT_EQ(pInstrument->GetProgram(), 73);
        EXPECT_EQ(pInstrument->GetVolume(), 101);
        EXPECT_EQ(pInstrument->GetPan(), 0);
    }
    // The part without instruments plays on the second channel with the first program.
    const CMidiInstrument* pSecond = run.Manager()->GetStaff(1)->PeekVoiceInstrument(0);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetChannel(), 1);
    EXPECT_EQ(pSecond->GetProgram(), 0);
    // Every range opened is closed, and the steps (one per slur among them) fill the whole bar.
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    EXPECT_NEAR(progress.GetShownPosition(), 1.0, 1e-9);

    // An instrument outliving its staff forgets it; a staff outliving its instrument empties the slot.
    CMidiInstrument* pFirst = pFlutes->GetMidiInstrument(0);
    list.Remove(pFirst);
    EXPECT_EQ(pFlutes->PeekVoiceInstrument(0), nullptr);
}

TEST(MusicXmlImport, PercussionNotesSetDrumKeys)
{
    const QByteArray drums
        = "<score-instrument id=\"K\"><instrument-name>Kick</instrument-name></score-instrument>"
          "<midi-instrument id=\"K\"><midi-channel>10</midi-channel><midi-unpitched>36"
          "</midi-unpitched></midi-instrument>";
    // E4 on five lines is the drum set's position 0x88000; an octave far above the staff lies outside the
    // drum table and is skipped.
    TMusicXmlImportRun run(
        OnePart("<measure><attributes><divisions>1</divisions><time><beats>4</beats>"
                "<beat-type>4</beat-type></time><clef><sign>percussion</sign></clef></attributes>"
                "<note><unpitched><display-step>E</display-step><display-octave>4</display-octave>"
                "</unpitched><duration>2</duration><instrument id=\"K\"/><type>half</type></note>"
                "<note><unpitched><display-step>E</display-step><display-octave>9</display-octave>"
                "</unpitched><duration>2</duration><instrument id=\"K\"/><type>half</type></note>"
                "</measure>",
            drums));
    ASSERT_TRUE(run.bResult);
    const CDrumSet& drumSet = run.Manager()->GetStaff(0)->GetDrumSet();
    // The file counts keys from 1, so 36 is stored as 35. The first argument is the number of
    // staff lines, since the same position means another place on a staff with fewer lines.
    EXPECT_EQ(drumSet.GetDrumKey(5, 0x88000), 35);
    // The note outside the drum table sets no key but still gets its event, so the rhythm of the
    // bar stays whole.
    EXPECT_EQ(EventsOf(run.Measure(0, 0)).size(), 2u);
}

TEST(MusicXmlImport, TablatureNotesTakeStringAndFret)
{
    // String 1 is the top line of six; in the chord it is string 5, counted from the lowest.
    const QByteArray tabNote = "<note>%1<pitch><step>G</step><octave>4</octave></pitch><duration>4</duration>"
                               "<type>whole</type><notations><technical><string>%2</string><fret>%3</fret>"
                               "</technical></notations></note>";
    TMusicXmlImportRun run(
        OnePart("<measure><attributes><divisions>1</divisions><time><beats>4</beats>"
                "<beat-type>4</beat-type></time><clef><sign>TAB</sign><line>5</line></clef>"
                "<staff-details><staff-lines>6</staff-lines></staff-details></attributes>"
            + QString::fromLatin1(tabNote).arg("", "1", "3").toLatin1()
            + QString::fromLatin1(tabNote).arg("<chord/>", "6", "0").toLatin1() + "</measure>"));
    ASSERT_TRUE(run.bResult);
    const std::vector<const CVerticalEventChunk*> events = EventsOf(run.Measure(0, 0));
    // The second note has a chord mark, so the two share one event and one stem.
    ASSERT_EQ(events.size(), 1u);
    auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(events[0]->GetVoice(0));
    ASSERT_NE(pTab, nullptr);
    ASSERT_EQ(pTab->GetNotes().size(), 2u);
    // The file counts strings from the top line, the score from the lowest, starting at 0. With
    // six strings, string 1 becomes 6 - 1 = 5 and string 6 becomes 0.
    EXPECT_EQ(pTab->GetNotes()[0]->GetString(), 5);
    EXPECT_EQ(pTab->GetNotes()[0]->GetFret(), 3);
    // Fret 3 gives 79, so the open top string sounds 76; the open lowest string sounds 52. The
    // written G4 would be 67 for both.
    EXPECT_EQ(pTab->GetNotes()[0]->GetMidiPitch(), 79);
    EXPECT_EQ(pTab->GetNotes()[1]->GetString(), 0);
    EXPECT_EQ(pTab->GetNotes()[1]->GetMidiPitch(), 52);
}

TEST(MusicXmlImport, TiesAndAlterGiveAccidentals)
{
    // G major: F sounds sharp; an F with alter 0 needs a natural, an F# with alter 1 none, a C# a sharp,
    // a second C# in the measure none, and the C# tied into the next measure a sharp again; a D
    // whose tie stops with nothing started stays untied.
    TMusicXmlImportRun run(
        OnePart("<measure><attributes><divisions>1</divisions><key><fifths>1</fifths></key>"
                "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
                "<line>2</line></clef></attributes>"
            + QByteArray(
                "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
                "</note><note><pitch><step>F</step><alter>0</alter><octave>4</octave></pitch>"
                "<duration>1</duration></note><note><pitch><step>C</step><alter>1</alter><octave>5</octave>"
                "</pitch><duration>1</duration></note><note><pitch><step>C</step><alter>1</alter>"
                "<octave>5</octave></pitch><duration>1</duration><tie type=\"start\"/></note></measure>"
                "<measure><note><pitch><step>C</step><alter>1</alter><octave>5</octave></pitch>"
                "<duration>4</duration><tie type=\"stop\"/></note></measure>"
                "<measure><note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration>"
                "<tie type=\"stop\"/></note></measure>")));
    ASSERT_TRUE(run.bResult);
    std::vector<int> accidentals;
    std::vector<const CNoteChunk*> notes;
    for (int b = 0; b < 3; ++b)
        for (const CVerticalEventChunk* pEvent : EventsOf(run.Measure(0, b))) {
            auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoice(0));
            // A quarter note without a type still has to become a stem in voice 0; the null check
            // stops the test before the notes are read.
            ASSERT_NE(pStem, nullptr);
            ASSERT_EQ(pStem->GetNotes().size(), 1u);
            notes.push_back(pStem->GetNotes()[0]);
            accidentals.push_back(notes.back()->GetAccidentalFlags());
        }
    // In order: F sharp is in the key, so 0; F natural needs 8; the first C sharp needs 128 and
    // the second repeats it, so 0. The new bar cancels what was written before, so the tied C
    // sharp shows 128 again. The D is plain, so 0.
    EXPECT_EQ(accidentals, (std::vector<int> { 0, 8, 128, 0, 128, 0 }));
    // The start and the stop must meet in one tie object: what leaves the fourth note is the very
    // thing that enters the fifth, across the barline.
    EXPECT_NE(notes[3]->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
    EXPECT_EQ(notes[3]->GetTie(CNoteChunk::LINK_OUTGOING), notes[4]->GetTie(CNoteChunk::LINK_INCOMING));
    // A stop with no start pending for its pitch is passed over.
    EXPECT_EQ(notes[5]->GetTie(CNoteChunk::LINK_INCOMING), nullptr);
    EXPECT_EQ(notes[4]->GetTie(CNoteChunk::LINK_OUTGOING), nullptr);
}

TEST(MusicXmlImport, ArticulationsHooksAndRestValues)
{
    // A rest without a type lasting four quarters is a whole rest; a 16th with a forward hook and
    // two articulations, one placed below.
    TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4
        + "<note><rest/><duration>4</duration></note></measure><measure><note><pitch><step>C</step>"
          "<octave>5</octave></pitch><duration>1</duration><type>16th</type><beam number=\"1\">end</beam>"
          "<beam number=\"2\">forward hook</beam><notations><articulations><staccato placement=\"below\"/>"
          "<accent/></articulations></notations></note></measure>"));
    ASSERT_TRUE(run.bResult);
    const std::vector<const CVerticalEventChunk*> rests = EventsOf(run.Measure(0, 0));
    ASSERT_EQ(rests.size(), 1u);
    ASSERT_NE(rests[0]->GetVoice(0), nullptr);
    // The type is missing, so the value comes from the duration: four divisions at one to the
    // quarter are a whole, code 2.
    EXPECT_EQ(rests[0]->GetVoice(0)->GetDurationCode(), 2);
    const std::vector<const CVerticalEventChunk*> notes = EventsOf(run.Measure(0, 1));
    ASSERT_EQ(notes.size(), 1u);
    auto* pStem = dynamic_cast<const CStemChunk*>(notes[0]->GetVoice(0));
    ASSERT_NE(pStem, nullptr);
    // The type name wins over the duration here: the note lasts one division, which is a quarter,
    // yet is a 16th, code 6, as its type says.
    EXPECT_EQ(pStem->GetDurationCode(), 6);
    // A mark placed below is stored as 1, one without a placement as -1, and 0 means that the mark
    // is absent. Testing a mark for a positive value would therefore miss the second kind.
    EXPECT_EQ(pStem->GetArticulations().Get(TArticulations::STACCATO), 1);
    EXPECT_EQ(pStem->GetArticulations().Get(TArticulations::ACCENT), -1);
    EXPECT_EQ(pStem->GetArticulations().Get(TArticulations::TENUTO), 0);
    // The hook comes from beam number 2. The end of beam 1 has no begin before it and joins
    // nothing, so the hook does not depend on a beam.
    EXPECT_EQ(pStem->GetParam(CStemChunk::PARAM_HALF_BEAM), 1);
}

TEST(MusicXmlImport, MetronomeProblemsAndWordsThatMakeNoTempoSymbolAreLogged)
{
    // The log goes to a file in a directory of its own, replaced if it exists, so the text
    // searched below comes from this run alone.
    QTemporaryDir dir;
    LoggingSettings settings;
    settings.bDebugOutput = false;
    settings.logFilePath = dir.filePath("import.log");
    settings.bReplaceExistingFile = true;
    ASSERT_TRUE(InitLogging(settings));
    TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4
        + "<direction><direction-type><words>poco rit.</words></direction-type></direction>"
          "<direction><direction-type><words>Allegro </words></direction-type></direction>"
          "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>fast</per-minute>"
          "</metronome></direction-type></direction>"
        + Note("C", 4, 4, "whole") + "</measure>"));
    // Logging has to be shut down before the file is read, so that the messages are written out.
    // It also comes before the first assertion, which could otherwise leave the test with logging
    // still on.
    ShutdownLogging();
    ASSERT_TRUE(run.bResult);
    QFile log(settings.logFilePath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("MusicXML import: invalid Tempo Symbol word poco rit.")) << text.toStdString();
    // The newline right after the space proves that the word is logged as it was compared, with
    // its trailing space, which is the very reason it was refused.
    EXPECT_TRUE(text.contains("MusicXML import: invalid Tempo Symbol word Allegro \n")) << text.toStdString();
    EXPECT_TRUE(text.contains("MusicXml import: cannot convert fast to tempo value")) << text.toStdString();
}

TEST(MusicXmlImport, TempoWordsAndMetronomesBecomeTempoSymbols)
{
    // A quarter in, so the direction lies one quarter past the bar's start; a refused word and an
    // empty metronome insert nothing.
    TMusicXmlImportRun run(
        OnePart("<measure>" + kAttributes4_4 + Note("C", 4, 1, "quarter")
            + "<direction><direction-type><words>Andante</words><words>fast</words></direction-type></"
              "direction>"
              "<direction><direction-type><metronome><beat-unit>half</beat-unit><beat-unit-dot/>"
              "<per-minute>240</per-minute></metronome><metronome/></direction-type></direction>"
            + Note("C", 4, 2, "half") + Note("C", 4, 1, "quarter") + "</measure>"),
        KeepCursorPlaces);
    ASSERT_TRUE(run.bResult);
    std::vector<const CTempoSymbolChunk*> words;
    std::vector<const CTempoMarkChunk*> marks;
    // Tempo words and tempo marks are chunks of the measure, not vertical events, so EventsOf
    // would pass them over.
    for (const CMeasureChunk* pChunk : run.Measure(0, 0)->GetChunks()) {
        if (auto* pWord = dynamic_cast<const CTempoSymbolChunk*>(pChunk))
            words.push_back(pWord);
        if (auto* pMark = dynamic_cast<const CTempoMarkChunk*>(pChunk))
            marks.push_back(pMark);
    }
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0]->GetTempoKind(), 4);
    ASSERT_EQ(marks.size(), 1u);
    // The beat unit is kept as a half with one dot. The tempo of 240 is held at the upper limit,
    // 200.
    EXPECT_EQ(marks[0]->GetNoteValue(), NoteValueFromTypeName("half"));
    EXPECT_EQ(marks[0]->GetDots(), 1);
    EXPECT_EQ(marks[0]->GetBpm(), 200);
    const int nQuarter = ComputeImportFactor(1, 4, 4);
    // The bar holds four quarters, so the factor is 8192, and the directions stand at cursor 1: 2
    // x 8192 - 1 = 16383. Both directions give the same place, as a direction does not move the
    // cursor.
    EXPECT_EQ(words[0]->GetPosition(), 2 * nQuarter - 1);
    EXPECT_EQ(marks[0]->GetPosition(), 2 * nQuarter - 1);
    // Two symbols made at one place must still get separate ids from the document's counter.
    EXPECT_NE(words[0]->GetId(), marks[0]->GetId());
}

TEST(MusicXmlImport, WedgesBecomeHairpinsAndPedalsPedalMarks)
{
    // Wedges 1 and 2 overlap; number 7 and a stop without a start are ignored. Each quarter note
    // moves the cursor by one division.
    const auto Wedge = [](const char* pszType, const char* pszNumber) {
        return QByteArray("<direction><direction-type><wedge type=\"") + pszType + "\""
            + (pszNumber ? QByteArray(" number=\"") + pszNumber + "\"" : QByteArray()) + "/></direction-type>"
            + "<voice>3</voice></direction>";
    };
    // The attributes are passed as text, so a pedal can also be written without a type.
    const auto Pedal = [](const char* pszAttributes) {
        return QByteArray("<direction><direction-type><pedal") + pszAttributes
            + "/></direction-type></direction>";
    };
    TMusicXmlImportRun run(
        OnePart("<measure>" + kAttributes4_4 + Wedge("crescendo", nullptr) + Wedge("diminuendo", "2")
            + Wedge("crescendo", "7") + Wedge("stop", "3") + Pedal(" type=\"change\"") + Pedal("")
            + Note("C", 4, 1, "quarter") + Wedge("stop", "2") + Pedal(" type=\"stop\"")
            + Note("C", 4, 1, "quarter") + Note("C", 4, 1, "quarter") + Wedge("stop", "1")
            + Note("C", 4, 1, "quarter") + "</measure>"),
        KeepCursorPlaces);
    ASSERT_TRUE(run.bResult);
    const int nQuarter = ComputeImportFactor(1, 4, 4);
    struct Expected
    {
        int nKind, nStart, nEnd;
    };
    // Made at their stops: wedge 2 first; wedge 1 ends at the bar's end, the last position.
    const Expected expected[] = { { 2, nQuarter - 2, 2 * nQuarter }, { 1, nQuarter - 2, 32767 } };
    const std::vector<CLongChunkData*>& spanners = run.Manager()->GetStaff(0)->GetSpanners();
    ASSERT_EQ(spanners.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* pHairpin = dynamic_cast<CHairpinChunkData*>(spanners[i]);
        ASSERT_NE(pHairpin, nullptr);
        EXPECT_EQ(pHairpin->GetKind(), expected[i].nKind);
        EXPECT_EQ(pHairpin->GetVoice(), 2);
        EXPECT_EQ(pHairpin->GetStartEnd()->GetPosition(), expected[i].nStart);
        EXPECT_EQ(pHairpin->GetEndEnd()->GetPosition(), expected[i].nEnd);
    }
    std::vector<std::pair<int, int>> pedals; // type, position
    for (const CMeasureChunk* pChunk : run.Measure(0, 0)->GetChunks())
        if (auto* pPedal = dynamic_cast<const CPedalChunk*>(pChunk))
            pedals.emplace_back(pPedal->GetType(), pPedal->GetPosition());
    // Two pedal elements stand before the first note, but one mark of type 1 comes of them. The
    // stop after the first quarter gives type 0, at 2 x 8192 - 1.
    const std::vector<std::pair<int, int>> expectedPedals { { 1, nQuarter - 1 }, { 0, 2 * nQuarter - 1 } };
    EXPECT_EQ(pedals, expectedPedals);
}

// Quarter notes at cursor 0..3 in 4/4, each with its own extra children.
QByteArray FourQuarters(const std::vector<QByteArray>& extras)
{
    // The number of notes follows the list, so four entries are needed to fill the bar; an empty
    // entry gives a plain note. The pitch is the same throughout, as the tests using this look at
    // spans and not at pitches.
    QByteArray notes;
    for (const QByteArray& extra : extras)
        notes += Note("C", 5, 1, "quarter", extra);
    return notes;
}

// Keeps events whose voice 0 holds a stem, in bar order. An event with a rest, or with notes in
// another voice alone, drops out, so an index into the answer is a note index only in bars without
// those.
std::vector<const CStemChunk*> StemsOf(const CMeasure* pMeasure)
{
    std::vector<const CStemChunk*> stems;
    for (const CVerticalEventChunk* pEvent : EventsOf(pMeasure))
        if (auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoice(0)))
            stems.push_back(pStem);
    return stems;
}

// Picks the spanners of one type from a staff, in the order the staff lists them. The pointers
// still belong to the score and are valid as long as it is.
template <class TData> std::vector<TData*> SpannersOf(const CStaff* pStaff)
{
    std::vector<TData*> found;
    for (CLongChunkData* pData : pStaff->GetSpanners())
        if (auto* p = dynamic_cast<TData*>(pData))
            found.push_back(p);
    return found;
}

TEST(MusicXmlImport, BeamsGroupStemsByVoice)
{
    // A null text gives no beam element at all. The number defaults to 1, the main beam, which
    // alone groups notes.
    const auto Beam = [](const char* pszText, const char* pszNumber = "1") {
        return pszText ? QByteArray("<beam number=\"") + pszNumber + "\">" + pszText + "</beam>"
                       : QByteArray();
    };
    // Per note the beam index in order of appearance, -1 for none. Unmatched ends and continues
    // beam nothing; a second begin continues the open beam; other numbers only hook.
    const struct
    {
        const char* name;
        std::vector<QByteArray> notes;
        std::vector<int> groups;
    } cases[] = {
        { "two beams", { Beam("begin"), Beam("end"), Beam("begin"), Beam("end") }, { 0, 0, 1, 1 } },
        { "continue", { Beam("begin"), Beam("continue"), Beam("end"), {} }, { 0, 0, 0, -1 } },
        { "unmatched", { Beam("end"), Beam("continue"), Beam("begin"), Beam("end") }, { -1, -1, 0, 0 } },
        { "begin twice", { Beam("begin"), Beam("begin"), Beam("end"), Beam("end") }, { 0, 0, 0, -1 } },
        { "never ended", { {}, {}, Beam("begin"), Beam("continue") }, { -1, -1, 0, 0 } },
        { "other text", { Beam("begin"), Beam("hook"), Beam("end"), {} }, { 0, -1, 0, -1 } },
        { "number 2", { Beam("begin", "2"), Beam("end", "2"), {}, {} }, { -1, -1, -1, -1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4 + FourQuarters(c.notes) + "</measure>"));
        ASSERT_TRUE(run.bResult);
        const std::vector<const CStemChunk*> stems = StemsOf(run.Measure(0, 0));
        ASSERT_EQ(stems.size(), 4u);
        std::vector<const CBeamChunkData*> beams;
        std::vector<int> groups;
        for (const CStemChunk* pStem : stems) {
            // Beams are numbered by when their first stem appears, which turns pointers into
            // numbers that can be compared with the table. A stem without a beam has a null
            // pointer, which is never put in the list and gives -1.
            const CBeamChunkData* pBeam = pStem->GetBeamData();
            auto it = std::find(beams.begin(), beams.end(), pBeam);
            if (pBeam && it == beams.end())
                it = beams.insert(beams.end(), pBeam);
            groups.push_back(pBeam ? int(it - beams.begin()) : -1);
        }
        EXPECT_EQ(groups, c.groups);
        // A beam must belong to the staff whose stems it joins; one staff is all there is here.
        for (const CBeamChunkData* pBeam : beams)
            EXPECT_EQ(pBeam->GetStaff(), run.Manager()->GetStaff(0));
    }
}

TEST(MusicXmlImport, BeamsKeepVoicesAndGraceNotesApart)
{
    // Voice 1 and voice 2 beams interleave; a beamed grace note does not join voice 1's beam.
    TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4
        + Note("C", 5, 1, "eighth", "<voice>1</voice><beam number=\"1\">begin</beam>")
        + Note("D", 5, 1, "eighth", "<grace/><voice>1</voice><beam number=\"1\">begin</beam>")
        + Note("E", 5, 1, "eighth", "<voice>1</voice><beam number=\"1\">end</beam>")
        + "<backup><duration>2</duration></backup>"
        + Note("C", 4, 1, "eighth", "<voice>2</voice><beam number=\"1\">begin</beam>")
        + Note("D", 4, 1, "eighth", "<voice>2</voice><beam number=\"1\">end</beam>") + "</measure>"));
    ASSERT_TRUE(run.bResult);
    // Sizes are compared instead of the beams themselves, sorted because the order in which they
    // are made is not what is tested. The single stem is the grace note with a beam of its own;
    // had it joined voice 1, the sizes would be 2 and 3.
    std::vector<std::size_t> sizes;
    for (CBeamChunkData* pBeam : SpannersOf<CBeamChunkData>(run.Manager()->GetStaff(0)))
        sizes.push_back(pBeam->GetStems().size());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 1, 2, 2 }));
}

TEST(MusicXmlImport, VoiceCrossingStavesKeepsItsClefsAndTimes)
{
    // One voice moves from the bass staff to the treble staff with no backup, under a beam and
    // without one. Its notes stay on one staff in order, so each keeps the onset the file gives it;
    // a pitch written on the other staff refers to that staff's clef.
    const auto Crossing = [](const QByteArray& first, const QByteArray& second) {
        return OnePart("<measure><attributes><divisions>2</divisions><time><beats>2</beats>"
                       "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign>"
                       "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
                       "</attributes>"
            + Note("C", 3, 1, "eighth", "<staff>2</staff>" + first)
            + Note("C", 5, 1, "eighth", "<staff>1</staff>" + second)
            + Note("D", 5, 2, "quarter", "<staff>1</staff>") + "</measure>");
    };
    const struct
    {
        const char* pszName;
        QByteArray input;
    } cases[] = {
        { "beamed", Crossing("<beam number=\"1\">begin</beam>", "<beam number=\"1\">end</beam>") },
        { "unbeamed", Crossing("", "") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMusicXmlImportRun run(c.input);
        ASSERT_TRUE(run.bResult);
        // Positions are counted in steps from where the clef puts middle C, so each expected code
        // is built from the clef of the staff the note was written on.
        const int nTrebleC = run.Measure(0, 0)->GetClefAt(0)->GetMiddleCPosition();
        const int nBassC = run.Measure(1, 0)->GetClefAt(0)->GetMiddleCPosition();
        const std::vector<const CStemChunk*> stems = StemsOf(run.Measure(0, 0));
        // All three stems are on the upper staff, including the one the file wrote on the lower.
        ASSERT_EQ(stems.size(), 3u);
        const int q = CTimeSignatureChunk::WHOLE_NOTE / 4;
        // C3 lies seven steps below middle C and is measured with the bass clef, and its code
        // carries 0x10000. C5 and D5 lie seven and eight steps above it in the treble clef and
        // carry 0x80000.
        const std::vector<int> codes { (nBassC - 7) | 0x10000, (nTrebleC + 7) | 0x80000,
            (nTrebleC + 8) | 0x80000 };
        // The eighths start at 0 and half a quarter, the last note one quarter in. On separate
        // staves, or out of order, the times added up along the staff would differ from these.
        const std::vector<int> onsets { 0, q / 2, q };
        for (std::size_t i = 0; i < stems.size(); ++i) {
            ASSERT_EQ(stems[i]->GetNotes().size(), 1u);
            EXPECT_EQ(stems[i]->GetNotes()[0]->GetCode(), codes[i]) << i;
            EXPECT_EQ(stems[i]->GetVerticalEvent()->GetStartTime(), onsets[i]) << i;
        }
        // The input text tells whether a beam is expected, so both cases share the loop. In the
        // unbeamed case the next check compares two null pointers.
        EXPECT_EQ(stems[0]->GetBeamData() != nullptr, c.input.contains("beam"));
        EXPECT_EQ(stems[0]->GetBeamData(), stems[1]->GetBeamData());
        // Nothing may be left behind on the lower staff; a second copy of the first note would
        // sound twice.
        EXPECT_TRUE(StemsOf(run.Measure(1, 0)).empty());
    }
}

TEST(MusicXmlImport, SlursJoinTheirStartAndStop)
{
    const auto Slur
        = [](const char* pszType, const char* pszNumber = nullptr, const char* pszPlace = nullptr) {
              QByteArray slur = QByteArray("<slur type=\"") + pszType + "\"";
              if (pszNumber)
                  slur += QByteArray(" number=\"") + pszNumber + "\"";
              if (pszPlace)
                  slur += QByteArray(" placement=\"") + pszPlace + "\"";
              return "<notations>" + slur + "/></notations>";
          };
    // Both bars are filled with four quarters, so one q, 8192, serves for each.
    const int q = ComputeImportFactor(1, 4, 4);
    struct Expected
    {
        int nStartBar, nStart, nEndBar, nEnd;
        bool bBelow;
        bool operator==(const Expected& o) const
        {
            return nStartBar == o.nStartBar && nStart == o.nStart && nEndBar == o.nEndBar && nEnd == o.nEnd
                && bBelow == o.bBelow;
        }
    };
    // Four quarters in bar 0, the fifth note starts bar 1. Starts lie one before their event,
    // stops one after; slurs are listed in the order they were made.
    const struct
    {
        const char* name;
        std::vector<QByteArray> notes;
        std::vector<Expected> slurs;
    } cases[] = {
        { "below", { Slur("start", "1", "below"), {}, Slur("stop"), {}, {} },
            { { 0, q - 2, 0, 3 * q, true } } },
        { "above", { {}, Slur("start", nullptr, "above"), {}, Slur("stop"), {} },
            { { 0, 2 * q - 2, 0, 4 * q, false } } },
        { "across the barline", { {}, {}, {}, Slur("start", "2", "below"), Slur("stop", "2") },
            { { 0, 4 * q - 2, 1, q, true } } },
        { "two numbers overlap",
            { Slur("start", "1", "below"), Slur("start", "2", "below"), Slur("stop", "1"), Slur("stop", "2"),
                {} },
            { { 0, q - 2, 0, 3 * q, true }, { 0, 2 * q - 2, 0, 4 * q, true } } },
        { "ignored numbers and stops",
            { Slur("start", "7"), Slur("stop", "7"), Slur("stop", "3"), Slur("start", "0"),
                Slur("stop", "0") },
            {} },
        { "continue", { Slur("start", "1", "below"), Slur("continue"), Slur("stop"), {}, {} },
            { { 0, q - 2, 0, 3 * q, true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMusicXmlImportRun run(
            OnePart("<measure>" + kAttributes4_4 + FourQuarters({ c.notes.begin(), c.notes.begin() + 4 })
                + "</measure><measure>" + FourQuarters({ c.notes[4], {}, {}, {} }) + "</measure>"),
            KeepCursorPlaces);
        ASSERT_TRUE(run.bResult);
        const CSystemManager* pManager = run.Manager();
        // Turns the measure a slur end lies in into a bar number. A measure of neither bar gives
        // -1, which no case expects, so a misplaced end fails the comparison.
        const auto BarOf = [&](const CMeasure* pMeasure) {
            return pMeasure == run.Measure(0, 0) ? 0 : pMeasure == run.Measure(0, 1) ? 1 : -1;
        };
        std::vector<Expected> slurs;
        for (CSlurChunkData* pSlur : SpannersOf<CSlurChunkData>(pManager->GetStaff(0)))
            slurs.push_back({ BarOf(pSlur->GetStartEnd()->GetMeasure()), pSlur->GetStartEnd()->GetPosition(),
                BarOf(pSlur->GetEndEnd()->GetMeasure()), pSlur->GetEndEnd()->GetPosition(),
                pSlur->IsBelow() });
        EXPECT_TRUE(slurs == c.slurs) << slurs.size();
    }
}

TEST(MusicXmlImport, SlurFromTheLowerStaffEndsThere)
{
    // Started on staff 2, stopped on staff 1: made on staff 2, ending in the stop's bar column.
    TMusicXmlImportRun run(OnePart("<measure><attributes><divisions>1</divisions><time><beats>4</beats>"
                                   "<beat-type>4</beat-type></time><staves>2</staves></attributes>"
        + Note("C", 3, 1, "quarter", "<staff>2</staff><notations><slur type=\"start\"/></notations>")
        + "</measure><measure>"
        + Note("C", 5, 1, "quarter", "<staff>1</staff><notations><slur type=\"stop\"/></notations>")
        + "</measure>"));
    ASSERT_TRUE(run.bResult);
    // The slur belongs to the staff where it started, so the upper staff has none although the
    // stop was written there.
    EXPECT_TRUE(SpannersOf<CSlurChunkData>(run.Manager()->GetStaff(0)).empty());
    const std::vector<CSlurChunkData*> slurs = SpannersOf<CSlurChunkData>(run.Manager()->GetStaff(1));
    ASSERT_EQ(slurs.size(), 1u);
    // Both ends lie in measures of staff index 1. The stop gives its bar, 1, and not its staff, so
    // a slur does not have its ends on two staves.
    EXPECT_EQ(slurs[0]->GetStartEnd()->GetMeasure(), run.Measure(1, 0));
    EXPECT_EQ(slurs[0]->GetEndEnd()->GetMeasure(), run.Measure(1, 1));
}

TEST(MusicXmlImport, TupletsSpanTheirMarkedNotes)
{
    // Each note of a tuplet carries its ratio; the first and the last also carry a mark with the
    // attributes given here. A null mark stands for a note in the middle.
    const auto Tuplet = [](int nActual, int nNormal, const char* pszMark) {
        QByteArray extra = "<time-modification><actual-notes>" + QByteArray::number(nActual)
            + "</actual-notes><normal-notes>" + QByteArray::number(nNormal)
            + "</normal-notes></time-modification>";
        if (pszMark)
            extra += QByteArray("<notations><tuplet ") + pszMark + "/></notations>";
        return extra;
    };
    const int q = ComputeImportFactor(1, 4, 4);
    struct Expected
    {
        int nActual, nNormal, nStart, nEnd;
        // The operator lets whole lists be compared at once; a tuplet counts as right when the
        // ratio and both ends agree.
        bool operator==(const Expected& o) const
        {
            return nActual == o.nActual && nNormal == o.nNormal && nStart == o.nStart && nEnd == o.nEnd;
        }
    };
    const struct
    {
        const char* name;
        std::vector<QByteArray> notes;
        std::vector<Expected> tuplets;
    } cases[] = {
        { "no numbers",
            { Tuplet(3, 2, "type=\"start\""), Tuplet(3, 2, nullptr), Tuplet(3, 2, "type=\"stop\""), {} },
            { { 3, 2, q - 2, 3 * q } } },
        { "after a stop a new one",
            { Tuplet(3, 2, "type=\"start\""), Tuplet(3, 2, "type=\"stop\""), Tuplet(7, 5, "type=\"start\""),
                Tuplet(7, 5, "type=\"stop\"") },
            { { 3, 2, q - 2, 2 * q }, { 7, 5, 3 * q - 2, 32767 } } }, // the bar's last position
        { "numbers apart",
            { Tuplet(3, 2, "number=\"1\" type=\"start\""), Tuplet(5, 4, "number=\"2\" type=\"start\""),
                Tuplet(3, 2, "number=\"1\" type=\"stop\""), Tuplet(5, 4, "number=\"2\" type=\"stop\"") },
            { { 3, 2, q - 2, 3 * q }, { 5, 4, 2 * q - 2, 32767 } } },
        { "one to one", { Tuplet(1, 1, "type=\"start\""), Tuplet(1, 1, "type=\"stop\""), {}, {} }, {} },
        { "marks without modification", { "<notations><tuplet type=\"start\"/></notations>", {}, {}, {} },
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMusicXmlImportRun run(
            OnePart("<measure>" + kAttributes4_4 + FourQuarters(c.notes) + "</measure>"), KeepCursorPlaces);
        ASSERT_TRUE(run.bResult);
        std::vector<Expected> tuplets;
        for (CTupletChunkData* pTuplet : SpannersOf<CTupletChunkData>(run.Manager()->GetStaff(0))) {
            tuplets.push_back({ pTuplet->GetActualCount(), pTuplet->GetNormalCount(),
                pTuplet->GetStartEnd()->GetPosition(), pTuplet->GetEndEnd()->GetPosition() });
            if (pTuplet->GetActualCount() == 3 && pTuplet->GetNormalCount() == 2) {
                // The printed text is checked for the ordinary triplet alone: it shows the actual
                // count, "3", without the normal count.
                EXPECT_EQ(pTuplet->GetText(), CString("3"));
            }
        }
        // Sorting by the start makes the comparison independent of the order in which the tuplets
        // were made, which may follow the stops.
        std::sort(tuplets.begin(), tuplets.end(),
            [](const Expected& a, const Expected& b) { return a.nStart < b.nStart; });
        EXPECT_TRUE(tuplets == c.tuplets) << tuplets.size();
    }
}

TEST(MusicXmlImport, BadFilesFailCleanly)
{
    // Not loadable: false, and the score is not touched.
    const QByteArray good = OnePart("<measure>" + kAttributes4_4 + Note("C", 4, 4, "whole") + "</measure>");
    // In order: markup that ends with open elements, a good score cut in half, a byte that can't
    // occur in UTF-8, and no bytes at all. Each fails in the XML parser, before the import adds a
    // part, which is why the part count is still 0.
    const QByteArray broken[] = { "<score-partwise><part-list>", good.left(good.size() / 2),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise>\xff</score-partwise>", "" };
    for (const QByteArray& bytes : broken) {
        TMusicXmlImportRun run(bytes);
        EXPECT_FALSE(run.bResult);
        EXPECT_EQ(run.score.GetPartCount(), 0);
    }
    // A time-wise root: false after an empty part was added.
    TMusicXmlImportRun timewise("<score-timewise><part-list/></score-timewise>");
    EXPECT_FALSE(timewise.bResult);
    EXPECT_EQ(timewise.score.GetPartCount(), 1);
    // A missing file.
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    CEditTransaction transaction(&document, &document.GetObjectIdCounter());
    MusicXmlImportContext context(&score, &transaction);
    QTemporaryDir dir;
    // This goes through ImportMusicXml with a path, as the runner above works on bytes and has no
    // missing file. Only the end of the message is compared, since the directory in front of it
    // differs from run to run.
    EXPECT_FALSE(ImportMusicXml(context, CString(dir.filePath("missing.musicxml"))));
    EXPECT_EQ(score.GetPartCount(), 0);
    EXPECT_TRUE(QString(context.strError.GetString()).endsWith("missing.musicxml does not exist."))
        << context.strError.GetString();
}

TEST(MusicXmlImport, BarsPastWhatAStaffRecordHoldsAreLeftOutWithAWarningAndTheScoreSaves)
{
    QByteArray measures;
    for (int i = 0; i < 5; ++i)
        measures += "<measure>" + (i == 0 ? kAttributes4_4 : QByteArray()) + Note("C", 4, 4, "whole")
            + "</measure>";
    // The limit is lowered to 3 so that five short bars are enough to pass it.
    TMusicXmlImportRun run(
        OnePart(measures), [](MusicXmlImportContext& context) { context.nMaxMeasures = 3; });
    ASSERT_TRUE(run.bResult);
    EXPECT_EQ(run.Manager()->GetSystemCount(), 3);
    // The import succeeded and still left a text in strError: here it is a warning. So a caller
    // must not take a non-empty strError for a failure, but read bResult and then show the text.
    EXPECT_STREQ(run.context.strError.GetString(),
        "The part \"P1\" has 5 bars; a score holds at most 3 bars per part, so only the first 3 were "
        "imported.");
    // The point of the limit is that the result can be written, so the shortened score is saved to
    // memory and the writer asked for errors.
    CZAVWriter writer;
    run.score.Save(writer);
    EXPECT_FALSE(writer.HasError());
}

// Bars within the import's own bar limit can still pass what a staff's record holds when each
// brings spanners: the import is refused, and says which limit and what to do, rather than give a
// score that could not be saved.
TEST(MusicXmlImport, AStaffPastWhatAScoreFileHoldsIsRefusedNamingTheLimit)
{
    QByteArray measures;
    const QByteArray attributes
        = "<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type>"
          "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
    const QByteArray begin = "<beam number=\"1\">begin</beam>";
    const QByteArray end = "<beam number=\"1\">end</beam>";
    // Eighths with one division each, at two to the quarter: four of them make 4 divisions, a full
    // bar of 2/4.
    const auto eighth = [](const QByteArray& beam) {
        return "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>eighth</"
               "type>"
            + beam + "</note>";
    };
    const QByteArray bar = eighth(begin) + eighth(end) + eighth(begin) + eighth(end);
    // Two beams per bar over 5600 bars give the 11200 beams named in the message. Just the first
    // bar carries the attributes, which stay in force.
    for (int i = 0; i < 5600; ++i)
        measures += "<measure>" + (i == 0 ? attributes : QByteArray()) + bar + "</measure>";
    QTemporaryDir dir;
    const QString path = dir.filePath("beamed.musicxml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(OnePart(measures));
    // The file must be closed before the import opens it by its path, or its last bytes might
    // still be in the buffer.
    file.close();

    CStandaloneScoreDocument document;
    CScore score;
    document.SetScore(&score);
    // The score's own import is called here and not the runner, since the refusal is reported
    // through GetImportError.
    EXPECT_FALSE(score.ImportMusicXml(&document, CString(path.toUtf8().constData())));
    // The counts in the message let a user see which staff is too full, and the ending says what
    // to do. The text between them isn't fixed by the test.
    EXPECT_TRUE(QString(score.GetImportError().GetString())
                    .startsWith("The score in this file is too large to be kept. Staff 1 of part 1 "
                                "holds 5600 bars and 11200 beams"))
        << score.GetImportError().GetString();
    EXPECT_TRUE(QString(score.GetImportError().GetString()).endsWith("Split the score into several files."));
    // The score is declared after the document and so destroyed first; clearing the pointer keeps
    // the document from referring to a dead score.
    document.SetScore(nullptr);
}

TEST(MusicXmlImport, EachMarkOfADynamicsElementIsASymbolAtTheSamePlace)
{
    // One dynamics element holds two marks, at cursor 1 between a quarter and a dotted half's
    // worth of time.
    TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4 + Note("C", 4, 1, "quarter")
        + "<direction><direction-type><dynamics><ff/><p/></dynamics></direction-type></direction>"
        + Note("C", 4, 3, "half") + "</measure>"));
    ASSERT_TRUE(run.bResult);
    std::vector<const CDynaSymbolChunk*> marks;
    for (const CMeasureChunk* pChunk : run.Measure(0, 0)->GetChunks())
        if (auto* pMark = dynamic_cast<const CDynaSymbolChunk*>(pChunk))
            marks.push_back(pMark);
    ASSERT_EQ(marks.size(), 2u);
    // The marks share a position, so their order in the measure says nothing; the kinds are sorted
    // before they are compared. The codes are 5 for p and 9 for ff.
    std::vector<int> kinds { marks[0]->GetKind(), marks[1]->GetKind() };
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int> { ImportDynamicsCode("p"), ImportDynamicsCode("ff") }));
    EXPECT_EQ(marks[0]->GetPosition(), marks[1]->GetPosition());
}

TEST(MusicXmlImport, DynamicsStandTwoUnitsBeforeTheEndOfTheDivisionAtTheCursor)
{
    // Position (cursor + 1) x factor - 2, so the mark sorts before the note that starts there.
    const int nQuarter = ComputeImportFactor(1, 4, 4);
    // With a factor of 8192 the three places are 8190, 16382 and 32766. An event at the same
    // cursor stands one unit later, at 8191, 16383 and 32767.
    const struct
    {
        int nQuartersBefore;
        int nPosition;
    } kCases[] = { { 0, nQuarter - 2 }, { 1, 2 * nQuarter - 2 }, { 3, 4 * nQuarter - 2 } };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.nQuartersBefore);
        // A full bar of four quarters, the mark after the first nQuartersBefore of them.
        QByteArray notesBefore;
        QByteArray notesAfter;
        // The conditional picks one of the two strings and the note is appended to that one. The
        // bar thus always has four quarters, and the factor stays the same in each case.
        for (int i = 0; i < 4; ++i)
            (i < testCase.nQuartersBefore ? notesBefore : notesAfter) += Note("C", 4, 1, "quarter");
        TMusicXmlImportRun run(OnePart("<measure>" + kAttributes4_4 + notesBefore
                                   + "<direction><direction-type><dynamics><mf/></dynamics></direction-type>"
                                     "</direction>"
                                   + notesAfter + "</measure>"),
            KeepCursorPlaces);
        ASSERT_TRUE(run.bResult);
        std::vector<int> positions;
        for (const CMeasureChunk* pChunk : run.Measure(0, 0)->GetChunks())
            if (auto* pMark = dynamic_cast<const CDynaSymbolChunk*>(pChunk))
                positions.push_back(pMark->GetPosition());
        EXPECT_EQ(positions, std::vector<int> { testCase.nPosition });
    }
}

TEST(MusicXmlImport, HugeNumbersImportWithoutHarm)
{
    // Numbers beyond an int appear in each place that feeds a calculation: divisions, staff lines,
    // alter, octave, durations, voice and staff numbers, and the MIDI values. The duration
    // 1099511627776 is 2 to the power of 40, whose low 32 bits are all zero, so a plain cut to an
    // int would turn it into 0.
    TMusicXmlImportRun run(OnePart(
        "<measure><attributes><divisions>99999999999</divisions><time><beats>4</beats><beat-type>4</"
        "beat-type>"
        "</time><staff-details><staff-lines>99999</staff-lines></staff-details></attributes>"
        "<note><pitch><step>C</step><alter>99</alter><octave>99999</octave></pitch><duration>1099511627776"
        "</duration><voice>-5</voice></note>"
        "<backup><duration>99999999999</duration></backup>"
        "<note><rest/><duration>2</duration><staff>100000</staff></note>"
        "<note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><staff>64</staff></note>"
        "<forward><duration>99999999999</duration><voice>2</voice></forward>"
        "<direction><direction-type><dynamics><ff/><p/></dynamics></direction-type><staff>999999</staff>"
        "</direction></measure>",
        "<score-instrument id=\"I\"><instrument-name>x</instrument-name></score-instrument>"
        "<midi-instrument id=\"I\"><midi-channel>0</midi-channel><midi-program>-99999999999</midi-program>"
        "<pan>99999999999</pan><volume>-99999999999</volume></midi-instrument>"));
    // Odd values are no reason to refuse the file: they are limited or passed over, and the import
    // reports success.
    ASSERT_TRUE(run.bResult);
    // Staff 100000 is refused; staff 64 is the last one allowed.
    EXPECT_EQ(run.Manager()->GetStaffCount(), MusicXmlImportContext::MAX_STAVES);
    EXPECT_TRUE(run.Manager()->CheckGrid());
    const TStaffVoice& voice = run.Manager()->GetStaff(0)->GetVoice(0);
    // Channel 0 would become -1 when counted from 0 and is held at 0, as is the negative program.
    // Pan and volume stop at opposite ends, 127 and 0.
    EXPECT_EQ(voice.channel, 0);
    EXPECT_EQ(voice.program, 0);
    EXPECT_EQ(voice.pan, 127);
    EXPECT_EQ(voice.volume, 0);
    // Whatever the cursor became after the huge backup and forward, each event must lie within the
    // bar's 0 to 32767.
    for (int p : PositionsOf(run.Measure(0, 0))) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 32767);
    }
}

TEST(MusicXmlImport, StaffAndVoiceNumbersAtTheEndsOfTheIntRangeImportWithoutHarm)
{
    // Each number saturates at an end of the int range; the indexes and keys made from them must
    // not wrap (the sanitizer builds catch an overflow).
    const QByteArray measure = "<measure><attributes><divisions>1</divisions>"
                               "<key number=\"N\"><fifths>1</fifths></key>"
                               "<clef number=\"N\"><sign>F</sign><line>4</line></clef>"
                               "<staff-details number=\"N\"><staff-lines>5</staff-lines></staff-details>"
                               "<transpose number=\"N\"><chromatic>-2</chromatic></transpose></attributes>"
                               "<note><grace/><pitch><step>C</step><octave>4</octave></pitch><voice>N</voice>"
                               "<type>eighth</type><beam number=\"1\">begin</beam></note>"
                               "<note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration>"
                               "<voice>N</voice><type>quarter</type></note>"
                               "<forward><duration>1</duration><voice>N</voice><staff>N</staff></forward>"
                               "<direction><direction-type><wedge type=\"crescendo\" number=\"N\"/>"
                               "</direction-type><voice>N</voice><staff>N</staff></direction></measure>";
    for (const char* pszNumber : { "99999999999", "-99999999999" }) {
        // The template is copied first, because replace changes the array it is called on and the
        // second round needs the N again.
        TMusicXmlImportRun run(OnePart(QByteArray(measure).replace("N", pszNumber)));
        ASSERT_TRUE(run.bResult) << pszNumber;
        // A staff number that wrapped could have added or skipped staves; CheckGrid tells whether
        // each staff still has its measures in the bar columns.
        EXPECT_TRUE(run.Manager()->CheckGrid()) << pszNumber;
    }
}

// A "transpose" element sets the sounding pitch of every voice of the staves it names, octave change
// included, and the voices' MIDI instruments play it; a staff it does not name keeps its own.
TEST(MusicXmlImport, TransposeReachesTheVoicesAndInstrumentsOfTheStavesItNames)
{
    struct TCase
    {
        const char* pszTranspose;
        int nFirst; // the transposition of staff 1, or STAFF_TRANSPOSITION when untouched
        int nSecond;
    } const cases[] = {
        { "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>", -2, -2 },
        { "<transpose><chromatic>0</chromatic><octave-change>-1</octave-change></transpose>", -12, -12 },
        { "<transpose><chromatic>-3</chromatic><octave-change>1</octave-change></transpose>", 9, 9 },
        { "<transpose number=\"2\"><chromatic>-7</chromatic></transpose>", TStaffVoice::STAFF_TRANSPOSITION,
            -7 },
        { "<transpose number=\"1\"><chromatic>5</chromatic></transpose>", 5,
            TStaffVoice::STAFF_TRANSPOSITION },
        { "<transpose><diatonic>-1</diatonic></transpose>", TStaffVoice::STAFF_TRANSPOSITION,
            TStaffVoice::STAFF_TRANSPOSITION },
        { "<transpose><chromatic>300</chromatic></transpose>", 127, 127 },
    };
    const QByteArray instrument = "<score-instrument id=\"I1\"><instrument-name>Horn</instrument-name>"
                                  "</score-instrument><midi-instrument id=\"I1\"><midi-program>61"
                                  "</midi-program></midi-instrument>";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszTranspose);
        // The list has to exist before the run and outlive it, as the staves' voice slots refer to
        // instruments in it.
        CMidiInstrumentList list;
        TMusicXmlImportRun run(
            OnePart("<measure><attributes><divisions>1</divisions><staves>2</staves>"
                    + QByteArray(c.pszTranspose) + "</attributes>" + Note("C", 4, 4, "whole") + "</measure>",
                instrument),
            [&](MusicXmlImportContext& context) { context.pInstruments = &list; });
        ASSERT_TRUE(run.bResult);
        ASSERT_EQ(run.Manager()->GetStaffCount(), 2);
        const int expected[] = { c.nFirst, c.nSecond };
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            const CStaff* pStaff = run.Manager()->GetStaff(nStaff);
            for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice) {
                SCOPED_TRACE(testing::Message() << "staff " << nStaff << " voice " << nVoice);
                // STAFF_TRANSPOSITION is a marker and not a number of semitones. It must not reach
                // the instrument, which gets 0 in that case; any other value is passed on as it
                // is.
                EXPECT_EQ(pStaff->GetVoice(nVoice).nTransposition, expected[nStaff]);
                const CMidiInstrument* pInstrument = pStaff->PeekVoiceInstrument(nVoice);
                ASSERT_NE(pInstrument, nullptr);
                EXPECT_EQ(pInstrument->GetTranspose(),
                    expected[nStaff] == TStaffVoice::STAFF_TRANSPOSITION ? 0 : expected[nStaff]);
            }
        }
    }
}

TEST(MusicXmlImport, MissingDivisionsDefaultToFour)
{
    TMusicXmlImportRun run(
        OnePart("<measure><attributes><time><beats>4</beats><beat-type>4</beat-type></time>"
                "</attributes>"
            + Note("C", 4, 4, "quarter") + Note("D", 4, 8, "half") + "</measure>"),
        KeepCursorPlaces);
    ASSERT_TRUE(run.bResult);
    // Three quarters filled: the bar is 12 divisions long.
    EXPECT_EQ(PositionsOf(run.Measure(0, 0)), (std::vector<int> { 2729, 5 * 2730 - 1 }));
}

// The spaced columns of the fuzzers' seed scores keep every event inside its bar: an event that
// starts where its column's content ends was placed on the barline, one past the bar's last place.
TEST(MusicXmlImport, SpacedEventsOfTheSeedScoresStayInsideTheirBars)
{
    // Each name is a file of the fuzzer's corpus, read from the source tree, so a renamed seed
    // fails at the open below and isn't skipped in silence.
    for (const char* pszName : { "slur-end-at-bar-end", "tuplet-end-at-bar-end", "beams-slurs-tuplets",
             "two-staves", "divisions-10080" }) {
        SCOPED_TRACE(pszName);
        QFile file(test::testDataPath(QString("../../fuzz/corpus/musicxml_fuzzer/%1.musicxml").arg(pszName)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // No prepare function is passed, so the finishing pass spaces the columns; the places from
        // the cursor are not what is checked here.
        TMusicXmlImportRun run(file.readAll());
        ASSERT_TRUE(run.bResult);
        // All staves are walked, and the bars of each are counted on that staff, since the seeds
        // differ in both.
        for (const CStaff* pStaff : run.Manager()->GetStaves())
            for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar)
                for (const CVerticalEventChunk* pEvent : EventsOf(pStaff->GetMeasure(nBar)))
                    EXPECT_LT(pEvent->GetPosition(), 32768) << "bar " << nBar;
    }
}

TEST(MusicXmlImport, TheFinishingPassSpacesEachBarAroundItsNotes)
{
    // Four quarters, a slur from the first to the third; then a whole note. The time cursor puts
    // each event where its time ends, so the last quarter would sit on the barline.
    const QByteArray bytes = OnePart("<measure>" + kAttributes4_4
        + Note("C", 5, 1, "quarter", "<notations><slur type=\"start\" number=\"1\"/></notations>")
        + Note("C", 5, 1, "quarter")
        + Note("C", 5, 1, "quarter", "<notations><slur type=\"stop\" number=\"1\"/></notations>")
        + Note("C", 5, 1, "quarter") + "</measure><measure>" + Note("C", 5, 4, "whole") + "</measure>");
    // The same bytes are imported twice, once spaced and once with the cursor's places, so the
    // effect of the spacing can be seen by comparing the two.
    TMusicXmlImportRun spaced(bytes);
    TMusicXmlImportRun placed(bytes, KeepCursorPlaces);
    ASSERT_TRUE(spaced.bResult);
    ASSERT_TRUE(placed.bResult);
    const std::vector<int> cursor = PositionsOf(placed.Measure(0, 0));
    const std::vector<int> events = PositionsOf(spaced.Measure(0, 0));
    ASSERT_EQ(events.size(), 4u);
    ASSERT_EQ(cursor.size(), 4u);
    // The cursor's places are evenly apart by 8192: 8191, 16383, 24575 and 32767. The last one is
    // the bar's last place, which leaves no room for a note head.
    EXPECT_EQ(cursor[1] - cursor[0], cursor[2] - cursor[1]);
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end()));
    EXPECT_GT(events[0], 0) << "room for the first head after the barline";
    EXPECT_EQ(cursor[3], 32767);
    // The room wanted after the last event is a quarter of the distance between the last two, so
    // the check scales with the spacing and names no fixed width.
    EXPECT_LT(events[3], 32767 - (events[3] - events[2]) / 4) << "room for the last head before the barline";
    // The slur's ends stay beside their notes.
    const std::vector<CSlurChunkData*> slurs = SpannersOf<CSlurChunkData>(spaced.Manager()->GetStaff(0));
    ASSERT_EQ(slurs.size(), 1u);
    // A slur's ends are placed relative to their events, one unit before and one after. They must
    // move along with them, or the slur would point at the places the notes had before.
    EXPECT_EQ(slurs[0]->GetStartEnd()->GetPosition(), events[0] - 1);
    EXPECT_EQ(slurs[0]->GetEndEnd()->GetPosition(), events[2] + 1);
    // Spacing moves places, never times: both imports play the same notes.
    for (int nBar = 0; nBar < 2; ++nBar) {
        // Events are paired by index, which is sound because the sizes were just found equal and
        // both imports read the same bytes in the same order.
        const std::vector<const CVerticalEventChunk*> a = EventsOf(spaced.Measure(0, nBar));
        const std::vector<const CVerticalEventChunk*> b = EventsOf(placed.Measure(0, nBar));
        ASSERT_EQ(a.size(), b.size()) << nBar;
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i]->GetStartTime(), b[i]->GetStartTime()) << nBar << " " << i;
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// Builds an eighth in voice 1 with its staff and its place in beam 1. The duration is always 1, so
// the measure using it must declare two divisions to the quarter.
QByteArray BeamedEighth(const char* pszStep, int nOctave, int nStaff, const char* pszBeam)
{
    return QByteArray("<note><pitch><step>") + pszStep + "</step><octave>" + QByteArray::number(nOctave)
        + "</octave></pitch><duration>1</duration><voice>1</voice><type>eighth</type><staff>"
        + QByteArray::number(nStaff) + "</staff><beam number=\"1\">" + pszBeam + "</beam></note>";
}

// A note beamed with notes of the other staff is shown there by a visiting event that loading
// rebuilds from the notes: no file names it, so what was saved reads back whole.
TEST(MusicXmlImport, CrossStaffBeamsSaveAndReadBackWhole)
{
    // One beam goes from the lower staff to the upper and back, three eighths in all, and a rest
    // fills the 2/4 bar with its fourth division.
    TMusicXmlImportRun run(OnePart(
        "<measure><attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time>"
        "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
        "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>"
        + BeamedEighth("C", 3, 2, "begin") + BeamedEighth("E", 5, 1, "continue")
        + BeamedEighth("G", 3, 2, "end")
        + "<note><rest/><duration>1</duration><voice>1</voice><type>eighth</type><staff>1</staff></note>"
          "</measure>"));
    ASSERT_TRUE(run.bResult);
    CZAVWriter saved;
    run.score.Save(saved);
    ASSERT_FALSE(saved.HasError());
    // Loads the bytes of a writer into a fresh score. The score and its document are the caller's,
    // because the score is saved again after the call. A load that reports success but had to
    // repair something counts as a failure here too.
    const auto reread = [](const CZAVWriter& writer, CScore& score, CStandaloneScoreDocument& document) {
        score.SetOwner(&document);
        document.SetScore(&score);
        CZAVReader reader(CString(), nullptr);
        reader.LoadFromBytes(writer.GetData(), writer.GetLength());
        return score.Load(&document, reader) && !score.GetLoadDamage().IsDamaged();
    };
    // The document is declared before its score, so the score is destroyed while its document
    // still exists.
    CStandaloneScoreDocument firstDocument;
    CScore first;
    ASSERT_TRUE(reread(saved, first, firstDocument));
    // Loading gives each measure a derived chunk the import does not make: the first re-save holds
    // more records, and from there saving and reading keep the bytes.
    CZAVWriter again;
    first.Save(again);
    // The first round can't be compared byte by byte, since loading adds chunks. That no fewer
    // records come back shows that nothing was dropped.
    EXPECT_GE(again.GetRecordIds().size(), saved.GetRecordIds().size());
    CStandaloneScoreDocument secondDocument;
    CScore second;
    ASSERT_TRUE(reread(again, second, secondDocument));
    CZAVWriter third;
    second.Save(third);
    // From the second save on, reading and writing must be exact inverses: any state that is saved
    // but not read, or read and changed, would show up as a difference here.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(third.GetData()), third.GetLength()),
        QByteArray(reinterpret_cast<const char*>(again.GetData()), again.GetLength()));
}

} // namespace
} // namespace qm
