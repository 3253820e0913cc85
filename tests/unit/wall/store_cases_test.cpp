// The store over real files: how a save fits the count to the limit and shifts the wall, the
// record's layout in the file, a fresh directory, another node's post, and saves that fail.
#include <sys/resource.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/clock.h"
#include "store/recordfile.h"
#include "kit/startlog.h"
#include "tests/harness/other_node_lock.h"
#include "tests/unit/store_fixture.h"

using store_test::seeded_wall;
using store_test::slot_from;
using store_test::StoreTest;

namespace {

// The sender name doubles as the tag that expect_slot looks for. Seeded messages carry their
// number as tag, so a slot holding "NEW" can only come from the save under test.
constexpr const char* NEW_FROM = "NEW";
constexpr int NEW_COLOUR = 14;

bool save_new() { return saveFile(NEW_FROM, "first NEW", "second NEW", NEW_COLOUR); }

// Checks all four fields of one slot, so a shift that moved the sender but not its text or colour
// is caught. Tag "7" wants sender "7", lines "first 7" and "second 7", and colour 7. A tag other
// than NEW must be a number, since std::stoi throws on anything else.
void expect_slot(const fileStruct& rec, int slot, const std::string& tag) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_EQ(slot_from(rec, slot), tag);
    EXPECT_STREQ(rec.line1[slot], ("first " + tag).c_str());
    EXPECT_STREQ(rec.line2[slot], ("second " + tag).c_str());
    EXPECT_EQ(rec.mesgColor[slot], tag == NEW_FROM ? NEW_COLOUR : std::stoi(tag));
}

}  // namespace

// The slot list may run past count_after: it describes the record's contents, including texts that
// lie beyond the count.
struct SaveCase {
    const char* name;
    int limit;
    int count_before;
    int count_after;
    std::vector<const char*> slots;  // expected senders from slot 0 on; "" for no matter
};

TEST_F(StoreTest, SaveFitsCountToLimitAndShifts) {
    // Live messages occupy slots 1 to the count, and slot 0 takes the one pushed out. With limit 5
    // and count 5, everything moves down one place, "1" lands in slot 0 and NEW in slot 5. With
    // count 9 the same single shift happens: "2" to "5" stay live and "6" to "9" keep their places
    // past the count. The record has 12 slots, 0 to 11, so a limit of 12 acts as 11. A count of -1
    // is taken as 0, and 200 as a full wall.
    const SaveCase cases[] = {
        {"room left", 5, 3, 4, {"0", "1", "2", "3", "NEW"}},
        {"full wall drops the oldest into slot 0", 5, 5, 5, {"1", "2", "3", "4", "5", "NEW"}},
        {"limit lowered below the count", 5, 9, 5,
         {"1", "2", "3", "4", "5", "NEW", "6", "7", "8", "9"}},
        {"limit 0 keeps nothing", 0, 0, 0, {"NEW", "1"}},
        {"limit 0 with messages stored", 0, 4, 0, {"NEW", "1", "2"}},
        {"limit 11 full", 11, 11, 11, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "NEW"}},
        {"limit 12 works as 11", 12, 11, 11, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "NEW"}},
        {"count 12 from an older wall", 12, 12, 11, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "NEW"}},
        {"damaged count -1", 5, -1, 1, {"0", "NEW", "2"}},
        {"damaged count 200", 5, 200, 5, {"1", "2", "3", "4", "5", "NEW", "6"}},
        {"damaged limit -3", -3, 3, 0, {"NEW", "1", "2", "3"}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten for each case, so no case builds on the wall the last one left.
        write_wall(seeded_wall(c.count_before));
        maxMsgNum = static_cast<std::int16_t>(c.limit);
        load_wall();
        ASSERT_TRUE(save_new());
        EXPECT_EQ(take_sent(), "") << "a stored post says nothing to the caller";

        fileStruct file{};
        ASSERT_TRUE(wall_record(file)) << "the wall is one record of 8858 bytes";
        EXPECT_EQ(file.numOfRecs, c.count_after);
        // Slots beyond the new count are compared too, which pins down that the shift stops at the
        // limit.
        for (std::size_t k = 0; k < c.slots.size(); ++k)
            if (*c.slots[k]) expect_slot(file, static_cast<int>(k), c.slots[k]);
        EXPECT_EQ(std::memcmp(&file, fileptr, sizeof file), 0) << "memory holds what was written";
    }
}

TEST_F(StoreTest, FreshDirectoryGetsAnEmptyWallThenTheFirstPost) {
    maxMsgNum = 5;
    // Seven messages in memory make sure that the zero count seen below comes from the load and
    // not from a record that was empty already.
    record = seeded_wall(7);  // whatever the session held before the load
    load_wall();
    EXPECT_EQ(fileptr->numOfRecs, 0);
    std::string bytes = wall_bytes();
    ASSERT_EQ(bytes.size(), 8858u);
    // The explicit length is needed: built from the bare literal, the string would end at its
    // first zero byte and be empty.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\0\0", 2));

    ASSERT_TRUE(save_new());
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(file.numOfRecs, 1);
    expect_slot(file, 1, NEW_FROM);
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}

// Two seeded messages put the post in slot 3. With 12 slots, the count takes 2 bytes, the colours
// start at 2, the senders at 26 (36 bytes each), the first lines at 458 and the second lines at
// 4658 (350 bytes each), which ends at 8858. For slot 3 that gives offsets 8, 134, 1508 and 5708.
// Changing a field's size or order would make existing wall files unreadable.
TEST_F(StoreTest, SlotLiesAtItsOffsetsLittleEndian) {
    maxMsgNum = 11;
    write_wall(seeded_wall(2));
    load_wall();
    ASSERT_TRUE(saveFile("Quillfeather", "hello |12|world", "bye", 0x1E));
    const std::string b = wall_bytes();
    ASSERT_EQ(b.size(), 8858u);
    const int k = 3;
    EXPECT_EQ(b.substr(0, 2), std::string("\x03\x00", 2));
    EXPECT_EQ(b.substr(2 + 2 * k, 2), std::string("\x1E\x00", 2));
    // The compared lengths include the closing zero: 12 letters and the terminator make 13.
    EXPECT_EQ(b.substr(26 + 36 * k, 13), std::string("Quillfeather\0", 13));
    EXPECT_EQ(b.substr(458 + 350 * k, 16), std::string("hello |12|world\0", 16));
    EXPECT_EQ(b.substr(4658 + 350 * k, 4), std::string("bye\0", 4));
}

TEST_F(StoreTest, OverlongTextsAreCutToTheirFields) {
    maxMsgNum = 5;
    load_wall();
    const std::string from(60, 'f'), line(500, 'l');
    ASSERT_TRUE(saveFile(from.c_str(), line.c_str(), line.c_str(), 7));
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(std::string(file.from[1]), std::string(35, 'f'));
    EXPECT_EQ(std::string(file.line1[1]), std::string(349, 'l'));
    EXPECT_EQ(std::string(file.line2[1]), std::string(349, 'l'));
}

TEST_F(StoreTest, AnotherNodesPostSinceStartUpSurvives) {
    maxMsgNum = 3;
    write_wall(seeded_wall(2));
    load_wall();
    // Another node posts "3" after this session loaded the wall of two.
    write_wall(seeded_wall(3));
    // The save has to work from the file as it is now. From the stale count of 2 it would also end
    // with three messages and NEW in slot 3, but slots 1 and 2 would hold "1" and "2" and the
    // other node's "3" would be lost. That is why all three slots are checked.
    ASSERT_TRUE(save_new());
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(file.numOfRecs, 3);
    expect_slot(file, 1, "2");
    expect_slot(file, 2, "3");
    expect_slot(file, 3, NEW_FROM);
}

TEST_F(StoreTest, DamagedTextsWithoutTerminatorStayInsideTheRecord) {
    fileStruct damaged = seeded_wall(5);
    // Fills the senders of all slots in one run, leaving no zero byte anywhere in the field. The
    // same is done to the second lines.
    std::memset(damaged.from, 'x', sizeof damaged.from);
    std::memset(damaged.line2, 'y', sizeof damaged.line2);
    write_wall(damaged);
    maxMsgNum = 5;
    load_wall();
    for (int k = 0; k < MAX_SLOTS; ++k) {
        // The load puts a terminator in each field's last byte. The bounded strnlen keeps the
        // check itself inside the field if that did not happen.
        EXPECT_EQ(strnlen(fileptr->from[k], FROM_SIZE), FROM_SIZE - 1u);
        EXPECT_EQ(strnlen(fileptr->line2[k], LINE_SIZE), LINE_SIZE - 1u);
    }
    ASSERT_TRUE(save_new());  // the shift copies texts field by field (ASan would catch overruns)
    expect_slot(*fileptr, 5, NEW_FROM);
}

// The file is cut at 26 + 36 * 3 = 134 bytes: the count, all colours and the senders of slots 0 to
// 2. What the file does not reach keeps the value memory had, so "held" in the first line of slot
// 1 survives the load.
TEST_F(StoreTest, ShortFileFillsTheFrontOfTheRecord) {
    fileStruct rec = seeded_wall(2);
    std::ofstream(dir_ / "QUIPWALL.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(&rec), 26 + 36 * 3);
    record = seeded_wall(0);
    std::snprintf(record.line1[1], LINE_SIZE, "held");
    load_wall();
    EXPECT_EQ(fileptr->numOfRecs, 2);
    EXPECT_EQ(slot_from(*fileptr, 2), "2");
    EXPECT_STREQ(fileptr->line1[1], "held");
}

TEST_F(StoreTest, ReadOnlyWallIsNotWrittenAndTheCallerIsTold) {
    maxMsgNum = 5;
    write_wall(seeded_wall(3));
    load_wall();
    const std::string before = wall_bytes();
    chmod((dir_ / "QUIPWALL.DAT").c_str(), 0444);
    type("x");
    EXPECT_FALSE(save_new());
    EXPECT_NE(take_sent().find("your message was not stored"), std::string::npos);
    EXPECT_EQ(wall_bytes(), before);
    EXPECT_EQ(fileptr->numOfRecs, 3) << "the session does not show a post that was not stored";
}

namespace {
// Makes this process's region locks fail as on a system that has none (ENOLCK); all other
// calls go through. False where the filter cannot be installed.
bool without_region_locks() {
#if defined(__x86_64__)
    // The jump counts are relative to the next instruction, so adding or removing an entry means
    // recounting them. Another architecture or a call other than fcntl jumps to ALLOW. Otherwise
    // the low half of the second argument, the command, is loaded, and the two non-waiting lock
    // commands jump to the last entry, which returns ENOLCK.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + sizeof(std::uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without no_new_privs an unprivileged process may not install a filter. Once installed, the
    // filter cannot be taken off again, so this must only be called in a child process.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}
}  // namespace

TEST_F(StoreTest, WithoutRegionLockingTheCallerIsToldAndThePostIsStored) {
    maxMsgNum = 5;
    write_wall(seeded_wall(2));
    // Runs in a child so that the filter ends with it and later tests can still lock. Results come
    // back as exit codes, because a failed expectation recorded in the child would not reach this
    // process.
    const int code = in_child([&] {
        if (!without_region_locks()) return 9;
        // Proves that the filter really makes locks report as unavailable before the save is
        // judged. Without this check, working locks would look like a missing notice.
        store::RecordFile probe;
        if (!probe.open_update("QUIPWALL.DAT") ||
            probe.lock(WALL_RECORD_SIZE) != store::LockResult::unavailable)
            return 8;
        probe.close();
        load_wall();
        type("x");
        if (!save_new()) return 1;
        const std::string sent = take_sent();
        if (sent.find("\x1b[21;10Hlock failed please inform your sysop") == std::string::npos) return 2;
        if (sent.find("not stored") != std::string::npos) return 3;
        if (od_get_key(FALSE) != 0) return 4;  // the message waited for the key and took it
        return 0;
    });
    if (code == 9) GTEST_SKIP() << "no seccomp filter here";
    ASSERT_EQ(code, 0) << "8: locks still work, 1: not stored, 2: caller not told, "
                          "3: told it failed, 4: no key wait";
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(file.numOfRecs, 3);
    expect_slot(file, 3, NEW_FROM);
}

TEST_F(StoreTest, FailedWriteLeavesTheOldRecordWhole) {
    maxMsgNum = 5;
    write_wall(seeded_wall(5));
    const std::string before = wall_bytes();
    const std::string errors = (dir_ / "stderr.txt").string();
    // A node whose file size limit lets no whole record be written (disk full behaves alike).
    int code = in_child([&] {
        load_wall();
        // Opened before the size limit is set. The limit holds for this file as well, but the one
        // line expected in it stays far below 4096 bytes.
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        // By default this signal ends the process when a write passes the size limit. Ignored, it
        // lets the write fail with EFBIG, which the door can then report.
        signal(SIGXFSZ, SIG_IGN);
        kit::set_stderr_is_sysops(true);  // a node whose standard error is the sysop's
        // 4096 bytes is less than half of the 8858-byte record, so the write must fail partway.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        type("x");
        if (save_new()) return 1;
        if (take_sent().find("your message was not stored") == std::string::npos) return 2;
        fileStruct as_file = seeded_wall(5);
        if (std::memcmp(&as_file, fileptr, sizeof as_file) != 0) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0) << "1: reported stored, 2: caller not told, 3: memory shows the lost post";
    EXPECT_EQ(wall_bytes(), before);
    std::ifstream err(errors);
    std::string text(std::istreambuf_iterator<char>(err), {});
    EXPECT_EQ(text, std::string("error writing: ") + std::strerror(EFBIG) + "\n");
    // Removed first, as it would otherwise count among the leftover files checked next.
    std::filesystem::remove(errors);
    EXPECT_EQ(other_files(), std::vector<std::string>{}) << "no temporary file left behind";
    EXPECT_EQ(history_bytes(), "") << "the post is in neither the wall nor its history";
}

namespace {
// A time of day that runs a hundred times faster than real time, so ten one-second lock waits
// pass quickly.
std::uint64_t fast_day_ms() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    // Starting at noon keeps the speeded-up clock clear of midnight: 100 real milliseconds count
    // as ten seconds, and twelve hours would take over seven real minutes.
    return 12 * 3600 * 1000ull +
           static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) * 100;
}
// Real milliseconds, counted on from where the session's test clock began (1000), so the
// session's minutes run at the real rate and not from the machine's start.
std::uint64_t real_mono_ms() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return 1000 + static_cast<std::uint64_t>(
                      duration_cast<milliseconds>(steady_clock::now() - start).count());
}
}  // namespace

TEST_F(StoreTest, LockHeldElsewhereFailsTheSaveAfterTheWaits) {
    maxMsgNum = 5;
    write_wall(seeded_wall(2));
    load_wall();
    const std::string before = wall_bytes();
    // Held until the test's end, so every attempt within the save's waits is refused.
    harness::OtherNodeLock other("QUIPWALL.DAT", WALL_RECORD_SIZE);
    ASSERT_TRUE(other.held());
    kit::set_idle_hook(nullptr);
    kit::set_test_clock(real_mono_ms, fast_day_ms);
    type("x");
    EXPECT_FALSE(save_new());
    const std::string sent = take_sent();
    EXPECT_NE(sent.find("\x1b[21;10Hlock failed please inform your sysop"), std::string::npos) << sent;
    EXPECT_NE(sent.find("your message was not stored"), std::string::npos);
    EXPECT_EQ(wall_bytes(), before) << "a refused lock never writes over the other node's save";
}

TEST_F(StoreTest, LockFreedDuringTheWaitIsTaken) {
    maxMsgNum = 5;
    write_wall(seeded_wall(2));
    load_wall();
    // The pipe orders the two processes: the save starts only after the child has reported that it
    // holds the lock. Otherwise the save could win the lock at once and no wait would be tested.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        harness::OtherNodeLock other("QUIPWALL.DAT", WALL_RECORD_SIZE);
        char ok = other.held() ? 'y' : 'n';
        write(ready[1], &ok, 1);
        store::pause_ms(300);
        // Ends the child without running the test framework's exit work a second time. The kernel
        // drops the lock when the process ends.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    // The child holds the lock for 300 real milliseconds, so the save's wait has to pass in real
    // time too.
    real_waits();
    EXPECT_TRUE(save_new());
    EXPECT_EQ(take_sent(), "");
    int status = 0;
    waitpid(holder, &status, 0);
    close(ready[0]);
    close(ready[1]);
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(file.numOfRecs, 3);
    expect_slot(file, 3, NEW_FROM);
}
