// Wall messages across Debian's crashmail as the codec writes and reads them. Long posts:
// crashmail keeps 99 bytes of a kludge line when it writes JAM and cuts the rest, yet posts of
// every length up to two full lines, in colour, arrive on the other board exactly; the older
// door's single kludge line, which crashmail cuts inside each of its fields as the posts grow,
// gives the post or the layout's reading of it, never a post cut short; a message in the plain
// layout with four Oneliner lines keeps every word. Other boards' sets and controls: CP850,
// CP866 and LATIN-1 messages keep their letters, an OSC string and 8-bit C1 controls vanish
// whole, and a board refused by address stays refused under another Source. A caller's long
// post through a door set to send UTF-8 arrives as its wall holds it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ftn/echomail.h"
#include "ftn/jam.h"
#include "ftn/oneliner.h"
#include "ftn/packet.h"
#include "ftn/pipe_codes.h"
#include "ftn/quip_kludge.h"
#include "ftn/wall_echo.h"
#include "store/datafile.h"
#include "kit/text_field.h"
#include "tests/e2e/fullscreen_caller.h"
#include "tests/e2e/wall_caller.h"
#include "tests/network/two_boards.h"
#include "tests/support/long_post.h"
#include "echo/jam_base.h"
#include "wall/net_settings.h"

namespace {

using network::AREA;
using network::FtnSystem;
constexpr std::int64_t FAR_FUTURE = 4102444800;
constexpr std::uint32_t OLD_DOOR = 0x10000;  // serials of the older door's messages from here
constexpr std::size_t LONGEST = 2 * ftn::POST_CHARACTERS;

// The posts: every length with the first line filled first, then (so that a cut at 99 bytes
// can fall in the second line too) a short sender and first line with a second of every length.
ftn::WallPost post_number(std::size_t i) {
    if (i <= LONGEST) return support::long_post(i);
    ftn::WallPost p = support::long_post(i - LONGEST);
    std::memcpy(p.line2, p.line1, sizeof p.line2);
    kit::copy_to_field(p.line1, "hi |4|there");
    kit::copy_to_field(p.from, "Jo");
    return p;
}
constexpr std::size_t POSTS = LONGEST + ftn::POST_CHARACTERS;

class CrashmailCodec : public network::TwoBoards {
protected:
    // One message as a packet in the tosser's directory: the door's own (post_packet), or as
    // the older door wrote it, its kludge one line however long.
    void place(FtnSystem& board, const ftn::WallPost& p, std::uint32_t serial, bool older_door) {
        ftn::EchoBoard echo;
        ASSERT_TRUE(ftn::parse_address(board.address(), echo.address));
        echo.area = AREA;
        echo.board_name = "Board A";
        std::string packet;
        if (older_door)
            packet = packet_of(echo.address, p.from, serial, ftn::format_oneliner(p, echo.board_name),
                               {ftn::format_quip_line(p)});
        else
            ASSERT_TRUE(ftn::post_packet(echo, p, serial, network::local_now(), 0, packet));
        put(board, serial, packet);
    }

    // A packet of one message in the layout from address, with the kludges given.
    static std::string packet_of(const ftn::Address& address, const std::string& from, std::uint32_t serial,
                                 const std::string& text, std::vector<std::string> kludges,
                                 std::string_view chrs = "CP437 2") {
        ftn::NewEchomail e;
        e.chrs = chrs;
        e.area = AREA;
        e.origin = address;
        e.serial = serial;
        e.pid = "QuipWall 1.0";
        e.extra_kludges = std::move(kludges);
        e.text = text;
        e.tear = "QuipWall 1.0";
        e.origin_text = "Board A";
        ftn::PacketHeader header;
        header.orig = header.dest = address;
        header.created = network::local_now();
        ftn::PackedMessage m;
        m.orig = m.dest = address;
        char date[20];
        ftn::format_packet_date(network::local_now(), date);
        m.date = date;
        m.to = "IBBS1LINE";
        m.from = from;
        m.subject = "InterBBS Oneliner";
        m.body = ftn::compose_echomail(e);
        std::string packet;
        EXPECT_TRUE(ftn::write_packet(header, &m, 1, packet));
        return packet;
    }

    void put(FtnSystem& board, std::uint32_t serial, const std::string& packet) {
        char file[16];
        int err = 0;
        ASSERT_TRUE(store::place_new_file(board.local_dir().c_str(), serial, "pkt", packet.data(), packet.size(), file,
                                        sizeof file, err))
            << std::strerror(err);
    }

    // The messages of board's area, by their MSGID's serial.
    std::map<std::uint32_t, ftn::ArrivedMessage> messages_on(FtnSystem& board) {
        std::map<std::uint32_t, ftn::ArrivedMessage> out;
        echo::JamBase base;
        if (!base.open(board.jam_base().c_str(), true)) return out;
        EXPECT_EQ(base.lock(), store::LockResult::locked);
        std::uint32_t position = 0;
        for (;;) {
            const auto r = ftn::jam::read_after(base, position, 1000, [&](const ftn::jam::Message& m) {
                const std::size_t blank = m.text.msgid.find(' ');
                if (blank != std::string::npos)
                    out[static_cast<std::uint32_t>(std::stoul(m.text.msgid.substr(blank + 1), nullptr, 16))] = m.text;
                return true;
            });
            if (r.last == position) break;
            position = r.last;
        }
        return out;
    }
};

// Which of the older door's fields crashmail's cut falls in: 0 sender, 1 and 2 the lines, 3
// none (the line kept whole).
int field_cut(const std::string& whole, std::size_t kept) {
    if (kept >= whole.size()) return 3;
    int blanks = 0;
    for (std::size_t i = 0; i < kept; ++i) blanks += whole[i] == ' ';
    // "QUIPWALL: 1 <colour> <signed> <from> <line1> <line2>": the sender after the fourth blank.
    return blanks <= 4 ? 0 : blanks - 4;
}

}  // namespace

TEST_F(CrashmailCodec, EveryLengthArrivesExactlyAndTheOlderDoorsCutLineIsNeverTakenWhole) {
    for (std::size_t n = 1; n <= POSTS; ++n) {
        ASSERT_NO_FATAL_FAILURE(place(a, post_number(n), static_cast<std::uint32_t>(n), false));
        ASSERT_NO_FATAL_FAILURE(place(a, post_number(n), OLD_DOOR + static_cast<std::uint32_t>(n), true));
    }
    carry(a, b);
    const auto on_b = messages_on(b);
    ASSERT_EQ(on_b.size(), 2 * POSTS) << b.log();

    int cut_in[4] = {};
    for (std::size_t n = 1; n <= POSTS; ++n) {
        SCOPED_TRACE("post " + std::to_string(n));
        const ftn::WallPost want = post_number(n);
        const ftn::ArrivedMessage& ours = on_b.at(static_cast<std::uint32_t>(n));
        ftn::NetPost got;
        ASSERT_TRUE(ftn::post_from_message(ours, FAR_FUTURE, got));
        EXPECT_TRUE(got.restored);
        EXPECT_TRUE(support::same_post(got.post, want)) << "[" << got.post.line1 << "] [" << got.post.line2 << "]";

        const ftn::ArrivedMessage& older = on_b.at(OLD_DOOR + static_cast<std::uint32_t>(n));
        ASSERT_EQ(older.quipwall.size(), 1u);
        const std::string whole = ftn::format_quip_line(want);
        ++cut_in[field_cut(whole, std::string("QUIPWALL: ").size() + older.quipwall[0].size())];
        ftn::NetPost from_older;
        ASSERT_TRUE(ftn::post_from_message(older, FAR_FUTURE, from_older));
        ftn::ArrivedMessage layout_only = older;
        layout_only.quipwall.clear();
        ftn::NetPost layout;
        ASSERT_TRUE(ftn::post_from_message(layout_only, FAR_FUTURE, layout));
        if (from_older.restored)
            EXPECT_TRUE(support::same_post(from_older.post, want)) << "[" << from_older.post.line2 << "]";
        else
            EXPECT_TRUE(support::same_post(from_older.post, layout.post));
        EXPECT_EQ(support::shown(layout.post), support::shown(want)) << "the layout's reading shows what the post shows";
    }
    EXPECT_GT(cut_in[0] + cut_in[1], 0) << "crashmail cut the older line inside its sender or first line";
    EXPECT_GT(cut_in[2], 0) << "and inside its second line";
    EXPECT_GT(cut_in[3], 0) << "and kept short ones whole";
}

TEST_F(CrashmailCodec, APlainLayoutWithFourOnelinerLinesKeepsEveryWord) {
    ftn::Address address;
    ASSERT_TRUE(ftn::parse_address(b.address(), address));
    put(b, 0x777,
        packet_of(address, "Sk8r", 0x777,
                  "Author: Sk8r\rSource: The Rink\rOneliner: |11Four lines from\rOneliner: another wall, every\r"
                  "Oneliner: |14word of them\rOneliner: kept in order\r",
                  {}));
    carry(b, a);
    const auto on_a = messages_on(a);
    ASSERT_EQ(on_a.size(), 1u) << a.log();
    ftn::NetPost p;
    ASSERT_TRUE(ftn::post_from_message(on_a.begin()->second, FAR_FUTURE, p));
    EXPECT_EQ(p.post.colour, 11);
    EXPECT_STREQ(p.post.line1, "Four lines from another wall, every |14|word of them kept in order");
    EXPECT_STREQ(p.post.line2, "");
}

TEST_F(CrashmailCodec, OtherSetsKeepTheirLettersControlsGoAndARefusedAddressStaysRefused) {
    ftn::Address address;
    ASSERT_TRUE(ftn::parse_address(b.address(), address));
    struct Case {
        const char* chrs;
        const char* text;
        const char* line1;  // as the wall holds it, in the PC set
    };
    const Case cases[] = {
        {"CP850 2", "caf\x82 na\x8bve \xb7 \xc6", "caf\x82 na\x8bve A a"},
        {"CP866 2", "\x8f\xe0\xa8\xa2\xa5\xe2 \xa2\xe1\xa5\xac!", "Privet vsem!"},
        {"LATIN-1 2", "Ren\xe9 ZAP \x1b]0;title\x07" "END \x9b" "31mred\x9d" "0;x\x9c \xe6", "Ren\x82 ZAP END red \x91"},
    };
    std::uint32_t serial = 0x900;
    for (const Case& c : cases) {
        put(b, serial, packet_of(address, "Someone", serial, std::string("Author: Someone\rSource: Elsewhere\rOneliner: ") + c.text + "\r",
                                 {}, c.chrs));
        ++serial;
    }
    carry(b, a);
    const auto on_a = messages_on(a);
    ASSERT_EQ(on_a.size(), std::size(cases)) << a.log();
    NetSettings refusing;
    refusing.refused_board_count = 1;
    kit::copy_to_field(refusing.refused_boards[0].data(), refusing.refused_boards[0].size(), b.address());
    std::size_t i = 0;
    for (const auto& [number, m] : on_a) {
        SCOPED_TRACE(cases[i].chrs);
        ftn::NetPost p;
        ASSERT_TRUE(ftn::post_from_message(m, FAR_FUTURE, p));
        EXPECT_STREQ(p.post.line1, cases[i].line1);
        EXPECT_STREQ(p.source, "Elsewhere");
        EXPECT_TRUE(net_refused(refusing, p)) << "refused by " << b.address() << " whatever its Source says";
        ++i;
    }
}

TEST_F(CrashmailCodec, ACallersLongPostFromADoorSendingUtf8ArrivesAsTheWallHoldsIt) {
    harness::TempDir door{"quipwall-door"};
    ASSERT_TRUE(door.ok());
    ASSERT_TRUE(door.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
    const std::string config = "MAXMESSAGES 11\r\nNOPOST 10\r\nFtnAddress " + a.address() + "\r\nFtnArea " + AREA +
                               "\r\nFtnPacketDir " + a.local_dir() + "\r\nFtnBoardName Board A\r\nFtnCharset UTF-8\r\n";
    ASSERT_TRUE(door.write("QUIPWALL.CFG", config));
    {
        fullscreen_e2e::Session caller(door, fullscreen_e2e::Terminal::ansi);
        ASSERT_NO_FATAL_FAILURE(caller.start(50, config));
        harness::VtScreen s;
        ASSERT_TRUE(caller.until(s, [&] { return fullscreen_e2e::menu_shown(s); })) << s.text();
        const std::string esc = "\x1b";
        caller.type_with_colours("A" + esc + "12\r" + "A long post that runs on " + esc + "14\r" +
                                 "for most of the line and then\r" + "its second line, as long as " + esc +
                                 "10\r" + "the first one was, or nearly\r" + "3");
        ASSERT_TRUE(caller.until(s, [&] { return s.contains("Is this what you want?"); })) << s.text();
        caller.key("y");
        ASSERT_TRUE(caller.until(s, [&] { return s.contains("Your Message Has Been Posted"); })) << s.text();
        caller.key("k");
        ASSERT_TRUE(caller.until(s, [&] { return fullscreen_e2e::menu_shown(s); })) << s.text();
        caller.key("Q");
        EXPECT_EQ(caller.door.wait_exit(10000), 10);
    }
    std::string record;
    ASSERT_TRUE(door.read("QUIPWALL.DAT", record));
    ASSERT_EQ(wall_e2e::read16(record, 0), 1);
    carry(a, b);
    const auto on_b = messages_on(b);
    ASSERT_EQ(on_b.size(), 1u) << b.log();
    const ftn::ArrivedMessage& m = on_b.begin()->second;
    EXPECT_EQ(m.chrs, "UTF-8 4");
    EXPECT_GE(m.quipwall.size(), 3u) << "the post in parts";
    EXPECT_NE(m.text.find("Oneliner: |12A long post that runs on |14for most of the line and then\r"), std::string::npos)
        << m.text;
    ftn::NetPost p;
    ASSERT_TRUE(ftn::post_from_message(m, FAR_FUTURE, p));
    EXPECT_TRUE(p.restored);
    EXPECT_EQ(std::string(p.post.line1), wall_e2e::text_at(record, wall_e2e::line1_at(1)));
    EXPECT_EQ(std::string(p.post.line2), wall_e2e::text_at(record, wall_e2e::line2_at(1)));
    EXPECT_EQ(p.post.colour, wall_e2e::read16(record, wall_e2e::colour_at(1)));
    EXPECT_EQ(p.post.signed_as, ftn::Signed::handle);
}
