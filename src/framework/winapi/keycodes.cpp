/*
 * Translates between Windows virtual keys and Qt keys through two maps and answers key-state
 * queries on top of them. Both maps start from one shared list of pairs, then each adds entries
 * that hold in its own direction only. They are built on first use and only read afterwards, and a
 * key without entry gives 0. GetKeyState uses the virtual-to-Qt map just as a filter; the state
 * itself comes from Qt's modifiers or the caps-lock LED.
 */
#include "framework/winapi/keycodes.h"

#include "framework/winapi/capslock.h"

#include <QGuiApplication>

#include <map>

namespace qm {

namespace {

using KeyCodesMap = std::map<int, int>;

// Pairs in both tables.
void KeyCodesAddShared(KeyCodesMap& map, bool virtualToQt)
{
    // The flag decides which code of the pair becomes the map key, so one list serves both
    // directions. A later pair with the same key replaces the earlier one.
    auto add = [&](int virtualKey, int qtKey) {
        if (virtualToQt)
            map[virtualKey] = qtKey;
        else
            map[qtKey] = virtualKey;
    };
    for (int i = 0; i < 10; ++i)
        add('0' + i, Qt::Key_0 + i);
    for (int i = 0; i < 26; ++i)
        add('A' + i, Qt::Key_A + i);
    add(VK_BACK, Qt::Key_Backspace);
    add(VK_TAB, Qt::Key_Tab);
    add(VK_RETURN, Qt::Key_Return);
    add(VK_SHIFT, Qt::Key_Shift);
    add(VK_CONTROL, Qt::Key_Control);
    add(VK_CAPITAL, Qt::Key_CapsLock);
    add(VK_ESCAPE, Qt::Key_Escape);
    add(VK_SPACE, Qt::Key_Space);
    add(VK_PRIOR, Qt::Key_PageUp);
    add(VK_NEXT, Qt::Key_PageDown);
    add(VK_END, Qt::Key_End);
    add(VK_HOME, Qt::Key_Home);
    add(VK_LEFT, Qt::Key_Left);
    add(VK_UP, Qt::Key_Up);
    add(VK_RIGHT, Qt::Key_Right);
    add(VK_DOWN, Qt::Key_Down);
    add(VK_INSERT, Qt::Key_Insert);
    add(VK_DELETE, Qt::Key_Delete);
    add(VK_ADD, Qt::Key_Plus);
    add(VK_SUBTRACT, Qt::Key_Minus);
    // The last step, i = 14, pairs 0x70 + 14 = 0x7E (VK_F15) with Qt::Key_F15.
    for (int i = 0; i < 15; ++i)
        add(VK_F1 + i, Qt::Key_F1 + i);
    add(VK_NUMLOCK, Qt::Key_NumLock);
    add(VK_OEM_1, Qt::Key_Semicolon);
    add(VK_OEM_COMMA, Qt::Key_Comma);
    add(VK_OEM_PERIOD, Qt::Key_Period);
    add(VK_OEM_2, Qt::Key_Slash);
    add(VK_OEM_5, Qt::Key_Backslash);
    add(VK_OEM_7, Qt::Key_QuoteLeft);
}

const KeyCodesMap& KeyCodesVirtualToQt()
{
    // A local static is initialised once even when several threads arrive together, so lookups
    // need no lock.
    static const KeyCodesMap s_map = [] {
        KeyCodesMap map;
        KeyCodesAddShared(map, true);
        // The keypad's digits answer for the main digits' Qt keys.
        for (int i = 0; i < 10; ++i)
            map[VK_NUMPAD0 + i] = Qt::Key_0 + i;
        map[VK_OEM_4] = Qt::Key_BracketLeft;
        map[VK_OEM_6] = Qt::Key_BracketRight;
        return map;
    }();
    return s_map;
}

const KeyCodesMap& KeyCodesQtToVirtual()
{
    static const KeyCodesMap s_map = [] {
        KeyCodesMap map;
        KeyCodesAddShared(map, false);
        map[Qt::Key_Asterisk] = VK_MULTIPLY;
        map[Qt::Key_Equal] = VK_OEM_NEC_EQUAL;
        map[Qt::Key_BraceLeft] = VK_OEM_4;
        map[Qt::Key_BraceRight] = VK_OEM_6;
        // Only needed in this direction: Qt tells the keypad's Enter from Return, while both share
        // VK_RETURN.
        map[Qt::Key_Enter] = VK_RETURN;
        return map;
    }();
    return s_map;
}

int KeyCodesLookup(const KeyCodesMap& map, int key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

} // namespace

bool InitVirtualKeyMap()
{
    KeyCodesVirtualToQt();
    return true;
}

bool InitQtKeyMap()
{
    KeyCodesQtToVirtual();
    return true;
}

int VirtualKeyToQtKey(int nVirtKey)
{
    return KeyCodesLookup(KeyCodesVirtualToQt(), nVirtKey);
}

int QtKeyToVirtualKey(int nQtKey)
{
    if (nQtKey < 0 || nQtKey > 0x1FFFFFF)
        return 0;
    return KeyCodesLookup(KeyCodesQtToVirtual(), nQtKey);
}

SHORT GetKeyState(int nVirtKey)
{
    // Shift, Control and caps lock must keep their table entries, or this test returns 0 before
    // the switch sees them. VK_MENU has no entry and ends here.
    if (nVirtKey < 0 || nVirtKey > VK_OEM_7 || VirtualKeyToQtKey(nVirtKey) == 0)
        return 0;
    // Without a GUI application there is no platform to ask.
    const Qt::KeyboardModifiers modifiers = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::queryKeyboardModifiers()
        : Qt::NoModifier;
    switch (nVirtKey) {
    case VK_SHIFT:
        return (modifiers & Qt::ShiftModifier) ? SHORT(0x8000) : SHORT(0);
    case VK_CONTROL:
        return (modifiers & Qt::ControlModifier) ? SHORT(0x8000) : SHORT(0);
    case VK_CAPITAL:
        return IsCapsLockOn() ? SHORT(1) : SHORT(0);
    default:
        return 0;
    }
}

} // namespace qm
