// The local screen's interpreter of ANSI and AVATAR codes on any byte stream, fed whole and then
// again split at a point the input chooses: the cursor stays on the screen, and feeding in two
// pieces draws the same screen as feeding at once.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "kit/screen.h"

namespace {

using Cells = std::array<screen_cell, SCREEN_ROWS * SCREEN_COLS>;

Cells run(const char* s, std::size_t n, std::size_t split) {
    screen_reset();
    phys_emu_reset();
    phys_emu(s, split);
    phys_emu(s + split, n - split);
    int col = 0, row = 0;
    bool visible = false;
    screen_cursor(&col, &row, &visible);
    fuzz::require(col >= 1 && col <= SCREEN_COLS && row >= 1 && row <= SCREEN_TEXT_ROWS,
                  "the interpreter's cursor stays in the output window");
    text_info info{};
    phys_gettextinfo(&info);
    fuzz::require(info.curx >= 1 && info.curx <= SCREEN_COLS && info.cury >= 1 &&
                      info.cury <= SCREEN_TEXT_ROWS,
                  "the reported cursor stays in the output window");
    Cells cells;
    std::memcpy(cells.data(), screen_cells(), sizeof cells);
    return cells;
}

bool same(const Cells& a, const Cells& b) {
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](screen_cell x, screen_cell y) { return x.ch == y.ch && x.attr == y.attr; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    od_control.user_avatar = data[0] & 1;
    od_control.user_rip = (data[0] & 2) != 0;
    od_control.user_ansi = TRUE;
    const char* s = reinterpret_cast<const char*>(data) + 2;
    const std::size_t n = size - 2;
    const std::size_t split = n == 0 ? 0 : data[1] % (n + 1);
    const Cells whole = run(s, n, 0);
    const Cells parts = run(s, n, split);
    fuzz::require(same(whole, parts), "a stream split in two draws the same screen");
    od_control = od_control_t{};
    return 0;
}
