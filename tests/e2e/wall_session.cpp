// The door's start and end as a BBS sees them: the wall file a fresh directory gets, the
// command line without words, the RIP query and the terminal kind it decides, LOGON starts,
// and the errorlevels of good-bye and quit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

using Clock = std::chrono::steady_clock;

TEST_F(WallSession, FreshDirectoryGetsAnEmptyWallFile) {
    prepare();
    start();
    to_menu();
    key("q");
    EXPECT_EQ(finish(), 10);
    const std::string record = wall_file();
    EXPECT_EQ(record.size(), RECORD_SIZE);
    EXPECT_EQ(read16(record, 0), 0);
}

TEST_F(WallSession, GoodbyeHangsUpWithElevenQuitLeavesWithTen) {
    struct Case {
        const char* key;
        int errorlevel;
    };
    for (const Case c : {Case{"G", 11}, Case{"3", 11}, Case{"Q", 10}, Case{"4", 10}}) {
        SCOPED_TRACE(c.key);
        harness::DoorProcess run;
        prepare();
        ASSERT_TRUE(run.start(options())) << run.error();
        ASSERT_TRUE(run.wait_for(START + menu(), 8000));
        ASSERT_TRUE(run.send(c.key));
        EXPECT_EQ(run.wait_exit(10000), c.errorlevel);
        // The screen is cleared on the way out.
        EXPECT_EQ(run.log(), START + menu() + CLEAR);
    }
}

TEST_F(WallSession, KeysOutsideTheMenuAreIgnored) {
    prepare();
    start();
    to_menu();
    key("xz9 \r");
    key("Q");
    EXPECT_EQ(finish(), 10);
    EXPECT_EQ(door.log(), START + menu() + CLEAR);
}

TEST_F(WallSession, NoWordsGiveTheNoteThenTheKitLooksForADropFile) {
    // Without a drop file anywhere the kit's critical error ends the start with errorlevel 0.
    ASSERT_TRUE(dir.write("QUIPWALL.CFG", config));
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.line = harness::LineKind::pipes;
    o.env = {{"RA", ""}, {"QUICK", ""}, {"PCB", ""}, {"BBS", ""}};
    ASSERT_TRUE(door.start(o)) << door.error();
    EXPECT_EQ(door.wait_exit(10000), 0);
    const std::string out = door.log();
    EXPECT_EQ(out.rfind("You need to have parameters!", 0), 0u) << printable(out);
    EXPECT_NE(out.find("Critical Error [Door Kit]: Unable to read door information (drop) file."),
              std::string::npos)
        << printable(out);
}

TEST_F(WallSession, ADropFilePathTooLongForItsFieldIsRefusedNotCut) {
    // Cut at 59 characters, this path would name the drop file of another directory.
    prepare();
    const std::string path = dir.path() + "/" + std::string(60, 'n') + "/DOOR.SYS";
    ASSERT_GE(path.size(), 60u);
    harness::DoorOptions o = options({}, false);
    o.args = {path};
    ASSERT_TRUE(door.start(o)) << door.error();
    EXPECT_EQ(door.wait_exit(10000), 0);
    EXPECT_EQ(door.log(), "The drop file's path is longer than 59 characters!\n");
    std::string wall;
    EXPECT_FALSE(dir.read("QUIPWALL.DAT", wall)) << "no session was started";
}

TEST_F(WallSession, NoWordsWithADropFileInTheDirectoryStartsTheSession) {
    prepare();
    start({}, false);
    expect_next("You need to have parameters!" + START + menu());
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(WallSession, NoMemoryForTheWallEndsWith12BeforeAnythingElse) {
#ifndef NO_RECORD_MEMORY_LIB
    GTEST_SKIP() << "the sanitizers' runtime must be the first library of the door";
#else
    prepare();
    harness::DoorOptions o = options();
    o.env = {{"LD_PRELOAD", NO_RECORD_MEMORY_LIB}};
    ASSERT_TRUE(door.start(o)) << door.error();
    EXPECT_EQ(door.wait_exit(10000), 12);
    // The note is the door's standard output, here the caller's pipe; no session was opened,
    // so nothing else reaches the caller and the wall file is never made.
    EXPECT_EQ(door.log(), "Not enough memory available for QUIPWALL to run!\n");
    std::string wall;
    EXPECT_FALSE(dir.read("QUIPWALL.DAT", wall));
#endif
}

// With QMENU.RIP beside QMENU.ASC, the menu file the caller receives tells which terminal
// kind the door settled on.
class RipDetection : public WallSession {
protected:
    void prepare_rip() {
        prepare();
        ASSERT_TRUE(dir.write("QMENU.RIP", RIP_MENU_TEXT));
    }
};

TEST_F(RipDetection, AnAnswerWithRipscripTakesTheRipPath) {
    prepare_rip();
    start();
    expect_next(START);
    key("RIPSCRIP015400");
    expect_next(RIP_MENU_TEXT);
    EXPECT_EQ(door.log().find(MENU_TEXT), std::string::npos);
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(RipDetection, AnAnswerAfterTypedKeysIsStillFound) {
    prepare_rip();
    start();
    expect_next(START);
    key(std::string(40, 'x') + "RIPSCRIP015410");
    expect_next(RIP_MENU_TEXT);
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(RipDetection, NoAnswerOrAnotherAnswerKeepsTheDropFilesChoice) {
    for (const std::string& answer : {std::string(), std::string("\x1b[?1;0c"),
                                     std::string("RIPSCRI")}) {
        SCOPED_TRACE(printable(answer));
        harness::DoorProcess run;
        prepare_rip();
        ASSERT_TRUE(run.start(options())) << run.error();
        ASSERT_TRUE(run.wait_for(START, 8000));
        if (!answer.empty()) {
            ASSERT_TRUE(run.send(answer));
        }
        ASSERT_TRUE(run.wait_for(START + menu(), 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        EXPECT_EQ(run.log(), START + menu() + CLEAR);
    }
}

TEST_F(RipDetection, AnAnsiCallerGetsRipOnlyWhenTheTerminalSaysSo) {
    caller.ansi = true;
    const std::string ansi_menu = "\x1b[1;36mQuipWall ANSI menu\x1b[0m\r\n";
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        harness::DoorProcess run;
        prepare_rip();
        ASSERT_TRUE(dir.write("QMENU.ANS", ansi_menu));
        ASSERT_TRUE(run.start(options())) << run.error();
        ASSERT_TRUE(run.wait_for("\x1b[0!\x1b[KDetecting Rip", 8000));
        if (answers) {
            ASSERT_TRUE(run.send("RIPSCRIP015400"));
        }
        const std::string& expected = answers ? RIP_MENU_TEXT : ansi_menu;
        ASSERT_TRUE(run.wait_for(expected, 8000)) << printable(run.log());
        EXPECT_EQ(run.log().find(answers ? ansi_menu : RIP_MENU_TEXT), std::string::npos);
        ASSERT_TRUE(run.send("Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
    }
}

TEST_F(RipDetection, TheWindowLastsBetweenOneAndTwoSeconds) {
    prepare();
    start();
    expect_next(START);
    const auto asked = Clock::now();
    expect_next(RN);  // the menu's first line end follows the window
    const auto waited = Clock::now() - asked;
    // The window ends when the clock's second has moved on by two: 1 to 2 s, plus the
    // scheduling slack of a loaded test machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LE(waited, std::chrono::milliseconds(3500));
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(RipDetection, KeysTypedInTheWindowAreTakenByIt) {
    prepare();
    start();
    expect_next(START);
    key("Q");  // swallowed by the detection
    expect_next(menu());
    door.settle(300, 2000);
    EXPECT_FALSE(door.exited());
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(WallSession, LogonShowsTheWallOnceAndEndsWithTen) {
    prepare();
    put_wall({{"Ada", "first", "line"}});
    for (const char* spelling : {"logon", "Logon"}) {
        SCOPED_TRACE(spelling);
        harness::DoorProcess run;
        ASSERT_TRUE(run.start(options({"NOFOSSIL", spelling}))) << run.error();
        const std::string view = START + CLEAR + BANNER;
        ASSERT_TRUE(run.wait_for(view, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send(" "));
        ASSERT_TRUE(run.wait_for(view + shown("Ada", "first", "line") + ADD_QUESTION, 8000));
        ASSERT_TRUE(run.send("n"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        EXPECT_EQ(run.log(), view + shown("Ada", "first", "line") + ADD_QUESTION + CLEAR);
    }
}

// The command line as BBS packages give it: the apostrophe path, the mode word in any case and
// place from the second to the tenth word, and port words that leave the session as it is.
TEST_F(WallSession, CommandLineWordsGiveThePathAndTheMode) {
    struct Case {
        const char* name;
        std::string first;               // the drop file, written with apostrophes
        std::vector<std::string> words;  // the second word on
        bool logon;
    };
    std::string apostrophes = dir.path() + "'node'DOOR.SYS";
    for (char& c : apostrophes)
        if (c == '/') c = '\'';
    std::vector<std::string> tenth(8, "NOFOSSIL");
    tenth.push_back("lOgOn");
    const Case cases[] = {
        {"apostrophes in a relative path", "node'DOOR.SYS", {}, false},
        {"apostrophes for every separator", apostrophes, {}, false},
        {"LOGON as the second word", "node'DOOR.SYS", {"LOGON"}, true},
        {"logon as the tenth word", "node'DOOR.SYS", tenth, true},
        {"LOGONS is no mode word", "node'DOOR.SYS", {"LOGONS"}, false},
        {"port words and ignored words", "node'DOOR.SYS",
         {"l:19200", "irq:5", "ADDRESS:1016", "address:1016", "nofossil", "SPEED"}, false},
    };
    ASSERT_LE(apostrophes.size(), 59u) << "the first word must fit info_path";
    ASSERT_TRUE(dir.write("QUIPWALL.CFG", config));
    ASSERT_TRUE(dir.write("QMENU.ASC", MENU_TEXT));
    // The drop file lies only in node/: without the apostrophes turned into separators the
    // kit would find none and end the start with errorlevel 0.
    ASSERT_EQ(::mkdir(dir.file("node").c_str(), 0755), 0);
    ASSERT_TRUE(dir.write("node/DOOR.SYS", harness::door_sys(caller)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::DoorProcess run;
        harness::DoorOptions o;
        o.workdir = dir.path();
        o.args = {c.first};
        o.args.insert(o.args.end(), c.words.begin(), c.words.end());
        o.line = harness::LineKind::pipes;
        ASSERT_TRUE(run.start(o)) << run.error();
        if (c.logon) {
            ASSERT_TRUE(run.wait_for(START + CLEAR + BANNER, 8000)) << printable(run.log());
            ASSERT_TRUE(run.send(" "));
            ASSERT_TRUE(run.wait_for(ADD_QUESTION, 8000)) << printable(run.log());
            ASSERT_TRUE(run.send("N"));
            EXPECT_EQ(run.wait_exit(10000), 10);
            EXPECT_EQ(run.log(), START + CLEAR + BANNER + ADD_QUESTION + CLEAR);
        } else {
            ASSERT_TRUE(run.wait_for(START + menu(), 8000)) << printable(run.log());
            ASSERT_TRUE(run.send("Q"));
            EXPECT_EQ(run.wait_exit(10000), 10);
            EXPECT_EQ(run.log(), START + menu() + CLEAR);
        }
    }
}

TEST_F(WallSession, LogonAtTheEleventhWordIsIgnored) {
    prepare();
    std::vector<std::string> words;
    for (int i = 2; i <= 10; ++i) words.push_back("NOFOSSIL");
    words.push_back("LOGON");
    start(words);
    to_menu();
    key("Q");
    EXPECT_EQ(finish(), 10);
}

}  // namespace
}  // namespace wall_e2e
