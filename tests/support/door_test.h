// Unit-test support: DoorTest, the fixture of a kit session on a recorded line (FakeLine) with
// the test clock, for the tests of the door's operations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/doorkit.h"
#include "tests/support/recording_line.h"

// A door session on a FakeLine; terminal kind set per test.
class DoorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void ansi() { od_control.user_ansi = TRUE; od_control.user_avatar = FALSE; }
    void avatar() { od_control.user_ansi = TRUE; od_control.user_avatar = TRUE; }
    void ascii() { od_control.user_ansi = FALSE; od_control.user_avatar = FALSE; }
    // Everything sent since the last call (flushes the transmit buffer first).
    std::string take_sent();
    // Ends this session and opens a fresh one on a new line, as for the next caller.
    void fresh_session() {
        DoorTest::TearDown();
        DoorTest::SetUp();
    }
    // Keys as the caller's terminal sends them, all at once (a key sequence, Alt and a letter).
    void type(const std::string& keys) { line->incoming += keys; }
    // Keys as a person types them, where it matters: each ESC that begins no key sequence is
    // the Escape key alone, and what follows it comes after a person's pause.
    void type_by_hand(const std::string& keys);
    FakeLine* line = nullptr;
};
