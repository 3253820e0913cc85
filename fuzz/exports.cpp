// The sysop's exports of any wall record, the bulletin a BBS shows its callers among them: no
// export lets a control byte of a stored text through (only the ANSI export's own colour codes
// and line ends), and every line is exported in the characters and colours the full-screen wall
// draws it in, the door's drawing on its local screen being the model it is held to.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "kit/screen.h"
#include "sysop/sysop.h"
#include "wall/quipwall.h"
#include "wall/wallfile.h"

namespace {

constexpr int TEXT_COLUMN = 5;  // where printLine draws a line's first column

// Every byte below 32 and DEL of an export is a line end or, in the ANSI one, a colour code
// (ESC [ digits and semicolons m).
void check_controls(const std::string& out, bool ansi) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 32 && c != 127) continue;
        if (c == '\n' || (ansi && c == '\r')) continue;
        fuzz::require(ansi && c == 0x1B && i + 1 < out.size() && out[i + 1] == '[',
                      "a control byte of a stored text reached an export");
        std::size_t j = i + 2;
        while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
        fuzz::require(j < out.size() && out[j] == 'm', "the ANSI export sent a code other than a colour");
        i = j;
    }
}

// The two lines of a message as the door draws them after the sender (bright white), against
// their runs.
void check_runs_as_drawn(const fileStruct& rec, int k) {
    screen_reset();
    od_set_attrib(0x0F);
    row = 10;
    // Cells no line can draw (a line shows no byte below 32): what the wall leaves stays so.
    const std::array<screen_cell, 160> unused{};
    phys_puttext(1, row + 1, 80, row + 2, unused.data());
    printLine(rec.line1[k], rec.line2[k], rec.mesgColor[k]);
    sysop::Pen pen = sysop::message_pen(rec.mesgColor[k]);
    const char* lines[] = {rec.line1[k], rec.line2[k]};
    for (int l = 0; l < 2; ++l) {
        std::array<screen_cell, 80> cells{};
        phys_gettext(1, row + 1 + l, 80, row + 1 + l, cells.data());
        int column = TEXT_COLUMN - 1;
        for (const sysop::Run& run : sysop::runs_of(lines[l], pen)) {
            for (char ch : run.text) {
                fuzz::require(column < 80, "an export shows more than the wall draws");
                fuzz::require(cells[column].ch == static_cast<unsigned char>(ch),
                              "an export shows a character the wall does not");
                fuzz::require(cells[column].attr == (run.attr & 0xFF),
                              "an export shows a character in another colour than the wall");
                ++column;
            }
        }
        fuzz::require(column == 80 || cells[column].ch == 0, "the wall draws more than the export shows");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fileStruct rec{};
    std::memcpy(&rec, data + 1, std::min(size - 1, sizeof rec));
    wallfile::keep_in_record(rec);
    const bool newest_first = data[0] & 1;
    for (sysop::Format format : {sysop::Format::text, sysop::Format::ansi, sysop::Format::html, sysop::Format::json})
        check_controls(sysop::export_wall(rec, format, newest_first), format == sysop::Format::ansi);
    fuzz::Session session(fuzz::Session::Terminal::ansi);
    for (int k = 1; k <= rec.numOfRecs; ++k) check_runs_as_drawn(rec, k);
    return 0;
}
