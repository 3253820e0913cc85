// A post goes into the wall and its history in one save: cut at every step (the journal half
// written, the history's record cut at every length, the wall before, half or after), the next
// node to take the lock leaves the post in both or in neither; nodes killed at random instants
// while posting leave a history that holds exactly the posts the wall took, each once, in
// order; a post the limits turn away under the lock touches neither file.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "door/doorkit.h"
#include "store/journal.h"
#include "store/recordfile.h"
#include "tests/unit/store_fixture.h"
#include "history/file.h"
#include "history/save.h"
#include "wall/history_settings.h"
#include "wall/wallfile.h"

using store_test::put_message;
using store_test::seeded_wall;
using store_test::slot_from;
using store_test::StoreTest;

namespace {

std::vector<history::Entry> entries_of(const std::string& bytes) {
    std::vector<history::Entry> out;
    history::scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  [&](const history::Entry& e, std::size_t, std::size_t) { out.push_back(e); });
    return out;
}

std::string record_of(history::Entry e) {
    history::Bytes b{};
    return std::string(reinterpret_cast<const char*>(b.data()), history::encode(e, b));
}

history::Entry post_entry(std::uint32_t id, const std::string& tag) {
    history::Entry e;
    e.id = id;
    e.time = 1800000000 + id;
    history::put_text(e.from, tag.c_str());
    history::put_text(e.line1, ("first " + tag).c_str());
    history::put_text(e.line2, ("second " + tag).c_str());
    return e;
}

class HistorySaveTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        saved_settings_ = history_settings;
        history_settings = HistorySettings{};
        maxMsgNum = 11;
    }
    void TearDown() override {
        history_settings = saved_settings_;
        StoreTest::TearDown();
    }
    std::string history_path() const { return (dir_ / "QUIPWALL.DAT.history").string(); }
    std::string journal_path() const { return (dir_ / "QUIPWALL.DAT.journal").string(); }
    void put_file(const std::string& path, const std::string& bytes) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string bytes_of(const fileStruct& rec) {
        return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
    }

private:
    HistorySettings saved_settings_;
};

}  // namespace

// A save of post 3 (the wall of two gets a third; the history of two gets record 3) cut at
// each of its steps. A journal cut short: neither file has the post. A whole journal: the wall
// is finished and the record is in the history once, whatever part of it had been written and
// whatever a cut write left behind it.
TEST_F(HistorySaveTest, ASaveCutAtEveryStepLeavesThePostInBothOrNeither) {
    // On a history of two records, and on a new one (its first post goes at offset 0).
    for (const std::uint32_t old_count : {2u, 0u}) {
        SCOPED_TRACE("a history of " + std::to_string(old_count));
        const fileStruct before = seeded_wall(2), after = seeded_wall(3);
        std::string old_history;
        for (std::uint32_t id = 1; id <= old_count; ++id) old_history += record_of(post_entry(id, std::to_string(id)));
        const std::string tag = std::to_string(old_count + 1);
        const std::string record = record_of(post_entry(old_count + 1, tag));
        write_wall(before);
        struct stat st {};
        ASSERT_EQ(::stat("QUIPWALL.DAT", &st), 0);
        const store::journal::Append append{static_cast<long long>(old_history.size()), record.data(), record.size()};
        ASSERT_TRUE(store::journal::write(journal_path(), st, &before, sizeof before, &after, sizeof after, &append));
        std::ifstream in(journal_path(), std::ios::binary);
        const std::string journal(std::istreambuf_iterator<char>(in), {});

        // Cut while its journal was written: nothing else had been touched.
        for (std::size_t len = 0; len < journal.size(); len += 61) {
            put_file(journal_path(), journal.substr(0, len));
            write_wall(before);
            put_file(history_path(), old_history);
            load_wall();
            ASSERT_FALSE(std::filesystem::exists(journal_path())) << "cut at " << len;
            ASSERT_EQ(wall_bytes(), bytes_of(before)) << "cut at " << len;
            ASSERT_EQ(history_bytes(), old_history) << "cut at " << len;
        }
        // Cut after: the record written in part (or not, or whole, or after a cut write of an
        // earlier save), the wall before, inside its write, or after.
        const std::string half_wall = bytes_of(after).substr(0, 4096) + bytes_of(before).substr(4096);
        std::vector<std::string> histories;
        for (std::size_t cut = 0; cut <= record.size(); ++cut) histories.push_back(old_history + record.substr(0, cut));
        histories.push_back(old_history + std::string("\0QH\x01torn", 8));
        for (const std::string& history : histories) {
            for (const std::string& wall : {bytes_of(before), half_wall, bytes_of(after)}) {
                put_file(journal_path(), journal);
                put_file("QUIPWALL.DAT", wall);
                put_file(history_path(), history);
                load_wall();
                ASSERT_FALSE(std::filesystem::exists(journal_path()));
                ASSERT_EQ(wall_bytes(), bytes_of(after)) << "history of " << history.size() << " bytes";
                ASSERT_EQ(history_bytes(), old_history + record) << "history of " << history.size() << " bytes";
            }
        }
        // The next save numbers its post on from the record the cut save left.
        ASSERT_TRUE(saveFile("next", "first next", "second next", 7));
        const auto entries = entries_of(history_bytes());
        ASSERT_EQ(entries.size(), old_count + 2);
        EXPECT_EQ(entries.back().id, old_count + 2);
        EXPECT_EQ(std::string(entries.back().from.data()), "next");
        std::filesystem::remove(history_path());
    }
}

// What a session's save records: the post as the wall stores it, when, the node, the caller's
// number and name (also for an ANONYMOUS post, and left out with HistoryNames No), the answer
// the caller signed with; with HistoryKeep 0 no history is made.
TEST_F(HistorySaveTest, ASavedPostIsRecordedWithItsCallerAndSignature) {
    std::snprintf(od_control.user_name, sizeof od_control.user_name, "Jo Caller");
    od_control.user_num = 12;
    od_control.od_node = 4;
    struct Case {
        bool names;
        char ident;
        ftn::Signed how;
        const char* caller;
    };
    const Case cases[] = {
        {true, '1', ftn::Signed::anonymous, "Jo Caller"},
        {true, '3', ftn::Signed::handle, "Jo Caller"},
        {false, '2', ftn::Signed::real_name, ""},
    };
    write_wall(fileStruct{});
    load_wall();
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        history_settings.names = c.names;
        char from[FROM_SIZE];
        choose_sender(c.ident, from);
        const auto started = static_cast<std::int64_t>(std::time(nullptr));
        ASSERT_TRUE(saveFile(from, "one |12|line", "two", 9));
        const auto entries = entries_of(history_bytes());
        ASSERT_EQ(entries.size(), ++id);
        const history::Entry& e = entries.back();
        EXPECT_EQ(e.id, id);
        EXPECT_GE(e.time, started);
        EXPECT_LE(e.time, static_cast<std::int64_t>(std::time(nullptr)));
        EXPECT_EQ(e.node, 4);
        EXPECT_EQ(e.user_num, 12);
        EXPECT_EQ(e.how, c.how);
        EXPECT_EQ(std::string(e.caller.data()), c.caller);
        EXPECT_EQ(e.caller_key, history::name_key("Jo Caller", 36));
        EXPECT_EQ(std::string(e.from.data()), slot_from(*fileptr, fileptr->numOfRecs));
        EXPECT_EQ(std::string(e.line1.data()), "one |12|line");
        EXPECT_EQ(std::string(e.line2.data()), "two");
        EXPECT_EQ(e.colour, 9);
        EXPECT_EQ(std::string(e.origin.data()), "");
    }
    history_settings.keep.posts = 0;
    std::filesystem::remove(history_path());
    ASSERT_TRUE(saveFile("x", "a", "b", 7));
    EXPECT_FALSE(std::filesystem::exists(history_path()));
    EXPECT_EQ(fileptr->numOfRecs, 4);
}

// The same caller posted on another node since this one began its post: the save, under the
// lock, turns the post away with the time the caller may post again, and neither file changes.
// The sysop's level is not limited.
TEST_F(HistorySaveTest, APostTheLimitsTurnAwayUnderTheLockTouchesNeitherFile) {
    history_settings.limits = {10, 0, 100};
    std::snprintf(od_control.user_name, sizeof od_control.user_name, "Jo Caller");
    od_control.user_num = 12;
    od_control.user_security = 20;
    write_wall(seeded_wall(2));
    load_wall();
    history::Entry other_node = post_entry(1, "elsewhere");
    other_node.time = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    other_node.user_num = 12;
    other_node.caller_key = history::name_key("JO CALLER", 36);
    put_file(history_path(), record_of(other_node));
    const std::string wall_before = wall_bytes(), history_before = history_bytes();
    for (bool full_screen : {true, false}) {
        full_screen ? ansi() : ascii();
        take_sent();
        type("x");
        EXPECT_FALSE(saveFile("Jo", "one", "two", 7));
        const std::string shown = take_sent();
        EXPECT_NE(shown.find("You posted less than 10 minutes ago."), std::string::npos) << shown;
        EXPECT_NE(shown.find("You may post again "), std::string::npos) << shown;
        EXPECT_EQ(shown.find("not stored"), std::string::npos) << "a refusal, not a failure";
        EXPECT_EQ(wall_bytes(), wall_before);
        EXPECT_EQ(history_bytes(), history_before);
        EXPECT_EQ(fileptr->numOfRecs, 2);
    }
    od_control.user_security = 100;
    EXPECT_TRUE(saveFile("Jo", "one", "two", 7));
    EXPECT_EQ(entries_of(history_bytes()).size(), 2u);
}

// A post taken from another board goes through the same save: into the wall and the history
// together, its record naming the board it came from and the answer its caller gave there,
// numbered on from the history's last record, with no caller of this board.
TEST_F(HistorySaveTest, APostFromAnotherBoardIsRecordedWithItsOrigin) {
    write_wall(seeded_wall(2));
    put_file(history_path(), record_of(post_entry(1, "here")));
    int err = 0;
    const wallfile::Outcome outcome = wallfile::change_with_history(
        "QUIPWALL.DAT", record, wallfile::Hooks{store::pause_ms, [] {}},
        [](fileStruct& rec, std::vector<history::Entry>& added) {
            put_message(rec, ++rec.numOfRecs, "Far Caller", 7);
            history::Entry e;
            e.time = 1800000000;
            e.how = ftn::Signed::handle;
            e.colour = 7;
            history::put_text(e.from, rec.from[rec.numOfRecs], FROM_SIZE);
            history::put_text(e.line1, rec.line1[rec.numOfRecs], LINE_SIZE);
            history::put_text(e.line2, rec.line2[rec.numOfRecs], LINE_SIZE);
            history::put_text(e.origin, "Far Board (99:1/200)");
            added.push_back(e);
            return true;
        },
        err);
    ASSERT_EQ(outcome, wallfile::Outcome::stored) << std::strerror(err);
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(slot_from(file, 3), "Far Caller");
    const auto entries = entries_of(history_bytes());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].id, 2u);
    EXPECT_EQ(std::string(entries[1].origin.data()), "Far Board (99:1/200)");
    EXPECT_EQ(entries[1].how, ftn::Signed::handle);
    EXPECT_EQ(std::string(entries[1].caller.data()), "");
    EXPECT_EQ(std::string(entries[1].line1.data()), "first Far Caller");
}

namespace {

struct Tag {
    int node = -1, seq = -1;
};
Tag tag_of(const std::string& from, int round) {
    Tag t;
    const std::string head = "r" + std::to_string(round) + "n";
    if (from.rfind(head, 0) == 0) std::sscanf(from.c_str() + head.size(), "%di%d", &t.node, &t.seq);
    return t;
}

}  // namespace

// Several nodes post without pause and are all killed at a random instant, hundreds of times.
// Once the next node has taken the lock, the history holds every post the wall took, each once
// and whole, numbered one after another, each node's posts in order with none left out and
// every post a node was told is stored among them; and the wall is the history's last posts.
TEST_F(HistorySaveTest, NodesKilledMidSaveLeaveAHistoryOfExactlyThePostsTheWallTook) {
    constexpr int rounds = 200, nodes = 3;
    real_waits();
    write_wall(fileStruct{});
    const unsigned seed_value = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed_value));
    std::mt19937 random(seed_value);
    std::size_t had = 0;
    int journals_left = 0, ahead = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        std::vector<pid_t> pids;
        for (int node = 0; node < nodes; ++node) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(reports[0]);
                od_control.od_node = node + 1;
                for (int seq = 0;; ++seq) {
                    const std::string me = "r" + std::to_string(round) + "n" + std::to_string(node) + "i" +
                                           std::to_string(seq);
                    if (!saveFile(me.c_str(), ("first " + me).c_str(), ("second " + me).c_str(), 7)) _exit(1);
                    const std::string line = me + "\n";
                    write(reports[1], line.data(), line.size());
                }
            }
            pids.push_back(pid);
        }
        close(reports[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
        for (pid_t pid : pids) kill(pid, SIGKILL);
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << "a node's save failed";
        }
        std::string reported;
        char buf[4096];
        for (ssize_t n; (n = read(reports[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<std::size_t>(n));
        close(reports[0]);
        // Where the kill fell: inside a save (a journal left), and then after the history's
        // record was written but before the wall was (the history a post ahead of the wall).
        if (std::filesystem::exists(journal_path())) {
            ++journals_left;
            fileStruct raw{};
            const auto so_far = entries_of(history_bytes());
            ASSERT_TRUE(wall_record(raw));
            ahead += so_far.size() > had && (raw.numOfRecs == 0 ||
                                             slot_from(raw, raw.numOfRecs) != so_far.back().from.data());
        }

        load_wall();  // the next caller: takes the lock and puts right what the kill cut
        ASSERT_FALSE(std::filesystem::exists(journal_path()));
        const auto entries = entries_of(history_bytes());
        ASSERT_GE(entries.size(), had);
        std::vector<int> next_seq(nodes, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(entries[i].id, i + 1) << "numbered one after another, none doubled";
            if (i < had) continue;
            const Tag t = tag_of(entries[i].from.data(), round);
            ASSERT_GE(t.node, 0) << entries[i].from.data() << " among this round's posts";
            ASSERT_EQ(t.seq, next_seq[t.node]) << entries[i].from.data() << " out of its node's order";
            ++next_seq[t.node];
            ASSERT_EQ(entries[i].node, t.node + 1);
            ASSERT_EQ(std::string(entries[i].line1.data()), std::string("first ") + entries[i].from.data());
        }
        std::istringstream told(reported);
        for (std::string me; std::getline(told, me);) {
            const Tag t = tag_of(me, round);
            EXPECT_LT(t.seq, next_seq[t.node]) << me << " was stored and is not in the history";
        }
        // The wall and its history agree: the wall holds the history's last posts, in order.
        fileStruct now{};
        ASSERT_TRUE(wall_record(now));
        const std::size_t shown = std::min<std::size_t>(entries.size(), 11);
        ASSERT_EQ(now.numOfRecs, static_cast<int>(shown));
        for (std::size_t k = 1; k <= shown; ++k)
            ASSERT_EQ(slot_from(now, static_cast<int>(k)), entries[entries.size() - shown + k - 1].from.data());
        had = entries.size();
    }
    EXPECT_GT(had, 0u) << "the nodes posted";
    EXPECT_GT(journals_left, 0) << "no kill came inside a save: nothing was shown";
    std::printf("%d of %d kills came inside a save, %d with the history's record written and the wall not\n",
                journals_left, rounds, ahead);
}
