// The benchmarks' BBS directory: the example directory, a full wall, the caller's DOOR32.SYS.
#include "bench/door_setup.h"

#include <fstream>

#include "tests/harness/dropfile_writers.h"

namespace bench {

namespace {

// Emulation '2' sets both ansi and avatar, '1' sets ansi alone, and '0' leaves both off.
std::string door32(char emulation, int socket_fd, int bps) {
    harness::Caller caller;
    caller.ansi = emulation != '0';
    caller.avatar = emulation == '2';
    caller.bps = bps;
    return harness::door32_sys(caller, socket_fd);
}

// A full wall: eleven messages whose lines are 66 characters, some with stored colour codes.
std::string full_wall() {
    // The zero-filled size is exact: the last table's slot 11 starts at 4658 + 350 * 11 = 8508 and
    // ends at 8858. Slot 0 of each table stays zero.
    std::string record(8858, '\0');
    const auto put16 = [&](std::size_t at, int v) {
        record[at] = static_cast<char>(v & 0xFF);
        record[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    put16(0, 11);
    for (int slot = 1; slot <= 11; ++slot) {
        // The three colour codes take four characters each, hence the 12 added to the 66 visible
        // ones.
        std::string l1 = "|12|Message " + std::to_string(slot) + " |14|of the wall, |10|in colour ";
        while (l1.size() < 66 + 12) l1 += '.';
        std::string l2(66, static_cast<char>('a' + slot));
        const std::string from = "Caller " + std::to_string(slot);
        put16(2 + 2 * slot, 1 + slot % 14);
        // Each replace swaps equal lengths, so the record keeps its size and later offsets hold.
        record.replace(26 + 36 * slot, from.size(), from);
        record.replace(458 + 350 * slot, l1.size(), l1);
        record.replace(4658 + 350 * slot, l2.size(), l2);
    }
    return record;
}

}  // namespace

bool prepare_bbs(harness::TempDir& dir, char emulation, const std::string& config_extra,
                 int socket_fd, int bps) {
    if (!dir.ok() || !dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs")) return false;
    std::string config;
    dir.read("QUIPWALL.CFG", config);
    // The leading line break keeps the setting off an unterminated last line; config_extra brings
    // its own line ending.
    return dir.write("QUIPWALL.CFG", config + "\r\nInactivityTimeout 32767\r\n" + config_extra) &&
           dir.write("DOOR32.SYS", door32(emulation, socket_fd, bps)) &&
           dir.write("QUIPWALL.DAT", full_wall());
}

// Expects a directory filled by prepare_bbs. Socket runs override the line kind afterwards.
harness::DoorOptions door_options(const harness::TempDir& dir) {
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.args = {dir.file("DOOR32.SYS")};
    o.line = harness::LineKind::pipes;
    return o;
}

// The colon in the key matters: "Pss:" must not match "Pss_Anon:". From "VmHWM:  3120 kB" stol
// skips the blanks, stops at the unit and gives 3120; -1 means no such file or key.
long proc_field(pid_t pid, const char* file, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    const std::string k(key);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
    return -1;
}

}  // namespace bench
