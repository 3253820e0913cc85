// End-to-end support for the full-screen interface: a caller's session on an ANSI terminal
// (DOOR.SYS over pipes) or an AVATAR one (DOOR32.SYS over a telnet socket) in a BBS directory
// holding the example display files, and the caller's screen as its terminal draws it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"

namespace fullscreen_e2e {

enum class Terminal { ansi, avatar };

inline std::string terminal_name(Terminal t) { return t == Terminal::ansi ? "ANSI" : "AVATAR"; }
// The caller's terminal that draws what the door sends.
inline harness::Terminal drawn_by(Terminal t) {
    return t == Terminal::avatar ? harness::Terminal::avatar : harness::Terminal::bbs;
}

// The frame line above and below a message, 71 cells from column 3.
inline std::string frame() {
    return std::string(3, '\xC4') + std::string(10, '\xCD') + std::string(22, '\xAE') + "\xE8" +
           std::string(22, '\xAF') + std::string(10, '\xCD') + std::string(3, '\xC4');
}

inline std::string cp437_at(const harness::VtScreen& s, int row, int col, std::size_t n) {
    std::string out;
    for (int c = col; c < col + static_cast<int>(n) && c <= s.cols(); ++c)
        out += static_cast<char>(s.cell(row, c).cp437);
    return out;
}
inline bool shows(const harness::VtScreen& s, int row, int col, const std::string& text) {
    return cp437_at(s, row, col, text.size()) == text;
}
// Every cell of the text at its place, each drawn one in the attribute given.
inline void expect_text(const harness::VtScreen& s, int row, int col, const std::string& text,
                        int attr) {
    EXPECT_EQ(cp437_at(s, row, col, text.size()), text) << "row " << row << ", column " << col;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        EXPECT_EQ(s.cell(row, col + static_cast<int>(i)).attr, attr)
            << "row " << row << ", column " << col + i;
    }
}
inline bool blank(const harness::VtScreen& s, int row, int col) {
    const harness::VtCell c = s.cell(row, col);
    return c.ch == U' ' && c.bg == 0;
}

inline const std::string MENU_PROMPT = "Choose Your Destiny: ";
// The menu with its window, back after a view or a post.
inline bool menu_shown(const harness::VtScreen& s) {
    return shows(s, 9, 30, "QuipWall vs. 2.0b3") && shows(s, 20, 13, MENU_PROMPT);
}

// One caller's session in a BBS directory holding the example display files.
class Session {
public:
    Session(const harness::TempDir& dir, Terminal terminal) : dir_(dir), terminal_(terminal) {}

    // The caller's drop file: DOOR.SYS with ANSI over pipes, or DOOR32.SYS with AVATAR over a
    // telnet socket; words are the option words after it (LOGON).
    void start(int security = 50, const std::string& config = "MAXMESSAGES 11\r\nNOPOST 10\r\n",
               const std::vector<std::string>& words = {}) {
        ASSERT_TRUE(dir_.write("QUIPWALL.CFG", config));
        harness::DoorOptions o;
        o.workdir = dir_.path();
        harness::Caller caller;
        caller.security = security;
        if (terminal_ == Terminal::ansi) {
            ASSERT_TRUE(dir_.write("DOOR.SYS", harness::door_sys(caller)));
            o.args = {dir_.file("DOOR.SYS")};
            o.line = harness::LineKind::pipes;
        } else {
            caller.avatar = true;
            ASSERT_TRUE(dir_.write("DOOR32.SYS", harness::door32_sys(caller, o.socket_fd)));
            o.args = {dir_.file("DOOR32.SYS")};
            o.line = harness::LineKind::socket;
        }
        o.args.insert(o.args.end(), words.begin(), words.end());
        ASSERT_TRUE(door.start(o)) << door.error();
        ASSERT_TRUE(door.wait_for("\x1b[0!", 8000));
    }
    void key(const std::string& keys) { ASSERT_TRUE(door.send(keys)); }
    // Keys of the posting lines as a person types them: after each Escape key the person waits for
    // the colour window it opens before typing on, so that ESC is never taken with the next key
    // for Alt and that key.
    void type_with_colours(const std::string& keys) {
        const std::string window = "Select A Color:";
        std::size_t from = 0;
        for (std::size_t esc = keys.find('\x1b'); esc != std::string::npos; esc = keys.find('\x1b', esc + 1)) {
            // ESC [ and ESC O begin a cursor or function key's sequence, sent whole.
            if (esc + 1 < keys.size() && (keys[esc + 1] == '[' || keys[esc + 1] == 'O')) continue;
            const std::size_t opened = occurrences(window);
            key(keys.substr(from, esc + 1 - from));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (occurrences(window) == opened) {
                ASSERT_LT(std::chrono::steady_clock::now(), end) << "no colour window";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            from = esc + 1;
        }
        if (from < keys.size()) key(keys.substr(from));
    }

    // The caller's screen drawn from the bytes received so far (or their first `length`).
    void render(harness::VtScreen& screen, std::size_t length = std::string::npos) {
        door.output();
        screen.set_terminal(drawn_by(terminal_));
        screen.reset();
        screen.feed(door.log().substr(0, length));
    }
    // Waits until the caller's screen shows what the test looks for, then for the rest of
    // what the door sends at that point.
    bool until(harness::VtScreen& screen, const std::function<bool()>& shown) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        for (;;) {
            render(screen);
            if (shown()) break;
            if (std::chrono::steady_clock::now() > end || door.exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        door.settle(150);
        render(screen);
        return true;
    }

    harness::DoorProcess door;

private:
    std::size_t occurrences(const std::string& text) {
        const std::string& log = door.output();
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    const harness::TempDir& dir_;
    Terminal terminal_;
};

// A BBS directory with the example display files, and the wall put into it.
class FullScreenDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
    }
    void put_wall(const std::vector<wall_e2e::Message>& messages) {
        ASSERT_TRUE(dir.write("QUIPWALL.DAT", wall_e2e::wall_record(messages)));
    }

    harness::TempDir dir;
};

}  // namespace fullscreen_e2e
