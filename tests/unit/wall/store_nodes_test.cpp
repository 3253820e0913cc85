// The store with many nodes: sixteen processes saving at the same moment lose no post and never
// leave the wall less than whole, and saves killed at random instants, hundreds of times, leave
// the record before or after each cut save once the next node has taken the lock.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/unit/store_fixture.h"
#include "wall/wallfile.h"

using store_test::put_message;
using store_test::slot_from;
using store_test::StoreTest;

namespace {

using Wall = std::vector<std::string>;  // the senders of slots 1 to count

Wall senders(const fileStruct& rec) {
    Wall w;
    for (int k = 1; k <= rec.numOfRecs && k < MAX_SLOTS; ++k) w.push_back(slot_from(rec, k));
    return w;
}

Wall with_post(Wall w, const std::string& post, std::size_t limit) {
    w.push_back(post);
    if (w.size() > limit) w.erase(w.begin());
    return w;
}

// Every slot's texts belong to its sender: a record mixed from two saves would show otherwise.
bool consistent(const fileStruct& rec) {
    if (rec.numOfRecs < 0 || rec.numOfRecs >= MAX_SLOTS) return false;
    for (int k = 1; k <= rec.numOfRecs; ++k) {
        const std::string from = slot_from(rec, k);
        if (std::string(rec.line1[k]) != "first " + from || std::string(rec.line2[k]) != "second " + from)
            return false;
    }
    return true;
}

// Each report ("node<i> sender sender ...") is the wall its save wrote. Replaying them one after
// another from the seed, every save must have added its post to exactly the wall the save before
// it wrote: a save working on a stale wall (a lost post) breaks the chain. wall ends as the last.
void expect_one_chain(const std::string& reports, int nodes, std::size_t limit, Wall& wall) {
    std::map<std::string, Wall> wrote;
    std::istringstream lines(reports);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string me, s;
        words >> me;
        while (words >> s) wrote[me].push_back(s);
    }
    ASSERT_EQ(wrote.size(), static_cast<std::size_t>(nodes));
    for (int step = 0; step < nodes; ++step) {
        std::string next;
        for (const auto& [me, w] : wrote)
            if (w == with_post(wall, me, limit)) next = me;
        ASSERT_FALSE(next.empty()) << "no save continues the wall after " << step << " saves";
        wall = with_post(wall, next, limit);
        wrote.erase(next);
    }
}

// How many times this process has gone to sleep of its own accord (a blocking call) so far.
long voluntary_switches() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// The nodes' tests start from a full wall of "seed1" to "seed<limit>".
class NodesTest : public StoreTest {
protected:
    Wall full_wall(std::size_t limit) const {
        fileStruct seed{};
        seed.numOfRecs = static_cast<std::int16_t>(limit);
        Wall wall;
        for (int k = 1; k <= static_cast<int>(limit); ++k) {
            put_message(seed, k, "seed" + std::to_string(k), 7);
            wall.push_back("seed" + std::to_string(k));
        }
        write_wall(seed);
        return wall;
    }
};

}  // namespace

TEST_F(NodesTest, SixteenNodesSavingAtOnceLoseNoPost) {
    constexpr int nodes = 8;
    constexpr std::size_t limit = 11;
    maxMsgNum = limit;
    Wall wall = full_wall(limit);

    int go[2], results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            real_waits();
            char c;
            read(go[0], &c, 1);  // all nodes wake together when the pipe closes
            load_wall();
            const std::string me = "node" + std::to_string(i);
            const bool stored = saveFile(me.c_str(), ("first " + me).c_str(), ("second " + me).c_str(), i % 14 + 1);
            // What this save wrote (the session's record equals the file after a save).
            std::string report = me;
            for (const auto& s : senders(*fileptr)) report += " " + s;
            report += "\n";
            write(results[1], report.data(), report.size());  // one write, below PIPE_BUF
            _exit(stored ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    close(go[1]);

    // Meanwhile a caller starting up must always find the whole wall, never an empty one.
    real_waits();
    std::string reports;
    int reads = 0;
    for (;;) {
        ASSERT_EQ(std::filesystem::file_size(dir_ / "QUIPWALL.DAT"), sizeof(fileStruct));
        load_wall();
        const fileStruct& now = *fileptr;
        ASSERT_EQ(now.numOfRecs, static_cast<int>(limit));
        ASSERT_TRUE(consistent(now));
        ++reads;
        pollfd pfd{results[0], POLLIN, 0};
        if (poll(&pfd, 1, 1) > 0) {
            char buf[4096];
            ssize_t n = read(results[0], buf, sizeof buf);
            if (n <= 0) break;
            reports.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(results[0]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node's save failed";
    }

    ASSERT_NO_FATAL_FAILURE(expect_one_chain(reports, nodes, limit, wall));
    fileStruct final_wall{};
    ASSERT_TRUE(wall_record(final_wall));
    EXPECT_EQ(senders(final_wall), wall);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}

// A hundred and twenty-eight nodes posting at the same moment through the store's change under
// the lock: every post is stored, and a node waiting for the lock sleeps until it is its turn.
// From its open to holding the lock, each node goes to sleep a handful of times (a few
// handovers, the wait's half-second slices), where trying the lock again and again made the
// later nodes wake a hundred times and more.
TEST_F(NodesTest, AHundredAndTwentyEightNodesPostingAtOnceEachWakeAFewTimes) {
    constexpr int nodes = 128;
    constexpr std::size_t limit = 11;
    constexpr long most_sleeps = 30;  // generous: about one on average, a few handovers at most
    maxMsgNum = limit;
    Wall wall = full_wall(limit);
    int go[2], results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            close(results[0]);
            real_waits();
            const std::string me = "node" + std::to_string(i);
            char c;
            read(go[0], &c, 1);  // all nodes start their saves together when the pipe closes
            const long before = voluntary_switches();
            long at_lock = -1;
            int err = 0;
            const wallfile::Outcome outcome = wallfile::change(
                "QUIPWALL.DAT", *fileptr, {kit::watched_pause, [] {}},
                [&](fileStruct& rec) {
                    at_lock = voluntary_switches();
                    if (rec.numOfRecs == static_cast<int>(limit)) {
                        for (int k = 1; k < rec.numOfRecs; ++k) put_message(rec, k, slot_from(rec, k + 1), 7);
                        --rec.numOfRecs;
                    }
                    put_message(rec, ++rec.numOfRecs, me, 7);
                    return true;
                },
                err);
            std::string report = me;
            for (const auto& s : senders(*fileptr)) report += " " + s;
            report += "\n";
            write(results[1], report.data(), report.size());  // one write, below PIPE_BUF
            if (outcome != wallfile::Outcome::stored) _exit(255);
            _exit(static_cast<int>(std::min<long>(at_lock - before, 254)));
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    close(go[1]);
    std::string reports;
    char buf[4096];
    for (ssize_t n; (n = read(results[0], buf, sizeof buf)) > 0;) reports.append(buf, static_cast<std::size_t>(n));
    close(results[0]);
    long most = 0, total = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255) << "a node's save failed";
        most = std::max<long>(most, WEXITSTATUS(status));
        total += WEXITSTATUS(status);
    }
    ASSERT_NO_FATAL_FAILURE(expect_one_chain(reports, nodes, limit, wall));
    EXPECT_LE(most, most_sleeps) << "the node that slept most on its way to the lock; "
                                 << total / nodes << " on average";
    fileStruct final_wall{};
    ASSERT_TRUE(wall_record(final_wall));
    EXPECT_EQ(senders(final_wall), wall);
}

namespace {

// The posts of one round of the kill test: "r<round>n<node>i<seq>".
struct Post {
    int node = -1, seq = -1;
};
Post post_of(const std::string& from, int round) {
    Post p;
    const std::string head = "r" + std::to_string(round) + "n";
    if (from.rfind(head, 0) == 0) std::sscanf(from.c_str() + head.size(), "%di%d", &p.node, &p.seq);
    return p;
}

}  // namespace

// Several nodes post without pause and are all killed at a random instant, hundreds of times.
// After each kill the wall is 8858 bytes, and once the next node has taken the lock it holds
// every message whole and is the wall of some run of whole saves: the earlier wall followed by
// each node's posts in order, none missing, none doubled, none mixed.
TEST_F(NodesTest, SavesKilledAtRandomInstantsLeaveTheRecordBeforeOrAfter) {
    constexpr int rounds = 300, nodes = 3;
    constexpr std::size_t limit = 11;
    maxMsgNum = limit;
    real_waits();
    Wall wall = full_wall(limit);
    const unsigned seed_value = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed_value));
    std::mt19937 random(seed_value);
    int journals_left = 0;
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
                for (int seq = 0;; ++seq) {
                    const std::string me = "r" + std::to_string(round) + "n" +
                                           std::to_string(node) + "i" + std::to_string(seq);
                    if (!saveFile(me.c_str(), ("first " + me).c_str(), ("second " + me).c_str(), 7))
                        _exit(1);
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

        ASSERT_EQ(std::filesystem::file_size(dir_ / "QUIPWALL.DAT"), sizeof(fileStruct));
        const bool journal = std::filesystem::exists(dir_ / "QUIPWALL.DAT.journal");
        journals_left += journal;
        fileStruct raw{};
        ASSERT_TRUE(wall_record(raw));
        if (!journal) {
            ASSERT_TRUE(consistent(raw)) << "without a journal the wall must be whole";
        }

        load_wall();  // the next caller: takes the lock and puts right what the kill cut
        EXPECT_FALSE(std::filesystem::exists(dir_ / "QUIPWALL.DAT.journal"));
        fileStruct now{};
        ASSERT_TRUE(wall_record(now));
        ASSERT_TRUE(consistent(now));
        ASSERT_EQ(std::memcmp(&now, fileptr, sizeof now), 0);

        // The wall is the last 11 of the earlier wall and this round's posts; each node's posts
        // come in order with none left out, and every post a node was told is stored is there.
        const Wall after = senders(now);
        std::size_t first_new = 0;
        while (first_new < after.size() && post_of(after[first_new], round).node < 0) ++first_new;
        const Wall older(after.begin(), after.begin() + static_cast<long>(first_new));
        ASSERT_TRUE(std::equal(older.begin(), older.end(), wall.end() - static_cast<long>(older.size())))
            << "the earlier messages are not the end of the earlier wall";
        std::vector<int> next_seq(nodes, -1);
        for (std::size_t k = first_new; k < after.size(); ++k) {
            const Post p = post_of(after[k], round);
            ASSERT_GE(p.node, 0) << after[k] << " among this round's posts";
            const bool cut_off = first_new == 0 && next_seq[p.node] < 0;  // older ones pushed out
            ASSERT_TRUE(cut_off || p.seq == next_seq[p.node] + 1 || (next_seq[p.node] < 0 && p.seq == 0))
                << after[k] << " does not follow its node's last post";
            next_seq[p.node] = p.seq;
        }
        std::istringstream told(reported);
        for (std::string me; std::getline(told, me);) {
            const Post p = post_of(me, round);
            if (first_new > 0 || next_seq[p.node] >= 0) {
                EXPECT_LE(p.seq, next_seq[p.node]) << me << " was stored and is lost";
            }
        }
        wall = after;
    }
    // Kills that fell inside a save's write: what the lock's next holder put right.
    EXPECT_GT(journals_left, 0) << "no kill came inside a save: nothing was shown";
    std::printf("%d of %d kills left a journal for the next node\n", journals_left, rounds);
}
