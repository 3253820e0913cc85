// The sysop's tool for the wall: its exit statuses, the commands' work on a wall record, and
// the exports. The tool reads and saves the wall through the door's own store functions.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "history/record.h"
#include "wall/quipwall.h"

namespace sysop {

// Exit statuses, one for each kind of failure.
enum Status : int {
    OK = 0,
    USAGE = 1,        // a wrong command line, a bad slot number, a text that does not fit
    NO_WALL = 2,      // the wall (or the configuration) cannot be found or read
    DAMAGED = 3,      // check: the wall is not whole
    LOCKED = 4,       // the wall's lock could not be had: another node held it throughout
    NOT_WRITTEN = 5,  // the wall or the output file could not be written
    NO_BASE = 6,      // network import: the JAM base stayed locked by the tosser, or cannot be read
};

// --- texts: the wall holds the PC character set (code page 437) ---
// The UTF-8 form of a stored text, control bytes shown as blanks as the door shows them.
std::string utf8_of(std::string_view cp437);
// The PC character set form of a UTF-8 text; false when it holds a character the set lacks,
// a control character, or is not UTF-8.
bool cp437_of(std::string_view utf8, std::string& out);
// A stored line as the full-screen wall shows it, its colour codes (|4|, |12|) taken out.
std::string without_codes(const char* line);
// The pieces of a stored line in their text attributes as the full-screen view draws them.
struct Run {
    std::string text;  // PC character set, control bytes as blanks
    int attr;
};
// What the full-screen wall's drawing carries from cell to cell: the colour the last code set
// (-1 sets none) and the attribute the caller's terminal shows, which a cell drawn while no
// colour is set keeps, as the door's od_set_attrib(-1) changes nothing.
struct Pen {
    int colour;
    int shown;
};
// The pen at a message's first line: its colour, the terminal still in the sender's white.
constexpr Pen message_pen(int colour) { return {colour, 0x0F}; }
// The runs of a line drawn from pen on (a message's pen, or where the first line left it);
// pen is left where the line leaves it.
std::vector<Run> runs_of(const char* line, Pen& pen);

// --- the commands' changes; each returns false with a message, leaving rec as it was ---
bool delete_slots(fileStruct& rec, std::vector<int> slots, std::string& error);
void clear_wall(fileStruct& rec);
struct Edit {
    bool from = false, line1 = false, line2 = false;
    std::string from_text, line1_text, line2_text;  // PC character set
};
bool edit_slot(fileStruct& rec, int slot, const Edit& edit, std::string& error);

// --- reading ---
std::string list_wall(const fileStruct& rec, bool plain);
// What check says of a wall file's bytes; whole is false when something needs repair.
struct CheckReport {
    bool whole = true;
    std::vector<std::string> lines;
};
// under_lock: the bytes were read holding the wall's lock, so that no save was under way and a
// journal beside it is one cut short; without the lock (a wall this user may only read) a
// journal may also be a save going on at that moment.
CheckReport check_wall(std::string_view bytes, bool journal_left, bool under_lock = true);

enum class Format { text, ansi, html, json };
std::string export_wall(const fileStruct& rec, Format format, bool newest_first);

// A message as an export shows it: one of the wall (its slot) or of the history (its number,
// time and node). Never the caller's name: exports are for callers to read.
struct Shown {
    std::string from;             // PC character set, as stored
    std::string line1, line2;     // the stored lines, colour codes in them
    int colour = 7;
    int slot = 0;                 // its slot on the wall
    std::uint32_t id = 0;         // its number in the history
    std::int64_t time = -1;       // when it was posted, for a post of the history
    int node = 0;
};
// Pages of the history for a web site: this page's number among count, each named by name.
struct HtmlPages {
    int page = 1, count = 1;
    std::string name(int n) const { return n == 1 ? "index.html" : "page" + std::to_string(n) + ".html"; }
};
// Messages exported one at a time, in the order given, so that any number of them takes the
// memory of one: the head (it gives count), each message, the end.
class Exporter {
public:
    Exporter(Format format, bool newest_first, std::size_t count, const HtmlPages* pages);
    std::string head() const;
    std::string message(const Shown& m);
    std::string end();

private:
    Format format_;
    bool newest_first_;
    std::size_t count_;
    const HtmlPages* pages_;
    int colour_ = -1;  // the ANSI export's colour so far
    bool first_ = true;
};

// The messages in the order given; an HTML page with pages gets links to the others.
std::string export_messages(const std::vector<Shown>& messages, Format format, bool newest_first,
                            const HtmlPages* pages);

// --- the history beside the wall ---
// A post of the history as the tool reads it.
struct HistoryPost {
    std::uint32_t id = 0;
    std::int64_t time = 0;
    int node = 0, user_num = 0;
    int how = 0;  // ftn::Signed
    int colour = 7;
    std::string caller, from, line1, line2, origin;  // PC character set
};
// Posts made from since up to (not including) until, in seconds.
struct Range {
    std::int64_t since = INT64_MIN, until = INT64_MAX;
    bool holds(std::int64_t t) const { return t >= since && t < until; }
};
// A day given as YYYY-MM-DD, in local time: the second it begins, or (next) the one the next
// day begins; false for anything else.
bool day_start(const std::string& text, bool next, std::int64_t& out);
// A record of the history as the tool reads it.
HistoryPost post_of(const history::Entry& e);
// For the sysop: the post with its number, time, node, the caller's number and name, how it
// was signed, where it came from, and its lines.
std::string list_entry(const HistoryPost& p, bool plain);
constexpr const char* NO_POST_IN_TIME = "The history holds no post in that time.\n";
// The post as the exports show it (never the caller's name).
Shown shown_of(const HistoryPost& p);

// The whole tool: the command line in, the exit status out.
int run(int argc, char** argv);

}  // namespace sysop
