// The fuzz targets' shared scratch directory, session and invariant checks.
#include "fuzz/fuzz_door.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "door/doorkit.h"
#include "kit/keybuf.h"
#include "kit/line.h"
#include "kit/stdio_file.h"
#include "wall/history_settings.h"
#include "wall/quipwall.h"

namespace fuzz {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void enter_scratch_dir() {
    static char shm[] = "/dev/shm/quipwall_fuzz_XXXXXX";
    static char tmp[] = "/tmp/quipwall_fuzz_XXXXXX";
    static const char* dir = std::getenv("QW_FUZZ_DIR");  // the fuzz script's own, removed after
    if (dir == nullptr) dir = mkdtemp(shm);
    if (dir == nullptr) dir = mkdtemp(tmp);
    // Every input starts there again: a DoorDir in the input moves the door elsewhere.
    require(dir != nullptr && chdir(dir) == 0, "a scratch directory to run in");
    maxMsgNum = 0;
    no_post = 0;
    // And the history: each input's posts make a history of their own.
    history_settings = HistorySettings{};
    unlink("QUIPWALL.DAT.history");
}

void write_file(const char* name, std::string_view data) {
    const kit::File f(std::fopen(name, "wb"));
    require(f != nullptr, "the scratch file can be written");
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f.get());
}

void remove_file(const char* name) { unlink(name); }

Session::Terminal terminal_of(std::uint8_t byte) {
    switch (byte % 3) {
        case 0: return Session::Terminal::ascii;
        case 1: return Session::Terminal::ansi;
        default: return Session::Terminal::avatar;
    }
}

namespace {

// The caller's line as the kit must use it: never asked for more than the key ring can take,
// so no key is lost and the ring never holds more than its 255 keys.
class CheckedLine : public FakeLine {
public:
    kit::ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override {
        require(cap <= kit::key_room(), "the kit reads no more than the key ring can take");
        require(kit::key_buffer_capacity() - kit::key_room() <= 255, "the key ring holds 255 keys at most");
        return FakeLine::read(buf, cap, n);
    }
};

}  // namespace

Session::Session(Terminal terminal) : line_(recorded_session_begin(std::make_unique<CheckedLine>())) {
    od_control.user_ansi = terminal != Terminal::ascii;
    od_control.user_avatar = terminal == Terminal::avatar;
    // The boxes the door sets up after start-up, so that its windows are framed as callers see them.
    std::memcpy(od_control.od_box_chars, DOUBLE_BOX, sizeof DOUBLE_BOX);
}

Session::~Session() { recorded_session_end(); }

WallRecord::WallRecord() {
    fileptr = static_cast<fileStruct*>(std::calloc(1, sizeof(fileStruct)));
    require(fileptr != nullptr, "memory for the record");
}

// end_program frees the record and leaves null behind.
WallRecord::~WallRecord() {
    std::free(fileptr);
    fileptr = nullptr;
}

const std::string& Session::sent() {
    kit::tx_flush();
    return line_->sent;
}

namespace {

// ^V commands and how many argument bytes follow the command byte.
int avatar_arguments(unsigned char command) {
    switch (command) {
        case 0x01: return 1;   // attribute
        case 0x08: return 2;   // cursor to row, column
        case 0x0A:
        case 0x0B: return 5;   // scroll area up / down
        case 0x0C: return 3;   // clear area: attribute, rows, columns
        case 0x0D: return 4;   // fill area: attribute, character, rows, columns
        case 0x19: return -1;  // repeat pattern: length, pattern, count
        default: return 0;
    }
}

}  // namespace

void check_control_fields() {
    const od_control_t& c = od_control;
    require(terminated(c.user_name) && terminated(c.user_handle) &&
                terminated(c.user_location) && terminated(c.user_password) &&
                terminated(c.user_firstcall) && terminated(c.user_lastdate) &&
                terminated(c.user_birthday) && terminated(c.user_homephone) &&
                terminated(c.user_dataphone) && terminated(c.system_name) &&
                terminated(c.sysop_name) && terminated(c.info_path) &&
                terminated(c.od_prog_name) && terminated(c.od_logfile_name) &&
                terminated(c.od_swapping_path) && terminated(c.od_serial_device) &&
                terminated(c.od_sending_rip),
            "every text field of the control record ends within its size");
    for (const auto& w : c.od_colour_names) require(terminated(w), "colour words end in size");
    for (const auto& w : c.od_cfg_text) require(terminated(w), "keywords end within size");
    for (const auto& w : c.od_cfg_lines) require(terminated(w), "custom lines end within size");
}

void check_only_door_codes(std::string_view s, Session::Terminal terminal) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 32 && b != 127) continue;
        if (b == '\r' || b == '\n' || b == '\f' || b == '\b') continue;
        if (b == 27 && terminal != Session::Terminal::ascii && i + 1 < s.size() &&
            s[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
            require(j < s.size() && ((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z')),
                    "an ANSI sequence from the door is whole");
            i = j;
            continue;
        }
        if (b == 0x16 && terminal == Session::Terminal::avatar && i + 1 < s.size()) {
            const auto command = static_cast<unsigned char>(s[i + 1]);
            int args = avatar_arguments(command);
            if (args < 0) args = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) + 2 : 0;
            i += 1 + static_cast<std::size_t>(args);
            continue;
        }
        if (b == 0x19 && terminal == Session::Terminal::avatar) {  // ^Y character count
            i += 2;
            continue;
        }
        std::fprintf(stderr, "control byte %u at offset %zu reached the caller\n", b, i);
        std::abort();
    }
}

}  // namespace fuzz
