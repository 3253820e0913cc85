// The wall file as the start-up loads it, then shown by the wall view of the caller's terminal:
// any file of any size gives a record within its fields, and nothing a stored text holds
// reaches the caller as a control byte. The input's first byte picks the terminal and how
// many of the view's key waits are answered; the rest is QUIPWALL.DAT.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "wall/quipwall.h"

namespace {

void check_record(const fileStruct& rec) {
    fuzz::require(rec.numOfRecs >= 0 && rec.numOfRecs < MAX_SLOTS, "the count fits the record");
    for (int k = 0; k < MAX_SLOTS; ++k)
        fuzz::require(fuzz::terminated(rec.from[k]) && fuzz::terminated(rec.line1[k]) &&
                          fuzz::terminated(rec.line2[k]),
                      "every text of the record ends within its field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::enter_scratch_dir();
    fuzz::write_file("QUIPWALL.DAT", {reinterpret_cast<const char*>(data) + 1, size - 1});
    const fuzz::Session::Terminal terminal = fuzz::terminal_of(data[0]);
    fuzz::Session session(terminal);
    const fuzz::WallRecord record;
    load_wall();
    check_record(*fileptr);
    // Keys for the view's pauses, then a refusal of the posting offer; a security at the
    // NOPOST level keeps the offer away on some inputs.
    session.line().incoming.assign(data[0] >> 2 & 7, ' ');
    session.line().incoming += 'N';
    od_control.user_security = (data[0] & 0x80) ? 0 : 100;
    try {
        // Both views of the record: the ASCII view for a plain caller, the full-screen one
        // for the others.
        if (terminal == fuzz::Session::Terminal::ascii)
            userAscii();
        else
            userAnsi();
    } catch (const DoorExit&) {
        // Inactivity or a hang-up ended the view: what was sent so far still counts.
    }
    fuzz::check_only_door_codes(session.sent(), terminal);
    fuzz::remove_file("QUIPWALL.DAT");
    return 0;
}
