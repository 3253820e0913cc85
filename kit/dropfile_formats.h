// Inside the drop-file reader: a text drop file held line by line, the value readers that every
// format shares, one reader per format, and the rewriting used by the write-back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/ascii_case.h"
#include "kit/dropfile.h"
#include "kit/path.h"

namespace kit::drop {

enum class Kind : unsigned char { doorsys, door32, chaintxt, callinfo, sfdoors, dorinfo };

// A text drop file as read: at most max_lines lines, each cut to line_cap - 1 bytes, the line end
// (CR LF or LF) and trailing blanks taken off; reading stops at Ctrl-Z or after max_bytes, so a
// huge or binary file costs no more than a real one.
struct TextFile {
    static constexpr int max_lines = 64;
    static constexpr std::size_t line_cap = 128;
    static constexpr long max_bytes = 1L << 20;
    std::array<std::array<char, line_cap>, max_lines> lines{};
    int count = 0;
    // Line n, counted from 1; empty when the file has no such line.
    std::string_view line(int n) const {
        return n >= 1 && n <= count ? std::string_view(lines[n - 1].data()) : std::string_view();
    }
    bool has(int n) const { return n >= 1 && n <= count; }
};
bool read_text(const char* path, TextFile& text);

// --- value readers ---
std::string_view trim(std::string_view s);
bool istarts(std::string_view s, std::string_view prefix);
// The leading decimal number (blanks, sign, digits; what follows is ignored), clamped to the
// range of long; false when there are no digits.
bool lead_number(std::string_view s, long& value);
// The whole text (after blanks) is one integer.
bool is_integer(std::string_view s);
// "COMn" or "COMn:" gives n; -1 when the text is not of that form.
long com_number(std::string_view s);
// TRUE/FALSE in any case; -1 when neither.
int true_false(std::string_view s);

// Bounded, terminated copies into od_control's fixed fields (leading and trailing blanks go).
void set_text(char* field, std::size_t cap, std::string_view s);
template <std::size_t N>
void set_text(char (&field)[N], std::string_view s) {
    set_text(field, N, s);
}
// "first last", or just the one that is not empty.
void set_joined(char* field, std::size_t cap, std::string_view first, std::string_view last);
template <std::size_t N>
void set_joined(char (&field)[N], std::string_view first, std::string_view last) {
    set_joined(field, N, first, last);
}
// A count or record number of 0 to 65535; left as it is when the text holds none.
void set_count(std::uint16_t& field, std::string_view s);
void set_security(long value);
void set_minutes(long value);
void set_screen_length(long value);
void set_node(long value);
// The caller's rate and COM port: COM0 (or a rate of 0) is a local session, baud 0; COMn is
// port n - 1; com -1 when the file does not say.
void set_line(long baud, long com);
// The rate of a remote caller's line on line n of the file: a number of 0 or more, 0 saying
// the session is local. Anything else (a negative number, no number, no such line) is no rate
// a caller can be on: noted with dropfile_line_refuse, naming the file and what a local
// session writes there (local_hint), and 0 given.
long line_speed(const TextFile& t, int n, const char* file, const char* local_hint);
// Notes that line n of the file, which names the caller's line, holds no value the door can
// use: "FILE line N is "TEXT", not WANTED".
void line_unusable(const TextFile& t, int n, const char* file, const char* wanted);

// --- formats: each checks the content and only then fills od_control; false when the file
// is not of its format ---
bool doorsys_read(const TextFile& t);
bool door32_read(const TextFile& t, DropComm* comm);
bool chaintxt_read(const TextFile& t);
bool sfdoors_read(const TextFile& t);
bool callinfo_read(const TextFile& t);
bool dorinfo_check(const TextFile& t);
void dorinfo_apply(const TextFile& t);
// The caller's name as DORINFO gives it (lines 7 and 8), for the cross-check with EXITINFO.
void dorinfo_user_name(const TextFile& t, char* out, std::size_t cap);

// EXITINFO.BBS: where the fields sit in each variant (-1: not carried), told by the file's size.
struct ExitLayout {
    long size;  // 0: any other size, only the fields every variant shares
    int handle, attribute, attribute2, security, screen_length, time_limit, does_avt, rip;
};
struct ExitInfo {
    static constexpr long name_at = 241, location_at = 277;
    std::array<unsigned char, 2400> bytes{};
    long size = 0;
    ExitLayout layout{};
};
// Reads the record and checks its size and string lengths.
bool exitinfo_load(const char* path, ExitInfo& info);
void exitinfo_name(const ExitInfo& info, char* out, std::size_t cap);
// Fills od_control from the record; keep_time leaves the time DORINFO gave.
void exitinfo_apply(const ExitInfo& info, bool keep_time);

// --- changing a file in place: only what differs is written, room taken first, synced ---
struct LineEdit {
    int line;   // counted from 1
    long value; // written in decimal
};
bool rewrite_lines(const char* path, const LineEdit* edits, int count);
struct WordEdit {
    long offset;           // little-endian 16-bit word
    std::uint16_t value;
};
bool rewrite_words(const char* path, const WordEdit* edits, int count);

// What was read, for the write-back at exit.
struct ReadState {
    bool valid = false;
    bool exitinfo = false;  // write to exitinfo_path instead of the text file
    Kind kind = Kind::dorinfo;
    path_buf path{};
    path_buf exitinfo_path{};
    ExitLayout layout{};
    std::uint16_t security = 0;
    int time_limit = 0;
};
extern ReadState read_state;

}  // namespace kit::drop
