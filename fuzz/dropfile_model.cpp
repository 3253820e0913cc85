// The drop-file model: each format's lines as BBS software writes them, from a caller drawn
// from the fuzzer's bytes, and the fields the reader must give back.
#include "fuzz/dropfile_model.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"

namespace fuzz {

// Past the end at_ stays put and the answer is 0, so an input of any length, even an empty one,
// still yields a full caller and a full file.
unsigned Draw::byte() { return at_ < size_ ? data_[at_++] : 0u; }

// Takes one byte for each byte that most fills: 7 costs one, 300 two, 0 none. The remainder is by
// most + 1, so most itself can come out: with most 300, bytes 01 2C give 300 and 01 2D (301) wrap
// to 0.
long Draw::number(long most) {
    unsigned long v = 0;
    for (unsigned long span = static_cast<unsigned long>(most); span > 0; span >>= 8) v = (v << 8) | byte();
    return most <= 0 ? 0 : static_cast<long>(v % (static_cast<unsigned long>(most) + 1));
}

// At least one letter comes back, so a name, handle or place is not empty, and no letter is a
// blank or comma that could be taken for a separator.
std::string Draw::word(std::size_t most) {
    const std::size_t n = 1 + static_cast<std::size_t>(number(static_cast<long>(most) - 1));
    std::string w;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned b = byte();
        // Bit 0x20 picks the case and the remainder the letter: byte 0 gives 'A', byte 0x21 (33)
        // gives 'a' + 7, 'h'.
        w += static_cast<char>((b & 0x20 ? 'a' : 'A') + b % 26);
    }
    return w;
}

// May be empty or all blanks. Its characters run from 32 to 126, so it holds no line end and
// cannot shift the lines after it.
std::string Draw::filler(std::size_t most) {
    const std::size_t n = static_cast<std::size_t>(number(static_cast<long>(most)));
    std::string f;
    for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(' ' + byte() % 95);
    return f;
}

namespace {

constexpr long RATES[] = {300, 1200, 2400, 9600, 14400, 19200, 28800, 33600, 38400, 57600, 115200};

// CALLINFO.BBS line 2: the code of a rate; 7, "any other", for the rest.
int callinfo_code(long rate) {
    // 5 is missing here because callinfo writes it for a local caller. Rates such as 14400 or
    // 57600 have no code and share 7.
    switch (rate) {
    case 2400: return 0;
    case 300: return 1;
    case 1200: return 2;
    case 9600: return 3;
    case 19200: return 4;
    case 38400: return 6;
    default: return 7;
    }
}

// A file of count lines, each filled from draw until the writer sets it.
class Lines {
public:
    // Every line takes its filler here, before the writer sets a value, so lines overwritten later
    // use up input bytes too. The caller is kept by reference and must outlive this object.
    Lines(const Caller& caller, Draw& draw, int count) : caller_(caller), lines_(static_cast<std::size_t>(count)) {
        for (std::string& line : lines_) line = draw.filler(40);
    }
    // n counts from 1, as the formats' line tables do. A number outside the file, 0 included,
    // makes at() throw instead of writing elsewhere.
    void text(int n, const std::string& value) { lines_.at(static_cast<std::size_t>(n - 1)) = value; }
    void number(int n, long value) { text(n, (caller_.padded ? " " : "") + std::to_string(value)); }
    std::string file(Draw& draw) const {
        std::string out;
        const char* end = caller_.lf_only ? "\n" : "\r\n";
        // The blanks go on every line, filler and text values included, so a reader that keeps
        // them fails the text comparisons.
        for (const std::string& line : lines_) out += line + (caller_.trailing_blanks ? " \t " : "") + end;
        if (caller_.extra_lines)
            for (int i = 0; i < 3; ++i) out += draw.filler(40) + end;
        return out;
    }

private:
    const Caller& caller_;
    std::vector<std::string> lines_;
};

std::string name_of(const Caller& c) { return c.first + " " + c.last; }
std::string sysop_of(const Caller& c) { return c.sysop_first + " " + c.sysop_last; }

std::string doorsys(const Caller& c, Draw& draw) {
    Lines l(c, draw, 52);
    l.text(1, "COM" + std::to_string(c.remote ? c.com : 0) + ":");
    l.number(2, c.baud);  // COM0: is local whatever the rate says
    l.number(3, 8);
    l.number(4, c.node);
    l.number(5, 38400);
    l.number(16, draw.number(32767));  // total calls
    l.text(10, name_of(c));
    l.text(11, c.location);
    l.number(15, c.security);
    // Seconds here and minutes on the next line state the same time, so either one gives c.minutes
    // back.
    l.number(18, c.minutes * 60);
    l.number(19, c.minutes);
    l.text(20, c.ansi ? "GR" : "NG");
    l.number(21, c.screen_length);
    l.number(26, c.user_num);
    l.text(35, sysop_of(c));
    l.text(36, c.handle);
    return l.file(draw);
}

// No COM number appears in this format, so check_read_back compares the connection type and handle
// in place of the port.
std::string door32(const Caller& c, Draw& draw, long handle) {
    Lines l(c, draw, 11);
    l.number(1, c.remote ? c.door32_type : 0);
    l.number(2, handle);
    l.number(3, c.baud);  // type 0 is local whatever the rate says
    l.number(5, c.user_num);
    l.text(6, name_of(c));
    l.text(7, c.handle);
    l.number(8, c.security);
    l.number(9, c.minutes);
    l.number(10, c.emulation);
    l.number(11, c.node);
    return l.file(draw);
}

std::string chaintxt(const Caller& c, Draw& draw) {
    Lines l(c, draw, 32);
    l.number(1, c.user_num);
    l.text(2, c.handle);
    l.text(3, name_of(c));
    l.number(5, draw.number(99));
    l.text(6, draw.flag() ? "F" : "M");
    l.number(9, 80);
    l.number(10, c.screen_length);
    l.number(11, c.security);
    l.number(12, draw.number(1));
    l.number(13, draw.number(1));
    l.number(14, c.ansi ? 1 : 0);
    l.number(15, c.remote ? 1 : 0);
    // WWIV writes the seconds 8 wide with ".00", Synchronet as a plain number.
    const long seconds = c.minutes * 60 + draw.number(59);
    // The seconds are at most 1440 * 60 + 59 = 86459, so the text is 11 characters and fits with
    // room to spare. The odd 0 to 59 seconds must be dropped by the reader: 3659 has to come back
    // as 60 minutes.
    std::array<char, 32> wwiv{};
    std::snprintf(wwiv.data(), wwiv.size(), "%8ld.00", seconds);
    if (draw.flag()) l.text(16, wwiv.data());
    else l.number(16, seconds);
    // A local logon: KB, or the rate of a caller at the console (line 15 decides).
    if (c.remote || draw.flag()) l.number(20, c.baud);
    else l.text(20, "KB");
    l.number(21, c.com);
    l.text(22, c.system_name);
    l.text(23, sysop_of(c));
    return l.file(draw);
}

std::string sfdoors(const Caller& c, Draw& draw) {
    Lines l(c, draw, 32);
    l.number(1, c.user_num);
    l.text(2, name_of(c));
    l.text(4, c.first);
    // Rate 0 is what marks a local caller here; the COM number on the next line is written either
    // way.
    l.number(5, c.remote ? c.baud : 0);
    l.number(6, c.com);
    l.number(7, c.minutes);
    l.text(10, c.ansi ? "TRUE" : "FALSE");
    l.number(11, c.security);
    for (int n : {17, 18, 19, 21}) l.text(n, draw.flag() ? "TRUE" : "FALSE");
    l.number(24, c.node);
    l.text(32, c.location);
    return l.file(draw);
}

std::string callinfo(const Caller& c, Draw& draw) {
    Lines l(c, draw, 36);
    l.text(1, name_of(c));
    const int code = callinfo_code(c.baud);
    // A local caller: the local code, or LOCAL on line 28 beside any code.
    l.number(2, c.remote ? code : draw.flag() ? 5 : draw.number(7));
    l.text(3, c.location);
    l.number(4, c.security);
    l.number(5, c.minutes);
    l.text(6, c.ansi ? "COLOR" : "MONO");
    l.number(8, c.user_num);
    l.number(23, c.screen_length);
    l.text(28, c.remote ? "REMOTE" : "LOCAL");
    l.text(29, "COM" + std::to_string(c.remote ? c.com : 0));
    // The port's own speed, which stands in for a rate of no code.
    l.number(31, code == 7 ? c.baud : 38400);
    l.number(35, c.node);
    return l.file(draw);
}

std::string dorinfo(const Caller& c, Draw& draw) {
    Lines l(c, draw, 13);
    l.text(1, c.system_name);
    l.text(2, c.sysop_first);
    l.text(3, c.sysop_last);
    l.text(4, "COM" + std::to_string(c.remote ? c.com : 0));
    // "38400 BAUD,N,8,1", or the bare number some writers use.
    const std::string rate = std::to_string(c.remote ? c.baud : draw.flag() ? 0 : c.baud);
    l.text(5, draw.flag() ? rate : rate + " BAUD,N,8,1");
    l.number(6, 0);
    l.text(7, c.first);
    l.text(8, c.last);
    l.text(9, c.location);
    // Colour is written as 1 or 2, and both must read back as ANSI on.
    l.number(10, c.ansi ? 1 + draw.number(1) : 0);
    l.number(11, c.security);
    l.number(12, c.minutes);
    l.number(13, -1);
    return l.file(draw);
}

bool is(const char* format, const char* name) { return std::strcmp(format, name) == 0; }

// Compares the whole text, so a value cut short by its field counts as a failure. The values are
// printed first because require prints a fixed sentence and then aborts.
void same_text(const char* format, const char* field, const char* got, const std::string& want) {
    if (want == got) return;
    std::fprintf(stderr, "%s: %s is \"%s\", the file said \"%s\"\n", format, field, got, want.c_str());
    require(false, "the reader gives back the drop file's text");
}

void same_number(const char* format, const char* field, long got, long want) {
    if (got == want) return;
    std::fprintf(stderr, "%s: %s is %ld, the file said %ld\n", format, field, got, want);
    require(false, "the reader gives back the drop file's numbers");
}

}  // namespace

// The order of these draws decides which input bytes set which field; moving one changes what
// every saved input means. An empty input gives a local caller "A A" at 300 with security 0, no
// minutes and node 1.
Caller draw_caller(Draw& draw) {
    Caller c;
    c.first = draw.word(15);
    c.last = draw.word(15);
    c.handle = draw.word(20);
    c.location = draw.word(12) + ", " + draw.word(10);
    c.system_name = draw.word(14) + " " + draw.word(15);
    c.sysop_first = draw.word(12);
    c.sysop_last = draw.word(12);
    c.security = draw.number(65535);
    c.minutes = draw.number(1440);
    c.node = 1 + draw.number(254);
    c.screen_length = 1 + draw.number(126);
    c.user_num = 1 + draw.number(65534);
    // Three byte values in four give a remote caller; an exhausted input gives a local one.
    c.remote = (draw.byte() & 3) != 0;
    // The largest index is the table's length less one, so a rate added to RATES is drawn without
    // a change here.
    c.baud = RATES[draw.number(sizeof RATES / sizeof RATES[0] - 1)];
    c.com = 1 + draw.number(7);
    c.ansi = draw.flag();
    c.door32_type = 1 + static_cast<int>(draw.number(3));
    c.emulation = static_cast<int>(draw.number(3));
    // Ranges from -1 to 299, so a missing handle and handle 0 are both tried.
    c.door32_handle = draw.number(300) - 1;
    // One byte holds four independent habits: 5, for example, means bare LF line ends and trailing
    // blanks.
    const unsigned habits = draw.byte();
    c.lf_only = habits & 1;
    c.padded = habits & 2;
    c.trailing_blanks = habits & 4;
    c.extra_lines = habits & 8;
    return c;
}

std::string write_drop_file(const char* format, const Caller& caller, Draw& draw) {
    if (is(format, "DOOR.SYS")) return doorsys(caller, draw);
    if (is(format, "DOOR32.SYS")) return door32(caller, draw, caller.door32_handle);
    if (is(format, "CHAIN.TXT")) return chaintxt(caller, draw);
    if (is(format, "SFDOORS.DAT")) return sfdoors(caller, draw);
    if (is(format, "CALLINFO.BBS")) return callinfo(caller, draw);
    if (is(format, "DORINFO1.DEF")) return dorinfo(caller, draw);
    // The fuzz target takes an empty result as the sign to stop, which is how EXITINFO.BBS skips
    // the modelled half.
    return {};
}

// Reads the global od_control, so it must run in the same session as the read, before anything
// else changes those fields. A field is compared just for the formats whose writer sets it;
// elsewhere its line is filler or does not exist.
void check_read_back(const char* format, const Caller& c, const kit::DropComm& comm) {
    const od_control_t& o = od_control;
    const std::string name = name_of(c);
    same_text(format, "user_name", o.user_name, name);
    same_number(format, "user_security", o.user_security, c.security);
    same_number(format, "user_timelimit", o.user_timelimit, c.minutes);
    // A local caller must come back with rate 0, even where the file names a real one.
    same_number(format, "baud", static_cast<long>(o.baud), c.remote ? c.baud : 0);
    // The filler on unused lines must not be reported as a problem either.
    same_text(format, "dropfile_line_problem", kit::dropfile_line_problem(), "");
    const bool dorinfo_file = is(format, "DORINFO1.DEF");
    const bool door32_file = is(format, "DOOR32.SYS");
    const bool has_handle = is(format, "DOOR.SYS") || door32_file || is(format, "CHAIN.TXT");
    // In a format without a handle, the full name has to stand in for it.
    same_text(format, "user_handle", o.user_handle, has_handle ? c.handle : name);
    if (!door32_file && !is(format, "CHAIN.TXT")) same_text(format, "user_location", o.user_location, c.location);
    if (door32_file) {
        // The richer emulations include ANSI: 2 must set user_ansi and user_avatar but not
        // user_rip, and 3 user_ansi and user_rip but not user_avatar.
        same_number(format, "user_ansi", o.user_ansi, c.emulation >= 1);
        same_number(format, "user_avatar", o.user_avatar, c.emulation == 2);
        same_number(format, "user_rip", o.user_rip, c.emulation == 3);
        // Types 3 and 4 are valid in the file but must come back as none, while a local caller is
        // local whatever type was drawn.
        const kit::CommType type = !c.remote            ? kit::CommType::local
                                   : c.door32_type == 1 ? kit::CommType::serial
                                   : c.door32_type == 2 ? kit::CommType::socket
                                                        : kit::CommType::none;
        same_number(format, "the connection type", static_cast<long>(comm.type), static_cast<long>(type));
        same_number(format, "the connection handle", comm.handle, c.door32_handle);
    } else {
        same_number(format, "user_ansi", o.user_ansi, c.ansi);
        same_number(format, "the connection type", static_cast<long>(comm.type), static_cast<long>(kit::CommType::none));
    }
    // The port: from the COM number, which CHAIN.TXT and SFDOORS.DAT give for a local logon too.
    const bool port_always = is(format, "CHAIN.TXT") || is(format, "SFDOORS.DAT");
    // The port counts from 0, so COM1 must give 0. For a local caller in the other formats the
    // file says COM0, which names no port to compare.
    if (!door32_file && (c.remote || port_always)) same_number(format, "port", o.port, c.com - 1);
    if (!dorinfo_file && !is(format, "CHAIN.TXT")) same_number(format, "od_node", o.od_node, c.node);
    if (is(format, "DOOR.SYS") || is(format, "CHAIN.TXT") || is(format, "CALLINFO.BBS"))
        same_number(format, "user_screen_length", o.user_screen_length, c.screen_length);
    if (!dorinfo_file) same_number(format, "user_num", o.user_num, c.user_num);
    if (is(format, "DOOR.SYS") || is(format, "CHAIN.TXT") || dorinfo_file)
        same_text(format, "sysop_name", o.sysop_name, sysop_of(c));
    if (is(format, "CHAIN.TXT") || dorinfo_file) same_text(format, "system_name", o.system_name, c.system_name);
}

}  // namespace fuzz
