// The sysop's tool for the wall: its exit statuses, the commands' work on a wall record, and
// the exports. The tool reads and saves the wall through the door's own store functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
};

// --- texts: the wall holds the PC character set (code page 437) ---
// The UTF-8 form of a stored text, control bytes shown as blanks as the door shows them.
std::string utf8_of(std::string_view cp437);
// The PC character set form of a UTF-8 text; false when it holds a character the set lacks,
// a control character, or is not UTF-8.
bool cp437_of(std::string_view utf8, std::string& out);
// A stored line as the full-screen wall shows it, its colour codes (|4|, |12|) taken out.
std::string without_codes(const char* line);
// The pieces of a stored line in their text attributes as the full-screen view draws them:
// from attr (the message's colour, or where the first line left it) on, each code setting it.
struct Run {
    std::string text;  // PC character set, control bytes as blanks
    int attr;
};
std::vector<Run> runs_of(const char* line, int& attr);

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
CheckReport check_wall(std::string_view bytes, bool journal_left);

enum class Format { text, ansi, html, json };
std::string export_wall(const fileStruct& rec, Format format, bool newest_first);

// The whole tool: the command line in, the exit status out.
int run(int argc, char** argv);

}  // namespace sysop
