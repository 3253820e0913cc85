// The door kit's public face: every od_ operation, over the control record and the session
// entry points of kit/control.h. Shared by wall/ and door/; nothing here knows about the
// operating system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/control.h"

// --- terminal output and attributes (door/output.cpp) ---
void od_disp(const char* buffer, int size, char local_echo);
void od_disp_str(const char* string);
void od_putch(int character);
void od_repeat(char value, unsigned char times);
void od_set_attrib(int colour);
void od_clr_scr();
void od_clr_line();
void od_set_cursor(int row, int column);
void od_disp_emu(const char* string, char remote_echo);
void od_emulate(char character);

// --- colour-name formatted output (door/printf.cpp) ---
void od_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
unsigned char od_colour_config(const char* text);
// Where od_colour_config stops besides the end of the text (od_printf sets it to the
// delimiter while it scans), and where the last parse stopped.
extern char colour_check_char;
extern const char* colour_end_pos;

// --- keyboard input (door/keyboard.cpp) ---
// A caller's key sequence (ESC [ A for Up, ESC [ 1 ; 3 A for Alt-Up, ...) that arrives together
// is one extended key, read as two results like a local one: 0, then the PC scan code
// (Up 72, Down 80, Left 75, Right 77, Home 71, End 79, Insert 82, Delete 83, Page Up 73,
// Page Down 81, F1-F10 59-68, F11 133, F12 134, Shift-Tab 15, the keypad's 5 76; with Shift,
// Ctrl or Alt the PC's codes for those). A sequence of no known key gives 0 and 255; a lone
// ESC is 27.
int od_get_key(int wait);
void od_clear_keybuffer();
char od_get_answer(const char* allowed);
void od_input_str(char* buffer, int max_len, unsigned char min_char, unsigned char max_char);
int od_edit_str(char* buffer, const char* format, int row, int col, unsigned char normal_colour,
                unsigned char highlight_colour, char blank, std::uint16_t flags);

// --- windows and screen blocks (door/window.cpp) ---
// A block is cells of two bytes each (character, attribute), row by row from the top.
// A window handle owns the cells saved from under the window until od_window_remove frees it.
struct od_window;
od_window* od_window_create(int left, int top, int right, int bottom, const char* title,
                            unsigned char board_colour, unsigned char title_colour,
                            unsigned char inside_colour, int reserved);
int od_window_remove(od_window* window);
int od_gettext(int left, int top, int right, int bottom, void* block);
int od_puttext(int left, int top, int right, int bottom, void* block);
int od_scroll(int left, int top, int right, int bottom, int distance, int flags);

// --- display files (door/sendfile.cpp) ---
int od_send_file(const char* name);

// The kit's shared work string (door/sendfile.cpp): file names and display-file lines pass
// through it in turn, so the operations that use it are not re-entrant.
constexpr std::size_t OD_WORKSTR_SIZE = 257;
extern char globworkstr[OD_WORKSTR_SIZE];
