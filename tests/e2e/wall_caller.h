// End-to-end support for the wall's sessions: a BBS directory with a plain-ASCII caller's
// DOOR.SYS, the wall file built from its byte layout, the door run over pipes, and the texts
// the caller is meant to receive, written out from the dialogues.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"

namespace wall_e2e {

// QUIPWALL.DAT: one record of 8858 bytes, little-endian, slots 0 to 11.
constexpr std::size_t RECORD_SIZE = 8858;
inline std::size_t colour_at(int slot) { return 2 + 2 * static_cast<std::size_t>(slot); }
inline std::size_t from_at(int slot) { return 26 + 36 * static_cast<std::size_t>(slot); }
inline std::size_t line1_at(int slot) { return 458 + 350 * static_cast<std::size_t>(slot); }
inline std::size_t line2_at(int slot) { return 4658 + 350 * static_cast<std::size_t>(slot); }

struct Message {
    std::string from, line1, line2;
    int colour = 7;
};

inline int read16(const std::string& record, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(record[at]) |
                                     static_cast<unsigned char>(record[at + 1]) << 8);
}
inline std::string text_at(const std::string& record, std::size_t at) {
    return std::string(record.c_str() + at);
}

// A record holding the messages in slots 1 to n, oldest first.
inline std::string wall_record(const std::vector<Message>& messages) {
    std::string record(RECORD_SIZE, '\0');
    const auto put16 = [&](std::size_t at, int v) {
        record[at] = static_cast<char>(v & 0xFF);
        record[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    put16(0, static_cast<int>(messages.size()));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        put16(colour_at(slot), messages[i].colour);
        record.replace(from_at(slot), messages[i].from.size(), messages[i].from);
        record.replace(line1_at(slot), messages[i].line1.size(), messages[i].line1);
        record.replace(line2_at(slot), messages[i].line2.size(), messages[i].line2);
    }
    return record;
}

inline const std::string RN = "\n\r";
inline const std::string MENU_TEXT = "QuipWall menu: [A]dd [V]iew [G]oodbye [Q]uit" + RN;
inline const std::string RIP_MENU_TEXT = "!|*!|c0F!|@0A0AQuipWall RIP menu|\r\n";

inline std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// What a menu pass sends: 11 line ends, then QMENU.ASC as it stands.
inline std::string menu() { return times(RN, 11) + MENU_TEXT; }
inline std::string separator() {
    const std::string half(33, '\xCD');
    return "\xC4\xC4\xC4" + half + " \xE8 " + half + "\xC4\xC4\xC4";
}
inline const std::string CLEAR = "\x0C";  // an ASCII caller's screen is cleared by a form feed
inline const std::string BANNER =
    "=-=-=-=-=-=-=-=-=-=-=-=-=" + RN + "  Get QuipWall vs. 2.0" + RN + "          from" + RN +
    "      Orbel Works" + RN + "=-=-=-=-=-=-=-=-=-=-=-=-=" + RN + "Press A Key" + RN;
inline const std::string PAUSE = RN + RN + std::string(31, ' ') + "SmAsH A Key..." + RN + RN;
inline const std::string ADD_QUESTION = std::string(25, ' ') + "DO YOU WANT TO ADD? [Y/N] ";
inline std::string shown(const std::string& from, const std::string& l1, const std::string& l2) {
    return separator() + RN + "   " + from + " POSTED:" + RN + "     " + l1 + RN + "     " + l2 +
           RN + separator() + RN + RN;
}

// What follows the signature key: the preview and the confirmation question.
inline std::string preview(const std::string& l1, const std::string& l2, const std::string& from) {
    return RN + RN + separator() + RN + "     " + from + " POSTED:" + RN + "     " + l1 + RN +
           "     " + l2 + RN + separator() + RN + RN + "Is this what you want? [Y/N/A] ";
}
// The posting dialogue up to the confirmation question, with the caller's typing echoed.
inline std::string post_dialogue(const std::string& l1, const std::string& l2,
                                 const std::string& from) {
    return CLEAR + RN + RN + RN + std::string(77, '=') + RN + "  ENTER YOUR 2 LINE MESSAGE NOW" +
           RN + RN + "  -> " + l1 + RN + RN + "  -> " + l2 + RN + RN +
           "  How Shall I Identify you?" + RN + "     1 - Anonymous" + RN +
           "     2 - Your Real Name" + RN + "     3 - Your Handle" + RN + RN +
           "   Your Choice: " + preview(l1, l2, from);
}
inline const std::string POSTED_RULE = times("=-", 23) + "=";
inline const std::string POSTED = RN + RN + POSTED_RULE + RN + "        Your Message Has Been Posted" +
                                  RN + POSTED_RULE + RN + "               SmAcK A KeY";
inline const std::string REFUSED =
    CLEAR + RN + RN + RN + "I'm sorry, your security level does not allow posting!" + RN + RN;
// The RIP query, the erase to the end of the line that closes it in every terminal, and the
// text that follows it.
inline const std::string START = CLEAR + "\x1b[0!\x1b[K" + "Detecting Rip";

// One BBS node's directory and a door started in it.
class WallSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        caller.ansi = false;
        config = "MAXMESSAGES 11\r\nNOPOST 10\r\n";
    }

    // Writes the drop file, the configuration and QMENU.ASC (and the wall, when given).
    void prepare() {
        ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(caller)));
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", config));
        ASSERT_TRUE(dir.write("QMENU.ASC", MENU_TEXT));
    }
    void put_wall(const std::vector<Message>& messages) {
        ASSERT_TRUE(dir.write("QUIPWALL.DAT", wall_record(messages)));
    }

    // A door in this directory over pipes, given the drop file's path and the words.
    harness::DoorOptions options(const std::vector<std::string>& words = {},
                                 bool with_drop_path = true) const {
        harness::DoorOptions o;
        o.workdir = dir.path();
        if (with_drop_path) o.args.push_back(dir.file("DOOR.SYS"));
        o.args.insert(o.args.end(), words.begin(), words.end());
        o.line = harness::LineKind::pipes;
        return o;
    }
    // The door's options on the kind of line, in a directory prepared with an empty wall; a
    // caller on a socket gets a DOOR32.SYS that names it.
    harness::DoorOptions options_on(harness::LineKind kind) {
        prepare();
        put_wall({});
        harness::DoorOptions o = options();
        o.line = kind;
        if (kind == harness::LineKind::socket) {
            EXPECT_TRUE(dir.write("DOOR32.SYS", harness::door32_sys(caller, o.socket_fd)));
            o.args = {dir.file("DOOR32.SYS")};
        }
        return o;
    }
    void start(const std::vector<std::string>& words = {}, bool with_drop_path = true) {
        ASSERT_TRUE(door.start(options(words, with_drop_path))) << door.error();
    }
    // Waits for text to arrive after what the test has already looked at.
    void expect_next(const std::string& text, int timeout_ms = 8000) {
        ASSERT_TRUE(door.wait_for(text, timeout_ms, seen)) << "waiting for: " << printable(text)
                                                           << "\nreceived: "
                                                           << printable(door.log().substr(seen));
        seen = door.log().find(text, seen) + text.size();
    }
    void key(const std::string& keys) { ASSERT_TRUE(door.send(keys)); }
    // Past the RIP window: the first menu has arrived.
    void to_menu() { expect_next(START + menu()); }
    int finish() { return door.wait_exit(10000); }

    std::string wall_file() {
        std::string record;
        EXPECT_TRUE(dir.read("QUIPWALL.DAT", record));
        return record;
    }
    // The wall holds one post, of these lines, and no DEL or ESC a caller's keys could leave.
    void expect_only_post(const std::string& line1, const std::string& line2) {
        const std::string record = wall_file();
        ASSERT_EQ(record.size(), RECORD_SIZE);
        EXPECT_EQ(read16(record, 0), 1);
        EXPECT_EQ(text_at(record, line1_at(1)), line1);
        EXPECT_EQ(text_at(record, line2_at(1)), line2);
        EXPECT_EQ(record.find('\x7f'), std::string::npos);
        EXPECT_EQ(record.find('\x1b'), std::string::npos);
    }

    static std::string printable(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (c >= 32 && c < 127) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02X>", c);
                out += hex;
            }
        }
        return out;
    }

    harness::TempDir dir;
    harness::Caller caller;
    std::string config;
    harness::DoorProcess door;
    std::size_t seen = 0;
};

}  // namespace wall_e2e
