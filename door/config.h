// The configuration file reader and its value readers, and the custom drop-file lines it hands
// on: option_config is installed as od_config_file and runs inside od_init.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads od_config_filename ("door.cfg" when none is set), finishes the start-up through od_init
// and then applies the settings that must win over the drop file.
void option_config();

// The DoorDir that the configuration file gives, read as the door reads it, into out: 1 when
// it gives one, 0 when none, -1 when the file cannot be opened.
int config_door_dir(const char* config_name, char* out, std::size_t cap);

// Every keyword line of the configuration file handed to each (the keyword in upper case, the
// value as the door's own reader sees it), for a tool that reads the file without a session:
// 0, or -1 when the file cannot be opened.
int config_keywords(const char* config_name, void (*each)(char* keyword, char* value));

// Value readers over the value of a configuration line.
std::uint16_t get_config_unsigned(const char* value);  // first decimal number, low 16 bits
std::uint32_t get_config_ulong(const char* value);     // first decimal number, 32 bits
std::uint16_t get_config_hex(const char* value);       // hex, starting at the first decimal digit
char is_true(const char* value);                       // 1, G, T or Y (any case) first: TRUE

// A switch's value, one grammar for every switch read as yes or no: the keyword alone, a word
// the flag rule above reads as yes (Yes, Y, True, T, 1) or On is yes; No, N, Off, False, F or
// 0 is no, in any case, blanks around the word allowed. False (out unchanged) for anything else.
bool read_yes_no(const char* value, bool& out);

// A value the reader or the program's keyword hook does not understand (the keyword as the
// sysop writes it, the value, and a note of what was wanted and what was done instead): told
// with the file and its line, in the start-up log once the session has started (or, for a
// tool reading the file, to the sysop at once).
void config_unread_value(const char* keyword, const char* value, const char* note);

// Up to three numbers separated by ':', '.' or ',' from *pos on; moves *pos behind them.
void get_next_time(const char** pos);
extern std::uint16_t _gt_val[3];
extern std::uint8_t _gt_num_vals;

// The weekday (0 Sunday to 6 Saturday) whose paging hours count; -1 (the default) takes it
// from the local date when the file is read.
void config_set_weekday(int weekday);

// The custom drop file described by the configuration (CustomFileName, CustomFileLine).
void custom_file_name(const char* value);
void custom_file_line(const char* value);
void custom_file_close();
bool custom_file_open();
// Lower case, then upper case at the start and after each space; a trailing line feed dropped.
void toname(char* name);
