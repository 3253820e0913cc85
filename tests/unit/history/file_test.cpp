// The history's log file: its end found whatever a cut write left there (the next append goes
// right after the last whole record and cuts the rest off), its last records read back as far
// as asked however long it is, and the file made as the wall is and never through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <limits>

#include "store/logfile.h"
#include "tests/unit/store_fixture.h"
#include "door/doorkit.h"
#include "history/file.h"
#include "history/save.h"
#include "store/companion.h"

using store_test::StoreTest;

namespace {

history::Entry post(std::uint32_t id, std::int64_t time) {
    history::Entry e;
    e.id = id;
    e.time = time;
    history::put_text(e.from, ("caller" + std::to_string(id)).c_str());
    history::put_text(e.line1, ("a line of post " + std::to_string(id)).c_str());
    return e;
}

std::string bytes_of(const history::Entry& e) {
    history::Bytes b{};
    return std::string(reinterpret_cast<const char*>(b.data()), history::encode(e, b));
}

class HistoryFileTest : public StoreTest {
protected:
    void put_log(const std::string& bytes) const {
        std::ofstream(dir_ / "log", std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string log_bytes() const {
        std::ifstream in(dir_ / "log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

TEST_F(HistoryFileTest, TheNextAppendGoesAfterTheLastWholeRecordWhereverAWriteWasCut) {
    std::string log;
    for (std::uint32_t id = 1; id <= 30; ++id) log += bytes_of(post(id, 1000 + id));
    const std::string next = bytes_of(post(31, 2000));
    for (std::size_t cut = 0; cut < next.size(); cut += 7) {
        put_log(log + next.substr(0, cut));
        store::LogFile file;
        ASSERT_TRUE(file.open_update((dir_ / "log").c_str(), (dir_ / "log").c_str()));
        history::Tail tail;
        ASSERT_TRUE(history::read_tail(file, tail));
        ASSERT_TRUE(tail.any);
        EXPECT_EQ(tail.last.id, 30u) << "cut at " << cut;
        ASSERT_EQ(tail.end, static_cast<long long>(log.size())) << "cut at " << cut;
        const std::string again = bytes_of(post(31, 2001));
        ASSERT_TRUE(file.write_end(tail.end, again.data(), again.size()));
        EXPECT_EQ(log_bytes(), log + again) << "the cut write is gone, the new record whole";
    }
    put_log("");
    store::LogFile empty;
    ASSERT_TRUE(empty.open_read((dir_ / "log").c_str()));
    history::Tail tail;
    ASSERT_TRUE(history::read_tail(empty, tail));
    EXPECT_FALSE(tail.any);
    EXPECT_EQ(tail.end, 0);
    history::Entry first;
    EXPECT_FALSE(history::read_first(empty, first));
}

// A log much longer than the first stretch read: the records from a time on are all there,
// and the first whole record is found past a damaged start.
TEST_F(HistoryFileTest, RecordsAreReadBackAsFarAsAskedAndTheFirstFound) {
    std::string log = std::string(5000, 'x');  // damage before the first record
    for (std::uint32_t id = 1; id <= 2000; ++id) log += bytes_of(post(id, 100000 + 60 * id));
    put_log(log);
    store::LogFile file;
    ASSERT_TRUE(file.open_read((dir_ / "log").c_str()));
    for (std::uint32_t from : {2000u, 1990u, 1500u, 3u, 1u}) {
        history::Window w;
        ASSERT_TRUE(history::read_back(file, 100000 + 60 * from, w));
        std::vector<std::uint32_t> ids;
        history::scan(w.bytes.data(), w.bytes.size(),
                      [&](const history::Entry& e, std::size_t, std::size_t) { ids.push_back(e.id); });
        ASSERT_FALSE(ids.empty());
        EXPECT_LE(ids.front(), from) << "read back to " << from;
        EXPECT_EQ(ids.back(), 2000u);
        for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_EQ(ids[i], ids[i - 1] + 1);
        EXPECT_EQ(w.end, static_cast<long long>(log.size()));
    }
    history::Entry first;
    ASSERT_TRUE(history::read_first(file, first));
    EXPECT_EQ(first.id, 1u);
}

// The history is made with the wall's mode for its owner and group (and its group), never
// with access for others whatever the umask; one made before with access for others loses it.
// The log file itself never opens through a link (history::path_for follows one first): the
// link's target stays as it was.
TEST_F(HistoryFileTest, MadeAsTheWallIsForOwnerAndGroupAndNeverThroughALink) {
    write_wall(fileStruct{});
    struct Case {
        mode_t umask, wall, made;
    };
    const mode_t was = ::umask(0);
    for (const Case& c : {Case{000, 0666, 0660}, Case{022, 0644, 0640}, Case{000, 0640, 0640}, Case{077, 0600, 0600}}) {
        ::umask(c.umask);
        ASSERT_EQ(::chmod("QUIPWALL.DAT", c.wall), 0);
        std::filesystem::remove("QUIPWALL.DAT.history");
        store::LogFile made;
        ASSERT_TRUE(made.open_update((dir_ / "QUIPWALL.DAT.history").c_str(), "QUIPWALL.DAT"));
        struct stat st {};
        ASSERT_EQ(::stat("QUIPWALL.DAT.history", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.made) << "umask " << c.umask << " wall " << c.wall;
    }
    ::umask(was);
    ASSERT_EQ(::chmod("QUIPWALL.DAT.history", 0644), 0);
    store::LogFile reopened;
    ASSERT_TRUE(reopened.open_update((dir_ / "QUIPWALL.DAT.history").c_str(), "QUIPWALL.DAT"));
    struct stat st {};
    ASSERT_EQ(::stat("QUIPWALL.DAT.history", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "an older history loses the others' access";

    std::ofstream("target") << "keep";
    ASSERT_EQ(::symlink("target", "linked"), 0);
    store::LogFile linked;
    EXPECT_FALSE(linked.open_update((dir_ / "linked").c_str(), "QUIPWALL.DAT"));
    EXPECT_EQ(linked.error(), ELOOP);
    EXPECT_FALSE(linked.open_read((dir_ / "linked").c_str()));
    std::ifstream in("target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST_F(HistoryFileTest, TheHistoryLiesBesideTheWallsRealFile) {
    std::filesystem::create_directory("shared");
    write_wall(fileStruct{});
    std::filesystem::rename("QUIPWALL.DAT", "shared/wall.dat");
    std::filesystem::create_symlink("shared/wall.dat", "QUIPWALL.DAT");
    EXPECT_EQ(store::companion_path("QUIPWALL.DAT", store::Companion::history),
              (std::filesystem::canonical(dir_) / "shared" / "wall.dat.history").string());
    // A link at the history's own name is followed as the wall's is.
    std::filesystem::create_directory("kept");
    std::ofstream("kept/history");
    std::filesystem::create_symlink("../kept/history", "shared/wall.dat.history");
    EXPECT_EQ(store::companion_path("QUIPWALL.DAT", store::Companion::history), (std::filesystem::canonical(dir_) / "kept" / "history").string());
}

namespace {

std::vector<std::uint32_t> ids_in(const std::string& path) {
    store::LogFile log;
    std::vector<std::uint32_t> ids;
    std::vector<unsigned char> bytes;
    if (!log.open_read(path.c_str()) || !history::read_all(log, bytes)) return ids;
    history::scan(bytes.data(), bytes.size(), [&](const history::Entry& e, std::size_t, std::size_t) { ids.push_back(e.id); });
    return ids;
}

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t id = from; id <= to; ++id) out.push_back(id);
    return out;
}

}  // namespace

// A log over its count by less than the margin is left as it is (the same file); over it, the
// oldest go and the newest HistoryKeep stay, in order; an age limit takes out the old ones.
TEST_F(HistoryFileTest, APruneComesOnlyPastTheMarginAndKeepsTheNewest) {
    write_wall(fileStruct{});
    const std::string path = (dir_ / "QUIPWALL.DAT.history").string();
    const auto log_of = [&](std::uint32_t last, std::int64_t first_time) {
        std::string log;
        for (std::uint32_t id = 1; id <= last; ++id) log += bytes_of(post(id, first_time + id));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << log;
    };
    struct Case {
        history::Keep keep;
        std::uint32_t last;
        std::int64_t first_age_days;
        std::vector<std::uint32_t> left;
    };
    const std::int64_t now = 1800000000;
    const Case cases[] = {
        {{100, 0}, 110, 0, range(1, 110)},
        {{100, 0}, 111, 0, range(12, 111)},
        {{100, 365}, 50, 400, {}},           // every post older than a year
        {{100, 365}, 50, 365, range(1, 50)}, // within the day's margin
    };
    for (const Case& c : cases) {
        log_of(c.last, now - c.first_age_days * history::DAY_SECONDS - 100);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        int err = 0;
        history::Append a;
        ASSERT_TRUE(history::start_append("QUIPWALL.DAT", a, err));
        ASSERT_TRUE(a.any);
        EXPECT_EQ(a.first.id, 1u);
        EXPECT_EQ(a.next_id, c.last + 1);
        const bool due = history::prune_due(a, a.last, c.keep, now);
        EXPECT_EQ(due, c.left.size() != c.last);
        int locks = 0;
        const auto under_lock = [&](const std::function<bool()>& fn) {
            ++locks;
            return fn();
        };
        if (due) {
            ASSERT_TRUE(history::prune(path, c.keep, std::numeric_limits<std::int64_t>::max(), now, under_lock, err))
                << std::strerror(err);
        }
        EXPECT_EQ(locks, due ? 1 : 0);
        EXPECT_EQ(ids_in(path), c.left) << "keep " << c.keep.posts << " of " << c.last;
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.left.size() == c.last) << "rewritten only when pruned";
    }
}

// The sysop's deletion: the records named go, the rest stay in order with their numbers, the
// log keeps its mode, and numbering goes on after the last.
TEST_F(HistoryFileTest, ARewriteTakesOutTheRecordsNamedAndKeepsTheRest) {
    write_wall(fileStruct{});
    const std::string path = (dir_ / "QUIPWALL.DAT.history").string();
    std::string log;
    for (std::uint32_t id = 1; id <= 6; ++id) log += bytes_of(post(id, 1000 + id));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << log << "cut write";
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    std::size_t dropped = 0;
    int err = 0;
    ASSERT_TRUE(history::rewrite(path, [](const history::Entry& e) { return e.id != 2 && e.id != 6; }, dropped, err));
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(ids_in(path), (std::vector<std::uint32_t>{1, 3, 4, 5}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    history::Append a;
    ASSERT_TRUE(history::start_append("QUIPWALL.DAT", a, err));
    EXPECT_EQ(a.next_id, 6u) << "numbers go on after the last record left";
    EXPECT_EQ(a.at, static_cast<long long>(std::filesystem::file_size(path)));
}

// What a session's post records of its caller: the drop file's node, number and name, the
// name left out (its key kept) when the sysop keeps no names.
TEST_F(HistoryFileTest, ASessionsPostRecordsItsCaller) {
    std::snprintf(od_control.user_name, sizeof od_control.user_name, "Jo Caller");
    od_control.user_num = 77;
    od_control.od_node = 3;
    for (bool names : {true, false}) {
        const history::Entry e =
            history::session_post(ftn::WallPost{"ANONYMOUS", "one", "two", 7, ftn::Signed::anonymous}, 1234, names);
        EXPECT_EQ(e.node, 3);
        EXPECT_EQ(e.user_num, 77);
        EXPECT_EQ(e.time, 1234);
        EXPECT_EQ(e.caller_key, history::name_key("JO CALLER", 36));
        EXPECT_EQ(std::string(e.caller.data()), names ? "Jo Caller" : "");
        EXPECT_EQ(std::string(e.from.data()), "ANONYMOUS");
        EXPECT_EQ(std::string(e.line1.data()) + "/" + e.line2.data(), "one/two");
        EXPECT_EQ(e.how, ftn::Signed::anonymous);
    }
}
