// The store with many nodes: sixteen processes saving at the same moment lose no post and never
// leave the wall less than whole, and a save killed at any instant leaves a whole record.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/unit/store_fixture.h"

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

}  // namespace

TEST_F(StoreTest, SixteenNodesSavingAtOnceLoseNoPost) {
    constexpr int nodes = 16;
    constexpr std::size_t limit = 11;
    maxMsgNum = limit;
    fileStruct seed{};
    seed.numOfRecs = limit;
    Wall wall;
    for (int k = 1; k <= static_cast<int>(limit); ++k) {
        put_message(seed, k, "seed" + std::to_string(k), 7);
        wall.push_back("seed" + std::to_string(k));
    }
    write_wall(seed);

    int go[2], results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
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
    std::string reports;
    int reads = 0;
    for (;;) {
        fileStruct now{};
        ASSERT_TRUE(wall_record(now)) << "the wall must stay one whole record";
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

    // Each report is the wall its save wrote. Replaying them one after another from the seed,
    // every save must have added its post to exactly the wall the save before it wrote: a save
    // working on a stale wall (a lost post) breaks the chain.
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
    fileStruct final_wall{};
    ASSERT_TRUE(wall_record(final_wall));
    EXPECT_EQ(senders(final_wall), wall);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}

TEST_F(StoreTest, SaveKilledAtAnyInstantLeavesAWholeRecord) {
    maxMsgNum = 11;
    load_wall();
    for (int round = 0; round < 25; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int n = 0;; ++n) {
                const std::string me = "r" + std::to_string(round) + "n" + std::to_string(n);
                saveFile(me.c_str(), ("first " + me).c_str(), ("second " + me).c_str(), 7);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 397 * round));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        fileStruct now{};
        ASSERT_TRUE(wall_record(now)) << "round " << round;
        ASSERT_TRUE(consistent(now)) << "round " << round;
    }
    // What the killed saves left behind goes with the next save, once it is old enough.
    for (const std::string& name : other_files()) age_file(name, 120);
    load_wall();
    ASSERT_TRUE(saveFile("after", "first after", "second after", 7));
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}
