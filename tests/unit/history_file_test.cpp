// The history's log file: its end found whatever a cut write left there (the next append goes
// right after the last whole record and cuts the rest off), its last records read back as far
// as asked however long it is, and the file made as the wall is and never through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>

#include "kit/logfile.h"
#include "tests/unit/store_fixture.h"
#include "wall/history_file.h"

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
        kit::LogFile file;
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
    kit::LogFile empty;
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
    kit::LogFile file;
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

// The history is made with the wall's mode (and group), and a link at its name is never
// followed: the link's target stays as it was.
TEST_F(HistoryFileTest, MadeAsTheWallIsAndNeverThroughALink) {
    write_wall(fileStruct{});
    ASSERT_EQ(::chmod("QUIPWALL.DAT", 0640), 0);
    kit::LogFile made;
    ASSERT_TRUE(made.open_update((dir_ / "QUIPWALL.DAT.history").c_str(), "QUIPWALL.DAT"));
    struct stat st {};
    ASSERT_EQ(::stat("QUIPWALL.DAT.history", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    std::ofstream("target") << "keep";
    ASSERT_EQ(::symlink("target", "linked"), 0);
    kit::LogFile linked;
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
    EXPECT_EQ(history::path_for("QUIPWALL.DAT"),
              (std::filesystem::canonical(dir_) / "shared" / "wall.dat.history").string());
}
