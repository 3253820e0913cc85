// The JAM reader: a base a real tosser filled reads as it holds, messages are read after a
// position in number order, deleted and damaged ones are passed over within the files' bounds,
// wrong CRC fields change nothing, and the lastread records read and write.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "ftn/jam.h"
#include "ftn/wall_echo.h"
#include "tests/harness/temp_dir.h"
#include "tests/support/jam_memory.h"
#include "echo/jam_base.h"

using jam_test::add_message;
using jam_test::empty_base;
using jam_test::MemoryJam;
using jam_test::NewMessage;

namespace {

// Bases built in memory, and a tossed one on disk opened through echo::JamBase, are read by the
// same ftn::jam::read_after, since both serve as JamFiles. The helpers build a base, collect what
// the reader hands out and reduce it to message numbers, so that a test can compare order and
// content at once. Tests of damage patch single fields of a good base before reading it. The last
// tests turn to the lastread records, first as raw bytes and then through save_last_read on a copy
// of the tossed base.
struct Read {
    ftn::jam::ReadResult result;
    std::vector<ftn::jam::Message> messages;
};

// Gathers copies of the messages, so they can be checked after the read. The callback's true asks
// for the next one; the default of 100 is more than the live messages of any base here, so only an
// explicit most cuts a read short.
Read read(ftn::jam::JamFiles& base, std::uint32_t after, std::size_t most = 100) {
    Read r;
    r.result = ftn::jam::read_after(base, after, most, [&](const ftn::jam::Message& m) {
        r.messages.push_back(m);
        return true;
    });
    return r;
}

std::vector<std::uint32_t> numbers(const Read& r) {
    std::vector<std::uint32_t> n;
    for (const auto& m : r.messages) n.push_back(m.number);
    return n;
}

// Each message carries its index from 0 in its author, MSGID and line, while its number counts
// from base_number: in base_of(5, 10) the message numbered 12 is author2. The MSGID's serial has
// eight digits only while the index is below 10.
MemoryJam base_of(int count, std::uint32_t base_number = 1) {
    MemoryJam base = empty_base(base_number);
    for (int i = 0; i < count; ++i) {
        NewMessage m;
        m.from = "author" + std::to_string(i);
        m.msgid = "99:1/200 0000000" + std::to_string(i);
        m.text = "Author: author" + std::to_string(i) + "\rOneliner: line " + std::to_string(i) + "\r";
        add_message(base, m);
    }
    return base;
}

}  // namespace

TEST(FtnJam, ABaseATosserFilledReadsAsItHoldsIt) {
    // Tossed by Debian's crashmail: a packet another program wrote in the inter-BBS layout,
    // then one of QuipWall's own with its kludge.
    echo::JamBase base;
    ASSERT_TRUE(base.open(TEST_DATA_DIR "/ftn/tossed", false)) << base.error();
    const Read r = read(base, 0);
    EXPECT_TRUE(r.result.base_ok);
    ASSERT_EQ(numbers(r), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(r.result.last, 2u);

    const ftn::ArrivedMessage& plain = r.messages[0].text;
    EXPECT_EQ(plain.from, "Joe");
    EXPECT_EQ(plain.to, "IBBS1LINE");
    EXPECT_EQ(plain.subject, "InterBBS Oneliner");
    EXPECT_EQ(plain.msgid, "99:1/100.0 2e339d00");
    EXPECT_EQ(plain.text, "Author: Joe\rSource: Board A\rOneliner: |04hello |12world\r");
    ftn::NetPost p;
    ASSERT_TRUE(ftn::post_from_message(plain, 1798190000, p));
    // This message has no QUIPWALL kludge, so the post is made from its text: the leading |04
    // leaves the line and becomes the colour, and |12 is stored with a closing bar.
    EXPECT_STREQ(p.post.line1, "hello |12|world");
    EXPECT_EQ(p.post.colour, 4);

    const ftn::ArrivedMessage& ours = r.messages[1].text;
    EXPECT_EQ(ours.msgid, "99:1/100 0000002a");
    EXPECT_EQ(ours.chrs, "CP437 2");
    EXPECT_TRUE(ours.has_tzutc);
    EXPECT_EQ(ours.tzutc_minutes, 60);
    ASSERT_TRUE(ftn::post_from_message(ours, 1798190000, p));
    EXPECT_TRUE(p.restored) << "the QUIPWALL kludge survives the toss as a kludge subfield";
    EXPECT_STREQ(p.post.from, "Joe Caller");
    EXPECT_STREQ(p.post.line1, "hello |12|world \x82t\xe9");
    EXPECT_STREQ(p.post.line2, "second |4|line");
    EXPECT_EQ(p.post.colour, 3);
    EXPECT_EQ(p.post.signed_as, ftn::Signed::real_name);

    EXPECT_TRUE(read(base, 2).messages.empty());
}

TEST(FtnJam, MessagesAfterAPositionInNumberOrder) {
    MemoryJam base = base_of(5, 10);  // numbered 10 to 14
    struct Case {
        std::uint32_t after;
        std::size_t most;
        std::vector<std::uint32_t> want;
        std::uint32_t last;
        bool renumbered;
    };
    // The line is drawn right after the last number: 14 is a plain end with nothing to read, while
    // 15 counts as renumbered and reading starts over at 10. 0xFFFFFFFF also lies past 14, yet it
    // is handed back unchanged and nothing is read. Where most cuts the read, last is the number
    // of the final message handed out, 11 for {0, 2}, so the next call can go on from it.
    const Case cases[] = {
        {0, 100, {10, 11, 12, 13, 14}, 14, false},
        {9, 100, {10, 11, 12, 13, 14}, 14, false},
        {11, 100, {12, 13, 14}, 14, false},
        {14, 100, {}, 14, false},
        {0, 2, {10, 11}, 11, false},
        // A position past the last message: the base was packed or made anew since.
        {400, 100, {10, 11, 12, 13, 14}, 14, true},
        {15, 3, {10, 11, 12}, 12, true},
        {0xFFFFFFFF, 100, {}, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        const Read r = read(base, c.after, c.most);
        EXPECT_EQ(numbers(r), c.want);
        EXPECT_EQ(r.result.last, c.last);
        EXPECT_EQ(r.result.renumbered, c.renumbered);
    }
    // A base emptied and made anew: what arrives in it from number 1 on is read.
    MemoryJam anew = empty_base();
    // The base holds nothing, so its highest number is 0 and the old position 7 lies past it. last
    // has to fall back to 0, or messages 1 to 7 would be missed when they arrive.
    const Read emptied = read(anew, 7);
    EXPECT_TRUE(emptied.result.renumbered);
    EXPECT_EQ(emptied.result.last, 0u);
    const Read r = read(base, 11);
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[0].text.from, "author2");
    EXPECT_EQ(r.messages[0].text.msgid, "99:1/200 00000002");
    EXPECT_EQ(r.messages[0].text.text, "Author: author2\rOneliner: line 2\r");
    EXPECT_EQ(r.messages[0].date_written, 1800000000u);

    // Stopping early: the message that stopped it counts as looked at.
    std::size_t seen = 0;
    const auto stopped = ftn::jam::read_after(base, 0, 100, [&](const ftn::jam::Message&) {
        // seen is 1 at message 10, which lets the read go on, and 2 at message 11, where false
        // ends it.
        return ++seen < 2;
    });
    EXPECT_EQ(stopped.last, 11u);
    EXPECT_EQ(stopped.delivered, 2u);
}

TEST(FtnJam, KludgeSubfieldsAndTheirValues) {
    MemoryJam base = empty_base();
    NewMessage m;
    m.kludges = {"CHRS: UTF-8 4", "QUIPWALL: 1 7 A n l -", "PATH: 1/100"};
    m.tzutc = "-0500";
    add_message(base, m);
    NewMessage nul_ended;
    // The explicit length 4 keeps the NUL in the string; built from the bare literal it would end
    // after "Ann" and the case would test nothing.
    nul_ended.from = std::string("Ann\0", 4);  // a tosser that counts the NUL in
    add_message(base, nul_ended);
    const Read r = read(base, 0);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].text.chrs, "UTF-8 4");
    EXPECT_EQ(r.messages[0].text.quipwall, std::vector<std::string>{"1 7 A n l -"});
    EXPECT_TRUE(r.messages[0].text.has_tzutc);
    // The sign covers the whole value: -0500 is minus 5 * 60 minutes.
    EXPECT_EQ(r.messages[0].text.tzutc_minutes, -300);
    EXPECT_EQ(r.messages[1].text.from, "Ann");
}

TEST(FtnJam, DeletedAndDamagedMessagesArePassedOverInsideTheFiles) {
    struct Case {
        const char* name;
        // Changes one thing in the base; second_at is where the second message's header starts in
        // .JHR.
        void (*spoil)(MemoryJam&, std::uint32_t second_at);
        std::vector<std::uint32_t> want;
        std::size_t deleted;
        std::size_t damaged;
    };
    // An index entry is 8 bytes, a CRC and then the header's offset, so byte 12 of the index is
    // the second entry's offset. An offset of 0xFFFFFFFF counts as deleted, other bad ones as
    // damaged; 100 falls inside the 1024-byte base header. The text offset 0xFFFFFFF0 is 16 below
    // the 32-bit limit, so adding a length of 16 or more in 32 bits would wrap round to a small
    // number and look valid.
    const Case cases[] = {
        {"intact", [](MemoryJam&, std::uint32_t) {}, {1, 2, 3}, 0, 0},
        {"deleted by its attribute",
         [](MemoryJam& b, std::uint32_t at) { jam_test::put32(b.header, at + 52, ftn::jam::MSG_DELETED); },
         {1, 3}, 1, 0},
        {"no header for its index entry",
         [](MemoryJam& b, std::uint32_t) { jam_test::put32(b.index, 12, 0xFFFFFFFF); }, {1, 3}, 1, 0},
        {"an index entry into the base header",
         [](MemoryJam& b, std::uint32_t) { jam_test::put32(b.index, 12, 100); }, {1, 3}, 0, 1},
        {"an index entry past the end of .JHR",
         [](MemoryJam& b, std::uint32_t) { jam_test::put32(b.index, 12, 0x7FFFFFF0); }, {1, 3}, 0, 1},
        {"a header without its signature",
         [](MemoryJam& b, std::uint32_t at) { b.header[at] = 'X'; }, {1, 3}, 0, 1},
        {"a header of another number",
         [](MemoryJam& b, std::uint32_t at) { jam_test::put32(b.header, at + 48, 7); }, {1, 3}, 0, 1},
        {"subfields running past .JHR",
         [](MemoryJam& b, std::uint32_t at) { jam_test::put32(b.header, at + 8, 0x00FFFFFF); }, {1, 3}, 0, 1},
        {"a text running past .JDT",
         [](MemoryJam& b, std::uint32_t at) { jam_test::put32(b.header, at + 64, 0x10000); }, {1, 3}, 0, 1},
        {"a text offset past .JDT",
         [](MemoryJam& b, std::uint32_t at) { jam_test::put32(b.header, at + 60, 0xFFFFFFF0); }, {1, 3}, 0, 1},
        {"every CRC field wrong",
         [](MemoryJam& b, std::uint32_t at) {
             // The header's two CRC fields and the one in the second index entry are spoilt
             // together, and the message must still be read and counted neither as deleted nor as
             // damaged.
             jam_test::put32(b.header, at + 16, 0);
             jam_test::put32(b.header, at + 20, 1);
             jam_test::put32(b.index, 8, 0);
         },
         {1, 2, 3}, 0, 0},
        {"an index cut in its last entry", [](MemoryJam& b, std::uint32_t) { b.index.resize(b.index.size() - 3); },
         {1, 2}, 0, 0},
        {"a .JHR cut in the last message", [](MemoryJam& b, std::uint32_t) { b.header.resize(b.header.size() - 10); },
         {1, 2}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryJam base = empty_base();
        NewMessage m;
        add_message(base, m);
        // The spoilt message stands between two good ones, so a reader that stopped at it would
        // lose number 3. The two cut files differ: 3 bytes off the 24 of the index leave two whole
        // entries and no trace of the third, while a cut .JHR still has an entry for it, which
        // counts as damaged.
        const std::uint32_t second = add_message(base, m);
        add_message(base, m);
        c.spoil(base, second);
        const Read r = read(base, 0);
        EXPECT_EQ(numbers(r), c.want);
        EXPECT_EQ(r.result.deleted, c.deleted);
        EXPECT_EQ(r.result.damaged, c.damaged);
        EXPECT_TRUE(r.result.base_ok);
    }
    // A subfield whose length runs past the others' bytes: the fields before it are kept.
    MemoryJam base = empty_base();
    NewMessage m;
    const std::uint32_t at = add_message(base, m);
    // The first subfield starts right after the fixed header and keeps its length in its bytes 4
    // to 7. As it is the first, no field is left before it; the text lies in .JDT and is not
    // touched.
    jam_test::put32(base.header, at + ftn::jam::MESSAGE_HEADER_SIZE + 4, 0x1000);
    const Read r = read(base, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.messages[0].text.from.empty());
    EXPECT_EQ(r.messages[0].text.text, m.text);
}

TEST(FtnJam, NoBaseNoMessages) {
    MemoryJam short_header = base_of(2);
    // 1000 bytes are less than the 1024 of a JAM base header, so the base is refused although its
    // signature is right.
    short_header.header.resize(1000);
    MemoryJam wrong_signature = base_of(2);
    wrong_signature.header[0] = 'M';
    MemoryJam empty;
    for (MemoryJam* b : {&short_header, &wrong_signature, &empty}) {
        const Read r = read(*b, 0);
        EXPECT_FALSE(r.result.base_ok);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(r.result.last, 0u);
    }
    MemoryJam none = empty_base();
    ftn::jam::BaseHeader h;
    ASSERT_TRUE(ftn::jam::read_base_header(none, h));
    // The highest number is the first number plus the entries less one, here 1 + 0 - 1. A base
    // without messages is still a good one, unlike the three above.
    EXPECT_EQ(ftn::jam::highest_number(none, h), 0u);
    EXPECT_TRUE(read(none, 0).messages.empty());
}

TEST(FtnJam, ManyDeletedEntriesAreReadOnByTheNextCall) {
    MemoryJam base = empty_base();
    NewMessage m;
    add_message(base, m);
    // Eight bytes of 0xFF make an index entry whose header offset is 0xFFFFFFFF, which the reader
    // takes as deleted; no header is needed for it.
    for (std::size_t i = 0; i < ftn::jam::MAX_LOOKED + 10; ++i) base.index += std::string(8, '\xFF');
    add_message(base, m);
    const Read first = read(base, 0);
    EXPECT_EQ(first.messages.size(), 1u);
    // One call looks at MAX_LOOKED entries at most: message 1 and MAX_LOOKED - 1 of the deleted
    // ones. last moves over the deleted entries too, or the next call would meet the same ones
    // again. 11 of them are left for it, and the live message after them is number MAX_LOOKED +
    // 12.
    EXPECT_EQ(first.result.last, ftn::jam::MAX_LOOKED);
    const Read next = read(base, first.result.last);
    ASSERT_EQ(next.messages.size(), 1u);
    EXPECT_EQ(next.messages[0].number, ftn::jam::MAX_LOOKED + 12);
}

TEST(FtnJam, LastreadRecordsByTheReadersCrc) {
    // The CRC-32 of "a" is 0xE8B7BE43; JAM keeps it without the final inversion.
    EXPECT_EQ(ftn::jam::crc32_lower("a"), ~0xE8B7BE43u);
    EXPECT_EQ(ftn::jam::crc32_lower("A"), ftn::jam::crc32_lower("a"));
    EXPECT_EQ(ftn::jam::crc32_lower(""), 0xFFFFFFFFu);

    MemoryJam base = empty_base();
    const std::uint32_t ours = ftn::jam::crc32_lower("QuipWall");
    const ftn::jam::LastRead records[] = {{0x11111111, 1, 5, 6}, {ours, 2, 40, 41}};
    for (const auto& r : records) {
        unsigned char bytes[ftn::jam::LASTREAD_SIZE];
        ftn::jam::encode_lastread(r, bytes);
        base.lastread.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    ftn::jam::LastRead got;
    // No record here has index 9, so the 1 checked below must have been written by the search.
    std::size_t index = 9;
    ASSERT_TRUE(ftn::jam::find_lastread(base, ours, got, index));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(got.user_id, 2u);
    EXPECT_EQ(got.last_read, 40u);
    EXPECT_EQ(got.high_read, 41u);
    EXPECT_FALSE(ftn::jam::find_lastread(base, 0x22222222, got, index));
    base.lastread.resize(20);  // the second record cut short
    // 20 bytes are one whole record of 16 and the first 4 of the next, which are its CRC. The key
    // would match, but a record that isn't whole must not be found.
    EXPECT_FALSE(ftn::jam::find_lastread(base, ours, got, index));
}

TEST(FtnJam, TheDoorsLastreadRecordIsKeptInTheBasesLastreadFile) {
    const harness::TempDir dir("qw-jam");
    ASSERT_TRUE(dir.ok());
    // The records are saved to a copy, so the test data stays as other tests expect it.
    const std::string base_path = dir.file("tossed");
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        std::filesystem::copy_file(std::string(TEST_DATA_DIR "/ftn/tossed") + ext, base_path + ext);
    const std::uint32_t door = ftn::jam::crc32_lower("QuipWall /bbs/doors/quipwall");
    const std::uint32_t other = ftn::jam::crc32_lower("Harriet Vole");
    {
        // The block ends this object's life before the base is opened again, so the positions
        // checked afterwards come from the file.
        echo::JamBase base;
        ASSERT_TRUE(base.open(base_path.c_str(), true));
        ASSERT_EQ(base.lock(), store::LockResult::locked);
        EXPECT_EQ(base.last_read(door), 0u) << "a reader without a record starts at the beginning";
        // The other reader's record is saved first, so the door's own has to be found behind it.
        ASSERT_TRUE(base.save_last_read(other, 2));
        ASSERT_TRUE(base.save_last_read(door, 1));
        ASSERT_TRUE(base.save_last_read(door, 2)) << "the record is found and rewritten";
    }
    echo::JamBase base;
    ASSERT_TRUE(base.open(base_path.c_str(), false));
    EXPECT_EQ(base.last_read(door), 2u);
    EXPECT_EQ(base.last_read(other), 2u);
    // Three saves leave two records: the door's second save went over its first and not to the end
    // of the file.
    EXPECT_EQ(base.size(ftn::jam::File::lastread), 2 * ftn::jam::LASTREAD_SIZE);
    EXPECT_TRUE(read(base, base.last_read(door)).messages.empty());

    std::filesystem::remove(base_path + ".jlr");
    echo::JamBase without;
    ASSERT_TRUE(without.open(base_path.c_str(), true)) << "a base is read without its .jlr";
    EXPECT_EQ(read(without, 0).messages.size(), 2u);
    // Saving does not create a missing .jlr: it fails, and error() tells why.
    EXPECT_FALSE(without.save_last_read(door, 1));
    EXPECT_EQ(without.error(), ENOENT);
}
