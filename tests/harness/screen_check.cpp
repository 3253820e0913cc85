// The cross-check of the caller's screen against the door's local screen.
#include "tests/harness/screen_check.h"

#include <chrono>
#include <cstdio>

namespace harness {

namespace {

bool same_cell(const VtCell& a, const VtCell& b) {
    if (a.ch != b.ch) return false;
    // The mask 0x70 keeps the three background bits, so on a blank the foreground, bold and bit 7
    // do not count: 07 and 8F match, 07 and 17 do not.
    if (a.ch == U' ') return (a.attr & 0x70) == (b.attr & 0x70);
    return a.attr == b.attr;
}

}  // namespace

bool console_session(const TempDir& dir, const Caller& caller, DoorOptions& options) {
    options = DoorOptions{};
    // A remote session draws its console only where the configuration asks for one.
    std::string config;
    dir.read("QUIPWALL.CFG", config);  // none yet: the line alone
    // The CR LF in front ends a last line that has no line end of its own, which would otherwise
    // run into the added word.
    if (!dir.write("QUIPWALL.CFG", config + "\r\nSysopConsole\r\n")) return false;
    // The drop file names the descriptor held in options.socket_fd at this moment; if a test
    // changed it later, the two would no longer agree.
    if (!dir.write("DOOR32.SYS", door32_sys(caller, options.socket_fd))) return false;
    options.workdir = dir.path();
    options.args = {dir.file("DOOR32.SYS")};
    options.line = LineKind::socket;
    options.console = true;
    return true;
}

std::vector<CellDifference> compare_screens(const VtScreen& a, const VtScreen& b, int first_row,
                                            int last_row) {
    std::vector<CellDifference> out;
    for (int row = first_row; row <= last_row; ++row)
        for (int col = 1; col <= a.cols(); ++col) {
            const VtCell ca = a.cell(row, col), cb = b.cell(row, col);
            if (!same_cell(ca, cb)) out.push_back({row, col, ca, cb});
        }
    return out;
}

std::string describe(const std::vector<CellDifference>& differences, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < differences.size() && i < max; ++i) {
        const CellDifference& d = differences[i];
        char line[96];
        std::snprintf(line, sizeof line, "row %d col %d: '%s' %02X / '%s' %02X\n", d.row, d.col,
                      utf8(d.a.ch).c_str(), d.a.attr, utf8(d.b.ch).c_str(), d.b.attr);
        out += line;
    }
    // With 15 differences and a max of 12 the last line reads "... 3 more".
    if (differences.size() > max) out += "... " + std::to_string(differences.size() - max) + " more\n";
    return out;
}

ScreenPair::ScreenPair(DoorProcess& door, Terminal caller_terminal)
    : door_(door), caller_(25, 80, caller_terminal), local_(25, 80, Terminal::utf8) {}

void ScreenPair::update() {
    const std::string& log = door_.output();
    // Feeds only the bytes past caller_fed_, since feeding them again would draw them twice. The
    // log may only grow: substr throws once the offset lies past its end.
    caller_.feed(std::string_view(log).substr(caller_fed_));
    caller_fed_ = log.size();
    const std::string& console = door_.console_log();
    local_.feed(std::string_view(console).substr(local_fed_));
    local_fed_ = console.size();
}

bool ScreenPair::wait_until(const std::function<bool(const VtScreen&)>& shown, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled(timeout_ms));
    // The screen is tested before the clock and the door's end, so a door that drew what was
    // wanted and then exited still counts.
    for (update(); !shown(caller_); update()) {
        if (std::chrono::steady_clock::now() > end || door_.exited()) return false;
        door_.settle(30, 30);
    }
    // shown is not asked again after this, so true means that the screen matched once, not that it
    // still does.
    door_.settle(300);
    update();
    return true;
}

std::string ScreenPair::differences() {
    update();
    return describe(compare_screens(caller_, local_));
}

}  // namespace harness
