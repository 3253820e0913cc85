// The history beside the wall as the sysop keeps it: private to the wall's owner and group
// under any umask (copies too), copies left by a prune killed mid-way gone at the next save
// while one being written stays, a link at its name followed, a history that cannot be used
// never stopping a post, and the limits' records kept whatever HistoryKeep says.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <limits>

#include "door/doorkit.h"
#include "store/logcopy.h"
#include "tests/unit/store_fixture.h"
#include "history/file.h"
#include "history/save.h"
#include "wall/history_settings.h"
#include "wall/post_check.h"

using store_test::seeded_wall;
using store_test::StoreTest;

namespace {

std::vector<history::Entry> entries_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<history::Entry> out;
    history::scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  [&](const history::Entry& e, std::size_t, std::size_t) { out.push_back(e); });
    return out;
}

std::string record_of(const history::Entry& e) {
    history::Bytes b{};
    return std::string(reinterpret_cast<const char*>(b.data()), history::encode(e, b));
}

class HistoryAccessTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        saved_ = history_settings;
        history_settings = HistorySettings{};
        maxMsgNum = 11;
        as_caller("Jo Caller", 12);
        od_control.user_security = 20;
    }
    void TearDown() override {
        history_settings = saved_;
        od_control.od_logfile_name[0] = '\0';
        StoreTest::TearDown();
    }
    static void as_caller(const char* name, int number) {
        std::snprintf(od_control.user_name, sizeof od_control.user_name, "%s", name);
        od_control.user_num = static_cast<std::uint16_t>(number);
    }
    std::string history_path() const { return (dir_ / "QUIPWALL.DAT.history").string(); }
    // The hidden copies of the history in the directory.
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string name = e.path().filename();
            if (name.rfind(".QUIPWALL.DAT.history.", 0) == 0) out.push_back(name);
        }
        return out;
    }
    static unsigned mode_of(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
    }
    // A history of count posts by others, the newest made now.
    void put_history(std::uint32_t count) const {
        std::string bytes;
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        for (std::uint32_t id = 1; id <= count; ++id) {
            history::Entry e;
            e.id = id;
            e.time = now - 86400 + id * 86400 / count;
            e.user_num = 99;
            history::put_text(e.from, "someone");
            history::put_text(e.line1, ("post " + std::to_string(id)).c_str());
            bytes += record_of(e);
        }
        std::ofstream(history_path(), std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    HistorySettings saved_;
};

}  // namespace

// Under the umasks sysops run doors with, the history a post makes and the copy a prune
// writes give others nothing; owner and group keep the wall's access.
TEST_F(HistoryAccessTest, TheHistoryAndItsCopiesGiveOthersNothingWhateverTheUmask) {
    history_settings.keep.posts = 10;
    const mode_t was = ::umask(0);
    for (const auto& [mask, wall, expected] : {std::tuple{000, 0666, 0660}, std::tuple{022, 0644, 0640}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        ::umask(static_cast<mode_t>(mask));
        std::filesystem::remove(history_path());
        write_wall(seeded_wall(2));
        ASSERT_EQ(::chmod("QUIPWALL.DAT", static_cast<mode_t>(wall)), 0);
        load_wall();
        ASSERT_TRUE(saveFile("Jo", "made", "now", 7));
        EXPECT_EQ(mode_of(history_path()), static_cast<unsigned>(expected));
        // A copy as a prune writes it, looked at before it is put in place.
        store::LogCopy copy;
        ASSERT_TRUE(copy.begin(history_path(), "QUIPWALL.DAT"));
        ASSERT_EQ(copies().size(), 1u);
        EXPECT_EQ(mode_of((dir_ / copies()[0]).string()), static_cast<unsigned>(expected));
        ASSERT_TRUE(copy.replace());
        EXPECT_EQ(mode_of(history_path()), static_cast<unsigned>(expected));
        // Pruned: the new history the copy became.
        put_history(20);
        ASSERT_EQ(::chmod(history_path().c_str(), static_cast<mode_t>(wall)), 0);
        ASSERT_TRUE(saveFile("Jo", "pruned", "now", 7));
        EXPECT_LE(entries_in(history_path()).size(), 11u) << "pruned";
        EXPECT_EQ(mode_of(history_path()), static_cast<unsigned>(expected));
        EXPECT_TRUE(copies().empty());
    }
    ::umask(was);
}

// A node killed while it prunes (its copy written, waiting for the wall's lock) leaves its copy;
// the next save removes it, and leaves alone a copy another node is writing at that moment.
TEST_F(HistoryAccessTest, ACopyLeftByAKilledPruneIsGoneAfterTheNextSave) {
    write_wall(seeded_wall(2));
    put_history(30);
    load_wall();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pruner = fork();
    if (pruner == 0) {
        int err = 0;
        history::prune(history_path(), history::Keep{10, 0}, std::numeric_limits<std::int64_t>::max(),
                       static_cast<std::int64_t>(std::time(nullptr)),
                       [&](const std::function<bool()>&) {
                           [[maybe_unused]] const auto said = ::write(ready[1], "r", 1);
                           ::pause();  // killed here, its copy synced and not yet in place
                           return false;
                       },
                       err);
        _exit(1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(copies().size(), 1u);
    ::kill(pruner, SIGKILL);
    ::waitpid(pruner, nullptr, 0);
    ASSERT_EQ(copies().size(), 1u) << "left by the killed prune";

    store::LogCopy being_written;  // another node's prune, under way
    ASSERT_TRUE(being_written.begin(history_path(), "QUIPWALL.DAT"));
    ASSERT_TRUE(being_written.append("x", 1));
    ASSERT_TRUE(being_written.sync());
    ASSERT_TRUE(saveFile("Jo", "next", "save", 7));
    ASSERT_EQ(copies().size(), 1u) << "only the copy being written is left";
    EXPECT_TRUE(being_written.replace());
}

// The history's name may be a link, as the wall's may: followed, and the link stays. A
// history that cannot be used (a link to nothing, a directory or a FIFO at its name) leaves the
// post on the wall alone, and the sysop is told in the log.
TEST_F(HistoryAccessTest, ALinkAtTheHistorysNameIsFollowedAndAHistoryNotWritableNeverStopsAPost) {
    const std::string log = (dir_ / "QUIPWALL.LOG").string();
    std::snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "%s", log.c_str());
    od_control.od_logfile_disable = false;
    struct Case {
        const char* what;
        void (*put)();
        bool recorded;
    };
    const Case cases[] = {
        {"a link", [] {
             std::filesystem::create_directory("elsewhere");
             std::ofstream("elsewhere/history");
             std::filesystem::create_symlink("elsewhere/history", "QUIPWALL.DAT.history");
         }, true},
        {"a link to nothing", [] { std::filesystem::create_symlink("nowhere/history", "QUIPWALL.DAT.history"); }, false},
        {"a directory", [] { std::filesystem::create_directory("QUIPWALL.DAT.history"); }, false},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("QUIPWALL.DAT.history", 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("QUIPWALL.DAT.history");
        std::filesystem::remove_all("elsewhere");
        std::filesystem::remove(log);
        write_wall(seeded_wall(2));
        c.put();
        load_wall();
        take_sent();
        ASSERT_TRUE(saveFile("Jo", "stored", "whatever", 7));
        fileStruct rec{};
        ASSERT_TRUE(wall_record(rec));
        EXPECT_EQ(rec.numOfRecs, 3);
        EXPECT_EQ(take_sent().find("not stored"), std::string::npos);
        std::ifstream in(log);
        const std::string logged((std::istreambuf_iterator<char>(in)), {});
        if (c.recorded) {
            EXPECT_TRUE(std::filesystem::is_symlink("QUIPWALL.DAT.history"));
            EXPECT_EQ(entries_in("elsewhere/history").size(), 1u);
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_NE(logged.find("cannot be written"), std::string::npos) << logged;
            EXPECT_NE(logged.find("the post is stored on the wall alone"), std::string::npos) << logged;
        }
    }
}

// HistoryKeep 5 with PostInterval 60: the caller's post stays however many posts follow it
// while the limits still look at it, so that six later posts do not let them post again a
// minute later.
TEST_F(HistoryAccessTest, ASmallHistoryKeepNeverPrunesARecordTheLimitsStillNeed) {
    history_settings.keep = {5, 0};
    history_settings.limits = {60, 0, 255};
    write_wall(seeded_wall(0));
    load_wall();
    ASSERT_TRUE(saveFile("Jo", "mine", "first", 7));
    for (int n = 1; n <= 6; ++n) {
        as_caller(("Other " + std::to_string(n)).c_str(), 20 + n);
        ASSERT_TRUE(saveFile("Other", "theirs", "later", 7));
    }
    as_caller("Jo Caller", 12);
    Refusal refusal;
    EXPECT_TRUE(posting_refused(refusal));
    EXPECT_STREQ(refusal.why, "You posted less than 60 minutes ago.");
    type("x");  // the key that closes the refusal
    EXPECT_FALSE(saveFile("Jo", "again", "too soon", 7));
    const auto kept = entries_in(history_path());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front().user_num, 12) << "the caller's record stays";
}

// A caller whose last post is dated a year ahead (the clock ran fast then, or was set back
// since) may post now: that date holds no limit.
TEST_F(HistoryAccessTest, ACallerWhosePostIsDatedAYearAheadMayPostNow) {
    history_settings.limits = {60, 1, 255};
    write_wall(seeded_wall(2));
    history::Entry ahead;
    ahead.id = 1;
    ahead.time = static_cast<std::int64_t>(std::time(nullptr)) + 365 * history::DAY_SECONDS;
    ahead.user_num = 12;
    ahead.caller_key = history::name_key("JO CALLER", 36);
    std::ofstream(history_path(), std::ios::binary) << record_of(ahead);
    load_wall();
    Refusal refusal;
    EXPECT_FALSE(posting_refused(refusal)) << refusal.again;
    EXPECT_TRUE(saveFile("Jo", "posted", "now", 7));
    EXPECT_TRUE(posting_refused(refusal)) << "the post made now holds the limits";
}

// Posts taken from other boards carry their boards' dates and may come late: forty of them
// dated yesterday, after the caller's post of ten minutes ago, still leave the caller limited.
TEST_F(HistoryAccessTest, LatePostsFromOtherBoardsDoNotHideTheCallersOwn) {
    history_settings.limits = {60, 0, 255};
    write_wall(seeded_wall(2));
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    history::Entry mine;
    mine.id = 1;
    mine.time = now - 600;
    mine.user_num = 12;
    mine.caller_key = history::name_key("JO CALLER", 36);
    std::string bytes = record_of(mine);
    for (std::uint32_t id = 2; id <= 41; ++id) {
        history::Entry late;
        late.id = id;
        late.time = now - history::DAY_SECONDS;
        history::put_text(late.from, "Far Caller@Board B");
        history::put_text(late.line1, "a post that came late from another board");
        history::put_text(late.origin, "Board B (99:1/200)");
        bytes += record_of(late);
    }
    std::ofstream(history_path(), std::ios::binary) << bytes;
    load_wall();
    Refusal refusal;
    EXPECT_TRUE(posting_refused(refusal));
    EXPECT_STREQ(refusal.why, "You posted less than 60 minutes ago.");
}

// A prune copies the history without the wall's lock: a post saved meanwhile (appended before
// the prune takes the lock, a cut write behind it) is in the pruned history, in order; a
// history rewritten meanwhile by another node is left as that node made it. No copy stays.
TEST_F(HistoryAccessTest, APruneKeepsWhatWasSavedMeanwhileAndLeavesAnotherNodesRewrite) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const auto ids = [&] {
        std::vector<std::uint32_t> out;
        for (const history::Entry& e : entries_in(history_path())) out.push_back(e.id);
        return out;
    };
    struct Case {
        const char* what;
        void (*meanwhile)(const std::string& path);
        std::vector<std::uint32_t> left;
    };
    const Case cases[] = {
        {"a post saved meanwhile",
         [](const std::string& path) {
             history::Entry e;
             e.id = 31;
             e.time = static_cast<std::int64_t>(std::time(nullptr));
             std::ofstream(path, std::ios::binary | std::ios::app) << record_of(e) << std::string("\0QH\x01cut", 7);
         },
         {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
        {"another node's rewrite",
         [](const std::string& path) {
             std::size_t dropped = 0;
             int err = 0;
             history::rewrite(path, [](const history::Entry& e) { return e.id % 2 == 0; }, dropped, err);
         },
         {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_history(30);
        int err = 0;
        const bool done = history::prune(history_path(), history::Keep{10, 0}, std::numeric_limits<std::int64_t>::max(),
                                         now, [&](const std::function<bool()>& fn) {
                                             c.meanwhile(history_path());
                                             return fn();
                                         },
                                         err);
        EXPECT_TRUE(done) << std::strerror(err);
        EXPECT_EQ(ids(), c.left);
        EXPECT_TRUE(copies().empty());
    }
}
