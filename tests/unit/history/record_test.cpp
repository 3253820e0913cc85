// The history's records: every field comes back as written, a log cut at any length or with
// any byte of a record damaged gives the whole records and nothing else, and bytes that are
// checksummed but do not make a record (crafted lengths, a NUL in a text) are not taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/journal.h"
#include "history/record.h"
#include "wall/quipwall.h"
#include "kit/crc32.h"

namespace {

history::Entry entry(std::uint32_t id, const std::string& caller, const std::string& from,
                     const std::string& line1, const std::string& line2, const std::string& origin = "") {
    history::Entry e;
    e.id = id;
    e.time = 1798000000 + id * 61;
    e.node = static_cast<std::uint16_t>(id % 7 + 1);
    e.user_num = static_cast<std::uint16_t>(100 + id);
    e.caller_key = history::name_key(caller.c_str(), caller.size());
    e.how = static_cast<ftn::Signed>(id % 4);
    e.colour = static_cast<std::int16_t>(id % 16);
    history::put_text(e.caller, caller.c_str());
    history::put_text(e.from, from.c_str());
    history::put_text(e.line1, line1.c_str());
    history::put_text(e.line2, line2.c_str());
    history::put_text(e.origin, origin.c_str());
    return e;
}

void expect_same(const history::Entry& a, const history::Entry& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.node, b.node);
    EXPECT_EQ(a.user_num, b.user_num);
    EXPECT_EQ(a.caller_key, b.caller_key);
    EXPECT_EQ(a.how, b.how);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.caller, b.caller);
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.line1, b.line1);
    EXPECT_EQ(a.line2, b.line2);
    EXPECT_EQ(a.origin, b.origin);
}

std::string bytes_of(const history::Entry& e) {
    history::Bytes b{};
    const std::size_t n = history::encode(e, b);
    return std::string(reinterpret_cast<const char*>(b.data()), n);
}

std::vector<history::Entry> scanned(const std::string& log, std::size_t& end) {
    std::vector<history::Entry> out;
    end = history::scan(reinterpret_cast<const unsigned char*>(log.data()), log.size(),
                        [&](const history::Entry& e, std::size_t, std::size_t) { out.push_back(e); });
    return out;
}

// Three records of different sizes: empty texts, full fields of PC characters and colour
// codes, a post taken from another board.
std::vector<history::Entry> three() {
    const std::string pc = "\xB0\xB1\xB2\xDB \x82\x9C|12|<b>&\"'";
    std::string full_line;
    while (full_line.size() < LINE_SIZE - 1) full_line += pc;
    full_line.resize(LINE_SIZE - 1);
    return {entry(1, "", "ANONYMOUS", "", ""),
            entry(2, std::string(history::NAME_SIZE - 1, 'N'), std::string(FROM_SIZE - 1, '\xE8'),
                  full_line, full_line),
            entry(3, "Jo Caller", "Jo", "first |4|line", "second", std::string(history::ORIGIN_SIZE - 1, 'o'))};
}

}  // namespace

TEST(HistoryRecord, EveryFieldComesBackAsWritten) {
    for (const history::Entry& e : three()) {
        history::Bytes b{};
        const std::size_t n = history::encode(e, b);
        history::Entry back;
        std::size_t len = 0;
        ASSERT_TRUE(history::decode(b.data(), n, back, len)) << "record " << e.id;
        EXPECT_EQ(len, n);
        expect_same(back, e);
        EXPECT_FALSE(history::decode(b.data(), n - 1, back, len)) << "a record one byte short";
    }
    // A full record is the longest there is.
    history::Bytes b{};
    EXPECT_EQ(history::encode(entry(9, std::string(99, 'c'), std::string(99, 'f'), std::string(999, 'l'),
                                    std::string(999, 'l'), std::string(999, 'o')),
                              b),
              history::MAX_RECORD);
}

TEST(HistoryRecord, ALogCutAtEveryLengthGivesItsWholeRecordsOnly) {
    const auto records = three();
    std::string log;
    std::vector<std::size_t> ends;
    for (const auto& e : records) {
        log += bytes_of(e);
        ends.push_back(log.size());
    }
    for (std::size_t cut = 0; cut <= log.size(); ++cut) {
        std::size_t end = 0;
        const auto got = scanned(log.substr(0, cut), end);
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        ASSERT_EQ(got.size(), whole) << "cut at " << cut;
        for (std::size_t i = 0; i < whole; ++i) expect_same(got[i], records[i]);
        EXPECT_EQ(end, whole ? ends[whole - 1] : 0) << "cut at " << cut;
    }
}

// Any byte of the middle record changed (bit flips, a zero, a mark's first byte): the records
// on both sides are read, the damaged one is not, and the log's whole end is still its end.
TEST(HistoryRecord, ADamagedRecordIsSkippedAndTheOthersRead) {
    const auto records = three();
    const std::string first = bytes_of(records[0]), middle = bytes_of(records[1]), last = bytes_of(records[2]);
    for (std::size_t at = 0; at < middle.size(); ++at) {
        for (unsigned char change : {0x01, 0x80, 0xFF}) {
            std::string damaged = middle;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            std::size_t end = 0;
            const auto got = scanned(first + damaged + last, end);
            ASSERT_EQ(got.size(), 2u) << "byte " << at << " ^ " << int(change);
            EXPECT_EQ(got[0].id, 1u);
            EXPECT_EQ(got[1].id, 3u);
            EXPECT_EQ(end, first.size() + damaged.size() + last.size());
        }
    }
    // Junk between records and a record written twice over a cut one.
    std::size_t end = 0;
    const auto got = scanned(first + std::string("\0QH\x01junk", 8) + middle.substr(0, 100) + middle + last, end);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].id, 2u);
}

// Bytes with a right checksum that still are no record: the reader keeps to the fields.
TEST(HistoryRecord, ChecksummedBytesThatMakeNoRecordAreNotTaken) {
    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
    };
    const Case cases[] = {
        {"a caller's name of 36 bytes", 30, 36},
        {"a sender of 36 bytes", 31, 36},
        {"a version not known", 6, 2},
        {"a signature not known", 7, 4},
        {"a NUL in the sender", history::HEAD_SIZE + 3, 0},
    };
    const history::Entry e = entry(4, "Jo Caller", "Jo", "first line", "second");
    for (const Case& c : cases) {
        history::Bytes b{};
        const std::size_t n = history::encode(e, b);
        b[c.at] = c.value;
        const std::uint32_t crc = kit::crc32(b.data(), n - history::TAIL_SIZE);
        for (int i = 0; i < 4; ++i) b[n - history::TAIL_SIZE + i] = static_cast<unsigned char>(crc >> (8 * i));
        history::Entry back;
        std::size_t len = 0;
        EXPECT_FALSE(history::decode(b.data(), n, back, len)) << c.what;
    }
}

TEST(HistoryRecord, NameKeyTellsCallersApartWhateverTheCase) {
    const std::uint32_t jo = history::name_key("Jo Caller", 36);
    EXPECT_EQ(history::name_key("JO CALLER", 36), jo);
    EXPECT_EQ(history::name_key("jo caller", 36), jo);
    EXPECT_NE(history::name_key("Jo Callers", 36), jo);
    EXPECT_NE(history::name_key("Al Caller", 36), jo);
    EXPECT_EQ(history::name_key("Jo Caller and more", 9), jo) << "read no further than the field";
}
