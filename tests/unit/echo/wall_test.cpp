// The wall on the echo: a post made here saved with its MSGID serial and packet (or kept
// pending when the packet cannot be written, the post still stored, and sent first by the
// next post); the area's messages taken from a JAM base in the order they arrived, a batch
// at a time, skipping what was seen and what the sysop refuses, and on a full wall keeping
// what is older than the oldest shown in the history only; a locked base skipped by a
// session; hostile messages stored only as safe posts; the base's position moved only once
// the wall is saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftn/jam.h"
#include "ftn/wall_echo.h"
#include "store/recordfile.h"
#include "tests/harness/other_node_lock.h"
#include "tests/support/packet_messages.h"
#include "tests/support/jam_memory.h"
#include "tests/unit/store_fixture.h"
#include "history/record.h"
#include "wall/history_settings.h"
#include "echo/export.h"
#include "echo/import.h"
#include "wall/net_settings.h"
#include "echo/state.h"
#include "wall/stored_line.h"
#include "wall/wallfile.h"

using store_test::seeded_wall;
using store_test::slot_from;

namespace {

std::string text_of(const char* field, std::size_t cap) { return std::string(field, strnlen(field, cap)); }

std::vector<history::Entry> history_entries(const std::string& bytes) {
    std::vector<history::Entry> out;
    history::scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  [&](const history::Entry& e, std::size_t, std::size_t) { out.push_back(e); });
    return out;
}

void no_pause(int) {}
void no_locks() {}
constexpr wallfile::Hooks QUICK{no_pause, no_locks};

// Every post of a packet file, as a board reading it takes it.
std::vector<ftn::NetPost> posts_of_packet(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<ftn::NetPost> out;
    packet_test::messages_of_packet(bytes, [&](const ftn::ArrivedMessage& m) {
        ftn::NetPost p;
        if (ftn::post_from_message(m, 4102444800, p)) out.push_back(p);
        return true;
    });
    return out;
}

class NetWallTest : public store_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        saved_net_ = net_settings;
        saved_history_ = history_settings;
        history_settings = HistorySettings{};
        net_settings = NetSettings{};
        maxMsgNum = 11;
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"FTNADDRESS", "99:1/100"},
                 {"FTNAREA", "QUIPWALL"},
                 {"FTNPACKETDIR", (dir_ / "out").string()},
                 {"FTNJAMBASE", (dir_ / "quipwall").string()},
                 {"FTNBOARDNAME", "Board A"},
                 {"FTNIMPORT", "Yes"}}) {
            std::string keyword = k, value = v;
            progReg(keyword.data(), value.data());
        }
        std::filesystem::create_directory(dir_ / "out");
        write_wall(fileStruct{});
    }
    void TearDown() override {
        net_settings = saved_net_;
        history_settings = saved_history_;
        StoreTest::TearDown();
    }

    std::vector<std::string> packets() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "out")) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The base's four files from a base laid out in memory (no .jlr when lastread is false).
    void write_base(const jam_test::MemoryJam& base, bool lastread = true) const {
        const std::string stem = (dir_ / "quipwall").string();
        std::ofstream(stem + ".jhr", std::ios::binary | std::ios::trunc) << base.header;
        std::ofstream(stem + ".jdt", std::ios::binary | std::ios::trunc) << base.text;
        std::ofstream(stem + ".jdx", std::ios::binary | std::ios::trunc) << base.index;
        if (lastread) std::ofstream(stem + ".jlr", std::ios::binary | std::ios::trunc) << base.lastread;
    }

    echo::NetImport import_now(std::int64_t now = 1900000000) {
        return echo::net_import((dir_ / "QUIPWALL.DAT").c_str(), net_settings, QUICK, now);
    }

    fileStruct wall() const {
        fileStruct rec{};
        EXPECT_TRUE(wall_record(rec));
        return rec;
    }

private:
    NetSettings saved_net_;
    HistorySettings saved_history_;
};

jam_test::NewMessage oneliner(const std::string& author, const std::string& line, std::uint32_t written,
                              const std::string& msgid, const std::string& source = "Board B") {
    jam_test::NewMessage m;
    m.from = author;
    m.msgid = msgid;
    m.date_written = written;
    m.text = "Author: " + author + "\rSource: " + source + "\rOneliner: " + line + "\r";
    return m;
}

}  // namespace

// The keywords as QUIPWALL.CFG gives them; nothing goes out or comes in without them, and a
// value that is not whole or not an address keeps the one in force.
TEST(NetKeywords, EachKeywordIsTakenOnlyWhole) {
    const NetSettings saved = net_settings;
    struct Case {
        const char* keyword;
        const char* value;
        const char* check;  // what the settings hold afterwards, as "field=value"
    };
    const std::string long_path(300, 'p');
    const Case cases[] = {
        {"FTNADDRESS", "99:1/100", "address=99:1/100"},
        {"FTNADDRESS", "2:5020/1042.7@fidonet", "address=2:5020/1042.7"},
        {"FTNADDRESS", "1:2", "address="},
        {"FTNADDRESS", "0:1/2", "address="},
        {"FTNAREA", " QUIPWALL ", "area=QUIPWALL"},
        {"FTNAREA", "TWO WORDS", "area="},
        {"FTNPACKETDIR", long_path.c_str(), "packets="},
        {"FTNPASSWORD", "secret", "password=secret"},
        {"FTNPASSWORD", "ninechars", "password="},
        {"FTNIMPORT", "yes", "import=1"},
        {"FTNIMPORT", "maybe", "import=0"},
        {"FTNREFUSEBOARD", "99:1/300", "refused=99:1/300"},
        {"FTNREFUSEAUTHOR", "Spammer", "refused=Spammer"},
    };
    for (const Case& c : cases) {
        net_settings = NetSettings{};
        std::string keyword = c.keyword, value = c.value;
        progReg(keyword.data(), value.data());
        const NetSettings& s = net_settings;
        char address[ftn::ADDRESS_TEXT] = {};
        if (s.has_address) ftn::format_address(s.address, address, sizeof address);
        const std::string field = std::string(c.check).substr(0, std::string(c.check).find('='));
        std::string got;
        if (field == "address") got = address;
        else if (field == "area") got = s.area;
        else if (field == "packets") got = s.packet_dir;
        else if (field == "password") got = s.password;
        else if (field == "import") got = s.import ? "1" : "0";
        else if (s.refused_board_count > 0) got = s.refused_boards[0].data();
        else if (s.refused_author_count > 0) got = s.refused_authors[0].data();
        EXPECT_EQ(field + "=" + got, c.check) << c.keyword << " " << c.value;
        EXPECT_FALSE(net_exports(s) || net_imports(s)) << "one keyword alone sends or takes nothing";
    }
    net_settings = saved;
}

TEST(NetKeywords, RefusalsMatchABoardByNameOrAddressAndAnAuthorByName) {
    NetSettings s;
    std::string board = "FTNREFUSEBOARD", author = "FTNREFUSEAUTHOR";
    const NetSettings saved = net_settings;
    net_settings = NetSettings{};
    for (const char* v : {"Spam Board", "99:1/666"}) {
        std::string value = v;
        progReg(board.data(), value.data());
    }
    std::string who = "Troll";
    progReg(author.data(), who.data());
    s = net_settings;
    net_settings = saved;
    ftn::Address bad, good;
    ASSERT_TRUE(ftn::parse_address("99:1/666", bad));
    ASSERT_TRUE(ftn::parse_address("99:1/200", good));
    struct Case {
        const char* board;
        const ftn::Address* origin;
        const char* author;
        bool refused;
    };
    const Case cases[] = {
        {"spam board", &good, "Jo", true},  {"Other", &bad, "Jo", true},   {"Other", &good, "troll", true},
        {"Other", &good, "Jo", false},      {"", nullptr, "Jo", false},    {"Spam Boards", &good, "Trolls", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net_refused(s, c.board, c.origin, c.author), c.refused) << c.board << " / " << c.author;
}

// A post saved here goes out as one packet that another board reads back as the post, with a
// serial kept beside the wall and known as seen; two posts never share a serial.
TEST_F(NetWallTest, ASavedPostGoesOutAsOnePacketWithItsOwnSerial) {
    post_ident = '3';
    ASSERT_TRUE(saveFile("Quill", "hello |12|there", "second", 4));
    post_ident = '1';
    ASSERT_TRUE(saveFile("ANONYMOUS", "again", "", 9));
    const auto names = packets();
    ASSERT_EQ(names.size(), 2u);
    std::vector<ftn::NetPost> sent;
    for (const std::string& n : names)
        for (const ftn::NetPost& p : posts_of_packet(n)) sent.push_back(p);
    ASSERT_EQ(sent.size(), 2u);
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.msgid < b.msgid; });
    EXPECT_TRUE(sent[0].restored);
    EXPECT_STREQ(sent[0].post.from, "Quill");
    EXPECT_STREQ(sent[0].post.line1, "hello |12|there");
    EXPECT_EQ(sent[0].post.colour, 4);
    EXPECT_EQ(sent[0].post.signed_as, ftn::Signed::handle);
    EXPECT_STREQ(sent[0].source, "Board A");
    EXPECT_EQ(sent[1].post.signed_as, ftn::Signed::anonymous);
    EXPECT_NE(sent[0].msgid, sent[1].msgid);
    const std::string wall_path = (dir_ / "QUIPWALL.DAT").string();
    const ftn::SeenSet seen = echo::state::read_seen(wall_path.c_str());
    for (const ftn::NetPost& p : sent) EXPECT_TRUE(ftn::seen(seen, ftn::msgid_key(p.msgid))) << p.msgid;
    char last[16];
    std::snprintf(last, sizeof last, "%08x", echo::state::read_state(wall_path.c_str()).serial);
    EXPECT_NE(sent[1].msgid.find(last), std::string::npos) << "the serial beside the wall is the last one given";
    EXPECT_EQ(wall().numOfRecs, 2);
}

// The door's own message, read by a package that knows nothing of the QUIPWALL kludge, is a
// post in the inter-BBS layout with the same sender, lines and colours.
TEST_F(NetWallTest, TheDoorsOwnExportReadsAsThePlainLayout) {
    post_ident = '3';
    ASSERT_TRUE(saveFile("Quill", "|12|red then |14|yellow", "more", 9));
    std::ifstream in(packets().at(0), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<ftn::ArrivedMessage> arrived;
    packet_test::messages_of_packet(bytes, [&](const ftn::ArrivedMessage& m) {
        arrived.push_back(m);
        return true;
    });
    ASSERT_EQ(arrived.size(), 1u);
    ASSERT_FALSE(arrived[0].quipwall.empty()) << "the message carries the kludge";
    arrived[0].quipwall.clear();
    ftn::NetPost p;
    ASSERT_TRUE(ftn::post_from_message(arrived[0], 4102444800, p));
    EXPECT_FALSE(p.restored);
    EXPECT_STREQ(p.post.from, "Quill");
    EXPECT_STREQ(p.source, "Board A");
    EXPECT_EQ(p.post.colour, 12);
    EXPECT_STREQ(p.post.line1, "red then |14|yellow");
    EXPECT_STREQ(p.post.line2, "more") << "the second line goes on in the first's colour, without a code";
}

// A packet directory that cannot be written costs the post nothing: it is on the wall and in
// the history, and its packet waits in the pending file with the reason; the next post sends
// those waiting first, in order, once the directory is there.
TEST_F(NetWallTest, APacketThatCannotBeWrittenKeepsThePostAndWaitsPending) {
    std::filesystem::remove(dir_ / "out");
    post_ident = '2';
    ASSERT_TRUE(saveFile("Harriet", "stored anyway", "", 5));
    EXPECT_EQ(slot_from(wall(), 1), "Harriet");
    EXPECT_EQ(history_entries(history_bytes()).size(), 1u);
    const std::string wall_path = (dir_ / "QUIPWALL.DAT").string();
    auto pending = echo::state::read_pending(wall_path.c_str());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NE(pending[0].reason.find("does not exist (FtnPacketDir)"), std::string::npos) << pending[0].reason;
    ASSERT_TRUE(saveFile("Harriet", "and another", "", 5));
    pending = echo::state::read_pending(wall_path.c_str());
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_NE(pending[0].serial, pending[1].serial);

    // With the directory made, the next post sends those waiting first, then its own.
    std::filesystem::create_directory(dir_ / "out");
    ASSERT_TRUE(saveFile("Harriet", "the third", "", 5));
    EXPECT_TRUE(echo::state::read_pending(wall_path.c_str()).empty());
    std::vector<std::string> lines;
    for (const std::string& name : packets())
        for (const auto& p : posts_of_packet(name)) lines.push_back(p.post.line1);
    EXPECT_EQ(lines, (std::vector<std::string>{"stored anyway", "and another", "the third"}));
}

TEST_F(NetWallTest, AWallWithoutTheKeywordsWritesNothingForTheEcho) {
    net_settings = NetSettings{};
    ASSERT_TRUE(saveFile("Plain", "as ever", "", 7));
    EXPECT_TRUE(packets().empty());
    EXPECT_EQ(other_files(), std::vector<std::string>{"out"});
    EXPECT_FALSE(import_now().ran);
}

// The area's messages join the wall in the order they arrived (the base's order), whatever
// their boards' clocks say; each shows where it came from and goes into the history with it.
TEST_F(NetWallTest, MessagesAreTakenInTheOrderTheyArrivedAndShowTheirBoard) {
    jam_test::MemoryJam base = jam_test::empty_base();
    jam_test::add_message(base, oneliner("Late", "third", 1800000300, "99:1/200 00000003"));
    jam_test::add_message(base, oneliner("Early", "|12first", 1800000100, "99:1/200 00000001"));
    jam_test::add_message(base, oneliner("Middle", "second", 1800000200, "99:1/300 00000001", ""));
    write_base(base);
    const echo::NetImport r = import_now();
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.taken, 3u);
    const fileStruct rec = wall();
    ASSERT_EQ(rec.numOfRecs, 3);
    EXPECT_EQ(slot_from(rec, 1), "Late@Board B");
    EXPECT_EQ(slot_from(rec, 2), "Early@Board B");
    EXPECT_EQ(text_of(rec.line1[2], LINE_SIZE), "first");
    EXPECT_EQ(rec.mesgColor[2], 12);
    EXPECT_EQ(slot_from(rec, 3), "Middle@99:1/300") << "a board that gives no name shows its address";
    const auto entries = history_entries(history_bytes());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::string(entries[1].origin.data()), "Board B (99:1/200)");
    EXPECT_EQ(entries[1].time, 1800000100);
    EXPECT_EQ(std::string(entries[1].caller.data()), "");
    EXPECT_TRUE(packets().empty()) << "a post taken from the echo never goes out again";
}

// A message seen before (this board's own post coming back, a message tossed twice, a base
// read again after a crash) is taken once; refused boards and authors are not taken at all.
TEST_F(NetWallTest, SeenRefusedAndRereadMessagesAreSkipped) {
    ASSERT_TRUE(saveFile("Own", "my own post", "", 7));
    const auto own = posts_of_packet(packets().at(0));
    ASSERT_EQ(own.size(), 1u);
    for (const char* v : {"Spam Board"}) {
        std::string k = "FTNREFUSEBOARD", value = v;
        progReg(k.data(), value.data());
    }
    std::string k = "FTNREFUSEAUTHOR", value = "troll";
    progReg(k.data(), value.data());

    jam_test::MemoryJam base = jam_test::empty_base();
    jam_test::NewMessage back = oneliner("Own", "my own post", 1800000000, own[0].msgid, "Board A");
    jam_test::add_message(base, back);
    jam_test::add_message(base, oneliner("Fresh", "new here", 1800000001, "99:1/200 0000000a"));
    jam_test::add_message(base, oneliner("Fresh", "new here", 1800000001, "99:1/200 0000000A"));  // the same MSGID
    jam_test::add_message(base, oneliner("Someone", "spam", 1800000002, "99:1/666 00000001", "Spam Board"));
    jam_test::add_message(base, oneliner("Troll", "hi", 1800000003, "99:1/200 0000000b"));
    write_base(base, false);  // a tosser that keeps no lastread records: the place is kept beside the wall
    echo::NetImport r = import_now();
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.taken, 1u);
    EXPECT_EQ(r.seen, 2u);
    EXPECT_EQ(r.refused, 2u);
    fileStruct rec = wall();
    ASSERT_EQ(rec.numOfRecs, 2);
    EXPECT_EQ(slot_from(rec, 2), "Fresh@Board B");

    // Read again from the start (its place lost), nothing is taken twice.
    const std::string wall_path = (dir_ / "QUIPWALL.DAT").string();
    echo::state::State s = echo::state::read_state(wall_path.c_str());
    EXPECT_EQ(s.position, 5u);
    s.position = 0;
    int err = 0;
    ASSERT_TRUE(echo::state::write_state(wall_path.c_str(), s, err));
    r = import_now();
    EXPECT_EQ(r.taken, 0u);
    EXPECT_EQ(wall().numOfRecs, 2);
}

// On a full wall a message older than the oldest shown stays off the wall but goes into the
// history, counted; a newer one pushes the oldest out as a local post does.
TEST_F(NetWallTest, AFullWallKeepsAnOlderMessageInTheHistoryOnly) {
    maxMsgNum = 3;
    for (const char* name : {"one", "two", "three"}) ASSERT_TRUE(saveFile(name, "local", "", 7));
    const std::int64_t posted = history_entries(history_bytes()).front().time;
    jam_test::MemoryJam base = jam_test::empty_base();
    jam_test::add_message(base, oneliner("Stale", "old news", static_cast<std::uint32_t>(posted - 3600), "99:1/200 00000001"));
    jam_test::add_message(base, oneliner("Recent", "new news", static_cast<std::uint32_t>(posted + 60), "99:1/200 00000002"));
    write_base(base);
    const echo::NetImport r = import_now(posted + 120);
    EXPECT_EQ(r.too_old, 1u);
    EXPECT_EQ(r.taken, 1u);
    const fileStruct rec = wall();
    ASSERT_EQ(rec.numOfRecs, 3);
    EXPECT_EQ(slot_from(rec, 1), "two");
    EXPECT_EQ(slot_from(rec, 3), "Recent@Board B");
    const auto entries = history_entries(history_bytes());
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(std::string(entries[3].from.data()), "Stale@Board B");
    EXPECT_EQ(std::string(entries[3].origin.data()), "Board B (99:1/200)");
    const echo::state::State st = echo::state::read_state((dir_ / "QUIPWALL.DAT").c_str());
    EXPECT_EQ(st.total.too_old, 1u) << "the sysop's tool shows what was kept off the wall";
    EXPECT_EQ(st.total.taken, 1u);
}

// The base's place moves on only once the wall holds what was read: a wall another node holds
// throughout leaves it where it was, and the next import takes the messages.
TEST_F(NetWallTest, WhatWasReadIsMarkedOnlyOnceTheWallIsSaved) {
    jam_test::MemoryJam base = jam_test::empty_base();
    jam_test::add_message(base, oneliner("Waiting", "for the lock", 1800000000, "99:1/200 00000001"));
    write_base(base);
    {
        harness::OtherNodeLock other((dir_ / "QUIPWALL.DAT").string(), sizeof(fileStruct));
        ASSERT_TRUE(other.held());
        const echo::NetImport r = import_now();
        EXPECT_EQ(r.taken, 0u);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_EQ(wall().numOfRecs, 0);
    const echo::NetImport r = import_now();
    EXPECT_EQ(r.taken, 1u) << r.error;
    EXPECT_EQ(slot_from(wall(), 1), "Waiting@Board B");
    jam_test::add_message(base, oneliner("Next", "later", 1800000001, "99:1/200 00000002"));
    write_base(base, false);  // .jlr as the import left it
    const echo::NetImport again = import_now();
    EXPECT_EQ(again.read, 1u) << "only the new message is read";
    EXPECT_EQ(again.taken, 1u);
}

// A backlog of several batches: a session takes one batch, saved and marked before it
// returns; the sysop's import takes the rest batch by batch; every post once, in order.
TEST_F(NetWallTest, ABacklogIsTakenOneMarkedBatchAtATime) {
    const std::size_t waiting = 2 * echo::NET_BATCH + 7;
    jam_test::MemoryJam base = jam_test::empty_base();
    char line[32], msgid[32];
    for (std::size_t i = 0; i < waiting; ++i) {
        std::snprintf(line, sizeof line, "post %05zu", i);
        std::snprintf(msgid, sizeof msgid, "99:1/200 %08zx", i + 1);
        jam_test::add_message(base, oneliner("Busy", line, 1800000000 + static_cast<std::uint32_t>(i), msgid));
    }
    jam_test::add_message(base, [] {
        jam_test::NewMessage other;  // the echo's other traffic: never on the wall
        other.to = "All";
        other.subject = "Files";
        other.text = "Author: Files\rSource: Board B\rOneliner: not a post\r";
        return other;
    }());
    write_base(base);
    const std::string wall_path = (dir_ / "QUIPWALL.DAT").string();

    const echo::NetImport first = import_now();
    EXPECT_TRUE(first.error.empty()) << first.error;
    EXPECT_EQ(first.batches, 1u);
    EXPECT_EQ(first.taken, echo::NET_BATCH);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(history_entries(history_bytes()).size(), echo::NET_BATCH);
    EXPECT_EQ(echo::state::read_state(wall_path.c_str()).position, echo::NET_BATCH) << "the batch is marked";

    const echo::NetImport rest = echo::net_import(wall_path.c_str(), net_settings, QUICK, 1900000000, echo::NetImportRun::all);
    EXPECT_TRUE(rest.error.empty()) << rest.error;
    EXPECT_EQ(rest.batches, 2u);
    EXPECT_EQ(rest.taken, waiting - echo::NET_BATCH);
    EXPECT_EQ(rest.other, 1u);
    EXPECT_FALSE(rest.more);
    const auto entries = history_entries(history_bytes());
    ASSERT_EQ(entries.size(), waiting);
    for (std::size_t i = 0; i < waiting; ++i) {
        std::snprintf(line, sizeof line, "post %05zu", i);
        EXPECT_EQ(std::string(entries[i].line1.data()), line);
    }
    const fileStruct rec = wall();
    ASSERT_EQ(rec.numOfRecs, 11);
    std::snprintf(line, sizeof line, "post %05zu", waiting - 1);
    EXPECT_EQ(text_of(rec.line1[11], LINE_SIZE), line);
    const echo::state::State st = echo::state::read_state(wall_path.c_str());
    EXPECT_EQ(st.total.taken, waiting);
    EXPECT_EQ(st.total.other, 1u);
    EXPECT_TRUE(import_now().taken == 0 && import_now().error.empty()) << "nothing waits any more";
}

int pauses = 0;
void counted_pause(int) { ++pauses; }
constexpr wallfile::Hooks COUNTED{counted_pause, no_locks};

// While the tosser holds the base, a session does not wait for it at all; the sysop's import
// waits its bounded time and says the base stayed locked. Nothing is read or marked.
TEST_F(NetWallTest, ALockedBaseIsSkippedAtOnceByASessionAndWaitedForByTheTool) {
    jam_test::MemoryJam base = jam_test::empty_base();
    jam_test::add_message(base, oneliner("Waiting", "for the tosser", 1800000000, "99:1/200 00000001"));
    write_base(base);
    const std::string wall_path = (dir_ / "QUIPWALL.DAT").string();
    {
        harness::OtherNodeLock tosser((dir_ / "quipwall.jhr").string(), 1);
        ASSERT_TRUE(tosser.held());
        pauses = 0;
        const echo::NetImport session = echo::net_import(wall_path.c_str(), net_settings, COUNTED, 1900000000);
        EXPECT_TRUE(session.base_locked);
        EXPECT_EQ(pauses, 0) << "a caller never waits on the tosser";
        EXPECT_EQ(session.taken, 0u);
        const echo::NetImport tool = echo::net_import(wall_path.c_str(), net_settings, COUNTED, 1900000000, echo::NetImportRun::all);
        EXPECT_TRUE(tool.base_locked);
        EXPECT_GT(pauses, 0);
        EXPECT_FALSE(tool.error.empty());
    }
    EXPECT_EQ(wall().numOfRecs, 0);
    EXPECT_EQ(import_now().taken, 1u);
}

// Hostile messages (escape sequences, control bytes, bars that would form codes, overlong
// names and lines, a wrong CHRS, a date in 2099) reach the wall file only as safe posts: every
// field ended inside itself, no control byte, no code but colours 1 to 15, the record whole.
TEST_F(NetWallTest, HostileMessagesAreStoredOnlyAsSafePosts) {
    const std::string hostile[] = {
        "Author: \x1b[2J\x1b[1;31mEvil\rSource: \x1b]0;t\x07" "Bad\rOneliner: \x1b[5mblink\x1b[0m |04red\r",
        "Author: ctl\x01\x02\x08\x0c\rOneliner: bell\x07 tab\t del\x7f\r",
        "Author: bars|1|\rOneliner: a|b |5| c|12| |99 |00 |UN ||||\rOneliner: |1|2|3|\r",
        "Author: " + std::string(200, 'N') + "\rSource: " + std::string(100, 'S') + "\rOneliner: " +
            std::string(2000, 'L') + "\r",
        "Author: utf\xc3\xa9\rOneliner: \xe2\x96\x88\xf0\x9f\x98\x80 \xc3\r",
    };
    const char* chrs[] = {"CHRS: CP437 2", "CHRS: UTF-8 4", "CHRS: KOI8-R 2", "CHRS: LATIN-1 2", "CHRS: UTF-8 4"};
    jam_test::MemoryJam base = jam_test::empty_base();
    for (std::size_t i = 0; i < 5; ++i) {
        jam_test::NewMessage m;
        m.from = "\x1b[31mx";
        m.msgid = "99:1/200 0000010" + std::to_string(i);
        m.kludges = {chrs[i]};
        m.date_written = 4102444800u;  // 2100
        m.text = hostile[i];
        jam_test::add_message(base, m);
    }
    write_base(base);
    const std::int64_t now = std::time(nullptr);
    const echo::NetImport r = import_now(now);
    ASSERT_EQ(r.taken, 5u) << r.error;
    fileStruct rec = wall();
    const fileStruct as_file = rec;
    wallfile::keep_in_record(rec);
    EXPECT_EQ(std::memcmp(&rec, &as_file, sizeof rec), 0) << "the file is a whole record";
    for (int slot = 1; slot <= rec.numOfRecs; ++slot) {
        EXPECT_TRUE(rec.mesgColor[slot] >= 1 && rec.mesgColor[slot] <= 15);
        for (const char* text : {rec.from[slot], rec.line1[slot], rec.line2[slot]})
            for (const char* c = text; *c != '\0'; ++c)
                EXPECT_FALSE(static_cast<unsigned char>(*c) < 32 || *c == 127) << "slot " << slot;
        for (const char* line : {rec.line1[slot], rec.line2[slot]}) {
            for (int at = 0; line[at] != '\0'; ++at) {
                int value = 0;
                const int length = stored_code_length(line, at, &value);
                if (length == 0) continue;
                EXPECT_TRUE(value >= 1 && value <= 15) << "a code of colour " << value << " in [" << line << "]";
                at += length - 1;
            }
        }
    }
    EXPECT_LE(std::strlen(rec.from[4]), static_cast<std::size_t>(FROM_SIZE - 1));
    EXPECT_NE(std::string(rec.from[4]).find("@SSS"), std::string::npos) << "a long name leaves room for its board";
    for (const history::Entry& e : history_entries(history_bytes())) EXPECT_LE(e.time, now) << "no date in the future";
}
