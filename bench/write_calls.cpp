// Write system calls per screen of output: a door shows a menu of several screens to a caller
// on pipes, and the kernel's count of the door's write calls (/proc/<pid>/io, syscw) is set
// against the bytes sent. With a transmit buffer of B bytes the aim is one write per full
// buffer plus one per wait for input. Reports, asserts nothing.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/harness/door_process.h"

namespace {

long long write_calls(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (f >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

std::string menu_of(int screens) {
    std::string s;
    for (int line = 0; line < 23 * screens; ++line) {
        s += "Line " + std::to_string(line) + " of the menu " + std::string(60, '.') + "\n\r";
    }
    return s + "End of menu\n\r";
}

void measure(unsigned tx_buf, int screens) {
    harness::TempDir dir;
    harness::Caller caller;
    caller.ansi = false;
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.line = harness::LineKind::pipes;
    std::string config = "MAXMESSAGES 11\r\n";
    if (tx_buf) config += "TransmitBuffer " + std::to_string(tx_buf) + "\r\n";
    dir.write("QUIPWALL.CFG", config);
    dir.write("QMENU.ASC", menu_of(screens));
    dir.write("QUIPWALL.DAT", std::string(8858, '\0'));  // the load writes nothing then
    dir.write("DOOR.SYS", harness::door_sys(caller));
    o.args = {dir.file("DOOR.SYS")};
    harness::DoorProcess door;
    if (!door.start(o) || !door.wait_for("End of menu", 10000)) {
        std::printf("the door did not reach its menu: %s\n", door.error().c_str());
        return;
    }
    door.settle(300);
    long long start_writes = write_calls(door.pid());
    std::size_t start_bytes = door.log().size();

    // One more pass of the menu: a key that views the empty wall, then the way back.
    door.send("V");
    door.settle(500);
    door.send(" ");
    door.settle(500);
    door.send("N");
    door.wait_for("End of menu", 5000, start_bytes);
    door.settle(300);
    long long writes = write_calls(door.pid()) - start_writes;
    std::size_t bytes = door.log().size() - start_bytes;
    door.close_input();
    door.wait_exit(3000);
    if (start_writes < 0) {
        std::printf("no /proc/<pid>/io on this system\n");
        return;
    }
    unsigned buf = tx_buf ? tx_buf : 1024;
    // Waits for input: start-up has the RIP window and the menu; a pass has the banner's key,
    // the offer to post and the menu.
    std::printf("buffer %5u: start-up %6zu bytes in %3lld writes (aim %zu + 2 waits); "
                "a menu pass %6zu bytes in %3lld writes (aim %zu + 3 waits), %.1f writes per "
                "2000-byte screen\n",
                buf, start_bytes, start_writes, start_bytes / buf, bytes, writes, bytes / buf,
                bytes ? static_cast<double>(writes) * 2000.0 / static_cast<double>(bytes) : 0.0);
}

}  // namespace

int main() {
    std::printf("write system calls of the door's process (all descriptors) against bytes to the caller\n");
    for (unsigned tx : {0u, 256u, 4096u}) measure(tx, 3);
    return 0;
}
