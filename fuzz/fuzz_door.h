// What every fuzz target shares: a scratch directory to run in, files written from the input,
// a recorded door session, and the checks of what must always hold after a reader has run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/recording_line.h"

namespace fuzz {

// Changes into a fresh directory (made at the first call, on a memory file system where there
// is one), where every target's files live, and puts the wall's settings back to their start.
void enter_scratch_dir();
void write_file(const char* name, std::string_view data);
void remove_file(const char* name);

// A recorded session for one input, ended however the door left it.
class Session {
public:
    enum class Terminal { ascii, ansi, avatar };
    explicit Session(Terminal terminal);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    FakeLine& line() { return *line_; }
    // Everything sent so far (the transmit buffer flushed first).
    const std::string& sent();

private:
    FakeLine* line_;
};
Session::Terminal terminal_of(std::uint8_t byte);

// The wall's record in memory (fileptr) for one input, as the door's start-up gives it; freed at
// the end whether the door freed it on its way out or not.
class WallRecord {
public:
    WallRecord();
    ~WallRecord();
    WallRecord(const WallRecord&) = delete;
    WallRecord& operator=(const WallRecord&) = delete;
};

// Whether a text field ends within its size.
template <std::size_t N>
bool terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// Aborts (a finding) unless every text field of od_control ends within its size.
void check_control_fields();

// Aborts unless every byte below 32 (and DEL) in what the door sent belongs to the door's own
// codes for that terminal: CR, LF, FF and BS, ANSI sequences (ESC [ parameters final), and for
// AVATAR the ^V commands with their argument bytes and ^Y repeats. A control byte from a stored
// or typed text that reached the caller as it stands fails this.
void check_only_door_codes(std::string_view sent, Session::Terminal terminal);

// Aborts with the message when the condition does not hold: a finding in every build type.
void require(bool condition, const char* what);

}  // namespace fuzz
