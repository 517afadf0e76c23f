/*
 * Checks which event class CreateMidiEvent picks for a status and, where the status needs one, a
 * second type number, and that the id passed in reaches the new event. The first test walks a
 * table that pairs inputs with a predicate on the result; inputs that must yield no event have a
 * predicate expecting null. The second goes through CMidiMeasure::CreateEvent, which also places
 * the event at a tick and makes it findable by id.
 */
#include "midi/model/midieventfactory.h"

#include "midi/model/midichannelevents.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midisysexevent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

namespace qm {
namespace {

struct TFactoryCase
{
    DWORD status;
    DWORD metaType;
    std::function<bool(const CMidiTrackEvent*)> isExpected;
};

// Compares the dynamic type instead of using dynamic_cast, so an object of a class derived from T
// does not match. Null is tested first because typeid on a dereferenced null pointer throws.
template <class T> bool IsExactly(const CMidiTrackEvent* pEvent)
{
    return pEvent && typeid(*pEvent) == typeid(T);
}

TEST(MidiEventFactoryTest, StatusAndMetaTypesChooseTheEventClass)
{
    const TFactoryCase cases[] = {
        { 0x90, 0, IsExactly<CMidiNote> },
        { 0xA0, 0, IsExactly<CMidiKeyPressure> },
        { 0xB0, 0, IsExactly<CMidiControlEvent> },
        { 0xC0, 0, IsExactly<CMidiProgramChange> },
        { 0xD0, 0, IsExactly<CMidiChannelPressure> },
        { 0xE0, 0, IsExactly<CMidiPitchBend> },
        { 0xF0, 0, IsExactly<CMidiSysExEvent> },
        { 0xF7, 0xF2,
            [](const CMidiTrackEvent* p) {
                // With status 0xF7 the type argument carries the packet's kind, so 0xF2 has to
                // come back as the subtype.
                return IsExactly<CMidiSysCommon>(p) && p->GetSubtype() == 0xF2;
            } },
        { 0xFF, 0x00, IsExactly<CMidiMetaNumber> },
        { 0xFF, 0x20, IsExactly<CMidiMetaNumber> },
        { 0xFF, 0x21, IsExactly<CMidiMetaNumber> },
        { 0xFF, 0x01, IsExactly<CMidiMetaText> },
        { 0xFF, 0x06, IsExactly<CMidiMetaText> },
        { 0xFF, 0x09, IsExactly<CMidiMetaText> },
        { 0xFF, 0x02, IsExactly<CMidiCopyrightText> },
        { 0xFF, 0x03, IsExactly<CMidiTrackNameText> },
        { 0xFF, 0x04, IsExactly<CMidiInstrumentNameText> },
        { 0xFF, 0x05, IsExactly<CMidiLyricText> },
        { 0xFF, 0x2F, IsExactly<CMidiMetaEOT> },
        { 0xFF, 0x51, IsExactly<CMidiTempo> },
        { 0xFF, 0x54, IsExactly<CMidiMetaSMPTE> },
        { 0xFF, 0x58, IsExactly<CMidiTimeSignature> },
        { 0xFF, 0x59, IsExactly<CMidiMetaKeySignature> },
        { 0xFF, 0x7F, IsExactly<CMidiMetaData> },
        { 0x80, 0, [](const CMidiTrackEvent* p) { return p == nullptr; } },
        { 0x42, 0, [](const CMidiTrackEvent* p) { return p == nullptr; } },
        { 0xF1, 0, [](const CMidiTrackEvent* p) { return p == nullptr; } },
    };
    for (const TFactoryCase& c : cases) {
        std::unique_ptr<CMidiTrackEvent> pEvent(CreateMidiEvent(17, c.status, c.metaType));
        EXPECT_TRUE(c.isExpected(pEvent.get())) << std::hex << c.status << " " << c.metaType;
        if (pEvent) {
            EXPECT_EQ(pEvent->GetObjectId(), 17);
        }
    }
}

TEST(MidiEventFactoryTest, MeasureCreatesTheEventAtTheTickOfBothTimeBases)
{
    CMidiMeasure measure(1);
    CMidiTrackEvent* pEvent = measure.CreateEvent(5, 240, 0xB0, 0);
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(pEvent->GetTime(), 240);
    EXPECT_EQ(pEvent->GetTime2(), 240);
    EXPECT_EQ(measure.FindEvent(5), pEvent);
    // 0x12 has its high bit clear, which makes it a data byte and no status, so the measure
    // returns null.
    EXPECT_EQ(measure.CreateEvent(6, 0, 0x12, 0), nullptr);
    measure.DetachAll(true);
}

} // namespace
} // namespace qm
