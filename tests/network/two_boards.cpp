// The two boards' set-up, their carrying of mail and a hostile packet.
#include "tests/network/two_boards.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ftn/packet.h"
#include "store/datafile.h"

namespace network {

// The tm fields count years from 1900 and months from 0, so tm_year 125 with tm_mon 0 becomes
// 2025, month 1.
ftn::CivilTime local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// A skip or a failed assertion here keeps the test body from running, so tests can count on two
// configured boards with both mailers up.
void TwoBoards::SetUp() {
    if (binkd_program().empty() || crashmail_program().empty())
        GTEST_SKIP() << "binkd or crashmail is not installed (scripts/deps.sh test installs them)";
    ASSERT_TRUE(a.ok() && b.ok());
    // Both peers go in before configure(), which writes the configuration only for peers already
    // added.
    a.add_peer(b);
    b.add_peer(a);
    a.configure();
    b.configure();
    ASSERT_TRUE(a.start_mailer()) << a.log();
    ASSERT_TRUE(b.start_mailer()) << b.log();
}

// An assertion that fails in here returns from carry() alone; the calling test goes on to its own
// checks.
void TwoBoards::carry(FtnSystem& from, FtnSystem& to) {
    const network::Run tossed = from.toss_local();
    ASSERT_TRUE(tossed.finished && tossed.status == 0) << tossed.output << from.log();
    if (to.mailer_running()) {
        ASSERT_TRUE(from.poll_until_sent(to, 10)) << from.log() << to.log();
    } else {
        // With the other mailer down, one call is enough and its exit status is left unchecked:
        // the mail stays queued, and polling until sent would only run out its ten seconds.
        const network::Run polled = from.poll(to);
        ASSERT_TRUE(polled.finished) << polled.output << from.log();
    }
    const network::Run arrived = to.toss_inbound();
    ASSERT_TRUE(arrived.finished && arrived.status == 0) << arrived.output << to.log();
}

// Leaves one packet of count messages in the board's local directory; nothing moves until carry()
// tosses it from there.
void TwoBoards::send_hostile(FtnSystem& board, std::size_t count) {
    // The literal is split before "Bad" because a hex escape takes every hex digit that follows,
    // and B, a and d are all hex digits.
    const std::string hostile[] = {
        "Author: \x1b[2J\x1b[1;31mEvil\rSource: \x1b]0;title\x07" "Bad\rOneliner: \x1b[5mblink\x1b[0m |04red\r",
        "Author: ctl\x01\x02\x08\x0c\rOneliner: bell\x07 tab\t del\x7f back\x08\r",
        "Author: bars\rOneliner: a|b |5| c|12| |99 |00 |UN ||||\r",
        "Author: " + std::string(200, 'N') + "\rOneliner: " + std::string(2000, 'L') + "\r",
        "Author: utf\xc3\xa9\rOneliner: \xe2\x96\x88\xe2\x82\xac\xf0\x9f\x98\x80 \xc3\r",
        "Author: avt\rOneliner: \x16\x01\x0f\x19x\x50 end\r",
    };
    const std::string chrs[] = {"CP437 2", "UTF-8 4", "LATIN-1 2", "KOI8-R 2"};
    ftn::PacketHeader header;
    ASSERT_TRUE(ftn::parse_address(board.address(), header.orig));
    header.dest = header.orig;
    header.created = local_now();
    std::vector<ftn::PackedMessage> messages(count);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        ftn::PackedMessage& m = messages[i];
        m.orig = header.orig;
        m.dest = header.orig;
        m.date = i % 3 == 0 ? "31 Dec 99  23:59:59" : "25 Dec 79  12:00:00";  // 2099 and 2079
        m.to = "IBBS1LINE";
        m.from = "hostile";
        m.subject = "InterBBS Oneliner";
        char serial[9];
        // Eight hex digits and the terminator fill the nine bytes: i = 999 gives 000013e7. Each
        // message needs its own serial, or the tosser could drop it as a duplicate.
        std::snprintf(serial, sizeof serial, "%08zx", i + 0x1000);
        // Character set and body cycle separately: i = 7 pairs KOI8-R with the second body.
        m.body = std::string("AREA:") + AREA + "\r\x01MSGID: " + board.address() + " " + serial + "\r\x01" "CHRS: " +
                 chrs[i % 4] + "\r" + hostile[i % 6] + "--- x\r * Origin: hostile (" + board.address() + ")\r";
    }
    std::string packet;
    ASSERT_TRUE(ftn::write_packet(header, messages.data(), messages.size(), packet));
    char name[16];
    int err = 0;
    ASSERT_TRUE(store::place_new_file(board.local_dir().c_str(), 0x1000, "pkt", packet.data(), packet.size(), name,
                                    sizeof name, err));
}

}  // namespace network
