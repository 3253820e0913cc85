// Callers on UTF-8 terminals through the built door, on a telnet socket as they call today: the
// screens a UTF-8 terminal draws are, cell for cell and colour for colour, the ones a BBS
// terminal draws for the CP437 bytes of the same session; typed letters and box characters are
// stored as their PC bytes and reach a CP437 caller so; and without the setting a caller
// receives, byte for byte, a session recorded before UTF-8 callers existed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"

namespace {

using harness::Terminal;
using harness::VtScreen;
using wall_e2e::Message;

const std::string BBS = std::string(EXAMPLES_DIR) + "/bbs";

// Messages with the PC set's letters and frame characters in them, as earlier callers left them.
std::vector<Message> wall_messages() {
    return {
        {"J\x81rgen", "|12|Caf\x82 au lait \xC9\xCD\xBB", "|3|\xB3 box \xB3 and \xDB\xB2\xB1\xB0", 7},
        {"Ad\x8Ble", "Se\xA4or \xA8qu\x82 tal?", "Price: \x9C" "5, \xF8" "C: 20\xF8", 12},
        {"Quillfeather", "plain words", "and more of them", 3},
        {"Ren\x82", "fourth message", "past the first pause", 14},
    };
}

bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                                                  : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// One BBS node: the example directory, a wall, and a door for one caller on a telnet socket.
class Node {
public:
    explicit Node(const std::string& wall) {
        EXPECT_TRUE(dir.copy_from(BBS));
        EXPECT_TRUE(dir.write("QUIPWALL.DAT", wall));
    }
    // On a socket the drop file is DOOR32.SYS, else DOOR.SYS; program empty for the built door->
    void start(const std::vector<std::string>& words, const harness::Caller& caller = {},
               harness::LineKind line = harness::LineKind::socket, const char* program = "") {
        harness::DoorOptions o;
        const bool socket = line == harness::LineKind::socket;
        const std::string drop = socket ? "DOOR32.SYS" : "DOOR.SYS";
        ASSERT_TRUE(dir.write(drop, socket ? harness::door32_sys(caller, o.socket_fd)
                                           : harness::door_sys(caller)));
        o.workdir = dir.path();
        o.line = line;
        o.program = program;
        o.args = {dir.file(drop)};
        o.args.insert(o.args.end(), words.begin(), words.end());
        o.env = env;
        door.emplace();
        seen = 0;
        ASSERT_TRUE(door->start(o)) << door->error();
    }
    // Sends keys and waits until `until` has arrived behind the last text waited for, and
    // for quiet.
    void step(const std::string& keys, const std::string& until) {
        if (!keys.empty()) {
            ASSERT_TRUE(door->send(keys));
        }
        ASSERT_TRUE(door->wait_for(until, 8000, seen))
            << "waiting for " << until << "\nreceived: " << door->output().substr(seen);
        seen = door->log().find(until, seen) + until.size();
        door->settle(250, 3000);
    }
    // The sysop's own session on the terminal the door was started on, as the quick start of
    // the README runs one: the example's local DOOR.SYS.
    void start_local() {
        ASSERT_TRUE(harness::copy_file(BBS + "/local/DOOR.SYS", dir.file("DOOR.SYS")));
        harness::DoorOptions o;
        o.workdir = dir.path();
        o.args = {dir.file("DOOR.SYS")};
        door.emplace();
        ASSERT_TRUE(door->start(o)) << door->error();
    }
    // Sends keys and waits until the terminal, drawn as the sysop's console is (UTF-8, only
    // the cells that changed), shows text.
    void step_on_screen(const std::string& keys, const std::string& text) {
        if (!keys.empty()) {
            ASSERT_TRUE(door->send(keys));
        }
        for (int waited = 0;; waited += 50) {
            door->settle(50, 200);
            VtScreen screen(25, 80, Terminal::utf8);
            screen.feed(door->output());
            if (screen.contains(text)) return;
            ASSERT_LT(waited, harness::scaled(8000)) << "waiting for " << text << "\n" << screen.text();
        }
    }
    std::string record() {
        std::string r;
        EXPECT_TRUE(dir.read("QUIPWALL.DAT", r));
        return r;
    }

    harness::TempDir dir;
    std::vector<std::pair<std::string, std::string>> env;  // added to the door's at a start
    std::optional<harness::DoorProcess> door;  // the caller of the last start
    std::size_t seen = 0;
};

// The caller's screens, in the order of one session: keys, then the text that ends the screen,
// and what the UTF-8 terminal then shows.
struct Screen {
    const char* name;
    std::string keys;
    std::string until;
    std::string shows = until;
};

const Screen session_screens[] = {
    {"menu", "", "Choose Your Destiny"},
    {"wall page", "V", "Quillfeather Posted", "Café au lait ╔═╗"},
    {"wall end", " ", "DO YOU WANT TO ADD? "},
    {"posting", "Y", "Enter your 2 line message now:"},
    {"colour window", "Hello \x1b", "Select A Color:", "Colors Available"},
    {"first line typed", "12\rfrom a modern terminal\r", "terminal"},
    {"signature", "and a second line\r", "Your Choice: ", "How do you wish to be Identified?"},
    {"preview", "2", "[Y/N/A] ", "Hello from a modern terminal"},
    {"posted", "Y", "Your Message Has Been Posted"},
    {"menu again", " ", "Choose Your Destiny"},
};

// Cell by cell: character and PC attribute; a few differences are listed.
void expect_same_cells(const VtScreen& bbs, const VtScreen& modern) {
    int differences = 0;
    for (int row = 1; row <= bbs.rows(); ++row)
        for (int col = 1; col <= bbs.cols(); ++col) {
            const harness::VtCell a = bbs.cell(row, col), b = modern.cell(row, col);
            if (a.ch == b.ch && a.attr == b.attr) continue;
            if (++differences <= 5)
                ADD_FAILURE() << "row " << row << " column " << col << ": BBS terminal "
                              << harness::utf8(a.ch) << " attribute " << a.attr
                              << ", UTF-8 terminal " << harness::utf8(b.ch) << " attribute "
                              << b.attr;
        }
    EXPECT_EQ(differences, 0) << "BBS terminal:\n" << bbs.text() << "\nUTF-8 terminal:\n"
                              << modern.text();
}

TEST(Utf8Caller, AnsiScreensAreTheBbsTerminalsCellForCell) {
    const std::string wall = wall_e2e::wall_record(wall_messages());
    Node cp437(wall), utf8(wall);
    cp437.start({});
    utf8.start({"utf8"});
    bool saw_frame = false;
    for (const Screen& s : session_screens) {
        SCOPED_TRACE(s.name);
        cp437.step(s.keys, s.until);
        utf8.step(s.keys, s.until);
        VtScreen bbs(25, 80, Terminal::bbs), modern(25, 80, Terminal::utf8);
        bbs.feed(cp437.door->output());
        modern.feed(utf8.door->output());
        expect_same_cells(bbs, modern);
        EXPECT_TRUE(modern.contains(s.shows)) << modern.text();
        saw_frame = saw_frame || (modern.contains("═««") && modern.contains("«Φ»"));
    }
    EXPECT_TRUE(saw_frame) << "the comparison saw the frame of a message";
    ASSERT_TRUE(utf8.door->send("Q"));
    ASSERT_TRUE(cp437.door->send("Q"));
    EXPECT_EQ(utf8.door->wait_exit(), 10);
    EXPECT_EQ(cp437.door->wait_exit(), 10);
    EXPECT_EQ(utf8.record(), cp437.record()) << "the same post from both callers";
    EXPECT_TRUE(valid_utf8(utf8.door->log())) << "every byte to the UTF-8 caller is UTF-8";
    EXPECT_EQ(utf8.door->log().find("\x1b[0!"), std::string::npos) << "no RIP query";
    EXPECT_NE(cp437.door->log().find("\x1b[0!"), std::string::npos);
}

#ifdef WRITE_LOG_LIB
// The offsets in a caller's stream where a write may end: after a whole UTF-8 character, telnet
// command or escape code.
std::vector<bool> whole_ends(const std::string& s) {
    const auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    std::vector<bool> ends(s.size() + 1, false);
    ends[0] = true;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned c = at(i);
        std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (c == 0xFF) {  // IAC: an option's three bytes, a subnegotiation up to IAC SE, or two
            const unsigned command = at(i + 1);
            n = command >= 0xFB && command <= 0xFE ? 3 : 2;
            if (command == 0xFA) n = s.find("\xFF\xF0", i) + 2 - i;
        } else if (c == 0x1B) {  // ESC, parameters and intermediates, the final byte
            std::size_t j = i + 1;
            if (at(j) == '[') {
                for (++j; at(j) >= 0x20 && at(j) <= 0x3F; ++j) {
                }
            } else {
                while (at(j) >= 0x20 && at(j) <= 0x2F) ++j;
            }
            n = j + 1 - i;
        }
        i = std::min(i + n, s.size());
        ends[i] = true;
    }
    return ends;
}

// What the door's system calls on the line took, one count a line of the write log.
std::vector<std::size_t> write_counts(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::size_t> counts;
    for (std::size_t n; in >> n;) counts.push_back(n);
    return counts;
}
#endif

TEST(Utf8Caller, EveryWriteOfASessionEndsOnAWholeCharacterTelnetCommandOrCode) {
#ifndef WRITE_LOG_LIB
    GTEST_SKIP() << "the sanitizers' runtime must be the first library of the door";
#else
    Node utf8(wall_e2e::wall_record(wall_messages()));
    const std::string log_path = utf8.dir.file("writes.log");
    utf8.env = {{"LD_PRELOAD", WRITE_LOG_LIB}, {"WRITE_LOG", log_path},
                {"WRITE_LOG_FD", std::to_string(harness::DoorOptions{}.socket_fd)}};
    utf8.start({"utf8"});
    for (const Screen& s : session_screens) utf8.step(s.keys, s.until);
    ASSERT_TRUE(utf8.door->send("Q"));
    EXPECT_EQ(utf8.door->wait_exit(), 10);
    const std::string& stream = utf8.door->raw_log();
    const std::vector<std::size_t> counts = write_counts(log_path);
    const std::vector<bool> ends = whole_ends(stream);
    std::size_t at = 0, cut = 0;
    for (std::size_t n : counts) {
        at += n;
        ASSERT_LE(at, stream.size()) << "the writes took more than the caller received";
        if (ends[at]) continue;
        if (++cut > 3) continue;
        std::string around;
        for (std::size_t i = at > 4 ? at - 4 : 0; i < at + 4 && i < stream.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X%s", static_cast<unsigned char>(stream[i]) & 0xFFu,
                          i + 1 == at ? "|" : " ");
            around += hex;
        }
        ADD_FAILURE() << "a write ends at byte " << at << ": " << around;
    }
    EXPECT_EQ(at, stream.size()) << "the write log covers what the caller received";
    EXPECT_EQ(cut, 0u) << "of " << counts.size() << " writes";
    EXPECT_GT(counts.size(), std::size(session_screens) / 2) << "the screens went out in writes of their own";
#endif
}

// A posting from the menu, as each kind of caller goes through it: the screen text each step
// waits for.
struct Posting {
    const char* name;
    bool ansi;
    const char* menu;
    const char* entry;       // the first line's entry is open
    const char* line_taken;  // the first line has been typed
    const char* posted;
};

const Posting postings[] = {
    {"line entry (plain caller)", false, "Your choice: ", "  -> ", "  -> ", "SmAcK A KeY"},
    {"full-screen entry (ANSI caller)", true, "Choose Your Destiny",
     "Enter your 2 line message now:", "ber ╔═╗", "Your Message Has Been Posted"},
};

TEST(Utf8Caller, TypedPcCharactersAreStoredAsTheirBytesAndOthersLeaveNothing) {
    for (const Posting& p : postings) {
        SCOPED_TRACE(p.name);
        Node node(wall_e2e::wall_record({}));
        harness::Caller caller;
        caller.ansi = p.ansi;
        node.start({"UTF8"}, caller);
        node.step("", p.menu);
        node.step("A", p.entry);
        // é's two bytes in two packets, the second after a pause: still one key.
        ASSERT_TRUE(node.door->send("Caf\xC3"));
        node.door->settle(300, 1000);
        node.step("\xA9 über ╔═╗\r", p.line_taken);
        // Outside the PC set: the euro sign and an emoji; then a frame character cut short by d.
        node.step("a€b😀c\xE2\x95" "d\r", "Your Choice: ");
        {
            VtScreen modern(25, 80, Terminal::utf8);
            modern.feed(node.door->output());
            EXPECT_TRUE(modern.contains("-> Café über ╔═╗")) << modern.text();
            EXPECT_TRUE(modern.contains("-> abcd")) << modern.text();
        }
        node.step("1", "[Y/N/A] ");
        node.step("Y", p.posted);
        node.step(" ", p.menu);
        ASSERT_TRUE(node.door->send("Q"));
        EXPECT_EQ(node.door->wait_exit(), 10);
        const std::string record = node.record();
        EXPECT_EQ(wall_e2e::read16(record, 0), 1);
        EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line1_at(1)),
                  "Caf\x82 \x81" "ber \xC9\xCD\xBB");
        EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line2_at(1)), "abcd");

        // The next caller's BBS terminal shows the PC bytes.
        harness::Caller plain;
        plain.ansi = false;
        node.start({}, plain, harness::LineKind::pipes);
        node.step("", "Your choice: ");
        node.step("V", "Press A Key");
        node.step(" ", "DO YOU WANT TO ADD?");
        EXPECT_NE(node.door->log().find("     Caf\x82 \x81" "ber \xC9\xCD\xBB\n\r     abcd\n\r"),
                  std::string::npos);
        ASSERT_TRUE(node.door->send("NQ"));
        EXPECT_EQ(node.door->wait_exit(), 10);
    }
}

// The sysop in a local session types on a UTF-8 terminal too, where the door draws the local
// screen: a character is one key, stored as its PC byte; one the PC set lacks leaves nothing.
TEST(Utf8Console, TheSysopsTypedPcCharactersAreStoredAsTheirBytes) {
    Node node(wall_e2e::wall_record({}));
    node.start_local();
    node.step_on_screen("", "Choose Your Destiny");
    node.step_on_screen("A", "Enter your 2 line message now:");
    ASSERT_TRUE(node.door->send("Caf\xC3"));
    node.door->settle(300, 1000);
    node.step_on_screen("\xA9 über ╔═╗\r", "Café über ╔═╗");
    node.step_on_screen("a€b\r", "Your Choice: ");
    node.step_on_screen("1", "[Y/N/A]");
    node.step_on_screen("Y", "Your Message Has Been Posted");
    node.step_on_screen(" ", "Choose Your Destiny");
    ASSERT_TRUE(node.door->send("Q"));
    EXPECT_EQ(node.door->wait_exit(), 10);
    const std::string record = node.record();
    ASSERT_EQ(wall_e2e::read16(record, 0), 1);
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line1_at(1)), "Caf\x82 \x81" "ber \xC9\xCD\xBB");
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line2_at(1)), "ab");
}

// A plain caller's whole session, on the example directory with the PC set's letters and frames
// on the wall and typed at the prompts (as CP437 and as UTF-8), recorded from the door as it was
// before callers on UTF-8 terminals. To record it anew from another door:
//   QW_RECORD=<file> QW_DOOR=<quipwall binary> e2e_tests --gtest_filter='*Recorded*'
TEST(Utf8Caller, WithoutTheSettingASessionIsTheRecordedOneByteForByte) {
    const std::string recording = std::string(TEST_DATA_DIR) + "/sessions/ascii_cp437.log";
    const char* record_to = std::getenv("QW_RECORD");
    const char* program = std::getenv("QW_DOOR");
    Node node(wall_e2e::wall_record(wall_messages()));
    harness::Caller plain;
    plain.ansi = false;
    node.start({}, plain, harness::LineKind::pipes, program != nullptr ? program : "");
    const Screen steps[] = {
        {"menu", "", "Your choice: "},
        {"banner", "V", "Press A Key"},
        {"wall page", " ", "SmAsH A Key..."},
        {"wall end", " ", "DO YOU WANT TO ADD? [Y/N] "},
        {"menu again", "N", "Your choice: "},
        {"posting", "A", "  -> "},
        {"first line", "Caf\x82 \xC9\xCD\xBB typed in CP437\r", "  -> "},
        {"second line", "Caf\xC3\xA9 \xE2\x95\x94 typed in UTF-8\r", "Your Choice: "},
        {"preview", "3", "[Y/N/A] "},
        {"posted", "Y", "SmAcK A KeY"},
        {"menu at the end", " ", "Your choice: "},
    };
    for (const Screen& s : steps) {
        SCOPED_TRACE(s.name);
        node.step(s.keys, s.until);
    }
    ASSERT_TRUE(node.door->send("G"));
    EXPECT_EQ(node.door->wait_exit(), 11);
    if (record_to != nullptr) {
        std::ofstream(record_to, std::ios::binary) << node.door->log();
        GTEST_SKIP() << "recorded into " << record_to;
    }
    std::ifstream file(recording, std::ios::binary);
    std::string expected{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(expected.empty()) << recording;
    // Since the recording the RIP query is followed by the erase that closes it in a terminal
    // that reads it as unfinished, and both come before "Detecting Rip": the one change in
    // those bytes.
    const std::string recorded = "Detecting Rip\x1b[0!";
    const std::size_t at = expected.find(recorded);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, recorded.size(), "\x1b[0!\x1b[KDetecting Rip");
    EXPECT_EQ(node.door->log(), expected);
}

}  // namespace
