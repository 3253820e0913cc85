// FTN addresses, packet dates and zones, type 2+ packets and echomail bodies: what is written
// reads back as it was, what other programs write reads as they meant it, and damaged bytes
// are refused without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ftn/address.h"
#include "ftn/civil_time.h"
#include "ftn/echomail.h"
#include "ftn/packet.h"

namespace {

std::string data_file(const char* name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/ftn/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ftn::Address addr(const char* text) {
    ftn::Address a;
    EXPECT_TRUE(ftn::parse_address(text, a)) << text;
    return a;
}

// Messages are handed to the callback, and copied here, before the rest of the packet has been
// read. The result may therefore hold whole messages although status ends as damaged: a packet of
// two without its end mark still gives both. Look at status as well as the count.
std::vector<ftn::PackedMessage> read_all(std::string_view bytes, ftn::PacketStatus& status,
                                         ftn::PacketHeader& header) {
    std::vector<ftn::PackedMessage> got;
    status = ftn::read_packet(bytes, header, [&](const ftn::PackedMessage& m) {
        got.push_back(m);
        return true;
    });
    return got;
}

}  // namespace

// A domain after @ is accepted and dropped, and a point of 0 is not written, so 1:2/3.0 comes out
// as 1:2/3. A number may have at most five digits: 000001 is refused although its value would fit.
// Anything left over, such as the x of 1:2/3x, refuses the whole text.
TEST(FtnAddress, ParsesAndFormatsTheForms) {
    struct Case {
        const char* text;
        bool ok;
        ftn::Address want;
        const char* formatted;
    };
    const Case cases[] = {
        {"99:1/100", true, {99, 1, 100, 0}, "99:1/100"},
        {"2:5020/999.1", true, {2, 5020, 999, 1}, "2:5020/999.1"},
        {"21:1/101@fsxnet", true, {21, 1, 101, 0}, "21:1/101"},
        {"1:2/3.0", true, {1, 2, 3, 0}, "1:2/3"},
        {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
        {"0:1/2", false, {}, nullptr},
        {"65536:1/2", false, {}, nullptr},
        {"1:2", false, {}, nullptr},
        {"1:2/", false, {}, nullptr},
        {"1:/3", false, {}, nullptr},
        {"1:2/3.", false, {}, nullptr},
        {"1:2/3x", false, {}, nullptr},
        {" 1:2/3", false, {}, nullptr},
        {"1:2/3@", false, {}, nullptr},
        {"000001:2/3", false, {}, nullptr},
        {"", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The sevens would show a half-done parse: 1:2/3x has three good numbers before the x, and
        // none of them may reach the caller's address.
        ftn::Address a{7, 7, 7, 7};
        ASSERT_EQ(ftn::parse_address(c.text, a), c.ok);
        if (!c.ok) {
            EXPECT_EQ(a, (ftn::Address{7, 7, 7, 7})) << "a refused text leaves the address alone";
            continue;
        }
        EXPECT_EQ(a, c.want);
        char out[ftn::ADDRESS_TEXT];
        EXPECT_EQ(ftn::format_address(a, out, sizeof out), std::string(c.formatted).size());
        EXPECT_STREQ(out, c.formatted);
    }
    // Six bytes hold five characters and the NUL, so 99:1/100 is cut to 99:1/. The returned count
    // is what was written, not the eight that the whole text needs as snprintf would give.
    char tiny[6];
    EXPECT_EQ(ftn::format_address({99, 1, 100, 0}, tiny, sizeof tiny), 5u);
    EXPECT_STREQ(tiny, "99:1/");
}

// Two forms are read: day first with a time in seconds, and weekday first with hours and minutes
// only, whose seconds become 0. The two-digit year picks its century by value, 99 giving 1999 and
// 26 giving 2026. The day is checked against month and year: 29 Feb passes for 24 and fails for
// 25.
TEST(FtnDate, PacketDatesReadInBothFormsAndRefuseTheRest) {
    struct Case {
        const char* text;
        bool ok;
        ftn::CivilTime want;
    };
    const Case cases[] = {
        {"25 Dec 26  09:13:01", true, {2026, 12, 25, 9, 13, 1}},
        {"01 Jan 80  00:00:00", true, {1980, 1, 1, 0, 0, 0}},
        {"29 Feb 24  23:59:59", true, {2024, 2, 29, 23, 59, 59}},
        {"Fri 25 Dec 26 09:13", true, {2026, 12, 25, 9, 13, 0}},
        {"Sun  5 Jan 25 10:00", true, {2025, 1, 5, 10, 0, 0}},
        {"31 Dec 99  12:00:00", true, {1999, 12, 31, 12, 0, 0}},
        {"29 Feb 25  00:00:00", false, {}},
        {"32 Jan 26  00:00:00", false, {}},
        {"25 Foo 26  09:13:01", false, {}},
        {"25 Dec 26  24:00:00", false, {}},
        {"25 Dec 26  09:60:00", false, {}},
        {"25 Dec 26  09:13:0", false, {}},
        {"25 Dec 26", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ftn::CivilTime t;
        ASSERT_EQ(ftn::parse_packet_date(c.text, t), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(t.year, c.want.year);
        EXPECT_EQ(t.month, c.want.month);
        EXPECT_EQ(t.day, c.want.day);
        EXPECT_EQ(t.hour, c.want.hour);
        EXPECT_EQ(t.minute, c.want.minute);
        EXPECT_EQ(t.second, c.want.second);
    }
}

TEST(FtnDate, SecondsAndDateTextRoundTrip) {
    // Each checked against the C library's gmtime: the epoch, leap days, the end of 2099.
    const std::int64_t samples[] = {0, 951782400 /* 2000-02-29 */, 1798190781, 4102444799,
                                    1709164800 /* 2024-02-29 */};
    for (const std::int64_t s : samples) {
        SCOPED_TRACE(s);
        // The calendar time as the export makes it, from the C library's broken-down time.
        const std::time_t tt = static_cast<std::time_t>(s);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        // tm_year counts from 1900 and tm_mon from 0, while CivilTime holds the plain year and
        // months 1 to 12: December 2026 arrives as 126 and 11 and becomes 2026 and 12.
        const ftn::CivilTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        EXPECT_EQ(ftn::to_seconds(t), s);
        // A packet date has only two digits for the year, so a year outside these hundred cannot
        // come back as itself: 2099 would be written as 99 and read as 1999. The epoch and the
        // 2099 sample therefore check to_seconds alone.
        if (t.year >= 1980 && t.year < 2080) {
            char text[20];
            ftn::format_packet_date(t, text);
            ftn::CivilTime back;
            ASSERT_TRUE(ftn::parse_packet_date(text, back)) << text;
            EXPECT_EQ(ftn::to_seconds(back), s);
        }
    }
}

// The text is hours and minutes, not a number of minutes: -0500 is -(5 * 60) = -300, and +0545 is
// 5 * 60 + 45 = 345. A plus sign is read but not written back. Four digits are required, and 0160
// is refused for its 60 minutes.
TEST(FtnDate, ZonesReadAndWrittenAsTzutcKludgesHoldThem) {
    struct Case {
        const char* text;
        bool ok;
        int minutes;
        const char* written;  // how the kludge writes that zone
    };
    const Case cases[] = {
        {"0100", true, 60, "0100"},   {"+0100", true, 60, "0100"},
        {"-0500", true, -300, "-0500"}, {"0000", true, 0, "0000"},
        {"+0545", true, 345, "0545"}, {"-1200", true, -720, "-1200"},
        {"1500", false, 0, nullptr},  {"01:00", false, 0, nullptr},
        {"100", false, 0, nullptr},   {"0160", false, 0, nullptr},
        {"", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int m = 12345;
        ASSERT_EQ(ftn::parse_tzutc(c.text, m), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(m, c.minutes);
        char out[6];
        ftn::format_tzutc(m, out);
        EXPECT_STREQ(out, c.written);
    }
}

TEST(FtnPacket, WrittenMessagesReadBackWithTheirAddresses) {
    ftn::PacketHeader h;
    h.orig = addr("99:1/100.7");
    h.dest = addr("99:1/200");
    h.created = {2026, 12, 25, 9, 30, 5};
    std::memcpy(h.password, "SECRET12", 8);
    std::vector<ftn::PackedMessage> msgs(3);
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        msgs[i].orig = addr("99:1/100");
        msgs[i].dest = addr("99:1/200");
        msgs[i].date = "25 Dec 26  09:30:05";
        msgs[i].to = "IBBS1LINE";
        // 35 and 71 bytes are the longest name and subject that are written; the next test refuses
        // 36 and 72. Each message gets its own letter, a, b or c, so that messages swapped or
        // mixed on the way show up.
        msgs[i].from = std::string(35, static_cast<char>('a' + i));
        msgs[i].subject = std::string(71, 's');
        msgs[i].body = "AREA:QUIPWALL\r\x01MSGID: 99:1/100 0000000" + std::to_string(i) + "\rtext\r";
    }
    // With an empty body the message's own closing NUL stands directly before the two zero bytes
    // that end the packet, and the reader must take one for the body and two for the end.
    msgs[2].body.clear();
    std::string bytes;
    ASSERT_TRUE(ftn::write_packet(h, msgs.data(), msgs.size(), bytes));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));

    ftn::PacketHeader back;
    ftn::PacketStatus status;
    const auto got = read_all(bytes, status, back);
    ASSERT_EQ(status, ftn::PacketStatus::ok);
    EXPECT_EQ(back.orig, h.orig) << "a point's net travels in auxNet";
    EXPECT_EQ(back.dest, h.dest);
    EXPECT_STREQ(back.password, "SECRET12");
    EXPECT_EQ(back.created.year, 2026);
    EXPECT_EQ(back.created.month, 12);
    EXPECT_EQ(back.created.second, 5);
    ASSERT_EQ(got.size(), msgs.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].from, msgs[i].from);
        EXPECT_EQ(got[i].to, msgs[i].to);
        EXPECT_EQ(got[i].subject, msgs[i].subject);
        EXPECT_EQ(got[i].body, msgs[i].body);
        EXPECT_EQ(got[i].date, msgs[i].date);
        EXPECT_EQ(got[i].orig.net, 1);
        EXPECT_EQ(got[i].orig.node, 100);
        EXPECT_EQ(got[i].dest.node, 200);
    }
}

// The lengths are each one byte past what fits. The NUL is refused because it would end the body
// early for a reader: of a, NUL, b only the a would arrive. The writer refuses the whole packet
// instead of cutting a text.
TEST(FtnPacket, TextsThatDoNotFitTheirFieldsAreNotWritten) {
    const ftn::PacketHeader h;
    struct Case {
        const char* name;
        void (*spoil)(ftn::PackedMessage&);
    };
    const Case cases[] = {
        {"a 36-byte To", [](ftn::PackedMessage& m) { m.to.assign(36, 't'); }},
        {"a 36-byte From", [](ftn::PackedMessage& m) { m.from.assign(36, 'f'); }},
        {"a 72-byte subject", [](ftn::PackedMessage& m) { m.subject.assign(72, 's'); }},
        {"a NUL in the body", [](ftn::PackedMessage& m) { m.body.assign("a\0b", 3); }},
        {"a body over the limit", [](ftn::PackedMessage& m) { m.body.assign(ftn::MAX_BODY + 1, 'b'); }},
        {"a date of 20 bytes", [](ftn::PackedMessage& m) { m.date.assign(20, '1'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftn::PackedMessage m;
        m.to = "x";
        c.spoil(m);
        std::string out = "kept";
        EXPECT_FALSE(ftn::write_packet(h, &m, 1, out));
        EXPECT_EQ(out, "kept");
    }
}

TEST(FtnPacket, ATossersPacketReadsWithItsSeenByAndPathLeftOut) {
    const std::string bytes = data_file("crashmail-export.pkt");
    ASSERT_FALSE(bytes.empty());
    ftn::PacketHeader h;
    ftn::PacketStatus status;
    const auto got = read_all(bytes, status, h);
    ASSERT_EQ(status, ftn::PacketStatus::ok);
    EXPECT_EQ(h.orig, addr("99:1/100"));
    EXPECT_EQ(h.dest, addr("99:1/200"));
    ASSERT_EQ(got.size(), 1u);
    ftn::ArrivedMessage m;
    ftn::split_echomail_body(got[0].body, m);
    EXPECT_EQ(m.area, "QUIPWALL");
    EXPECT_EQ(m.msgid, "99:1/100.0 2e339d00");
    EXPECT_EQ(m.text, "Author: Joe\rSource: Board A\rOneliner: |04hello |12world\r");
    EXPECT_EQ(m.origin_line, "Board A (99:1/100.0)");
    EXPECT_EQ(got[0].date, "25 Dec 26  09:13:01");
}

TEST(FtnPacket, DamagedPacketsAreRefusedWithoutReadingPastThem) {
    ftn::PacketHeader h;
    std::vector<ftn::PackedMessage> msgs(2);
    for (auto& m : msgs) {
        m.to = "IBBS1LINE";
        m.from = "Joe";
        m.subject = "InterBBS Oneliner";
        m.body = "AREA:X\rtext\r";
    }
    std::string whole;
    ASSERT_TRUE(ftn::write_packet(h, msgs.data(), msgs.size(), whole));

    // Every prefix: never read past its end (the sanitizers watch), never more messages than
    // are whole in it, and only the whole packet is ok.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        ftn::PacketStatus status;
        ftn::PacketHeader back;
        const std::string cut = whole.substr(0, n);  // its own buffer, for the sanitizers
        const auto got = read_all(cut, status, back);
        EXPECT_NE(status, ftn::PacketStatus::ok);
        // Below the header's size the bytes are not a packet at all; from there on every cut is
        // damage. That includes a cut exactly between the two messages, since the end mark is then
        // missing.
        EXPECT_EQ(status == ftn::PacketStatus::not_a_packet, n < ftn::PACKET_HEADER_SIZE);
        EXPECT_LE(got.size(), 2u);
        for (const auto& m : got) EXPECT_EQ(m.body, "AREA:X\rtext\r");
    }

    struct Case {
        const char* name;
        void (*spoil)(std::string&);
        ftn::PacketStatus want;
        std::size_t messages;
    };
    // b[18] is the low byte of the packet version. In the To case IBBS1LINE and its NUL make ten
    // bytes; the forty Ts in their place run straight into Joe, so the first NUL comes after 43
    // bytes, past the field. The last column shows that messages before the damage are still
    // given: two when just the end mark is gone, one when the second message is spoilt.
    const Case cases[] = {
        {"packet version 1", [](std::string& b) { b[18] = 1; }, ftn::PacketStatus::not_a_packet, 0},
        {"message type 3", [](std::string& b) { b[ftn::PACKET_HEADER_SIZE] = 3; },
         ftn::PacketStatus::damaged, 0},
        {"a To name without its NUL",
         [](std::string& b) {
             const std::size_t at = ftn::PACKET_HEADER_SIZE + ftn::PACKED_HEADER_SIZE;
             b.replace(at, 10, std::string(40, 'T'));
         },
         ftn::PacketStatus::damaged, 0},
        {"the end mark missing", [](std::string& b) { b.resize(b.size() - 2); },
         ftn::PacketStatus::damaged, 2},
        {"a second message of another type",
         [](std::string& b) {
             // The three bytes looked for are the NUL that closes the first body and the next
             // message's type, 2 with its low byte first; the length 3 keeps the string from
             // ending at its first NUL. Starting 40 bytes in passes the first message's own type
             // word, which could match as well.
             const std::size_t second = b.find(std::string("\0\2\0", 3), ftn::PACKET_HEADER_SIZE + 40);
             b[second + 1] = 9;
         },
         ftn::PacketStatus::damaged, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = whole;
        c.spoil(bytes);
        ftn::PacketStatus status;
        ftn::PacketHeader back;
        const auto got = read_all(bytes, status, back);
        EXPECT_EQ(status, c.want);
        EXPECT_EQ(got.size(), c.messages);
    }

    // A body with no NUL within the limit is damage, even when the bytes go on.
    ftn::PackedMessage big = msgs[0];
    big.body.assign(ftn::MAX_BODY, 'b');
    std::string bytes;
    ASSERT_TRUE(ftn::write_packet(h, &big, 1, bytes));
    // The packet ends in the body's NUL and the two zero bytes of the end mark, so the body's NUL
    // is third from the end. Overwriting it and adding sixteen letters puts MAX_BODY + 17 bytes
    // before the next zero; a reader that searched on without a limit would find that zero and
    // take the message.
    const std::size_t nul = bytes.size() - 3;
    ASSERT_EQ(bytes[nul], '\0');
    bytes[nul] = 'b';
    bytes.insert(nul, 16, 'b');
    ftn::PacketStatus status;
    ftn::PacketHeader back;
    EXPECT_TRUE(read_all(bytes, status, back).empty());
    EXPECT_EQ(status, ftn::PacketStatus::damaged);
}

// Extra kludges are given with their name, while the split puts only what follows it into
// m.quipwall. The text goes in without a final CR and comes back with one, and the serial 0x2a is
// written as eight hex digits.
TEST(FtnEchomail, ComposedBodyTakesApartIntoItsKludgesAndText) {
    ftn::NewEchomail e;
    e.area = "QUIPWALL";
    e.origin = addr("99:1/100.5");
    e.serial = 0x2a;
    e.chrs = "CP437 2";
    e.tzutc_minutes = -300;
    e.pid = "QuipWall 2.0";
    e.extra_kludges = {"QUIPWALL: 2 1/2 10 0000ABCD 7~A~", "QUIPWALL: 2 2/2 ~~", "QUIPWALL: 1 7 A - - -"};
    e.text = "Author: X\rOneliner: y";
    e.tear = "QuipWall 2.0";
    e.origin_text = "The Board";
    const std::string body = ftn::compose_echomail(e);
    EXPECT_EQ(body.rfind("AREA:QUIPWALL\r\x01MSGID: 99:1/100.5 0000002a\r", 0), 0u);
    EXPECT_NE(body.find("\r--- QuipWall 2.0\r * Origin: The Board (99:1/100.5)\r"), std::string::npos);
    EXPECT_EQ(body.find("SEEN-BY"), std::string::npos) << "the tosser adds SEEN-BY and PATH";

    ftn::ArrivedMessage m;
    ftn::split_echomail_body(body, m);
    EXPECT_EQ(m.area, "QUIPWALL");
    EXPECT_EQ(m.msgid, "99:1/100.5 0000002a");
    EXPECT_EQ(m.chrs, "CP437 2");
    EXPECT_TRUE(m.has_tzutc);
    EXPECT_EQ(m.tzutc_minutes, -300);
    EXPECT_EQ(m.quipwall, (std::vector<std::string>{"2 1/2 10 0000ABCD 7~A~", "2 2/2 ~~", "1 7 A - - -"}))
        << "every QUIPWALL kludge, in order";
    EXPECT_EQ(m.text, "Author: X\rOneliner: y\r");
    EXPECT_EQ(m.origin_line, "The Board (99:1/100.5)");
    ftn::Address from;
    ASSERT_TRUE(ftn::msgid_address(m.msgid, from));
    EXPECT_EQ(from, addr("99:1/100.5"));
}

TEST(FtnEchomail, BodiesAsTossersAndOtherProgramsLeaveThem) {
    struct Case {
        const char* name;
        std::string body;
        const char* text;
        const char* msgid;
    };
    // The text stops at the first tear line, so the b after it is lost, while a kludge below the
    // text still counts. CR LF becomes CR, and a last line gets the CR it lacks. A kludge name
    // must match in full, so MSGIDX is passed over, but the blank after the colon may be absent.
    const Case cases[] = {
        {"SEEN-BY and PATH after the origin",
         "AREA:A\r\x01MSGID: 1:2/3 1\rline\r--- x\r * Origin: o (1:2/3)\rSEEN-BY: 2/3 4\r\x01PATH: 2/3\r",
         "line\r", "1:2/3 1"},
        {"CR LF line ends", "AREA:A\r\n\x01MSGID: 1:2/3 2\r\nline one\r\nline two\r\n", "line one\rline two\r",
         "1:2/3 2"},
        {"no AREA line (a JAM text)", "line\r--- \r * Origin: o (1:2/3)\r", "line\r", ""},
        {"a kludge after the text and a second tear line", "a\r\x01MSGID: 1:2/3 3\r---\rb\r--- again\r", "a\r",
         "1:2/3 3"},
        {"a last line without its CR", "AREA:A\rfirst\rlast", "first\rlast\r", ""},
        {"an empty body", "", "", ""},
        {"kludge names are exact", "\x01MSGIDX: 1:2/3 4\r\x01MSGID:1:2/3 5\rt\r", "t\r", "1:2/3 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftn::ArrivedMessage m;
        ftn::split_echomail_body(c.body, m);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.msgid, c.msgid);
    }
    // A text past the limit is kept to the limit.
    ftn::ArrivedMessage m;
    std::string huge;
    // 4000 lines of 21 bytes make 84000. The lower bound below leaves 64 bytes of play, enough for
    // a split that keeps whole lines, which falls short by less than one line.
    for (int i = 0; i < 4000; ++i) huge += "Oneliner: 0123456789\r";
    ftn::split_echomail_body(huge, m);
    EXPECT_LE(m.text.size(), ftn::MAX_TEXT);
    EXPECT_GT(m.text.size(), ftn::MAX_TEXT - 64);
}
