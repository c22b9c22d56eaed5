/*
 * Puts each key press into one signed number, so that character keys and extended keys can share
 * queues and comparisons: the sign alone tells them apart.
 */
#pragma once
#include <cstdint>

// One key press: the character code, or minus the keyboard scan code for keys
// that produce no character.
using KeyCode = std::int16_t;

namespace Key {
// Ctrl with a letter is its place in the alphabet, so Ctrl-I cannot be told from Tab (9), nor
// Ctrl-M from Enter (13).
constexpr KeyCode CtrlA = 1;
constexpr KeyCode CtrlC = 3;
constexpr KeyCode CtrlG = 7;
constexpr KeyCode Backspace = 8;
constexpr KeyCode Tab = 9;
constexpr KeyCode CtrlEnter = 10;
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;
constexpr KeyCode Space = 32;
constexpr KeyCode CtrlBackspace = 127;
constexpr KeyCode ShiftTab = -15;
constexpr KeyCode Up = -72;
constexpr KeyCode Down = -80;
constexpr KeyCode Left = -75;
constexpr KeyCode Right = -77;
constexpr KeyCode Home = -71;
constexpr KeyCode End = -79;
constexpr KeyCode PgUp = -73;
constexpr KeyCode PgDn = -81;
constexpr KeyCode Ins = -82;
constexpr KeyCode Del = -83;
constexpr KeyCode CtrlHome = -119;
constexpr KeyCode CtrlEnd = -117;
constexpr KeyCode F1 = -59;        // F1..F10 are -59..-68
constexpr KeyCode ShiftF1 = -84;   // -84..-93
constexpr KeyCode CtrlF1 = -94;    // -94..-103
constexpr KeyCode AltF1 = -104;    // -104..-113
constexpr KeyCode F12 = -134;
constexpr KeyCode ShiftF12 = -136;
// These four hold for n from 1 to 10: F(10) is -68, but ShiftF(11) would give -94, which is
// CtrlF1.
constexpr KeyCode F(int n) { return static_cast<KeyCode>(F1 - (n - 1)); }
constexpr KeyCode ShiftF(int n) { return static_cast<KeyCode>(ShiftF1 - (n - 1)); }
constexpr KeyCode CtrlF(int n) { return static_cast<KeyCode>(CtrlF1 - (n - 1)); }
constexpr KeyCode AltF(int n) { return static_cast<KeyCode>(AltF1 - (n - 1)); }
}  // namespace Key
