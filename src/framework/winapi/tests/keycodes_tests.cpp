/*
 * Tests the key code tables, the key state query and the reading of Caps Lock LEDs. The table
 * tests compare both lookup directions with a list of pairs written out here. The key state tests
 * feed key events to a shown widget's window and then read the state back. The LED test builds a
 * folder tree of its own, so it does not depend on the machine's keyboard.
 */
#include "framework/winapi/capslock.h"
#include "framework/winapi/keycodes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <map>
#include <vector>

// Delivers a key event as the window system would; exported by Qt's GUI library for its test
// library, and the way to set the keyboard modifiers the platform reports.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace qm {
namespace {

// The lookup directions a pair is expected in: both, virtual key to Qt key only, or Qt key to
// virtual key only.
enum KeyCodesTables { kBoth, kVirtualOnly, kQtOnly };

struct KeyCodesPair
{
    int virtualKey;
    int qtKey;
    KeyCodesTables tables;
};

std::vector<KeyCodesPair> KeyCodesExpected()
{
    std::vector<KeyCodesPair> pairs;
    for (int i = 0; i < 10; ++i) {
        pairs.push_back({ 48 + i, 0x30 + i, kBoth });
        // The second block of digits shares the Qt keys of the first, so it has no way back: 103
        // gives 0x37, but 0x37 gives 55.
        pairs.push_back({ 96 + i, 0x30 + i, kVirtualOnly });
    }
    for (int i = 0; i < 26; ++i)
        pairs.push_back({ 65 + i, 0x41 + i, kBoth });
    // Ends at 126 and 0x0100003E (F15); the test below expects F16 to be unmapped.
    for (int i = 0; i < 15; ++i)
        pairs.push_back({ 112 + i, 0x01000030 + i, kBoth });
    for (int i = 0; i < 4; ++i)
        pairs.push_back({ 37 + i, 0x01000012 + i, kBoth });
    // A virtual key may stand here twice when its directions differ: 219 gives 0x5B, while it is
    // 0x7B that gives 219. Likewise 13 gives Key_Return, yet both Key_Return and Key_Enter give
    // 13.
    const KeyCodesPair rest[] = {
        { 8, 0x01000003, kBoth },
        { 9, 0x01000001, kBoth },
        { 13, Qt::Key_Return, kBoth },
        { 16, 0x01000020, kBoth },
        { 17, 0x01000021, kBoth },
        { 20, 0x01000024, kBoth },
        { 27, 0x01000000, kBoth },
        { 32, 0x20, kBoth },
        { 33, 0x01000016, kBoth },
        { 34, 0x01000017, kBoth },
        { 35, 0x01000011, kBoth },
        { 36, 0x01000010, kBoth },
        { 45, 0x01000006, kBoth },
        { 46, 0x01000007, kBoth },
        { 106, 0x2A, kQtOnly },
        { 107, 0x2B, kBoth },
        { 109, 0x2D, kBoth },
        { 144, 0x01000025, kBoth },
        { 146, 0x3D, kQtOnly },
        { 186, 0x3B, kBoth },
        { 188, 0x2C, kBoth },
        { 190, 0x2E, kBoth },
        { 191, 0x2F, kBoth },
        { 219, 0x5B, kVirtualOnly },
        { 219, 0x7B, kQtOnly },
        { 220, 0x5C, kBoth },
        { 221, 0x5D, kVirtualOnly },
        { 221, 0x7D, kQtOnly },
        { 222, 0x60, kBoth },
        { 13, Qt::Key_Enter, kQtOnly },
    };
    pairs.insert(pairs.end(), std::begin(rest), std::end(rest));
    return pairs;
}

TEST(WinKeyCodesTest, TablesHoldExactlyTheListedPairs)
{
    EXPECT_TRUE(InitVirtualKeyMap());
    EXPECT_TRUE(InitQtKeyMap());
    std::map<int, int> virtualToQt;
    std::map<int, int> qtToVirtual;
    for (const KeyCodesPair& pair : KeyCodesExpected()) {
        // Splits the list by direction, so one-way pairs do not overwrite each other: 219 expects
        // 0x5B in the first map, and 0x7B enters only the second.
        if (pair.tables != kQtOnly)
            virtualToQt[pair.virtualKey] = pair.qtKey;
        if (pair.tables != kVirtualOnly)
            qtToVirtual[pair.qtKey] = pair.virtualKey;
    }
    // Goes one step past 0 to 255 at both ends. A code without a listed pair must give 0, so a
    // surplus table entry fails too.
    for (int virtualKey = -1; virtualKey <= 256; ++virtualKey) {
        const auto it = virtualToQt.find(virtualKey);
        EXPECT_EQ(VirtualKeyToQtKey(virtualKey), it == virtualToQt.end() ? 0 : it->second) << virtualKey;
    }
    // Qt key values are too widely spread to sweep, so this direction checks the listed keys and
    // then a sample of unmapped ones.
    for (const auto& [qtKey, virtualKey] : qtToVirtual)
        EXPECT_EQ(QtKeyToVirtualKey(qtKey), virtualKey) << std::hex << qtKey;

    // Keys without an entry, out of range, or only in the other direction.
    const int unmapped[] = { Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr, Qt::Key_BracketLeft,
        Qt::Key_BracketRight, Qt::Key_F16, Qt::Key_unknown, 0x2000000 + Qt::Key_A, -1, 0 };
    for (int qtKey : unmapped)
        EXPECT_EQ(QtKeyToVirtualKey(qtKey), 0) << std::hex << qtKey;
}

TEST(WinKeyCodesTest, QtKeysArriveAsTheMainKeys)
{
    // The keypad's 7 comes from Qt as Key_7 with the keypad modifier.
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_7), 55);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Enter), VK_RETURN);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Return), VK_RETURN);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_BracketLeft), 0);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_BraceLeft), 219);
}

class WinKeyStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_widget.show();
        // A plain widget has no window handle until it is shown, so this must follow show().
        m_window = m_widget.windowHandle();
        ASSERT_NE(m_window, nullptr);
    }
    // An event without modifiers clears what the test held, so the next test does not start with
    // Shift down.
    void TearDown() override { Hold(Qt::Key_Shift, Qt::NoModifier, QEvent::KeyRelease); }

    // The modifiers are the complete set to be reported with the event, not a change to the
    // previous set.
    void Hold(int key, Qt::KeyboardModifiers modifiers, QEvent::Type type = QEvent::KeyPress)
    {
        qt_handleKeyEvent(m_window, type, key, modifiers);
        // Lets Qt work through pending events before the caller reads the key state.
        QCoreApplication::processEvents();
    }

    QWidget m_widget;
    QWindow* m_window = nullptr;
};

TEST_F(WinKeyStateTest, ShiftAndControlAnswerWhileHeld)
{
    Hold(Qt::Key_Shift, Qt::ShiftModifier);
    // As a signed 16-bit value 0x8000 is -32768, which is why the sign test below works.
    EXPECT_EQ(GetKeyState(VK_SHIFT), SHORT(0x8000));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0); // tested as "pressed" by its sign
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);

    Hold(Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);

    // NoModifier drops Shift as well, although no release of the Shift key was sent.
    Hold(Qt::Key_Control, Qt::NoModifier, QEvent::KeyRelease);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

TEST_F(WinKeyStateTest, KeysWithoutStateAnswerZero)
{
    Hold(Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(GetKeyState(VK_MENU), 0); // no table entry
    Hold(Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(GetKeyState('A'), 0);
    // The low 16 bits of 0x10010 are 0x10, the code of VK_SHIFT, and Shift is held here: a lookup
    // that cut the code to 16 bits would not answer 0.
    for (int code : { -1, 223, 255, 0x10010 })
        EXPECT_EQ(GetKeyState(code), 0) << code;
    // The real Caps Lock state depends on the machine, so the test compares two answers and
    // expects no fixed one.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), IsCapsLockOn() ? 1 : 0);
}

TEST(WinCapsLockTest, ReadsTheCapsLockLeds)
{
    QTemporaryDir leds;
    ASSERT_TRUE(leds.isValid());
    auto setLed = [&](const QString& name, const QByteArray& brightness) {
        ASSERT_TRUE(QDir(leds.path()).mkpath(name));
        // Closed when the lambda returns, so the brightness is on disk before CapsLockLedOn reads
        // it.
        QFile file(leds.filePath(name + QStringLiteral("/brightness")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(brightness);
    };
    EXPECT_FALSE(CapsLockLedOn(leds.path()));
    // A lit LED of another kind must not count.
    setLed(QStringLiteral("input3::numlock"), "1\n");
    setLed(QStringLiteral("input3::capslock"), "0\n");
    EXPECT_FALSE(CapsLockLedOn(leds.path()));
    // One lit Caps Lock LED is enough, even though that of input3 still reads 0.
    setLed(QStringLiteral("input7::capslock"), "1\n");
    EXPECT_TRUE(CapsLockLedOn(leds.path()));
    // A folder that does not exist counts as Caps Lock off.
    EXPECT_FALSE(CapsLockLedOn(leds.filePath(QStringLiteral("missing"))));
}

} // namespace
} // namespace qm
