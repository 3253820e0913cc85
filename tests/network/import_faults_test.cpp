// The sysop's network import stopped in every way a board sees: killed at a random moment, on
// a disk that fills up, under a file-size limit; the tosser adding messages between runs,
// backlogs of several batches among them. Afterwards one clean import, and then every post is
// in the history exactly once, the wall shows each at most once, and the counts add up. And the
// import's own status when the tosser holds the base throughout.
// QW_IMPORT_ROUNDS sets the number of rounds (a long soak: scripts/import-soak.sh).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/recordfile.h"
#include "tests/harness/other_node_lock.h"
#include "tests/harness/temp_dir.h"
#include "tests/support/jam_memory.h"
#include "history/record.h"
#include "echo/state.h"
#include "wall/quipwall.h"

namespace {

enum class Fault { none, kill, full_disk, file_size };

struct Spawn {
    Fault fault = Fault::none;
    long long kill_after_us = 0;
    long long disk_bytes = 0;
    long long file_size = 0;
    bool ignore_xfsz = false;
    bool quiet = true;  // its output to /dev/null
};

// quipwall-sysop network import in dir, with the round's fault; its exit status (or -signal).
int run_import(const std::string& dir, const Spawn& s) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        if (s.fault == Fault::full_disk) {
#ifdef FULL_DISK_LIB
            setenv("LD_PRELOAD", FULL_DISK_LIB, 1);
#endif
            setenv("QW_DISK_BYTES", std::to_string(s.disk_bytes).c_str(), 1);
        }
        if (s.fault == Fault::file_size) {
            const rlimit lim{static_cast<rlim_t>(s.file_size), static_cast<rlim_t>(s.file_size)};
            setrlimit(RLIMIT_FSIZE, &lim);
            signal(SIGXFSZ, s.ignore_xfsz ? SIG_IGN : SIG_DFL);
        }
        const int null = s.quiet ? ::open("/dev/null", O_WRONLY) : -1;
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(QUIPWALL_SYSOP_BIN, QUIPWALL_SYSOP_BIN, "--config", "QUIPWALL.CFG", "network", "import",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (s.fault == Fault::kill) {
        std::this_thread::sleep_for(std::chrono::microseconds(s.kill_after_us));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string line_of(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "post %06zu", n);
    return text;
}

class ImportFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir_.file("QUIPWALL.CFG"))
            << "MAXMESSAGES 11\r\nHistoryKeep 1000000\r\nFtnAddress 99:1/100\r\nFtnArea FSX_DAT\r\n"
               "FtnImport Yes\r\nFtnJamBase "
            << dir_.file("fsx_dat") << "\r\n";
        base_ = jam_test::empty_base();
        std::ofstream(dir_.file("fsx_dat.jlr"), std::ios::binary);
    }

    // The tosser adds n messages (every seventh dated long before, as a late arrival is).
    void toss(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++posted_) {
            jam_test::NewMessage m;
            const std::string line = line_of(posted_);
            char msgid[32];
            std::snprintf(msgid, sizeof msgid, "99:1/200 %08zx", posted_ + 1);
            m.msgid = msgid;
            m.date_written = static_cast<std::uint32_t>(posted_ % 7 == 6 ? start_ - 30 * 86400 : start_ + posted_ / 100);
            m.text = "Author: Busy\rSource: Board B\rOneliner: " + line + "\r";
            jam_test::add_message(base_, m);
        }
        const std::string stem = dir_.file("fsx_dat");
        std::ofstream(stem + ".jhr", std::ios::binary | std::ios::trunc) << base_.header;
        std::ofstream(stem + ".jdt", std::ios::binary | std::ios::trunc) << base_.text;
        std::ofstream(stem + ".jdx", std::ios::binary | std::ios::trunc) << base_.index;
    }

    long long history_size() const {
        std::error_code ec;
        const auto n = std::filesystem::file_size(dir_.file("QUIPWALL.DAT.history"), ec);
        return ec ? 0 : static_cast<long long>(n);
    }

    harness::TempDir dir_;
    jam_test::MemoryJam base_;
    std::size_t posted_ = 0;
    // A day ago: the history keeps a year, and nothing is dated after now.
    std::int64_t start_ = static_cast<std::int64_t>(std::time(nullptr)) - 86400;
};

TEST_F(ImportFaults, NoPostIsLostNorTakenTwiceWhateverStopsTheImport) {
    const char* env = std::getenv("QW_IMPORT_ROUNDS");
    const int rounds = env ? std::atoi(env) : 120;
    std::mt19937 rng(env ? std::random_device{}() : 28u);
    std::map<Fault, int> faults;
    std::map<int, int> statuses;
    // How long a clean import of a round's messages takes: kills fall within it.
    toss(40);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run_import(dir_.path(), {}), 0);
    const long long clean_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    for (int round = 0; round < rounds; ++round) {
        // Now and then a backlog of several batches, as after an outage.
        toss(rng() % 13 == 0 ? 600 + rng() % 700 : rng() % 60);
        Spawn s;
        switch (rng() % 4) {
        case 0: s.fault = Fault::none; break;
        case 1:
            s.fault = Fault::kill;
            s.kill_after_us = static_cast<long long>(rng() % static_cast<unsigned>(3 * clean_us + 1));
            break;
        case 2:
#ifdef FULL_DISK_LIB
            s.fault = Fault::full_disk;
            s.disk_bytes = rng() % 80000;
#else
            s.fault = Fault::kill;  // the sanitizers' runtime must come first: no preload there
            s.kill_after_us = static_cast<long long>(rng() % static_cast<unsigned>(3 * clean_us + 1));
#endif
            break;
        default:
            s.fault = Fault::file_size;
            s.file_size = history_size() + static_cast<long long>(rng() % 60000) - 30000;
            if (s.file_size < 0) s.file_size = 0;
            s.ignore_xfsz = rng() % 2 == 0;
            break;
        }
        ++faults[s.fault];
        ++statuses[run_import(dir_.path(), s)];
    }
    // The event's next run, undisturbed, takes whatever is left.
    Spawn last;
    last.quiet = false;
    ASSERT_EQ(run_import(dir_.path(), last), 0);

    std::ifstream in(dir_.file("QUIPWALL.DAT.history"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::map<std::string, int> times_in_history;
    history::scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  [&](const history::Entry& e, std::size_t, std::size_t) { ++times_in_history[e.line1.data()]; });
    std::size_t lost = 0, twice = 0;
    for (std::size_t n = 0; n < posted_; ++n) {
        const int k = times_in_history[line_of(n)];
        lost += k == 0;
        twice += k > 1;
    }
    EXPECT_EQ(lost, 0u) << "of " << posted_ << " posts";
    EXPECT_EQ(twice, 0u) << "of " << posted_ << " posts";
    EXPECT_EQ(times_in_history.size(), posted_);

    store::RecordFile wall;
    ASSERT_TRUE(wall.open_read(dir_.file("QUIPWALL.DAT").c_str()));
    fileStruct rec{};
    ASSERT_EQ(wall.read_start(&rec, sizeof rec), static_cast<long>(sizeof rec));
    ASSERT_EQ(rec.numOfRecs, 11);
    for (int slot = 2; slot <= rec.numOfRecs; ++slot)
        EXPECT_LT(std::string(rec.line1[slot - 1]), std::string(rec.line1[slot])) << "slot " << slot;
    std::size_t newest = posted_ - 1;
    while (newest % 7 == 6) --newest;
    EXPECT_EQ(std::string(rec.line1[11]), line_of(newest));

    const echo::state::State st = echo::state::read_state(dir_.file("QUIPWALL.DAT").c_str());
    EXPECT_EQ(st.total.taken + st.total.too_old, posted_) << "each post counted once";
    EXPECT_EQ(st.total.seen, 0u);
    std::printf("%d rounds (%d clean, %d killed, %d on a full disk, %d under a file-size limit), %zu posts\n",
                rounds, faults[Fault::none], faults[Fault::kill], faults[Fault::full_disk], faults[Fault::file_size],
                posted_);
    for (const auto& [status, n] : statuses) std::printf("  exit %d: %d rounds\n", status, n);
}

// The tosser holding the base for the whole wait: the sysop's import says so with a status of
// its own (6, not 2, which is "no wall"), takes nothing, and takes it all once the base is free.
TEST_F(ImportFaults, ABaseTheTosserHoldsEndsTheImportWithItsOwnStatus) {
    toss(3);
    {
        harness::OtherNodeLock tosser(dir_.file("fsx_dat.jhr"), 1);
        ASSERT_TRUE(tosser.held());
        EXPECT_EQ(run_import(dir_.path(), {}), 6);
    }
    EXPECT_EQ(history_size(), 0);
    EXPECT_EQ(run_import(dir_.path(), {}), 0);
    EXPECT_GT(history_size(), 0);
}

}  // namespace
