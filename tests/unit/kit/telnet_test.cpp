// The telnet state machine of socket lines: what reaches the door and what is answered, for
// byte sequences fed whole, split at every position, and one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/telnet.h"

namespace {

using namespace kit::telnet;

// Built byte by byte so that zero bytes count too: a string made from a plain literal would end at
// the first NUL, and many cases carry NULs in their sequences.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

struct Result {
    std::string data;
    std::string replies;
};

// Feeds the pieces in order to one state machine and gathers what comes out.
Result feed(kit::Telnet& tn, const std::vector<std::string>& pieces) {
    Result r;
    for (const std::string& p : pieces) {
        // The output buffer is exactly as long as the piece, so this relies on filter never
        // producing more bytes than it is given.
        std::string out(p.size(), '\0');
        std::size_t n = tn.filter(reinterpret_cast<const unsigned char*>(p.data()), p.size(),
                                  reinterpret_cast<unsigned char*>(out.data()));
        r.data.append(out, 0, n);
    }
    // Read once, after the last piece, and not dropped: replies pile up in the machine, and a
    // second feed on the same one returns the earlier replies again.
    r.replies.assign(reinterpret_cast<const char*>(tn.replies()), tn.reply_count());
    return r;
}

struct Case {
    const char* what;
    bool started;  // the door has sent its own requests first
    std::string in;
    std::string data;
    std::string replies;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"plain keys pass", false, "hello", "hello", ""},
        {"IAC IAC is one 0xFF", false, bytes({'a', IAC, IAC, 'b'}), bytes({'a', 255, 'b'}), ""},
        {"two-byte commands vanish", false, bytes({'a', IAC, NOP, IAC, 249, IAC, 246, 'b'}), "ab", ""},
        {"stray SE vanishes", false, bytes({IAC, SE, 'x'}), "x", ""},
        {"DO ECHO asked by the caller", false, bytes({IAC, DO, OPT_ECHO}), "", bytes({IAC, WILL, OPT_ECHO})},
        {"DO ECHO twice answered once", false, bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_ECHO}), "",
         bytes({IAC, WILL, OPT_ECHO})},
        {"DO LINEMODE refused", false, bytes({IAC, DO, 34, 'k'}), "k", bytes({IAC, WONT, 34})},
        {"WILL ECHO from the caller refused", false, bytes({IAC, WILL, OPT_ECHO}), "",
         bytes({IAC, DONT, OPT_ECHO})},
        {"WILL NAWS taken", false, bytes({IAC, WILL, OPT_NAWS}), "", bytes({IAC, DO, OPT_NAWS})},
        {"DONT and WONT of options that are off: silence", false,
         bytes({IAC, DONT, OPT_BINARY, IAC, WONT, OPT_SGA, IAC, DONT, 34}), "", ""},
        {"DONT after DO: turned off with WONT", false,
         bytes({IAC, DO, OPT_SGA, IAC, DONT, OPT_SGA}), "", bytes({IAC, WILL, OPT_SGA, IAC, WONT, OPT_SGA})},
        {"answers to our requests are not answered", true,
         bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_SGA, IAC, WILL, OPT_SGA, IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY}),
         "", ""},
        {"a refusal of our request is not answered", true, bytes({IAC, DONT, OPT_ECHO, IAC, WONT, OPT_BINARY}), "", ""},
        {"window size report vanishes", false,
         bytes({'a', IAC, SB, OPT_NAWS, 0, 80, 0, 25, IAC, SE, 'b'}), "ab", ""},
        {"doubled 0xFF inside a subnegotiation", false,
         bytes({IAC, SB, OPT_NAWS, 0, IAC, IAC, 0, 25, IAC, SE, 'z'}), "z", ""},
        {"terminal type answer vanishes", false,
         std::string(bytes({IAC, SB, OPT_TTYPE, 0})) + "ANSI" + bytes({IAC, SE}) + "ok", "ok", ""},
        {"subnegotiation cut short by a command", false,
         bytes({IAC, SB, OPT_NAWS, 0, 80, IAC, DO, OPT_ECHO, 'q'}), "q", bytes({IAC, WILL, OPT_ECHO})},
        {"CR LF is one Enter", false, "a\r\nb", "a\rb", ""},
        {"CR NUL is one Enter", false, bytes({'a', '\r', 0, 'b'}), "a\rb", ""},
        {"a lone LF passes", false, "a\nb", "a\nb", ""},
        {"CR CR LF is two Enters", false, "\r\r\n", "\r\r", ""},
        {"only one LF after CR is dropped", false, "\r\n\n", "\r\n", ""},
        {"a command between CR and LF keeps the pair", false, bytes({'\r', IAC, NOP, '\n'}), "\r", ""},
        {"NUL not after CR passes", false, bytes({0, 72}), bytes({0, 72}), ""},
    };
    return table;
}

// A started machine has its own requests outstanding, but their bytes are dropped here, so the
// replies a case sees are only those its input caused.
kit::Telnet make(bool started) {
    kit::Telnet tn;
    if (started) {
        tn.start();
        tn.drop_replies(tn.reply_count());
    }
    return tn;
}

TEST(KitTelnet, WholeSplitAndByteByByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // Each pass gets a fresh machine, because options switched on or a CR just seen would
        // change how the next pass is answered.
        kit::Telnet whole = make(c.started);
        Result r = feed(whole, {c.in});
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(r.replies, c.replies);

        // Both pieces are never empty: the three bytes IAC DO OPT_ECHO are cut after 1 and after
        // 2, which leaves the machine waiting in the middle of a command.
        for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
            SCOPED_TRACE("split at " + std::to_string(cut));
            kit::Telnet tn = make(c.started);
            Result s = feed(tn, {c.in.substr(0, cut), c.in.substr(cut)});
            EXPECT_EQ(s.data, c.data);
            EXPECT_EQ(s.replies, c.replies);
        }

        std::vector<std::string> singles;
        for (char ch : c.in) singles.emplace_back(1, ch);
        kit::Telnet tn = make(c.started);
        Result b = feed(tn, singles);
        EXPECT_EQ(b.data, c.data);
        EXPECT_EQ(b.replies, c.replies);
    }
}

TEST(KitTelnet, StartAsksForEchoNoGoAheadAndBinary) {
    kit::Telnet tn;
    tn.start();
    // No input is fed; this only collects what start queued.
    Result r = feed(tn, {});
    EXPECT_EQ(r.replies, bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, IAC, WILL, OPT_BINARY, IAC, DO,
                                OPT_SGA, IAC, DO, OPT_BINARY}));
    // Five requests of three bytes make 15; dropping the first leaves 12, and the queue moves up
    // so that index 0 is the IAC of WILL OPT_SGA.
    tn.drop_replies(3);
    EXPECT_EQ(tn.reply_count(), 12u);
    EXPECT_EQ(tn.replies()[1], WILL);
    EXPECT_EQ(tn.replies()[2], OPT_SGA);
}

TEST(KitTelnet, AnEndlessSubnegotiationGivesTheInputBack) {
    kit::Telnet tn;
    // No IAC SE ever follows, so without a limit the machine would swallow everything the caller
    // types from here on.
    std::string in = bytes({IAC, SB, OPT_NAWS}) + std::string(300, 'x');
    Result r = feed(tn, {in});
    // Some of the 300 bytes must be swallowed and some must come through; where the limit lies is
    // left open.
    EXPECT_FALSE(r.data.empty());
    EXPECT_LT(r.data.size(), 300u);
    // The same machine is used again, to show that it has returned to passing plain keys.
    EXPECT_EQ(feed(tn, {"ok"}).data, "ok");
}

TEST(KitTelnet, RepliesQueuedWhileSendingStayBehind) {
    kit::Telnet tn;
    feed(tn, {bytes({IAC, DO, OPT_ECHO})});
    feed(tn, {bytes({IAC, DO, 34})});
    // Two three-byte answers are queued; this drops the first, as after a send that began before
    // the second was added.
    tn.drop_replies(3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tn.replies()), tn.reply_count()),
              bytes({IAC, WONT, 34}));
}

// Calls the machine's encode until all input is consumed, with an output buffer of cap bytes per
// round. A small cap forces the stream to be cut between rounds.
std::string encode(const kit::Telnet& tn, const std::string& in, std::size_t cap = 64) {
    std::string out;
    std::size_t pos = 0;
    std::vector<unsigned char> buf(cap);
    while (pos < in.size()) {
        std::size_t used = 0;
        std::size_t k = tn.encode(reinterpret_cast<const unsigned char*>(in.data()) + pos,
                                  in.size() - pos, buf.data(), buf.size(), used);
        // Each round must consume something, since pos advances by used alone.
        EXPECT_GT(used, 0u);
        out.append(reinterpret_cast<const char*>(buf.data()), k);
        pos += used;
    }
    return out;
}

TEST(KitTelnet, OutputDoublesEvery0xFF) {
    kit::Telnet tn;
    // No caller has refused binary here, so both CRs go out bare; only the three 0xFF grow, from 9
    // bytes to 12.
    EXPECT_EQ(encode(tn, bytes({'a', 255, 255, 'b', '\r', 22, 8, 13, 255})),
              bytes({'a', 255, 255, 255, 255, 'b', '\r', 22, 8, 13, 255, 255}));
    // A buffer too small for a doubled byte takes it in the next round.
    EXPECT_EQ(encode(tn, std::string(5, '\xFF'), 3), std::string(10, '\xFF'));
}

TEST(KitTelnet, CallerRefusingBinaryGetsCrNul) {
    kit::Telnet tn;
    tn.start();
    feed(tn, {bytes({IAC, DONT, OPT_BINARY})});
    // The CR before LF stays as it is, while the one before c and the one that ends the input each
    // gain a NUL.
    EXPECT_EQ(encode(tn, "a\r\nb\rc\r"), bytes({'a', '\r', '\n', 'b', '\r', 0, 'c', '\r', 0}));
    // The caller now accepts binary after all, and the same machine must go back to sending CR
    // without a NUL.
    feed(tn, {bytes({IAC, DO, OPT_BINARY})});
    EXPECT_EQ(encode(tn, "b\rc"), "b\rc");
}

}  // namespace
