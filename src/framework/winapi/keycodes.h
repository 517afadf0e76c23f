// Windows virtual-key codes and their translation to and from Qt key codes, and the key-state
// query built on them.
#pragma once

#include "framework/core/wintypes.h"

#include <cstdint>

namespace qm {

using SHORT = std::int16_t;

enum : int {
    VK_CANCEL = 0x03,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_F1 = 0x70,
    VK_F15 = 0x7E,
    VK_NUMLOCK = 0x90,
    VK_OEM_NEC_EQUAL = 0x92,
    VK_OEM_1 = 0xBA,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
};

// Build the two process-wide tables (each is also built on its first lookup); answer true.
bool InitVirtualKeyMap();
bool InitQtKeyMap();

// The Qt key of a virtual key as the key-state query sees it; 0 for none.
int VirtualKeyToQtKey(int nVirtKey);
// The virtual key of a Qt key event's key: exact match, 0 for keys above 0x1FFFFFF or without
// entry. The keypad's digits arrive as the main digits, Enter as Return.
int QtKeyToVirtualKey(int nQtKey);

// Shift and Control: 0x8000 (negative) while held; caps lock: 1 while toggled on; every other
// key: 0. The modifiers are queried from the system, not from the last event.
SHORT GetKeyState(int nVirtKey);

} // namespace qm
