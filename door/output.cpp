// Terminal output: every byte for the caller goes out here, the same change is made on the
// sysop's local screen, and the caller's attribute is remembered so only changes are sent. In
// lean output the caller's cursor is followed too, and a move to where it already is is not sent.
#include <array>
#include <cstring>

#include "door/doorkit.h"
#include "door/termcodes.h"
#include "kit/avatar.h"
#include "kit/clock.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "kit/session.h"

namespace {

constexpr char clearit = 0x0C;
// A form feed clears a BBS terminal's screen, but a terminal of the xterm family (a PC-set
// caller's through luit) takes it for a line feed: an ANSI caller gets the ANSI clear and the
// move home behind it. A UTF-8 caller's line makes that clear of the form feed itself.
constexpr char ansi_clear[] = "\x0C\x1b[2J\x1b[H";
constexpr int avatar_clear_attrib = 0x03;
constexpr char rip_reset_windows[] = "!|*";
constexpr char rip_text_window[] = "!|w0000270M12";

// Single characters let the kernel run only every few ticks, not once per byte.
constexpr unsigned long kernel_pace_ticks = 4;
unsigned long last_kernel_tick = 0;

// The repeat buffer: up to 255 copies and a terminator.
std::array<char, 256> repeat_buffer{};
// od_clr_line's blanks and backspaces: at most 79 of each.
std::array<char, 2 * SCREEN_COLS> clear_buffer{};

void kernel_step() {
    od_kernel();
    last_kernel_tick = kit::clock_ticks();
}

// Hands bytes to the caller's line; a local session has no line to send to.
void remote_send(const char* buf, std::size_t n) {
    if (od_control.baud != 0 && n > 0) kit::tx_send(reinterpret_cast<const unsigned char*>(buf), n);
}

bool lean() { return od_control.od_lean_output && od_control.baud != 0; }

// Whether text holds codes of its own, whose argument bytes must go as they are.
bool holds_codes(const char* buf, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(buf[i]);
        if (c == 0x1B || c == kit::AVT_COMMAND || c == kit::AVT_REPEAT) return true;
    }
    return false;
}

// The door's own text for the caller: a lean AVATAR caller gets a run of one printable
// character as the repeat code.
void remote_text(const char* buf, std::size_t n) {
    if (!lean() || kit::caller_terminal() != kit::Terminal::avatar || holds_codes(buf, n)) {
        remote_send(buf, n);
        return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(buf[i]);
        std::size_t run = 1;
        while (i + run < n && run < 255 && buf[i + run] == buf[i]) ++run;
        if (run >= REPEAT_RUN_MIN && c >= 32 && c != 127) {
            remote_send(buf + from, i - from);
            const term_code code = code_repeat(kit::Terminal::avatar, buf[i], static_cast<unsigned char>(run));
            remote_send(code.bytes.data(), code.size);
            from = i + run;
        }
        i += run;
    }
    remote_send(buf + from, n - from);
}

// Lean output: where the caller's cursor is, as long as it is known. It is known from a cursor
// move as long as nothing went out since but attributes and printable characters that end
// before the last column (where terminals differ on wrapping): any other byte (a display file,
// a control character, a notice of the kernel) changes the count of bytes sent and so leaves
// the cursor unknown.
struct CallerCursor {
    int row = 0, col = 0;
    std::uint64_t sent = 0;  // kit::tx_total() when it was last known
    bool known = false;
};
CallerCursor cursor;

bool cursor_known() { return lean() && cursor.known && cursor.sent == kit::tx_total(); }
void cursor_at(int row, int col) {
    cursor = {row, col, kit::tx_total(), row >= 1 && col >= 1 && col <= SCREEN_COLS};
}

// What a sequence does to the caller's cursor.
enum class Cursor { moves, stays };

// A control sequence goes out between two kernel runs, like a block of od_disp. It is built
// only after the first run, so whatever the kernel shows then (a time notice) cannot change
// the attribute under a sequence that is waiting to be sent.
template <typename Build>
void send_built(Build build, Cursor effect = Cursor::moves) {
    kernel_step();
    const term_code code = build();
    const bool known = effect == Cursor::stays && cursor_known();
    remote_send(code.bytes.data(), code.size);
    if (known) cursor.sent = kit::tx_total();
    kernel_step();
}

}  // namespace

// Bytes as they are (a display file's, a code's), or with local echo the door's own text.
void od_disp(const char* buffer, int size, char local_echo) {
    kit::start_kit();
    if (buffer == nullptr || size < 0) return;
    kernel_step();
    if (local_echo) {
        remote_text(buffer, static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) phys_putch(static_cast<unsigned char>(buffer[i]));
    } else {
        remote_send(buffer, static_cast<std::size_t>(size));
    }
    kernel_step();
}

void od_disp_str(const char* string) {
    kit::start_kit();
    if (string == nullptr) return;
    kernel_step();
    remote_text(string, std::strlen(string));
    kernel_step();
    phys_cputs(string);
}

void od_putch(int character) {
    kit::start_kit();
    const unsigned char c = static_cast<unsigned char>(character);
    phys_putch(c);
    const bool known = cursor_known();
    if (od_control.baud != 0) kit::tx_send_byte(c);
    // A printable character moves the cursor one cell right, unless it fills the last column.
    if (known && c >= 32 && c != 127 && cursor.col < SCREEN_COLS) cursor_at(cursor.row, cursor.col + 1);
    // The tick count starts again from 0 at midnight.
    const unsigned long now = kit::clock_ticks();
    if (now >= last_kernel_tick + kernel_pace_ticks || now < last_kernel_tick) kernel_step();
}

void od_repeat(char value, unsigned char times) {
    kit::start_kit();
    if (times == 0) return;
    kernel_step();
    std::memset(repeat_buffer.data(), value, times);
    repeat_buffer[times] = '\0';
    phys_cputs(repeat_buffer.data());
    const term_code code = code_repeat(kit::caller_terminal(), value, times);
    if (!code.empty())
        remote_send(code.bytes.data(), code.size);
    else
        remote_send(repeat_buffer.data(), times);
    kernel_step();
}

void od_set_attrib(int colour) {
    kit::start_kit();
    if (colour == -1) return;
    // An attribute is one byte; keeping only that byte also keeps od_cur_attrib from ever
    // holding a value that could read as "unknown".
    colour &= 0xFF;
    const kit::Terminal term = kit::caller_terminal();
    if (term == kit::Terminal::ascii) {
        od_control.od_error = ERR_NOGRAPHICS;
        return;
    }
    if (colour == od_control.od_cur_attrib && !od_control.od_full_colour) {
        if (term == kit::Terminal::ansi) phys_setattrib(colour);
        return;
    }
    send_built(
        [term, colour] {
            term_code code = code_attrib(term, od_control.od_cur_attrib, colour, od_control.od_full_colour);
            od_control.od_cur_attrib = colour;
            phys_setattrib(colour);
            return code;
        },
        Cursor::stays);
}

void od_clr_scr() {
    kit::start_kit();
    const bool flag_known = od_control.od_extended_info || od_control.od_info_type == DROP_CUSTOM;
    if (!od_control.od_always_clear && !(od_control.user_attribute & 0x02) && flag_known) return;
    // AVATAR's clear means attribute 3, but some terminals clear in the attribute in force:
    // when that may have a background, the clear's own colour is set first.
    const int in_force = od_control.od_cur_attrib;
    if (kit::caller_terminal() == kit::Terminal::avatar && (in_force == -1 || (in_force & 0x70) != 0))
        od_set_attrib(avatar_clear_attrib);
    if (od_control.user_rip) {
        od_disp(rip_reset_windows, sizeof rip_reset_windows - 1, FALSE);
        if (!od_control.od_default_rip_win) od_disp(rip_text_window, sizeof rip_text_window - 1, FALSE);
    }
    if (kit::caller_terminal() == kit::Terminal::ansi && od_control.od_caller_charset != CHARSET_UTF8)
        od_disp(ansi_clear, sizeof ansi_clear - 1, FALSE);
    else
        od_disp(&clearit, 1, FALSE);
    phys_clrscr();
    // An AVATAR terminal's clear leaves it in cyan on black: the local screen follows, so text
    // shown before the next attribute change looks the same on both.
    if (kit::caller_terminal() == kit::Terminal::avatar) phys_setattrib(avatar_clear_attrib);
    od_control.od_cur_attrib = -1;
    od_set_attrib(in_force);
}

void od_clr_line() {
    kit::start_kit();
    text_info info{};
    phys_gettextinfo(&info);
    int col = info.curx < 1 ? 1 : (info.curx > SCREEN_COLS ? SCREEN_COLS : info.curx);
    const int n = SCREEN_COLS - col;
    const kit::Terminal term = kit::caller_terminal();
    if (term != kit::Terminal::ascii) {
        std::memset(clear_buffer.data(), ' ', static_cast<std::size_t>(n + 1));
        phys_setscroll(false);
        phys_write(clear_buffer.data(), static_cast<std::size_t>(n + 1));
        phys_setscroll(true);
        phys_gotoxy(info.curx, info.cury);
        const term_code code = code_clear_line(term);
        od_disp(code.bytes.data(), static_cast<int>(code.size), FALSE);
    } else {
        std::memset(clear_buffer.data(), ' ', static_cast<std::size_t>(n));
        std::memset(clear_buffer.data() + n, '\b', static_cast<std::size_t>(n));
        od_disp(clear_buffer.data(), 2 * n, TRUE);
    }
}

void od_set_cursor(int row, int column) {
    kit::start_kit();
    if (row < 1 || column < 1) od_control.od_error = ERR_PARAMETER;
    const kit::Terminal term = kit::caller_terminal();
    if (term == kit::Terminal::ascii) {
        od_control.od_error = ERR_NOGRAPHICS;
        return;
    }
    if (cursor_known() && cursor.row == row && cursor.col == column) {
        phys_gotoxy(column, row);  // the caller's cursor is there already
        return;
    }
    // The local cursor moves before an AVATAR code and after an ANSI one.
    if (term == kit::Terminal::avatar) phys_gotoxy(column, row);
    kernel_step();
    const term_code code = code_goto(term, row, column);
    remote_send(code.bytes.data(), code.size);
    if (lean()) cursor_at(row, column);
    kernel_step();
    if (term == kit::Terminal::ansi) phys_gotoxy(column, row);
}

void od_disp_emu(const char* string, char remote_echo) {
    kit::start_kit();
    if (string == nullptr) return;
    const std::size_t n = std::strlen(string);
    if (remote_echo) od_disp(string, static_cast<int>(n), FALSE);
    phys_emu(string, n);
}

void od_emulate(char character) {
    kit::start_kit();
    phys_emu(&character, 1);
    od_disp(&character, 1, FALSE);
}
