// The wall's record, its few globals and its functions: the program's module shared by the
// entry, the store, the views and the posting dialogues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ftn/post.h"

constexpr int MAX_SLOTS = 12;       // slots 0-11 in the record
constexpr int LAST_SLOT = MAX_SLOTS - 1;  // slots 1-11 hold messages
// A slot's fields are a post's as the network and the history carry it (ftn/post.h).
constexpr int FROM_SIZE = static_cast<int>(ftn::POST_FROM);
constexpr int LINE_SIZE = static_cast<int>(ftn::POST_LINE);
constexpr int WALL_RECORD_SIZE = 8858;

// The whole wall, the same in memory and in QUIPWALL.DAT (little-endian on disk).
struct fileStruct {
    std::int16_t numOfRecs;
    std::int16_t mesgColor[MAX_SLOTS];
    char from[MAX_SLOTS][FROM_SIZE];
    char line1[MAX_SLOTS][LINE_SIZE];
    char line2[MAX_SLOTS][LINE_SIZE];
};
static_assert(sizeof(fileStruct) == WALL_RECORD_SIZE, "the record is 8858 bytes, no padding");

// The frame of the wall's windows, a double line, set up once the session has started.
constexpr unsigned char DOUBLE_BOX[6] = {201, 205, 187, 186, 200, 188};

// Globals of the wall.
extern fileStruct* fileptr;
extern std::int16_t maxMsgNum;
extern std::int16_t no_post;
extern int recNum;
extern int row;
extern int screen_top;
extern char add;
extern char post_ident;  // the identification answer of the post being made ('1' to '3'), 0 if none
struct od_window;
extern od_window* color_menu;  // the colour window while the line entry shows it

// Entry and session flow.
// The door's run from its command line to the end of the session (the program's main, with
// the additions hooked in first: wall/additions.h); returns only when it cannot start.
int door_main(int argc, char* argv[]);
void parse_params(char* param);
void noparams();
// main's handling of its words: info_path from the first, the port options, the mode word and
// the charset word UTF8 from the second to the tenth. True when the mode word LOGON was given.
bool read_command_line(int argc, char* argv[]);
// True (with a note on standard output) when the first word does not fit info_path.
bool drop_path_too_long(int argc, char* argv[]);
[[noreturn]] void end_program(int mode);
// A menu key acted on: 1/A posts, 2/V views, 3/G says good-bye, 4/Q goes back to the BBS.
void act_on_menu_choice(char selection, void (*post)(), void (*view)());
// Shows "Detecting Rip", sends the RIP query and takes every character that arrives until the
// clock's second has moved on by two; an answer holding RIPSCRIP sets user_rip, nothing ever
// clears it. An ANSI caller's terminal is asked too whether it reads UTF-8, and one that
// answers so makes the session UTF-8. A caller on a UTF-8 terminal is not asked.
void detect_rip();

// The store.
void load_wall();  // the start-up load
// After the start-up load, before the wall is shown: the echo's new posts taken onto it (and
// the wall loaded again), when the board takes them; what went wrong is the sysop's log's,
// never the caller's.
void import_network_posts();
// True only when the message is in QUIPWALL.DAT (and in its history); on false the caller has
// been told, also when the posting limits turn the post away under the wall's lock.
bool saveFile(const char* addfrom, const char* addline1, const char* addline2, int addmsgColor);
// Whether the posting limits let the caller post now; when not, the caller is told when they
// may post again, in the refusal window's place (or as lines for an ASCII caller).
bool may_post_now();
// A post as the history and the network carry it, from the wall's fields.
ftn::WallPost post_of(const char* from, const char* line1, const char* line2, int colour, ftn::Signed how);
// A save's change of the record: the count fitted to the limit, the oldest dropped when full,
// the message added.
void add_to_wall(fileStruct& rec, const char* from, const char* line1, const char* line2, int colour);
// The slots moved down by one, the oldest message dropped: the shift a save makes on a full wall.
void packEm(fileStruct& rec);

// Rendering of stored lines.
// A message's two lines at rows row + 1 and row + 2, in the colours the sender chose.
void printLine(const char* text_line1, const char* text_line2, int text_color);

// A message's block at the global row (its header row): frame rules at row - 1 and row + 3 in
// frame_colour, the sender in bright white, the lines from text_colour on (printLine).
void draw_message_block(int frame_colour, const char* from, const char* line1, const char* line2,
                        int text_colour);

// The full-screen posting and its colour-coded line entry: one line of at most 66 characters
// into msg_line (LINE_SIZE bytes) at the screen row line, from column on.
void addMsg();
void input_With_Color(char* msg_line, int line, int column);

// Both postings: the sender for the identification answer '1' (ANONYMOUS), '2' (the caller's
// name) or '3' (the caller's handle), bounded and terminated.
void choose_sender(char ident, char (&fromIn)[FROM_SIZE]);
// Waits for any key; a cursor or function key (0 and its scan code) is taken whole.
int any_key();

// A caller's own text, in both interfaces. The highest character a message line takes from the
// caller: highest as always, or 255 for a caller on a UTF-8 terminal, and the sysop in a local
// session, whose é or box character arrives as its PC byte.
unsigned char highest_typed(unsigned char highest);
// A caller's text (a sender, a typed line) shown as it stands, colour-code characters
// included, with control bytes shown as blanks; at most size bytes are read.
void show_caller_text(const char* text, std::size_t size);

// The ASCII interface.
[[noreturn]] void menu_ascii();
void userAscii();
void draw_line_ascii();
// The line draw_line_ascii draws between messages, in the PC character set.
std::string_view ascii_separator();
// A stored line as the ASCII view shows it: codes removed, at most 70 text positions.
void show_line_ascii(const char* text);
void addAscii();

// The full-screen menu and wall view (RIP, AVATAR and ANSI callers).
[[noreturn]] void menu_ansi();
void userAnsi();
void printMsg();  // the block of slot recNum at row
void nextSet();   // the page break

// The wall's configuration keywords, and what NOPOST allows.
void progReg(char* keyword, char* options);
// Whether the caller may post: security above NOPOST, both taken as unsigned 16-bit numbers.
bool may_post();
