// A model of the text drop files for the drop-file fuzz targets: a caller's values drawn from
// the fuzzer's bytes, written line by line as BBS software writes each format (with the
// writers' habits: LF or CR LF, numbers with a leading blank, trailing blanks, extra lines), and
// the fields the reader must give back for them. The writer knows the formats from their own
// line tables, not from the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/dropfile.h"

namespace fuzz {

// Draws values from the fuzzer's bytes; past their end every draw is 0.
class Draw {
public:
    Draw(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned byte();
    // 0 to most, from as many bytes as it takes.
    long number(long most);
    bool flag() { return (byte() & 1) != 0; }
    // 1 to most letters.
    std::string word(std::size_t most);
    // Printable ASCII filler for a line the reader does not use: 0 to most characters.
    std::string filler(std::size_t most);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The caller of one modelled drop file, and how its writer writes.
struct Caller {
    std::string first, last, handle, location, system_name, sysop_first, sysop_last;
    long security = 0, minutes = 0, node = 1, screen_length = 24, user_num = 1, baud = 0, com = 1;
    bool ansi = false, remote = true;
    int door32_type = 2;   // DOOR32.SYS: 1 to 4 for a remote caller
    int emulation = 0;     // DOOR32.SYS: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP
    long door32_handle = -1;  // DOOR32.SYS line 2
    bool lf_only = false, padded = false, trailing_blanks = false, extra_lines = false;
};
Caller draw_caller(Draw& draw);

// The file the format's writer makes for the caller ("DOOR.SYS", "DOOR32.SYS", "CHAIN.TXT",
// "SFDOORS.DAT", "CALLINFO.BBS" or "DORINFO1.DEF"), its unused lines filled from draw; empty for
// a format the model does not write.
std::string write_drop_file(const char* format, const Caller& caller, Draw& draw);

// Aborts (a finding) unless od_control (and the connection the reader gave) holds what the
// format carries of the caller, after the reader read the file that write_drop_file made.
void check_read_back(const char* format, const Caller& caller, const kit::DropComm& comm);

}  // namespace fuzz
