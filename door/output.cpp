// Terminal output: every byte for the caller goes out here, the same change is made on the
// sysop's local screen, and the caller's attribute is remembered so only changes are sent.
#include <array>
#include <cstring>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "kit/session.h"

namespace {

// Colour number (0-7) to the ANSI colour code of the foreground; backgrounds add 10.
constexpr std::array<unsigned char, 8> ibm2ansii = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr char clearit = 0x0C;
constexpr char ansi_clear[] = "\x1b[K";
constexpr char avatar_clear[] = "\x16\x07";
constexpr char rip_reset_windows[] = "!|*";
constexpr char rip_text_window[] = "!|w0000270M12";

// Single characters let the kernel run only every few ticks, not once per byte.
constexpr unsigned long kernel_pace_ticks = 4;
unsigned long last_kernel_tick = 0;

// The repeat buffer: up to 255 copies and a terminator.
std::array<char, 256> repeat_buffer{};
// od_clr_line's blanks and backspaces: at most 79 of each.
std::array<char, 2 * SCREEN_COLS> clear_buffer{};

void start_kit() {
    if (!kit::initialized()) od_init();
}

void kernel_step() {
    od_kernel();
    last_kernel_tick = kit::clock_ticks();
}

bool avatar_caller() { return od_control.user_avatar != 0; }
bool ansi_caller() { return od_control.user_ansi != 0; }

// Hands bytes to the caller's line; a local session has no line to send to.
void remote_send(const char* buf, std::size_t n) {
    if (od_control.baud != 0 && n > 0) kit::tx_send(reinterpret_cast<const unsigned char*>(buf), n);
}

// A control sequence goes out between two kernel runs, like a block of od_disp. It is built
// only after the first run, so whatever the kernel shows then (a time notice) cannot change
// the attribute or the buffers under a sequence that is waiting to be sent.
template <typename Build>
void send_built(Build build) {
    kernel_step();
    std::array<char, 24> seq{};
    std::size_t n = build(seq);
    remote_send(seq.data(), n);
    kernel_step();
}

// Appends decimal numbers to an ANSI sequence: the first after "ESC [", the rest after ";".
struct AnsiBuilder {
    std::array<char, 24>& out;
    std::size_t n = 0;
    int count = 0;

    void number(int value) {
        put(count++ == 0 ? '[' : ';');
        std::array<char, 12> digits{};
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        int d = 0;
        do {
            digits[d++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) put('-');
        while (d > 0) put(digits[--d]);
    }
    void put(char c) {
        if (n < out.size()) out[n++] = c;
    }
};

std::size_t ansi_attrib_sequence(int cur, int next, std::array<char, 24>& out) {
    const bool full_colour = od_control.od_full_colour != 0;
    AnsiBuilder b{out};
    b.put('\x1b');
    // Neither bright nor flashing can be switched off alone: start again from a reset.
    const bool flash_off = cur != -1 && (cur & 0x80) && !(next & 0x80);
    const bool bright_off = cur != -1 && (cur & 0x08) && !(next & 0x08);
    if (flash_off || bright_off) cur = -1;
    if (cur == -1 || full_colour) {
        b.number(0);
        if (next & 0x80) b.number(5);
        if (next & 0x08) b.number(1);
    } else {
        if ((cur ^ next) & 0x80) b.number(5);
        if ((cur ^ next) & 0x08) b.number(1);
    }
    const bool everything = cur == -1 || full_colour;
    if (everything || ((cur ^ next) & 0x07)) b.number(ibm2ansii[next & 0x07]);
    if (everything || ((cur ^ next) & 0x70)) b.number(ibm2ansii[(next >> 4) & 0x07] + 10);
    if (b.count == 0) return 0;
    b.put('m');
    return b.n;
}

}  // namespace

void od_disp(const char* buffer, int size, char local_echo) {
    start_kit();
    if (buffer == nullptr || size < 0) return;
    kernel_step();
    remote_send(buffer, static_cast<std::size_t>(size));
    if (local_echo) {
        for (int i = 0; i < size; ++i) phys_putch(static_cast<unsigned char>(buffer[i]));
    }
    kernel_step();
}

void od_disp_str(const char* string) {
    start_kit();
    if (string == nullptr) return;
    od_disp(string, static_cast<int>(std::strlen(string)), FALSE);
    phys_cputs(string);
}

void od_putch(int character) {
    start_kit();
    const unsigned char c = static_cast<unsigned char>(character);
    phys_putch(c);
    if (od_control.baud != 0) kit::tx_send_byte(c);
    // The tick count starts again from 0 at midnight.
    const unsigned long now = kit::clock_ticks();
    if (now >= last_kernel_tick + kernel_pace_ticks || now < last_kernel_tick) kernel_step();
}

void od_repeat(char value, unsigned char times) {
    start_kit();
    if (times == 0) return;
    kernel_step();
    std::memset(repeat_buffer.data(), value, times);
    repeat_buffer[times] = '\0';
    phys_cputs(repeat_buffer.data());
    if (avatar_caller()) {
        const char code[3] = {0x19, value, static_cast<char>(times)};
        remote_send(code, sizeof code);
    } else {
        remote_send(repeat_buffer.data(), times);
    }
    kernel_step();
}

void od_set_attrib(int colour) {
    start_kit();
    if (colour == -1) return;
    // An attribute is one byte; keeping only that byte also keeps od_cur_attrib from ever
    // holding a value that could read as "unknown".
    colour &= 0xFF;
    if (avatar_caller()) {
        if (colour == od_control.od_cur_attrib && !od_control.od_full_colour) return;
        send_built([colour](std::array<char, 24>& seq) {
            od_control.od_cur_attrib = colour;
            phys_setattrib(colour);
            seq[0] = 0x16;
            seq[1] = 0x01;
            seq[2] = static_cast<char>(colour);
            return std::size_t{3};
        });
    } else if (ansi_caller()) {
        if (colour == od_control.od_cur_attrib && !od_control.od_full_colour) {
            phys_setattrib(colour);
            return;
        }
        send_built([colour](std::array<char, 24>& seq) {
            std::size_t n = ansi_attrib_sequence(od_control.od_cur_attrib, colour, seq);
            od_control.od_cur_attrib = colour;
            phys_setattrib(colour);
            return n;
        });
    } else {
        od_control.od_error = ERR_NOGRAPHICS;
    }
}

void od_clr_scr() {
    start_kit();
    const bool flag_known = od_control.od_extended_info || od_control.od_info_type == DROP_CUSTOM;
    if (!od_control.od_always_clear && !(od_control.user_attribute & 0x02) && flag_known) return;
    if (od_control.user_rip) {
        od_disp(rip_reset_windows, sizeof rip_reset_windows - 1, FALSE);
        if (!od_control.od_default_rip_win) od_disp(rip_text_window, sizeof rip_text_window - 1, FALSE);
    }
    od_disp(&clearit, 1, FALSE);
    phys_clrscr();
    const int remembered = od_control.od_cur_attrib;
    od_control.od_cur_attrib = -1;
    od_set_attrib(remembered);
}

void od_clr_line() {
    start_kit();
    text_info info{};
    phys_gettextinfo(&info);
    int col = info.curx < 1 ? 1 : (info.curx > SCREEN_COLS ? SCREEN_COLS : info.curx);
    const int n = SCREEN_COLS - col;
    if (avatar_caller() || ansi_caller()) {
        std::memset(clear_buffer.data(), ' ', static_cast<std::size_t>(n + 1));
        phys_setscroll(false);
        phys_write(clear_buffer.data(), static_cast<std::size_t>(n + 1));
        phys_setscroll(true);
        phys_gotoxy(info.curx, info.cury);
        if (avatar_caller())
            od_disp(avatar_clear, sizeof avatar_clear - 1, FALSE);
        else
            od_disp(ansi_clear, sizeof ansi_clear - 1, FALSE);
    } else {
        std::memset(clear_buffer.data(), ' ', static_cast<std::size_t>(n));
        std::memset(clear_buffer.data() + n, '\b', static_cast<std::size_t>(n));
        od_disp(clear_buffer.data(), 2 * n, TRUE);
    }
}

void od_set_cursor(int row, int column) {
    start_kit();
    if (row < 1 || column < 1) od_control.od_error = ERR_PARAMETER;
    if (avatar_caller()) {
        phys_gotoxy(column, row);
        send_built([row, column](std::array<char, 24>& seq) {
            seq[0] = 0x16;
            seq[1] = 0x08;
            seq[2] = static_cast<char>(row);
            seq[3] = static_cast<char>(column);
            return std::size_t{4};
        });
    } else if (ansi_caller()) {
        send_built([row, column](std::array<char, 24>& seq) {
            AnsiBuilder b{seq};
            b.put('\x1b');
            b.number(row);
            b.number(column);
            b.put('H');
            return b.n;
        });
        phys_gotoxy(column, row);
    } else {
        od_control.od_error = ERR_NOGRAPHICS;
    }
}

void od_disp_emu(const char* string, char remote_echo) {
    start_kit();
    if (string == nullptr) return;
    const std::size_t n = std::strlen(string);
    if (remote_echo) od_disp(string, static_cast<int>(n), FALSE);
    phys_emu(string, n);
}

void od_emulate(char character) {
    start_kit();
    phys_emu(&character, 1);
    od_disp(&character, 1, FALSE);
}
