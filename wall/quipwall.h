// The wall's record, its few globals and its functions: the program's module shared by the
// entry, the store, the views and the posting dialogues.
#pragma once

#include <cstdint>

constexpr int MAX_SLOTS = 12;       // slots 0-11 in the record
constexpr int FROM_SIZE = 36;
constexpr int LINE_SIZE = 350;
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

// Globals of the wall.
extern fileStruct* fileptr;
extern std::int16_t maxMsgNum;
extern std::int16_t no_post;
extern int recNum;
extern int row;
extern int screen_top;
extern char add;

// Entry and session flow.
void parse_params(char* param);
void noparams();
[[noreturn]] void end_program(int mode);

// The store.
void load_wall();  // the start-up load
void saveFile(const char* addfrom, const char* addline1, const char* addline2, int addmsgColor);
void packEm();

// Rendering of stored lines.
void printLine(const char* text_line1, const char* text_line2, int text_color);

// The ASCII interface.
[[noreturn]] void menu_ascii();
void userAscii();
void draw_line_ascii();
void addAscii();

// The wall's configuration keywords.
void progReg(char* keyword, char* options);
