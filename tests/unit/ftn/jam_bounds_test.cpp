// The JAM reader keeps each subfield inside the message's subfield area: a length that runs
// past the area's end, however little and whatever lies after it in the file, cuts the
// subfields there (those before it kept), and the message's text is read as it is.
#include <gtest/gtest.h>

#include "ftn/jam.h"
#include "tests/support/jam_memory.h"

TEST(FtnJamBounds, ASubfieldLongerThanWhatIsLeftOfTheAreaIsCut) {
    jam_test::NewMessage m;
    m.from = "Joe";
    m.subject = "InterBBS Oneliner";
    // The subfields: the sender first (8 bytes of head and "Joe"), then the receiver, the
    // subject and the MSGID. Lengths past what is left after each head, by 1 byte or by more,
    // up to the whole area's size; the message after it in .JHR is whole.
    struct Case {
        const char* what;
        std::size_t field;   // which subfield's length is spoilt (0: the sender's)
        std::uint32_t over;  // how far past what is left of the area it reaches
        bool from_kept;
    };
    const Case cases[] = {
        {"the sender's, by one byte", 0, 1, false},
        {"the sender's, by eight (the area's whole size)", 0, 8, false},
        {"the subject's, by four", 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jam_test::MemoryJam base = jam_test::empty_base();
        const std::uint32_t at = jam_test::add_message(base, m);
        jam_test::NewMessage next = m;
        next.from = "Ann";
        jam_test::add_message(base, next);
        const std::size_t area_at = at + ftn::jam::MESSAGE_HEADER_SIZE;
        const auto get32 = [&](std::size_t p) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(base.header[p + static_cast<std::size_t>(i)]);
            return v;
        };
        const std::uint32_t area = get32(at + 8);
        std::size_t head = area_at;
        for (std::size_t k = 0; k < c.field; ++k) head += 8 + get32(head + 4);
        const std::uint32_t left = static_cast<std::uint32_t>(area_at + area - (head + 8));
        jam_test::put32(base.header, head + 4, left + c.over);

        std::vector<ftn::jam::Message> read;
        ftn::jam::read_after(base, 0, 10, [&](const ftn::jam::Message& msg) {
            read.push_back(msg);
            return true;
        });
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].text.from, c.from_kept ? "Joe" : "");
        EXPECT_EQ(read[0].text.subject, "") << "nothing read past the area";
        EXPECT_EQ(read[0].text.text, m.text);
        EXPECT_EQ(read[1].text.from, "Ann");
    }
}
