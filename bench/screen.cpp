// The local screen's cost per byte: the interpreter on ANSI art and AVATAR output, the direct
// character path, and the console drawer for a full redraw and for a one-cell change, drawn
// into /dev/null. Reports, asserts nothing.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "door/doorkit.h"
#include "kit/console.h"
#include "kit/screen.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// About `bytes` of colourful ANSI: positioned boxes, colour changes every few characters.
std::string ansi_art(std::size_t bytes) {
    std::string out = "\x1b[0m\x1b[2J";
    int n = 0;
    while (out.size() < bytes) {
        char seq[32];
        // Rows stay in 1 to 23 and columns in 1 to 60. For n = 25 this gives row 3, column 26,
        // bold, foreground 31 and background 43.
        std::snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[%d;%d;%dm", n % 23 + 1, n % 60 + 1,
                      n % 2, 30 + n % 8, 40 + (n / 8) % 8);
        out += seq;
        out += "\xc9\xcd\xcd\xcd\xcd\xbb Quip \xb0\xb1\xb2\xdb\r\n";
        ++n;
    }
    return out;
}

// The size is tested before each piece is added, so the result runs past `bytes` by less than one
// piece.
std::string avatar_stream(std::size_t bytes) {
    std::string out = "\x0c";
    int n = 0;
    while (out.size() < bytes) {
        // Positions go out as single raw bytes counted from 1, not as decimal digits as in the
        // ANSI stream.
        const char row = static_cast<char>(n % 23 + 1), col = static_cast<char>(n % 60 + 1);
        out += std::string("\x16\x08") + row + col;
        // The attribute byte is 0 whenever n is a multiple of 128. Appending it as a char keeps
        // that zero in the string, where a C string would end.
        out += std::string("\x16\x01") + static_cast<char>(n & 0x7F);
        // A repeat code takes a character and a count byte, here 0x14, so three bytes fill 20
        // cells.
        out += "\x19\xc4\x14 wall text \x16\x07";
        ++n;
    }
    return out;
}

void report(const char* what, std::size_t bytes, double secs) {
    // MB here means a million bytes: 33554432 bytes in 0.1 s print as 335.5 MB/s.
    std::printf("%-34s %8.1f MB/s  (%zu bytes in %.3f s)\n", what, bytes / secs / 1e6, bytes,
                secs);
}

}  // namespace

int main() {
    constexpr std::size_t kBytes = 32u << 20;
    screen_reset();

    const std::string art = ansi_art(kBytes);
    auto t0 = clock_type::now();
    phys_emu(art.data(), art.size());
    report("interpreter, ANSI art", art.size(), seconds_since(t0));

    // Set for the AVATAR stream only, and cleared again before the plain text is written.
    od_control.user_avatar = 1;
    const std::string avt = avatar_stream(kBytes);
    t0 = clock_type::now();
    phys_emu(avt.data(), avt.size());
    report("interpreter, AVATAR output", avt.size(), seconds_since(t0));
    od_control.user_avatar = 0;

    const std::string text(kBytes, 'x');
    t0 = clock_type::now();
    phys_write(text.data(), text.size());
    report("phys_write, plain text", text.size(), seconds_since(t0));

    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) return 1;
    constexpr int kRounds = 2000;
    t0 = clock_type::now();
    for (int i = 0; i < kRounds; ++i) {
        kit::console_attach(-1, null_fd);  // every attach draws the whole screen
        kit::console_detach();
    }
    std::printf("%-34s %8.1f us each\n", "console, full redraw", seconds_since(t0) / kRounds * 1e6);

    // Attached before the clock starts, so the full draw that comes with it is not counted among
    // the one-cell changes.
    kit::console_attach(-1, null_fd);
    t0 = clock_type::now();
    for (int i = 0; i < kRounds * 50; ++i) {
        // 80 and 23 share no factor, so the position visits all 1840 cells before it comes back to
        // the first. By then the letter has moved on by 1840 % 26 = 20 places, so each visit puts
        // a different letter from the last one there and there is a real change to draw.
        phys_gotoxy(1 + i % 80, 1 + i % 23);
        phys_putch('a' + i % 26);
        // Refreshed after every character, so that changes are not gathered into one drawing.
        kit::console_refresh();
    }
    // The loop makes 2000 * 50 = 100000 changes; 0.5 s in all would print as 5.00 us each.
    std::printf("%-34s %8.2f us each\n", "console, one changed cell",
                seconds_since(t0) / (kRounds * 50) * 1e6);
    kit::console_detach();
    ::close(null_fd);
    return 0;
}
