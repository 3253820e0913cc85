// Unit-test support: DoorTest, the session fixture on the recorded line.
#include "tests/support/door_test.h"

#include "kit/line.h"

void DoorTest::SetUp() { line = recorded_session_begin(); }

void DoorTest::TearDown() {
    recorded_session_end();
    line = nullptr;
}

std::string DoorTest::take_sent() {
    kit::tx_flush();
    std::string out;
    out.swap(line->sent);
    return out;
}
