// The QUIPWALL kludge cut by a tosser: posts of every length up to two full lines, in colour,
// with every kludge line cut at every length (crashmail keeps 99 bytes of one; others may keep
// less), and the older door's single line cut likewise. The reader gets the post exactly or
// the layout's reading of it, which shows the same characters in the same colours and holds no
// code the post did not, never a post cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftn/echomail.h"
#include "ftn/oneliner.h"
#include "ftn/pipe_codes.h"
#include "ftn/quip_kludge.h"
#include "ftn/wall_echo.h"
#include "tests/support/long_post.h"

namespace {

constexpr std::int64_t NOW = 1798190000;
constexpr std::size_t CRASHMAIL_KEEPS = 99;

std::size_t codes(const ftn::WallPost& p) {
    std::size_t n = 0;
    for (const char* line : {p.line1, p.line2}) {
        const std::string_view s(line);
        for (std::size_t i = 0; i < s.size(); ++i) {
            int v = 0;
            if (const std::size_t length = ftn::stored_code_at(s, i, v)) {
                ++n;
                i += length - 1;
            }
        }
    }
    return n;
}

ftn::ArrivedMessage message_of(const ftn::WallPost& p, const std::vector<std::string>& kludge_lines) {
    ftn::ArrivedMessage m;
    m.to = "IBBS1LINE";
    m.subject = "InterBBS Oneliner";
    m.from = p.from;
    m.msgid = "99:1/100 0000002a";
    m.chrs = "CP437 2";
    m.text = ftn::format_oneliner(p, "Board A");
    for (const std::string& line : kludge_lines)
        if (!line.empty() && line[0] == '\x01') ftn::take_kludge(line.substr(1), m);
    return m;
}

// Reads the message and checks what it gives against the post and its layout reading.
void expect_exact_or_layout(const ftn::WallPost& p, const ftn::WallPost& layout,
                            const std::vector<std::string>& kludge_lines, std::size_t& exact) {
    ftn::NetPost got;
    ASSERT_TRUE(ftn::post_from_message(message_of(p, kludge_lines), NOW, got));
    if (got.restored) {
        ASSERT_TRUE(support::same_post(got.post, p)) << "a restored post is the post: [" << got.post.line1 << "] ["
                                            << got.post.line2 << "]";
        ++exact;
        return;
    }
    ASSERT_TRUE(support::same_post(got.post, layout)) << "otherwise the layout's reading";
}

std::vector<std::string> with_kludge_mark(const std::vector<std::string>& kludges) {
    std::vector<std::string> lines;
    for (const std::string& k : kludges) lines.push_back("\x01" + k);
    return lines;
}

}  // namespace

TEST(FtnKludgeCut, EveryLengthOfPostEveryCutOfEveryKludgeLine) {
    for (std::size_t n = 1; n <= 2 * ftn::POST_CHARACTERS; ++n) {
        SCOPED_TRACE("a post of " + std::to_string(n) + " characters");
        const ftn::WallPost p = support::long_post(n);
        ftn::NetPost layout;
        ASSERT_TRUE(ftn::post_from_message(message_of(p, {}), NOW, layout));
        ASSERT_FALSE(layout.restored);
        ASSERT_EQ(support::shown(layout.post), support::shown(p)) << "the layout shows what the post shows";
        ASSERT_LE(codes(layout.post), codes(p)) << "and adds no code";

        const std::vector<std::string> lines = with_kludge_mark(ftn::format_quip_kludges(p));
        std::size_t exact = 0;
        // As crashmail keeps them: every line whole.
        std::vector<std::string> kept = lines;
        for (std::string& line : kept) {
            ASSERT_LE(line.size(), ftn::QUIP_LINE_MOST);
            line = line.substr(0, CRASHMAIL_KEEPS);
        }
        expect_exact_or_layout(p, layout.post, kept, exact);
        ASSERT_EQ(exact, 1u) << "what crashmail keeps restores the post";
        // One line cut at every length, down to nothing; then all of them at once.
        for (std::size_t k = 0; k < lines.size(); ++k) {
            for (std::size_t keep = lines[k].size(); keep-- > 0;) {
                std::vector<std::string> cut = lines;
                cut[k].resize(keep);
                expect_exact_or_layout(p, layout.post, cut, exact);
            }
        }
        for (std::size_t keep = ftn::QUIP_LINE_MOST; keep-- > 0;) {
            std::vector<std::string> cut = lines;
            for (std::string& line : cut) line = line.substr(0, keep);
            expect_exact_or_layout(p, layout.post, cut, exact);
        }
    }
}

TEST(FtnKludgeCut, TheOlderDoorsLineCutAnywhereIsNeverTakenForWhole) {
    for (std::size_t n = 1; n <= 2 * ftn::POST_CHARACTERS; ++n) {
        SCOPED_TRACE("a post of " + std::to_string(n) + " characters");
        const ftn::WallPost p = support::long_post(n);
        ftn::NetPost layout;
        ASSERT_TRUE(ftn::post_from_message(message_of(p, {}), NOW, layout));
        const std::string line = "\x01" + ftn::format_quip_line(p);
        std::size_t exact = 0;
        expect_exact_or_layout(p, layout.post, {line}, exact);
        EXPECT_EQ(exact, 1u) << "the older door's whole line restores the post";
        for (std::size_t keep = line.size(); keep-- > 0;) expect_exact_or_layout(p, layout.post, {line.substr(0, keep)}, exact);
    }
}
