// The door on two FTN systems on loopback: a caller on one board posts, the board's crashmail
// tosses the door's packet, binkd carries it, the other board's crashmail tosses it into its
// JAM area, and a caller there sees the post in its colours and signature, marked with the
// board it came from; and back. A board whose mailer was down gets the post once it is back;
// a packet tossed twice shows once; two nodes posting in the same second both arrive; the
// sysop's tool takes the area's posts after a toss, and a thousand hostile ones reach the
// wall only as safe posts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ftn/wall_echo.h"
#include "store/datafile.h"
#include "tests/e2e/fullscreen_caller.h"
#include "tests/network/ftn_system.h"
#include "tests/network/two_boards.h"

using fullscreen_e2e::expect_text;
using fullscreen_e2e::menu_shown;
using fullscreen_e2e::Session;
using fullscreen_e2e::shows;
using fullscreen_e2e::Terminal;

namespace {

const std::string ESC = "\x1b";
std::string colour(const std::string& digits) { return ESC + digits + "\r"; }

// A board's door directory: the example BBS directory, its QUIPWALL.CFG set up for the echo.
struct Door {
    harness::TempDir dir{"quipwall-door"};
    std::string config;

    void set_up(const network::FtnSystem& board, const std::string& name) {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
        config = "MAXMESSAGES 11\r\nNOPOST 10\r\nFtnAddress " + board.address() + "\r\nFtnArea " +
                 network::AREA + "\r\nFtnPacketDir " + board.local_dir() + "\r\nFtnJamBase " + board.jam_base() +
                 "\r\nFtnBoardName " + name + "\r\nFtnImport Yes\r\n";
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", config));
    }

    std::string record() const {
        std::string r;
        EXPECT_TRUE(dir.read("QUIPWALL.DAT", r));
        return r;
    }

    // One caller posts: the first line in colour 12, signed with the answer given.
    void post(const std::string& line1, const std::string& line2, char signature) {
        Session caller(dir, Terminal::ansi);
        ASSERT_NO_FATAL_FAILURE(caller.start(50, config));
        harness::VtScreen s;
        ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
        caller.type_with_colours("A" + colour("12") + line1 + "\r" + line2 + "\r" + std::string(1, signature));
        ASSERT_TRUE(caller.until(s, [&] { return s.contains("Is this what you want?"); })) << s.text();
        caller.key("y");
        ASSERT_TRUE(caller.until(s, [&] { return s.contains("Your Message Has Been Posted"); })) << s.text();
        caller.key("k");
        ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
        caller.key("Q");
        EXPECT_EQ(caller.door.wait_exit(10000), 10);
    }

    // A caller looks at the wall: the first block whose header is header, its row.
    int view(harness::VtScreen& s, const std::string& header) {
        Session caller(dir, Terminal::ansi);
        caller.start(50, config);
        int row = -1;
        EXPECT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
        caller.key("V");
        EXPECT_TRUE(caller.until(s, [&] {
            for (int r = 1; r <= s.rows(); ++r)
                if (shows(s, r, 5, header)) row = r;
            return row > 0;
        })) << s.text();
        caller.door.signal(SIGTERM);
        caller.door.wait_exit(10000);
        return row;
    }
};

int count_on(const std::string& record) { return wall_e2e::read16(record, 0); }
std::string from_on(const std::string& record, int slot) { return wall_e2e::text_at(record, wall_e2e::from_at(slot)); }

class DoorEcho : public network::TwoBoards {
protected:
    void SetUp() override {
        network::TwoBoards::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(door_a.set_up(a, "Board A"));
        ASSERT_NO_FATAL_FAILURE(door_b.set_up(b, "Board B"));
    }

    // The sysop's event after a toss: quipwall-sysop network import on the board's door.
    network::Run import_on(const Door& door) {
        return network::run(door.dir.path(), {QUIPWALL_SYSOP_BIN, "--config", door.dir.file("QUIPWALL.CFG"),
                                              "network", "import"},
                            30);
    }

    Door door_a, door_b;
};

}  // namespace

TEST_F(DoorEcho, APostOnEitherBoardIsSeenOnTheOtherInItsColoursAndSignature) {
    ASSERT_NO_FATAL_FAILURE(door_a.post("hello from A", "over the net", '3'));
    ASSERT_NO_FATAL_FAILURE(carry(a, b));
    harness::VtScreen s;
    const int row = door_b.view(s, "Quillfeather@Board A Posted");
    ASSERT_GT(row, 0) << s.text();
    expect_text(s, row + 1, 5, "hello from A", 12);
    expect_text(s, row + 2, 5, "over the net", 12);
    EXPECT_EQ(count_on(door_b.record()), 1);

    // A's own post came back into A's area with the toss: A's next session knows it as its own.
    harness::VtScreen on_a;
    ASSERT_GT(door_a.view(on_a, "Quillfeather Posted"), 0) << on_a.text();
    EXPECT_EQ(count_on(door_a.record()), 1);

    ASSERT_NO_FATAL_FAILURE(door_b.post("and back", "from B", '2'));
    ASSERT_NO_FATAL_FAILURE(carry(b, a));
    const int back = door_a.view(on_a, "Harriet Vole@Board B Posted");
    ASSERT_GT(back, 0) << on_a.text();
    expect_text(on_a, back + 1, 5, "and back", 12);
    const std::string on_b = door_b.record();
    EXPECT_EQ(count_on(on_b), 2) << "B's post is not taken onto B twice";
    const network::Run again = import_on(door_b);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(count_on(door_b.record()), 2);
}

TEST_F(DoorEcho, APostMadeWhileTheOtherMailerIsDownArrivesOnceItIsBack) {
    b.stop_mailer();
    ASSERT_NO_FATAL_FAILURE(door_a.post("while B was down", "queued", '2'));
    ASSERT_NO_FATAL_FAILURE(carry(a, b));
    network::Run r = import_on(door_b);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("took 0"), std::string::npos) << r.output;
    ASSERT_TRUE(b.start_mailer()) << b.log();
    ASSERT_TRUE(a.poll_until_sent(b, 10)) << a.log();
    ASSERT_TRUE(b.toss_inbound().finished);
    r = import_on(door_b);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string record = door_b.record();
    ASSERT_EQ(count_on(record), 1) << r.output;
    EXPECT_EQ(from_on(record, 1), "Harriet Vole@Board A");
}

TEST_F(DoorEcho, APacketTossedTwiceShowsOnce) {
    ASSERT_NO_FATAL_FAILURE(door_a.post("only once", "", '3'));
    std::vector<std::string> packets;
    for (const auto& e : std::filesystem::directory_iterator(a.local_dir())) packets.push_back(e.path());
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(network::run(a.dir(), {"/bin/cp", packets[0], a.local_dir() + "/7fffffff.pkt"}, 10).status, 0);
    ASSERT_NO_FATAL_FAILURE(carry(a, b));
    ASSERT_EQ(import_on(door_b).status, 0);
    ASSERT_EQ(import_on(door_a).status, 0);
    EXPECT_EQ(count_on(door_b.record()), 1);
    EXPECT_EQ(count_on(door_a.record()), 1);
}

TEST_F(DoorEcho, TwoNodesPostingInTheSameSecondBothArrive) {
    // Two callers on two nodes of A confirm their posts at once.
    Session one(door_a.dir, Terminal::ansi), two(door_a.dir, Terminal::ansi);
    ASSERT_NO_FATAL_FAILURE(one.start(50, door_a.config));
    ASSERT_NO_FATAL_FAILURE(two.start(50, door_a.config));
    harness::VtScreen s1, s2;
    ASSERT_TRUE(one.until(s1, [&] { return menu_shown(s1); }));
    ASSERT_TRUE(two.until(s2, [&] { return menu_shown(s2); }));
    one.key("Anode one\r\r1");
    two.key("Anode two\r\r1");
    ASSERT_TRUE(one.until(s1, [&] { return s1.contains("Is this what you want?"); })) << s1.text();
    ASSERT_TRUE(two.until(s2, [&] { return s2.contains("Is this what you want?"); })) << s2.text();
    one.key("y");
    two.key("y");
    ASSERT_TRUE(one.until(s1, [&] { return s1.contains("Your Message Has Been Posted"); }));
    ASSERT_TRUE(two.until(s2, [&] { return s2.contains("Your Message Has Been Posted"); }));
    one.door.signal(SIGTERM);
    two.door.signal(SIGTERM);
    one.door.wait_exit(10000);
    two.door.wait_exit(10000);
    ASSERT_NO_FATAL_FAILURE(carry(a, b));
    const network::Run r = import_on(door_b);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count_on(door_b.record()), 2) << r.output << b.log();
}

TEST_F(DoorEcho, APlainInterBbsOnelinerFromAnotherPackageAppearsOnTheWall) {
    // Debian's crashwrite stands for another package writing the layout: no kludge of ours,
    // pipe colours, its own MSGID.
    const std::string crashwrite = "/usr/bin/crashwrite";
    if (::access(crashwrite.c_str(), X_OK) != 0) GTEST_SKIP() << "crashwrite is not installed";
    ASSERT_TRUE(door_b.dir.write("oneliner.txt",
                                 "Author: Sk8r Boi\rSource: The Rink\rOneliner: |11cool |14board\rOneliner: second\r"));
    const network::Run wrote = network::run(
        b.dir(), {crashwrite, "DIR", b.local_dir(), "FROMNAME", "Sk8r Boi", "FROMADDR", b.address(), "TONAME",
                  "IBBS1LINE", "SUBJECT", "InterBBS Oneliner", "AREA", network::AREA, "ORIGIN", "The Rink", "TEXT",
                  door_b.dir.file("oneliner.txt")},
        10);
    ASSERT_TRUE(wrote.finished && wrote.status == 0) << wrote.output;
    ASSERT_NO_FATAL_FAILURE(carry(b, a));
    harness::VtScreen s;
    const int row = door_a.view(s, "Sk8r Boi@The Rink Posted");
    ASSERT_GT(row, 0) << s.text();
    expect_text(s, row + 1, 5, "cool ", 11);
    expect_text(s, row + 1, 10, "board", 14);
    expect_text(s, row + 2, 5, "second", 14);
}

// A packet that cannot be written leaves the post on the wall and pending; the sysop's tool
// shows it with the reason and, once the directory is there, sends it on to the other board.
TEST_F(DoorEcho, TheSysopsToolShowsTheEchoAndSendsWhatIsPending) {
    const std::string working = door_a.config;
    const std::string missing = a.dir() + "/not-there";
    std::string broken = working;
    broken.replace(broken.find(a.local_dir()), a.local_dir().size(), missing);
    door_a.config = broken + "FtnRefuseBoard Spam Board\r\nFtnRefuseAuthor Troll\r\n";
    ASSERT_NO_FATAL_FAILURE(door_a.post("kept for later", "", '3'));
    EXPECT_EQ(count_on(door_a.record()), 1) << "the post is stored all the same";
    ASSERT_TRUE(door_a.dir.write("QUIPWALL.CFG", door_a.config));
    const auto tool = [&](const std::vector<std::string>& words) {
        std::vector<std::string> args = {QUIPWALL_SYSOP_BIN, "--config", door_a.dir.file("QUIPWALL.CFG"), "network"};
        args.insert(args.end(), words.begin(), words.end());
        return network::run(door_a.dir.path(), args, 30);
    };
    network::Run state = tool({});
    ASSERT_EQ(state.status, 0) << state.output;
    const std::vector<std::string> shown = {"Address:          99:1/100", "Area:             QUIPWALL",
                                            "Posts sent in:    CP437",
                                            "Pending exports:  1 (the oldest from ", missing,
                                            "Last import:      never", "Refused boards:   Spam Board",
                                            "Refused authors:  Troll"};
    for (const std::string& want : shown)
        EXPECT_NE(state.output.find(want), std::string::npos) << want << "\n" << state.output;

    network::Run sent = tool({"send"});
    EXPECT_EQ(sent.status, 5) << "the directory is still missing: " << sent.output;
    EXPECT_NE(sent.output.find("Sent 0, 1 still pending."), std::string::npos) << sent.output;

    door_a.config = working;
    ASSERT_TRUE(door_a.dir.write("QUIPWALL.CFG", door_a.config));
    sent = tool({"send"});
    EXPECT_EQ(sent.status, 0) << sent.output;
    EXPECT_NE(sent.output.find("Sent 1, 0 still pending."), std::string::npos) << sent.output;
    EXPECT_NE(tool({}).output.find("Pending exports:  0"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(carry(a, b));
    const network::Run taken = import_on(door_b);
    EXPECT_EQ(taken.status, 0) << taken.output;
    EXPECT_EQ(from_on(door_b.record(), 1), "Quillfeather@Board A");
    const std::string back = import_on(door_a).output;
    EXPECT_TRUE(back.find("took 0 (") != std::string::npos && back.find("; 1 seen before") != std::string::npos)
        << "A's own post came back into its area and is known: " << back;
    EXPECT_NE(tool({}).output.find("Last import:      "), std::string::npos);
}

TEST_F(DoorEcho, AThousandHostileMessagesReachTheWallOnlyAsSafePosts) {
    ASSERT_NO_FATAL_FAILURE(send_hostile(b, 1000));
    ASSERT_NO_FATAL_FAILURE(carry(b, a));
    const network::Run r = import_on(door_a);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Read 1000"), std::string::npos) << r.output;
    const std::string record = door_a.record();
    ASSERT_EQ(record.size(), wall_e2e::RECORD_SIZE);
    ASSERT_EQ(count_on(record), 11);
    for (int slot = 1; slot <= 11; ++slot) {
        for (const std::size_t at : {wall_e2e::from_at(slot), wall_e2e::line1_at(slot), wall_e2e::line2_at(slot)}) {
            const std::string text = wall_e2e::text_at(record, at);
            for (const char c : text)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << "slot " << slot << ": " << text;
        }
        const int c = wall_e2e::read16(record, wall_e2e::colour_at(slot));
        EXPECT_TRUE(c >= 1 && c <= 15) << "slot " << slot;
    }
    // A caller on A is shown them where the wall's blocks go: no code of theirs moved the
    // cursor, cleared the screen or changed a colour it was not meant to.
    harness::VtScreen s;
    ASSERT_EQ(door_a.view(s, from_on(record, 1) + " Posted"), 8) << s.text();
    for (int slot = 1; slot <= 3; ++slot) {
        const int header = 8 + 5 * (slot - 1);
        EXPECT_TRUE(shows(s, header, 5, from_on(record, slot) + " Posted")) << s.text();
        expect_text(s, header - 1, 3, fullscreen_e2e::frame(), slot);
    }
}
