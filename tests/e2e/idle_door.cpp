// A door waiting at the menu with nothing to do sleeps until a watch is due (the caller's next
// minute, the inactivity warning), so over a few seconds of a caller who types nothing the
// process is not woken at all.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

// The times the process has been put back to run since it started: it slept and was woken
// (voluntary) or was put aside and taken up again (involuntary). -1 when it cannot be read.
long wake_ups(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long total = -1;
    while (std::getline(status, line)) {
        for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.rfind(key, 0) != 0) continue;
            total = (total < 0 ? 0 : total) + std::stol(line.substr(std::string(key).size()));
        }
    }
    return total;
}

class IdleDoor : public WallSession {};

TEST_F(IdleDoor, AtTheMenuItIsNotWokenWhileNothingIsDue) {
    prepare();
    put_wall({});
    start();
    to_menu();
    door.settle(300, 3000);
    const long before = wake_ups(door.pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const long after = wake_ups(door.pid());
    // A wait of a second at a time would wake it four times here.
    EXPECT_LE(after - before, 1) << "woken while idle";
    key("Q");
    EXPECT_EQ(finish(), 10);
}

}  // namespace
}  // namespace wall_e2e
