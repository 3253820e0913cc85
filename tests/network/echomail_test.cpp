// Wall posts carried as echomail between two FTN systems on loopback built from Debian's binkd
// and crashmail: the door's packet tossed on its own board, carried by the mailer, tossed into
// the other board's JAM area and read back there as the post it was; a mailer that was down
// gets the post once it is back; a packet tossed twice gives one message; two posts written in
// the same second both arrive; a message in the plain inter-BBS layout from another program
// reads as a post.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftn/jam.h"
#include "ftn/wall_echo.h"
#include "store/datafile.h"
#include "kit/text_field.h"
#include "tests/network/ftn_system.h"
#include "tests/network/two_boards.h"
#include "echo/jam_base.h"
#include "wall/stored_line.h"

using network::FtnSystem;

namespace {

using network::AREA;
using network::local_now;
constexpr std::int64_t FAR_FUTURE = 4102444800;  // "now" for reading: nothing is clamped

ftn::WallPost make_post(const char* from, const char* line1, const char* line2, int colour, ftn::Signed how) {
    ftn::WallPost p;
    kit::copy_to_field(p.from, from);
    kit::copy_to_field(p.line1, line1);
    kit::copy_to_field(p.line2, line2);
    p.colour = static_cast<std::int16_t>(colour);
    p.signed_as = how;
    return p;
}


class Echomail : public network::TwoBoards {
protected:
    // The door's part on a board: the post's packet put whole into the tosser's directory.
    void post(FtnSystem& board, const char* name, const ftn::WallPost& p, std::uint32_t serial,
              const ftn::CivilTime& when) {
        ftn::EchoBoard echo;
        ASSERT_TRUE(ftn::parse_address(board.address(), echo.address));
        echo.area = AREA;
        echo.board_name = name;
        std::string packet;
        ASSERT_TRUE(ftn::post_packet(echo, p, serial, when, 0, packet));
        char file[16];
        int err = 0;
        ASSERT_TRUE(store::place_new_file(board.local_dir().c_str(), serial, "pkt", packet.data(), packet.size(),
                                        file, sizeof file, err))
            << std::strerror(err);
    }

    // Every post the board's JAM area holds, read as the wall will read it.
    std::vector<ftn::NetPost> posts_on(FtnSystem& board) {
        std::vector<ftn::NetPost> out;
        echo::JamBase base;
        if (!base.open(board.jam_base().c_str(), true)) return out;
        EXPECT_EQ(base.lock(), store::LockResult::locked) << "the tosser has finished with the base";
        ftn::jam::read_after(base, 0, 1000, [&](const ftn::jam::Message& m) {
            ftn::NetPost p;
            if (ftn::post_from_message(m.text, FAR_FUTURE, p)) out.push_back(p);
            return true;
        });
        return out;
    }
};

void expect_same_post(const ftn::NetPost& got, const ftn::WallPost& want, const char* source) {
    EXPECT_TRUE(got.restored);
    EXPECT_STREQ(got.post.from, want.from);
    EXPECT_STREQ(got.post.line1, want.line1);
    EXPECT_STREQ(got.post.line2, want.line2);
    EXPECT_EQ(got.post.colour, want.colour);
    EXPECT_EQ(got.post.signed_as, want.signed_as);
    EXPECT_STREQ(got.source, source);
}

}  // namespace

TEST_F(Echomail, APostOnEitherBoardArrivesOnTheOtherAsItWasStored) {
    const ftn::WallPost from_a =
        make_post("Quillfeather", "hello from |12|A \x82t\xe9", "in |4|red", 3, ftn::Signed::handle);
    post(a, "Board A", from_a, 0x10, local_now());
    carry(a, b);
    auto on_b = posts_on(b);
    ASSERT_EQ(on_b.size(), 1u) << b.log();
    expect_same_post(on_b[0], from_a, "Board A");
    ftn::Address origin;
    ASSERT_TRUE(ftn::parse_address("99:1/100", origin));
    EXPECT_EQ(on_b[0].origin, origin);
    EXPECT_EQ(posts_on(a).size(), 1u) << "the post is in A's own area too: the import must know it as its own";

    const ftn::WallPost from_b = make_post("ANONYMOUS", "and back |14|from B", "", 9, ftn::Signed::anonymous);
    post(b, "Board B", from_b, 0x20, local_now());
    carry(b, a);
    const auto on_a = posts_on(a);
    ASSERT_EQ(on_a.size(), 2u) << a.log();
    expect_same_post(on_a[1], from_b, "Board B");
    EXPECT_EQ(posts_on(b).size(), 2u) << "B's post is in B's area, not sent back to it";
}

TEST_F(Echomail, APostWaitsForAMailerThatIsDownAndArrivesOnceItIsBack) {
    b.stop_mailer();
    const ftn::WallPost p = make_post("Harriet Vole", "while B was down", "", 5, ftn::Signed::real_name);
    post(a, "Board A", p, 0x30, local_now());
    carry(a, b);
    EXPECT_TRUE(posts_on(b).empty());
    EXPECT_TRUE(a.queued_for(b)) << "the mail waits in A's outbound";

    ASSERT_TRUE(b.start_mailer()) << b.log();
    // A's mailer holds a node it could not reach (a second here, minutes on a board) before it
    // calls again: it is called until the queued mail has gone, ten seconds at most.
    ASSERT_TRUE(a.poll_until_sent(b, 10)) << a.log();
    const network::Run tossed = b.toss_inbound();
    ASSERT_TRUE(tossed.finished && tossed.status == 0) << tossed.output;
    const auto on_b = posts_on(b);
    ASSERT_EQ(on_b.size(), 1u) << a.log() << b.log();
    expect_same_post(on_b[0], p, "Board A");
}

TEST_F(Echomail, APacketTossedTwiceGivesOneMessage) {
    const ftn::WallPost p = make_post("Joe", "only once", "", 7, ftn::Signed::handle);
    post(a, "Board A", p, 0x40, local_now());
    // A copy of the door's packet, as a crash between writing and marking might leave one.
    const std::string original = a.local_dir() + "/00000040.pkt";
    const std::string copy = a.local_dir() + "/00000041.pkt";
    ASSERT_EQ(network::run(a.dir(), {"/bin/cp", original, copy}, 10).status, 0);
    carry(a, b);
    EXPECT_EQ(posts_on(a).size(), 1u) << a.log();
    EXPECT_EQ(posts_on(b).size(), 1u) << b.log();

    // And the same packet arriving on B twice.
    post(a, "Board A", make_post("Joe", "twice over the wire", "", 7, ftn::Signed::handle), 0x50, local_now());
    ASSERT_TRUE(a.toss_local().finished);
    ASSERT_TRUE(a.poll_until_sent(b, 10)) << a.log();
    std::vector<std::string> arrived;
    for (const auto& e : std::filesystem::directory_iterator(b.inbound_dir())) arrived.push_back(e.path());
    ASSERT_EQ(arrived.size(), 1u) << b.log();
    ASSERT_EQ(network::run(b.dir(), {"/bin/cp", arrived[0], b.dir() + "/again.pkt"}, 10).status, 0);
    ASSERT_TRUE(b.toss_inbound().finished);
    ASSERT_EQ(network::run(b.dir(), {"/bin/mv", b.dir() + "/again.pkt", arrived[0]}, 10).status, 0);
    ASSERT_TRUE(b.toss_inbound().finished);
    EXPECT_EQ(posts_on(b).size(), 2u) << b.log();
}

TEST_F(Echomail, TwoNodesPostingInTheSameSecondBothArrive) {
    // The serials differ (the wall keeps them under its lock); the time is the same second.
    const ftn::CivilTime same = local_now();
    const ftn::WallPost first = make_post("node one", "posted at once", "", 2, ftn::Signed::handle);
    const ftn::WallPost second = make_post("node two", "posted at once", "", 6, ftn::Signed::handle);
    post(a, "Board A", first, 0x60, same);
    post(a, "Board A", second, 0x61, same);
    carry(a, b);
    const auto on_b = posts_on(b);
    ASSERT_EQ(on_b.size(), 2u) << b.log();
    EXPECT_STREQ(on_b[0].post.from, "node one");
    EXPECT_STREQ(on_b[1].post.from, "node two");
}

TEST_F(Echomail, APlainInterBbsOnelinerFromAnotherProgramArrivesAsAPost) {
    // Debian's crashwrite stands for another package writing the layout: no kludge of ours,
    // pipe colours, its own MSGID.
    const std::string crashwrite = "/usr/bin/crashwrite";
    if (::access(crashwrite.c_str(), X_OK) != 0) GTEST_SKIP() << "crashwrite is not installed";
    const std::string text = b.dir() + "/oneliner.txt";
    {
        std::ofstream out(text, std::ios::binary);
        out << "Author: Sk8r Boi\rSource: The Rink\rOneliner: |11cool |14board |00hidden\rOneliner: second\r";
    }
    const network::Run wrote = network::run(
        b.dir(), {crashwrite, "DIR", b.local_dir(), "FROMNAME", "Sk8r Boi", "FROMADDR", b.address(), "TONAME",
                  "IBBS1LINE", "SUBJECT", "InterBBS Oneliner", "AREA", AREA, "ORIGIN", "The Rink", "TEXT", text},
        10);
    ASSERT_TRUE(wrote.finished && wrote.status == 0) << wrote.output;
    carry(b, a);
    const auto on_a = posts_on(a);
    ASSERT_EQ(on_a.size(), 1u) << a.log();
    EXPECT_FALSE(on_a[0].restored);
    EXPECT_STREQ(on_a[0].post.from, "Sk8r Boi");
    EXPECT_STREQ(on_a[0].source, "The Rink");
    EXPECT_EQ(on_a[0].post.colour, 11);
    EXPECT_STREQ(on_a[0].post.line1, "cool |14|board hidden");
    EXPECT_STREQ(on_a[0].post.line2, "second");
    EXPECT_TRUE(on_a[0].has_origin);
}

namespace {

// What a network post must be before the wall may take it, read with the wall's own code reader.
void expect_safe(const ftn::NetPost& p, std::int64_t now) {
    for (const char* text : {p.post.from, p.post.line1, p.post.line2, static_cast<const char*>(p.source)}) {
        for (const char* c = text; *c != '\0'; ++c)
            ASSERT_FALSE(static_cast<unsigned char>(*c) < 32 || *c == 127) << "a control byte in [" << text << "]";
    }
    EXPECT_LT(std::strlen(p.post.from), sizeof p.post.from);
    for (const char* line : {p.post.line1, p.post.line2}) {
        for (int at = 0; line[at] != '\0'; ++at) {
            int value = 0;
            const int length = stored_code_length(line, at, &value);
            if (length == 0) continue;
            EXPECT_TRUE(value >= 1 && value <= 15) << "a code of colour " << value << " in [" << line << "]";
            at += length - 1;
        }
    }
    EXPECT_TRUE(p.post.colour >= 1 && p.post.colour <= 15);
    EXPECT_LE(p.written, now);
}

}  // namespace

TEST_F(Echomail, AThousandHostileMessagesInOneTossReachTheWallOnlyAsSafePosts) {
    ASSERT_NO_FATAL_FAILURE(send_hostile(b, 1000));
    carry(b, a);

    const std::int64_t now = std::time(nullptr);
    std::size_t taken = 0;
    echo::JamBase base;
    ASSERT_TRUE(base.open(a.jam_base().c_str(), false));
    std::uint32_t position = 0;
    for (int call = 0; call < 20; ++call) {
        const auto r = ftn::jam::read_after(base, position, 100, [&](const ftn::jam::Message& m) {
            ftn::NetPost p;
            if (!ftn::post_from_message(m.text, now, p)) return true;
            ++taken;
            expect_safe(p, now);
            return true;
        });
        if (r.last == position) break;
        position = r.last;
    }
    EXPECT_EQ(taken, 1000u) << "every message came through the tossers and was read" << a.log();
}

TEST_F(Echomail, WhatTheWallHasReadIsKeptInTheBaseAcrossTheTossersNextToss) {
    const std::uint32_t reader = ftn::jam::crc32_lower("QuipWall test wall");
    post(a, "Board A", make_post("first", "one", "", 7, ftn::Signed::handle), 0x70, local_now());
    carry(a, b);
    {
        echo::JamBase base;
        ASSERT_TRUE(base.open(b.jam_base().c_str(), true));
        ASSERT_EQ(base.lock(), store::LockResult::locked);
        const auto r = ftn::jam::read_after(base, base.last_read(reader), 100,
                                            [](const ftn::jam::Message&) { return true; });
        ASSERT_EQ(r.delivered, 1u);
        ASSERT_TRUE(base.save_last_read(reader, r.last)) << std::strerror(base.error());
    }
    post(a, "Board A", make_post("second", "two", "", 7, ftn::Signed::handle), 0x71, local_now());
    carry(a, b);
    echo::JamBase base;
    ASSERT_TRUE(base.open(b.jam_base().c_str(), false));
    std::vector<std::string> after;
    ftn::jam::read_after(base, base.last_read(reader), 100, [&](const ftn::jam::Message& m) {
        after.push_back(m.text.from);
        return true;
    });
    EXPECT_EQ(after, std::vector<std::string>{"second"}) << b.log();
}
