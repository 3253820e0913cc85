// The values of keys as the door reads them: the bytes of the editing keys, and the PC scan
// codes that follow a 0 for an extended key (a local one, or a caller's key sequence).
#pragma once

namespace kit {

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_DEL = 127;

// Scan codes of the keys the door and the sysop's console act on.
constexpr unsigned char SCAN_SHIFT_TAB = 15;
constexpr unsigned char SCAN_HOME = 71;
constexpr unsigned char SCAN_UP = 72;
constexpr unsigned char SCAN_PAGE_UP = 73;
constexpr unsigned char SCAN_LEFT = 75;
constexpr unsigned char SCAN_BEGIN = 76;  // the keypad's 5 without Num Lock
constexpr unsigned char SCAN_RIGHT = 77;
constexpr unsigned char SCAN_END = 79;
constexpr unsigned char SCAN_DOWN = 80;
constexpr unsigned char SCAN_PAGE_DOWN = 81;
constexpr unsigned char SCAN_INSERT = 82;
constexpr unsigned char SCAN_DELETE = 83;
constexpr unsigned char SCAN_ALT_UP = 152;    // the console's key for more time
constexpr unsigned char SCAN_ALT_DOWN = 160;  // and for less
// The scan code of a whole sequence that names no key of the PC keyboard (or none known here).
constexpr unsigned char SCAN_UNKNOWN = 255;

}  // namespace kit
