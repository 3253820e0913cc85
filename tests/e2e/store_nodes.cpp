// Sixteen BBS nodes post to one wall at the same moment through real door processes: every
// post is kept (each node's view after its post continues the wall the save before it wrote)
// and QUIPWALL.DAT is one whole record at every instant.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"

namespace wall_e2e {
namespace {

constexpr int NODES = 16;
constexpr std::size_t LIMIT = 11;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The senders the ASCII wall view shows, in order, in a piece of the byte log.
std::vector<std::string> senders_shown(const std::string& log) {
    std::vector<std::string> out;
    const std::string tail = " POSTED:" + RN, head = RN + "   ";
    for (std::size_t at = log.find(tail); at != std::string::npos; at = log.find(tail, at + 1)) {
        std::size_t start = log.rfind(head, at);
        if (start == std::string::npos) continue;
        out.push_back(log.substr(start + head.size(), at - start - head.size()));
    }
    return out;
}

std::vector<std::string> with_post(std::vector<std::string> wall, const std::string& post) {
    wall.push_back(post);
    if (wall.size() > LIMIT) wall.erase(wall.begin());
    return wall;
}

struct Node {
    harness::DoorProcess door;
    std::string handle;
    std::size_t seen = 0;
    bool next(const std::string& text, int timeout_ms = 20000) {
        if (!door.wait_for(text, timeout_ms, seen)) return false;
        seen = door.log().find(text, seen) + text.size();
        return true;
    }
};

TEST(StoreNodes, SixteenDoorsPostAtOnceAndNoPostIsLost) {
    harness::TempDir bbs;
    ASSERT_TRUE(bbs.ok());
    ASSERT_TRUE(bbs.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\nNOPOST 10\r\n"));
    ASSERT_TRUE(bbs.write("QMENU.ASC", MENU_TEXT));
    std::vector<Message> seed;
    std::vector<std::string> wall;
    for (int k = 1; k <= static_cast<int>(LIMIT); ++k) {
        seed.push_back({"Seed" + two(k), "seed line " + two(k), "second " + two(k), 7});
        wall.push_back("Seed" + two(k));
    }
    ASSERT_TRUE(bbs.write("QUIPWALL.DAT", wall_record(seed)));

    // Each node has its own drop-file directory; all run in the door's directory with the wall.
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 1; i <= NODES; ++i) {
        auto node = std::make_unique<Node>();
        node->handle = "Node" + two(i);
        const std::string drop = "node" + std::to_string(i);
        ASSERT_EQ(::mkdir(bbs.file(drop).c_str(), 0755), 0);
        harness::Caller caller;
        caller.ansi = false;
        caller.node = i;
        caller.name = "Caller Of Node " + two(i);
        caller.handle = node->handle;
        ASSERT_TRUE(bbs.write(drop + "/DOOR.SYS", harness::door_sys(caller)));
        harness::DoorOptions o;
        o.workdir = bbs.path();
        o.args = {bbs.file(drop + "/DOOR.SYS")};
        o.line = harness::LineKind::pipes;
        ASSERT_TRUE(node->door.start(o)) << node->door.error();
        nodes.push_back(std::move(node));
    }
    // Every caller types a post and stops at the last question.
    for (auto& n : nodes) {
        ASSERT_TRUE(n->next(START + menu())) << n->handle;
        ASSERT_TRUE(n->door.send("A"));
        ASSERT_TRUE(n->next("  -> "));
        ASSERT_TRUE(n->door.send("post of " + n->handle + "\r"));
        ASSERT_TRUE(n->next(RN + RN + "  -> "));
        ASSERT_TRUE(n->door.send("more from " + n->handle + "\r"));
        ASSERT_TRUE(n->next("   Your Choice: "));
        ASSERT_TRUE(n->door.send("3"));
        ASSERT_TRUE(n->next("Is this what you want? [Y/N/A] ")) << n->handle;
    }
    // All confirm at once; meanwhile the wall must be whole and full whenever it is read.
    for (auto& n : nodes) ASSERT_TRUE(n->door.send("Y"));
    int reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool all_posted = false; !all_posted; ++reads) {
        std::string record;
        ASSERT_TRUE(bbs.read("QUIPWALL.DAT", record));
        ASSERT_EQ(record.size(), RECORD_SIZE);
        ASSERT_EQ(read16(record, 0), static_cast<int>(LIMIT));
        for (int k = 1; k <= static_cast<int>(LIMIT); ++k) {
            const std::string from = text_at(record, from_at(k));
            ASSERT_TRUE(from.rfind("Seed", 0) == 0 || from.rfind("Node", 0) == 0) << from;
        }
        all_posted = true;
        for (auto& n : nodes)
            if (n->door.output().find(POSTED, n->seen) == std::string::npos) all_posted = false;
        if (std::chrono::steady_clock::now() > deadline) FAIL() << "the posts did not all finish";
        ::poll(nullptr, 0, 1);
    }
    // Each node then views the wall: its session shows what its own save wrote.
    std::map<std::string, std::vector<std::string>> wrote;
    for (auto& n : nodes) {
        ASSERT_TRUE(n->next(POSTED)) << n->handle << " was not told its post was stored";
        ASSERT_TRUE(n->door.send(" "));
        ASSERT_TRUE(n->next(menu()));
        ASSERT_TRUE(n->door.send("V"));
        ASSERT_TRUE(n->next("Press A Key" + RN));
        const std::size_t from = n->seen;
        ASSERT_TRUE(n->door.send(" "));
        for (int pause = 0; pause < 3; ++pause) {
            ASSERT_TRUE(n->next("SmAsH A Key...")) << n->handle;
            ASSERT_TRUE(n->door.send(" "));
        }
        ASSERT_TRUE(n->next(ADD_QUESTION));
        wrote[n->handle] = senders_shown(n->door.log().substr(from, n->seen - from));
        ASSERT_TRUE(n->door.send("N"));
        ASSERT_TRUE(n->next(menu()));
        ASSERT_TRUE(n->door.send("Q"));
    }
    for (auto& n : nodes) EXPECT_EQ(n->door.wait_exit(15000), 10) << n->handle;

    // Replayed in some order from the seed, each save must extend exactly the wall the save
    // before it wrote; a save over a stale wall (a lost post) breaks the chain.
    for (int step = 0; step < NODES; ++step) {
        std::string next;
        for (const auto& [handle, shown_wall] : wrote)
            if (shown_wall == with_post(wall, handle)) next = handle;
        ASSERT_FALSE(next.empty()) << "no node's post continues the wall after " << step << " posts";
        wall = with_post(wall, next);
        wrote.erase(next);
    }
    std::string record;
    ASSERT_TRUE(bbs.read("QUIPWALL.DAT", record));
    ASSERT_EQ(record.size(), RECORD_SIZE);
    std::vector<std::string> final_wall;
    for (int k = 1; k <= read16(record, 0); ++k) final_wall.push_back(text_at(record, from_at(k)));
    EXPECT_EQ(final_wall, wall);
    for (int k = 1; k <= static_cast<int>(LIMIT); ++k)
        EXPECT_EQ(text_at(record, line1_at(k)), "post of " + final_wall[k - 1].substr(0, 6))
            << "slot " << k;
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace wall_e2e
