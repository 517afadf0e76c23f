/*
 * Checks the circular event buffer on its own: how many events fit ahead of the reader, how many
 * stay behind it, and what a change of direction replays. Events are numbered by their time, so
 * the order in which they come back shows which were kept, skipped or refused. No timer runs here,
 * so the tests put and take every event themselves.
 */
#include "drivertestsupport.h"

namespace qm {
namespace {

using test::DriverFixture;

class CircularBufferTest : public DriverFixture
{
protected:
    // The assertion is fatal, so no test body runs with a null handle. TearDown goes in reverse
    // order and frees the buffer before the fixture ends.
    void SetUp() override
    {
        DriverFixture::SetUp();
        m_buffer = AllocCircularBuffer16(4096);
        ASSERT_NE(m_buffer, 0u);
    }
    void TearDown() override
    {
        FreeCircularBuffer16(m_buffer);
        DriverFixture::TearDown();
    }
    void Put(std::int32_t time)
    {
        TMidiEvent16 event;
        event.time = time;
        event.dwForward = DWORD(time);
        PutEvent16(m_buffer, &event);
    }
    TCircularBuffer16& Buffer() { return *CircularBuffer16(m_buffer); }

    HCIRCBUF16 m_buffer = 0;
};

TEST_F(CircularBufferTest, PlaySideHoldsAQuarterOfTheCapacity)
{
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(IsBufFull16(m_buffer), 0) << i;
        Put(i);
        EXPECT_EQ(Buffer().wFull, 0) << i;
    }
    EXPECT_EQ(IsBufFull16(m_buffer), 1);
    // The buffer is full, so this event is refused: the count stays 1024, the last put time stays
    // 1023 and wFull records the refusal.
    Put(1024);
    EXPECT_EQ(Buffer().wFull, 1);
    EXPECT_EQ(Buffer().dwForwardCount, 1024u);
    EXPECT_EQ(GetLastPutTime16(m_buffer), 1023);
    TMidiEvent16 event;
    ASSERT_EQ(GetEvent16(m_buffer, &event), 1);
    EXPECT_EQ(event.time, 0);
    Put(1024); // room again: the full flag clears
    EXPECT_EQ(Buffer().wFull, 0);
}

TEST_F(CircularBufferTest, TakenEventsStayBehindForTheOtherDirection)
{
    // Many more events than one side holds pass through: never more than a third stays behind.
    int put = 0, taken = 0;
    TMidiEvent16 event;
    while (taken < 3000) {
        while (!IsBufFull16(m_buffer))
            Put(put++);
        while (GetEvent16(m_buffer, &event)) {
            EXPECT_EQ(event.time, taken);
            ++taken;
            ASSERT_LE(Buffer().dwBackwardCount, 1365u);
        }
    }
    // Three full rounds of 1024 make taken 3072. Of these, 4096 / 3 = 1365 stay behind for replay.
    EXPECT_EQ(Buffer().dwBackwardCount, 1365u);
    Put(put++);
    Put(put++);
    // Event 3072 is the one discarded, so the replay starts at 3071.
    ChangeDir16(m_buffer); // takes the next waiting event (discarded), then turns
    EXPECT_EQ(CBufGetDir16(m_buffer), -1);
    for (int expected = taken - 1; expected > taken - 100; --expected) {
        ASSERT_EQ(GetEvent16(m_buffer, &event), 1);
        EXPECT_EQ(event.time, expected);
    }
}

TEST_F(CircularBufferTest, TurningReplaysExactlyWhatWasPlayed)
{
    for (int i = 0; i < 5; ++i)
        Put(i);
    TMidiEvent16 event;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(GetEvent16(m_buffer, &event), 1);
    ChangeDir16(m_buffer); // takes 3
    for (int expected : { 2, 1, 0 }) {
        ASSERT_EQ(GetEvent16(m_buffer, &event), 1);
        EXPECT_EQ(event.time, expected);
    }
    EXPECT_EQ(GetEvent16(m_buffer, &event), 0); // nothing before the first event
    EXPECT_EQ(IsBufEmpty16(m_buffer), 1);
    // Event 0 was the last one played, so turning forwards again goes on with 1 and does not
    // repeat it.
    ChangeDir16(m_buffer);
    for (int expected : { 1, 2, 3, 4 }) {
        ASSERT_EQ(GetEvent16(m_buffer, &event), 1);
        EXPECT_EQ(event.time, expected);
    }
    EXPECT_EQ(GetEvent16(m_buffer, &event), 0);
}

TEST_F(CircularBufferTest, FirstEventOfAnEmptyBufferPlaysEitherWay)
{
    for (LONG direction : { 1, -1 }) {
        ClearCircularBuffer16(m_buffer);
        CBufSetDir16(m_buffer, direction);
        EXPECT_EQ(GetLastPutTime16(m_buffer), direction > 0 ? 0 : 2147483647);
        EXPECT_EQ(IsBufEmpty16(m_buffer), 1);
        Put(77);
        // The direction is turned while 77 is the lone event, and it must still come out.
        CBufSetDir16(m_buffer, -direction);
        TMidiEvent16 event;
        EXPECT_EQ(GetLastPutTime16(m_buffer), 77);
        EXPECT_NE(GetNextTime16(m_buffer, &event), 0xFFFFFFFF);
        ASSERT_EQ(GetEvent16(m_buffer, &event), 1);
        EXPECT_EQ(event.time, 77);
    }
    // With direction 0 a non-empty buffer takes no more events and reports no fullness.
    CBufSetDir16(m_buffer, 0);
    Put(78);
    EXPECT_EQ(Buffer().wFull, 0);
}

// The flag has two thresholds: it rises when the counter reaches 30 and falls when it is back at
// 20. At 21, after nine decrements, it is still set.
TEST_F(CircularBufferTest, TakenEventFlagFollowsItsCounter)
{
    for (int i = 0; i < 29; ++i)
        SetPending_WM_TAKENEVENT16(m_buffer, 1);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(m_buffer), 0);
    SetPending_WM_TAKENEVENT16(m_buffer, 1);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(m_buffer), 1);
    for (int i = 0; i < 9; ++i)
        SetPending_WM_TAKENEVENT16(m_buffer, 0);
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(m_buffer), 1);
    SetPending_WM_TAKENEVENT16(m_buffer, 0); // 20
    EXPECT_EQ(IsPending_WM_TAKENEVENT16(m_buffer), 0);
}

} // namespace
} // namespace qm
