// The kit's data files: new files placed whole under a name nobody took, and the byte-range
// lock a tosser takes on a JAM base conflicting with the door's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "store/datafile.h"
#include "tests/harness/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Exercises the data file layer on real files in a scratch directory. place_new_file is judged by
// the name it reports, the contents of the files and the full directory listing, which would also
// show leftovers. DataFile is opened for reading and for update to check bounds, refusals and the
// error number. The lock test needs a second process, which takes its lock through plain fcntl and
// keeps step with the test over two pipes.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

TEST(KitDataFile, NewFilesTakeAFreeNameAndReplaceNothing) {
    const harness::TempDir scratch("qw-datafile");
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    std::ofstream(dir / "0000002a.pkt") << "someone else's";
    char name[16];
    int err = 0;
    // The number becomes eight hex digits, and a taken name moves on to the next number: 0x2a is
    // occupied, so 2b is used; the same start then finds 2a and 2b taken and gets 2c.
    ASSERT_TRUE(store::place_new_file(dir.c_str(), 0x2a, "pkt", "first", 5, name, sizeof name, err));
    EXPECT_STREQ(name, "0000002b.pkt");
    ASSERT_TRUE(store::place_new_file(dir.c_str(), 0x2a, "pkt", "second", 6, name, sizeof name, err));
    EXPECT_STREQ(name, "0000002c.pkt");
    // The highest 32-bit value is still free here, so it is used as it stands.
    ASSERT_TRUE(store::place_new_file(dir.c_str(), 0xffffffff, "pkt", "wraps", 5, name, sizeof name, err));
    EXPECT_STREQ(name, "ffffffff.pkt");
    EXPECT_EQ(contents(dir / "0000002a.pkt"), "someone else's");
    EXPECT_EQ(contents(dir / "0000002b.pkt"), "first");
    EXPECT_EQ(contents(dir / "0000002c.pkt"), "second");
    EXPECT_EQ(names(dir), (std::set<std::string>{"0000002a.pkt", "0000002b.pkt", "0000002c.pkt",
                                                      "ffffffff.pkt"}))
        << "no temporary file is left";

    EXPECT_FALSE(store::place_new_file((dir / "missing").c_str(), 1, "pkt", "x", 1, name, sizeof name, err));
    EXPECT_EQ(err, ENOENT);
}

TEST(KitDataFile, ReadsAtOffsetsAndRefusesPastTheEnd) {
    const harness::TempDir scratch("qw-datafile");
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    std::ofstream(dir / "f") << "0123456789";
    store::DataFile f;
    ASSERT_TRUE(f.open((dir / "f").c_str(), store::OpenFor::read));
    EXPECT_EQ(f.size(), 10u);
    char buf[4] = {};
    // Offset 6 plus 4 reaches exactly the size of 10 and succeeds; 8 plus 4 would need 12, and the
    // two bytes that do exist there do not count as success.
    ASSERT_TRUE(f.read_at(6, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_FALSE(f.read_at(8, buf, 4));
    EXPECT_FALSE(f.write_at(0, "x", 1)) << "opened for reading";
    store::DataFile missing;
    EXPECT_FALSE(missing.open((dir / "none").c_str(), store::OpenFor::update));
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "none")) << "nothing is created";
}

TEST(KitDataFile, ALockOnTheFirstByteKeepsOutAnotherProcessAsATossersDoes) {
    const harness::TempDir scratch("qw-datafile");
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    const fs::path jhr = dir / "base.jhr";
    std::ofstream(jhr) << std::string(1024, 'J');

    // Another process (a tosser) holds the classic fcntl write lock on byte 0.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // Classic fcntl locks belong to a process and do not conflict within it, so the holder has to
    // be a separate process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(jhr.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        const char ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        [[maybe_unused]] auto w = write(ready[1], &ok, 1);
        char c;
        // Blocks until the parent writes, which keeps the lock held throughout the parent's
        // checks.
        [[maybe_unused]] auto r = read(release[0], &c, 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent; the lock goes
        // with the process.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    store::DataFile update;
    ASSERT_TRUE(update.open(jhr.c_str(), store::OpenFor::update));
    EXPECT_EQ(update.lock(0, 1), store::LockResult::refused);
    store::DataFile reader;
    ASSERT_TRUE(reader.open(jhr.c_str(), store::OpenFor::read));
    EXPECT_EQ(reader.lock(0, 1), store::LockResult::refused) << "a read lock waits for the writer too";
    EXPECT_EQ(update.lock(1, 10), store::LockResult::locked) << "only the first byte is the base's lock";

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // The lock is certain to be gone only once the child has ended, so this wait must come before
    // the last attempt.
    waitpid(child, &status, 0);
    EXPECT_EQ(update.lock(0, 1), store::LockResult::locked);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}
