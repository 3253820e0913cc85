// A whole session driven by any key stream on a recorded line: the menu, the wall view and
// posting, for a plain, an ANSI and an AVATAR caller, ended by the door's own choice, by
// inactivity or by the keys running out. The wall file stays whole, the key ring within its
// size, and no control byte of a stored or typed text reaches the caller.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/doorkit.h"
#include "echo/session.h"
#include "fuzz/fuzz_door.h"
#include "kit/text_field.h"
#include "wall/quipwall.h"

namespace {

// A wall of three messages with codes in them, the same at every input's start.
void seed_wall() {
    fileStruct rec{};
    rec.numOfRecs = 3;
    for (int k = 1; k <= 3; ++k) {
        std::snprintf(rec.from[k], FROM_SIZE, "Caller %d", k);
        std::snprintf(rec.line1[k], LINE_SIZE, "|%d|first line |1%d|of %d", k, k, k);
        std::snprintf(rec.line2[k], LINE_SIZE, "second||line|4|");
        rec.mesgColor[k] = static_cast<std::int16_t>(k);
    }
    fuzz::write_file("QUIPWALL.DAT", {reinterpret_cast<const char*>(&rec), sizeof rec});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::enter_scratch_dir();
    echo::install();  // the session as the door's main starts it
    seed_wall();
    const fuzz::Session::Terminal terminal = fuzz::terminal_of(data[0]);
    fuzz::Session session(terminal);
    od_control.user_security = 100;
    kit::copy_to_field(od_control.user_name, "Fuzz Caller");
    kit::copy_to_field(od_control.user_handle, "Fuzzy");
    od_control.od_page_pausing = FALSE;
    maxMsgNum = static_cast<std::int16_t>(data[0] >> 4);
    session.line().incoming.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    const fuzz::WallRecord record;
    load_wall();
    try {
        if (terminal == fuzz::Session::Terminal::ascii)
            menu_ascii();
        else
            menu_ansi();
    } catch (const DoorExit&) {
    }
    fuzz::check_only_door_codes(session.sent(), terminal);
    struct stat st {};
    fuzz::require(stat("QUIPWALL.DAT", &st) == 0 && st.st_size == WALL_RECORD_SIZE,
                  "the wall file stays one whole record");
    return 0;
}
