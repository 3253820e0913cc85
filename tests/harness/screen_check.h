// The strong cross-check of a full-screen session: the screen that the caller's bytes draw
// equals the door's own local screen, cell by cell, characters and colours.
//
// How to use it (an ANSI or AVATAR caller):
//   harness::Caller caller;  caller.avatar = true;          // or caller.ansi = true
//   harness::DoorOptions o;
//   ASSERT_TRUE(harness::console_session(dir, caller, o));  // DOOR32.SYS, socket, console
//                                                           // (after QUIPWALL.CFG is written)
//   harness::DoorProcess door;  ASSERT_TRUE(door.start(o));
//   harness::ScreenPair screens(door, harness::Terminal::avatar);  // Terminal::bbs for ANSI
//   ... door.send(keys); screens.wait_until(...) or door.settle(); ...
//   EXPECT_EQ(screens.differences(), "");                  // after every step worth checking
//   screens.caller().row_text(9) ...                        // what the caller sees
//
// The local screen comes out of the door honestly: a door on a socket line draws it on its
// controlling terminal, the sysop's console, and that drawing is read by a second screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"

namespace harness {

// Options for a door in dir whose caller is on a socket (DOOR32.SYS, written into dir, says
// ANSI or AVATAR from the caller) and whose local screen is drawn on a console of its own,
// which the line SysopConsole, added to dir's QUIPWALL.CFG, asks for: call it once that file
// is written. The test adds option words to options.args after the drop file. False when a
// file could not be written.
bool console_session(const TempDir& dir, const Caller& caller, DoorOptions& options);

struct CellDifference {
    int row, col;
    VtCell a, b;
};

// Cells of rows first_row to last_row that differ in character or attribute. A blank cell
// shows only its background, so two blanks differ only there.
std::vector<CellDifference> compare_screens(const VtScreen& a, const VtScreen& b, int first_row = 1,
                                            int last_row = 23);
// One line per difference, the first max of them: "row 9 col 11: 'x' 07 / 'y' 4F".
std::string describe(const std::vector<CellDifference>& differences, std::size_t max = 12);

// The caller's screen and the sysop's console of one door, kept up with what arrived.
class ScreenPair {
public:
    ScreenPair(DoorProcess& door, Terminal caller_terminal);

    // Feeds both screens what arrived since the last update (reads the door's output first).
    void update();
    // Updates until the caller's screen is as `shown` says, then until the door is quiet on
    // both screens; false when timeout_ms passes first or the door ends.
    bool wait_until(const std::function<bool(const VtScreen&)>& shown, int timeout_ms = 10000);
    // Updates, then compares rows 1-23 (the status line is the sysop's alone): "" when the
    // caller sees exactly the local screen, else the differing cells. Call it after settle(),
    // when the console has caught up.
    std::string differences();

    const VtScreen& caller() const { return caller_; }
    const VtScreen& local() const { return local_; }

private:
    DoorProcess& door_;
    VtScreen caller_, local_;
    std::size_t caller_fed_ = 0, local_fed_ = 0;
};

}  // namespace harness
