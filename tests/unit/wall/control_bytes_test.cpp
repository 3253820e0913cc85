// No control byte of another's text reaches a caller, every one of them tried: a network
// post's texts keep none (0x01-0x1F and DEL, among them the four separators 0x1C-0x1F that the
// PC set draws as arrows and a terminal may act on), and a stored line shows each as a blank.
#include <gtest/gtest.h>

#include <string>

#include "ftn/wall_echo.h"
#include "tests/unit/store_fixture.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

namespace {

// Every control byte that may stand inside a line of text: not NUL (it ends a C text), CR or
// LF (they end a message's line) nor ESC (it begins a sequence, removed whole elsewhere).
std::vector<unsigned char> inline_controls() {
    std::vector<unsigned char> out;
    for (int c = 1; c < 32; ++c)
        if (c != '\r' && c != '\n' && c != 0x1B) out.push_back(static_cast<unsigned char>(c));
    out.push_back(0x7F);
    return out;
}

bool holds_control(const char* text) {
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) return true;
    }
    return false;
}

}  // namespace

TEST(ControlBytes, NoneIsKeptInANetworkPost) {
    for (const unsigned char c : inline_controls()) {
        SCOPED_TRACE("byte " + std::to_string(c));
        const std::string b(1, static_cast<char>(c));
        ftn::ArrivedMessage m;
        m.to = "IBBS1LINE";
        m.subject = "InterBBS Oneliner";
        m.from = "someone";
        m.msgid = "21:1/101 5f3e0a12";
        m.text = "Author: a" + b + "z\rOneliner: c" + b + "d\rOneliner: e" + b + "f\r";
        m.written = 1798190000 - 3600;
        m.has_written = true;
        ftn::NetPost p;
        ASSERT_TRUE(ftn::post_from_message(m, 1798190000, p));
        EXPECT_FALSE(holds_control(p.post.from)) << p.post.from;
        EXPECT_FALSE(holds_control(p.post.line1)) << p.post.line1;
        EXPECT_FALSE(holds_control(p.post.line2)) << p.post.line2;
        EXPECT_NE(std::string(p.post.line1).find('d'), std::string::npos) << "the text around it stays";
    }
}

class StoredControlBytes : public store_test::StoreTest {};

// A stored line from a damaged or foreign wall: each control byte shows as a blank to every
// kind of caller, and nothing of it is sent.
TEST_F(StoredControlBytes, EachShowsAsABlankAndNoneIsSent) {
    std::string line = "x";
    for (const unsigned char c : inline_controls()) line += static_cast<char>(c);
    line += "y";
    for (const unsigned char c : inline_controls()) EXPECT_EQ(shown_char(static_cast<char>(c)), ' ') << int(c);
    for (const bool full_screen : {true, false}) {
        SCOPED_TRACE(full_screen ? "full screen" : "ASCII");
        full_screen ? ansi() : ascii();
        take_sent();
        if (full_screen) {
            row = 8;
            printLine(line.c_str(), "", 7);
        } else {
            show_line_ascii(line.c_str());
        }
        const std::string sent = take_sent();
        for (const unsigned char c : inline_controls())
            if (c != '\b' && c != '\r' && c != '\n') {
                EXPECT_EQ(sent.find(static_cast<char>(c)), std::string::npos) << "byte " << int(c) << " sent";
            }
        EXPECT_NE(sent.find('y'), std::string::npos);
    }
}
