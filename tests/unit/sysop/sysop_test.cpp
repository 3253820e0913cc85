// The sysop's tool on wall records: delete, clear and edit close up the wall as if the deleted
// had never been posted and refuse what does not fit; check finds each damage and --repair
// finishes a save cut short; the exports are read back (JSON by a parser, HTML for its
// escaping, ANSI through the door's own display-file sender onto the local screen, cell for
// cell against the full-screen wall's own drawing) and match the wall.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "kit/cp437.h"
#include "store/journal.h"
#include "store/recordfile.h"
#include "sysop/sysop.h"
#include "tests/harness/temp_dir.h"
#include "tests/support/door_test.h"
#include "tests/unit/store_fixture.h"
#include "tests/unit/screen_probe.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"
#include "wall/wallfile.h"
#include "store/companion.h"

namespace {

// strnlen stops at FROM_SIZE, so a sender that fills its whole field without a closing zero byte
// is still read within the array.
std::string from_of(const fileStruct& rec, int k) { return std::string(rec.from[k], strnlen(rec.from[k], FROM_SIZE)); }

// Slots 1 to n hold "m1" to "mn", lines "first mK" and "second mK", colour K.
fileStruct wall_of(int n) {
    // The braces zero the record, so slot 0 and the slots above n stay empty. The refusal tests
    // compare whole records with memcmp, which needs bytes that are set throughout. n must stay
    // below MAX_SLOTS, as the loop doesn't check it.
    fileStruct rec{};
    rec.numOfRecs = static_cast<std::int16_t>(n);
    for (int k = 1; k <= n; ++k) {
        std::snprintf(rec.from[k], FROM_SIZE, "m%d", k);
        std::snprintf(rec.line1[k], LINE_SIZE, "first m%d", k);
        std::snprintf(rec.line2[k], LINE_SIZE, "second m%d", k);
        rec.mesgColor[k] = static_cast<std::int16_t>(k);
    }
    return rec;
}

// The count is taken as it stands, so pass only records whose numOfRecs is within the slots; the
// damaged records further down go to check_wall as bytes instead.
std::vector<std::string> senders(const fileStruct& rec) {
    std::vector<std::string> out;
    for (int k = 1; k <= rec.numOfRecs; ++k) out.push_back(from_of(rec, k));
    return out;
}

}  // namespace

TEST(SysopChanges, DeleteClosesUpInOrderAndRefusesAMissingMessage) {
    struct Case {
        std::vector<int> slots;
        std::vector<std::string> left;  // empty with ok false: refused
        bool ok;
    };
    // Slot numbers mean the wall as it was before the delete, in whatever order they come. {4, 2,
    // 4} names slot 4 twice and must still remove just m2 and m4; applied one after another, the
    // second 4 would meet a wall of three messages. {2, 6} holds one slot that exists and one that
    // doesn't, and the whole request is refused.
    const Case cases[] = {
        {{3}, {"m1", "m2", "m4", "m5"}, true},
        {{1, 5}, {"m2", "m3", "m4"}, true},
        {{4, 2, 4}, {"m1", "m3", "m5"}, true},
        {{1, 2, 3, 4, 5}, {}, true},
        {{0}, {}, false},
        {{2, 6}, {}, false},
    };
    for (const Case& c : cases) {
        fileStruct rec = wall_of(5);
        const fileStruct before = rec;
        std::string error;
        ASSERT_EQ(sysop::delete_slots(rec, c.slots, error), c.ok);
        if (!c.ok) {
            EXPECT_NE(error.find("there is no message"), std::string::npos);
            EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << "a refused delete changes nothing";
            continue;
        }
        EXPECT_EQ(senders(rec), c.left);
        // All parts of a message must move together. After deleting slot 3, m4 sits in slot 3 and
        // must still have the line "first m4" and colour 4, which is read back from its tag with
        // the "m" cut off.
        for (int k = 1; k <= rec.numOfRecs; ++k) {
            const std::string tag = from_of(rec, k);
            EXPECT_EQ(std::string(rec.line1[k]), "first " + tag);
            EXPECT_EQ(rec.mesgColor[k], std::stoi(tag.substr(1)));
        }
        // Slots freed at the end may not keep old texts. Deleting 1 and 5 leaves three messages,
        // so slots 4 and 5 must both be empty even though the count already hides them.
        for (int k = rec.numOfRecs + 1; k <= 5; ++k) EXPECT_EQ(rec.from[k][0], '\0') << "slot " << k << " emptied";
    }
    fileStruct rec = wall_of(4);
    sysop::clear_wall(rec);
    EXPECT_EQ(rec.numOfRecs, 0);
    // The count alone would hide the messages; slot 4 held "second m4", so this shows that the
    // text itself is gone too.
    EXPECT_EQ(rec.line2[4][0], '\0');
}

TEST(SysopChanges, EditReplacesWhatIsGivenAndRefusesWhatDoesNotFit) {
    fileStruct rec = wall_of(3);
    sysop::Edit edit;
    // Each field has a flag beside its text, and just the flagged ones are replaced. Here line1
    // alone is set, so the second line and the sender must come through unchanged.
    edit.line1 = true;
    edit.line1_text = "corrected |12|line";
    std::string error;
    ASSERT_TRUE(sysop::edit_slot(rec, 2, edit, error));
    EXPECT_STREQ(rec.line1[2], "corrected |12|line");
    EXPECT_STREQ(rec.line2[2], "second m2");
    EXPECT_EQ(from_of(rec, 2), "m2");

    // Taken after the successful edit, so that the memcmp below covers the three refusals and
    // nothing else.
    const fileStruct before = rec;
    sysop::Edit too_long;
    too_long.from = true;
    // One character more than the 35 that the error message allows.
    too_long.from_text = std::string(36, 'x');
    EXPECT_FALSE(sysop::edit_slot(rec, 1, too_long, error));
    EXPECT_NE(error.find("at most 35"), std::string::npos) << error;
    // Resetting clears the from flag; otherwise the oversized sender would still be there and the
    // next refusal would say nothing about the second line.
    too_long = {};
    too_long.line2 = true;
    too_long.line2_text = std::string(350, 'y');
    EXPECT_FALSE(sysop::edit_slot(rec, 1, too_long, error));
    // The edit itself fits, as slot 2 took it above. It is refused because the wall holds three
    // messages and slot 4 is past the last.
    EXPECT_FALSE(sysop::edit_slot(rec, 4, edit, error));
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
    // The line2 flag is still set from above, so only the length changes: 350 characters are
    // refused and 349 are taken, which fixes the limit from both sides.
    too_long.line2_text = std::string(349, 'y');
    EXPECT_TRUE(sysop::edit_slot(rec, 1, too_long, error));
}

TEST(SysopText, PcCharactersGoToUnicodeAndBack) {
    // The round trip covers 128 to 254. Bytes below 128 are left to the checks further down,
    // because control bytes turn into blanks and can't be turned back.
    for (int b = 128; b < 255; ++b) {
        const std::string one(1, static_cast<char>(b));
        std::string back;
        ASSERT_TRUE(sysop::cp437_of(sysop::utf8_of(one), back)) << b;
        EXPECT_EQ(back, one) << b;
    }
    std::string out;
    // The é takes two bytes in UTF-8 and the shade block three, and each becomes a single byte:
    // nine bytes go in and six come out.
    EXPECT_TRUE(sysop::cp437_of("caf\xC3\xA9 \xE2\x96\x91", out));  // café ░
    EXPECT_EQ(out, "caf\x82 \xB0");
    for (const char* refused : {"\xE2\x82\xAC", "a\tb", "\x1B[2J", "\xC3", "\xFF"})  // € tab ESC, cut, not UTF-8
        EXPECT_FALSE(sysop::cp437_of(refused, out)) << refused;
    // The literal is split after \x1B because a hex escape takes every hex digit that follows, and
    // the "b" would be read as part of the number.
    EXPECT_EQ(sysop::utf8_of("a\x1B" "b\x7F"), "a b ") << "control bytes shown as blanks, as the door does";
}

TEST(SysopCheck, EachDamageIsFound) {
    // check_wall takes raw bytes rather than a record, which lets a case pass a file of the wrong
    // length, such as the 5000 bytes below.
    const auto bytes = [](const fileStruct& rec) { return std::string(reinterpret_cast<const char*>(&rec), sizeof rec); };
    struct Case {
        const char* what;
        std::string bytes;
        bool journal;
        bool under_lock;
        const char* finding;  // nullptr: whole
    };
    fileStruct unended = wall_of(3);
    // Filling all LINE_SIZE bytes leaves no room for the closing zero. Slot 2 lies within the
    // count of 3, so the line belongs to a message in use.
    std::memset(unended.line2[2], 'x', LINE_SIZE);
    fileStruct negative = wall_of(2);
    negative.numOfRecs = -1;
    fileStruct twelve = wall_of(2);
    twelve.numOfRecs = 12;
    // The last two cases differ only in under_lock. With the lock held no other save can be
    // running, so a journal must be a leftover; without it, the journal may belong to a save still
    // at work, and the wording has to allow for both.
    const Case cases[] = {
        {"whole", bytes(wall_of(4)), false, true, nullptr},
        {"short", bytes(wall_of(4)).substr(0, 5000), false, true, "short of the 8858"},
        {"count below 0", bytes(negative), false, true, "count: -1, outside 0 to 11"},
        {"count 12", bytes(twelve), false, true, "count: 12, outside 0 to 11"},
        {"line without its end", bytes(unended), false, true, "message 2: the second line has no end"},
        {"journal left, seen under the lock", bytes(wall_of(1)), true, true, "journal: a save was cut short"},
        {"journal left, seen without the lock", bytes(wall_of(1)), true, false,
         "journal: a save is under way or was cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sysop::CheckReport r = sysop::check_wall(c.bytes, c.journal, c.under_lock);
        EXPECT_EQ(r.whole, c.finding == nullptr);
        // The finding may stand on any line of the report, so the lines are joined before the
        // search.
        std::string all;
        for (const auto& l : r.lines) all += l + "\n";
        if (c.finding) {
            EXPECT_NE(all.find(c.finding), std::string::npos) << all;
        }
    }
}

namespace {

// A wall with what a caller may type that a web page must not take as markup.
fileStruct hostile_wall() {
    fileStruct rec{};
    rec.numOfRecs = 2;
    std::snprintf(rec.from[1], FROM_SIZE, "<b>Tom & \"Jerry\"</b>");
    std::snprintf(rec.line1[1], LINE_SIZE, "<script>alert('x')</script> |12|&amp; caf\x82");
    std::snprintf(rec.line2[1], LINE_SIZE, "it's \xB0\xB1\xB2 |9|<img src=x onerror=alert(1)>");
    rec.mesgColor[1] = 14;
    std::snprintf(rec.from[2], FROM_SIZE, "ANONYMOUS");
    std::snprintf(rec.line1[2], LINE_SIZE, "plain");
    std::snprintf(rec.line2[2], LINE_SIZE, "|4|red");
    // 0x1E is 30, which is 14 + 16 * 1: foreground 14 on background 1. The HTML test looks for it
    // as the classes f14 and b1.
    rec.mesgColor[2] = 0x1E;
    return rec;
}

}  // namespace

TEST(SysopExport, JsonReadBackHoldsTheWall) {
    const fileStruct rec = hostile_wall();
    // parse throws on malformed JSON, so getting past this line already shows that quotes,
    // ampersands and high bytes were written in a form a parser accepts.
    const auto json = nlohmann::json::parse(sysop::export_wall(rec, sysop::Format::json, false));
    ASSERT_EQ(json["count"], 2);
    ASSERT_EQ(json["messages"].size(), 2u);
    for (int k = 1; k <= 2; ++k) {
        const auto& m = json["messages"][k - 1];
        EXPECT_EQ(m["slot"], k);
        EXPECT_EQ(m["from"], sysop::utf8_of(from_of(rec, k)));
        EXPECT_EQ(m["colour"], rec.mesgColor[k]);
        // The pen is made once for each message, outside the loop over its lines, and handed to
        // both in order, since a code in the first line can colour the start of the second.
        sysop::Pen pen = sysop::message_pen(rec.mesgColor[k]);
        const char* lines[] = {rec.line1[k], rec.line2[k]};
        for (int l = 0; l < 2; ++l) {
            EXPECT_EQ(m["lines"][l]["stored"], sysop::utf8_of(lines[l]));
            EXPECT_EQ(m["lines"][l]["text"], sysop::utf8_of(sysop::without_codes(lines[l])));
            // The runs put end to end must give the plain text again: no character is lost or
            // doubled where the colour changes.
            std::string joined;
            for (const auto& run : m["lines"][l]["runs"]) joined += run["text"].get<std::string>();
            EXPECT_EQ(joined, m["lines"][l]["text"]);
            const auto runs = sysop::runs_of(lines[l], pen);
            // An ASSERT rather than an EXPECT, because the loop below uses this size to index the
            // parsed array.
            ASSERT_EQ(m["lines"][l]["runs"].size(), runs.size());
            for (std::size_t r = 0; r < runs.size(); ++r) EXPECT_EQ(m["lines"][l]["runs"][r]["attr"], runs[r].attr);
        }
    }
    // The message colour 14 holds up to |12|, which opens the second run. The typed "&amp;" stays
    // as it is in JSON, where it has no special meaning.
    EXPECT_EQ(json["messages"][0]["lines"][0]["runs"][1]["attr"], 12);
    EXPECT_EQ(json["messages"][0]["lines"][0]["text"], "<script>alert('x')</script> &amp; caf\xC3\xA9");
    // With the last argument true the newest message comes first, so slot 2 is now at index 0.
    const auto newest = nlohmann::json::parse(sysop::export_wall(rec, sysop::Format::json, true));
    EXPECT_EQ(newest["messages"][0]["from"], "ANONYMOUS");
}

TEST(SysopExport, HtmlShowsEveryTextAsTypedAndRunsNoScript) {
    const std::string html = sysop::export_wall(hostile_wall(), sysop::Format::html, false);
    // The stored texts hold all three of these tags, and the page has none of its own, so a single
    // match means that a stored text got through unescaped.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; posted:"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; </span>"), std::string::npos);
    // The caller typed "&amp;", whose ampersand must be escaped again as "&amp;amp;"; otherwise
    // the browser would show a bare "&" instead of what was typed.
    EXPECT_NE(html.find("<span class=\"f12 b0\">&amp;amp; caf\xC3\xA9</span>"), std::string::npos);
    EXPECT_NE(html.find("it&#39;s \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 </span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"f9 b0\">&lt;img src=x onerror=alert(1)&gt;</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"f14 b1\">plain</span>"), std::string::npos) << "colour 0x1E";
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
    EXPECT_NE(html.find(".f12{color:#ff5555}"), std::string::npos);
}

// A wall whose senders and lines hold every byte below 32 and DEL: no export passes one of them
// through (the ANSI export, a BBS's bulletin, sends only its own colour codes and line ends),
// each is shown as a blank, as the door's views show it.
TEST(SysopExport, NoExportPassesAControlByteOfAStoredText) {
    fileStruct rec{};
    rec.numOfRecs = LAST_SLOT;
    // Bytes 1 to 31 and DEL make 32 in all. Zero is left out because it ends a stored string.
    std::vector<char> controls;
    for (int c = 1; c < 32; ++c) controls.push_back(static_cast<char>(c));
    controls.push_back('\x7F');
    for (int k = 1; k <= LAST_SLOT; ++k) {
        // Three of them in each sender, all of them in each line.
        std::string from = "A";
        // The senders take the bytes three at a time, wrapping round. Slot 1 gets 1, 2 and 3; slot
        // 11 starts at index 30 and gets 31, 127 and then 1 again, so eleven senders cover all 32.
        for (int i = 0; i < 3; ++i) from += controls[(3 * (k - 1) + i) % controls.size()];
        from += "Z";
        std::snprintf(rec.from[k], FROM_SIZE, "%s", from.c_str());
        const std::string line = "x" + std::string(controls.begin(), controls.end()) + "y";
        std::snprintf(rec.line1[k], LINE_SIZE, "%s", line.c_str());
        std::snprintf(rec.line2[k], LINE_SIZE, "|4|%s", line.c_str());
        rec.mesgColor[k] = 7;
    }
    struct Case {
        sysop::Format format;
        const char* name;
        bool sgr;   // ESC [ ... m of its own allowed
        bool crlf;  // CR of its own line ends allowed
    } cases[] = {
        {sysop::Format::text, "text", false, false},
        {sysop::Format::ansi, "ansi", true, true},
        {sysop::Format::html, "html", false, false},
        {sysop::Format::json, "json", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = sysop::export_wall(rec, c.format, false);
        // Dropping the export's own codes keeps them from splitting a sender's text, which is
        // searched for in one piece below.
        std::string shown;  // the output less its own codes
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto b = static_cast<unsigned char>(out[i]);
            if (c.sgr && b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
                ASSERT_TRUE(j < out.size() && out[j] == 'm') << "a code other than a colour at " << i;
                // i is left on the "m" and the loop's ++i steps past it. For ESC [ 0 ; 3 1 m
                // starting at 0, j stops at 6 and reading goes on at 7.
                i = j;
                continue;
            }
            if (b == '\n' || (c.crlf && b == '\r')) continue;
            ASSERT_FALSE(b < 32 || b == 127) << "byte " << int(b) << " at " << i;
            shown += out[i];
        }
        if (c.format == sysop::Format::ansi || c.format == sysop::Format::text) {
            EXPECT_NE(shown.find("A   Z"), std::string::npos) << "a sender's control bytes shown as blanks";
        }
    }
}

// The history's pages link the newer and the older page, the first and the last, and the five
// either side by number: a history of many pages gets pages whose size does not grow with it.
TEST(SysopExport, HistoryPagesLinkTheirNeighboursTheFirstAndTheLast) {
    struct Case {
        int page, count;
        std::vector<int> linked;  // by number
        bool gap_before, gap_after;
    };
    // The current page is not a link, so 15 is missing from its own list. A gap is marked only
    // where numbers are skipped: page 7 of 20 links 2 to 6 and page 1 comes just before them, so
    // nothing is skipped there, while 13 to 19 are skipped on the other side.
    const Case cases[] = {
        {1, 3, {2, 3}, false, false},
        {3, 3, {1, 2}, false, false},
        {15, 30, {1, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 30}, true, true},
        {1, 20000, {2, 3, 4, 5, 6, 20000}, false, true},
        {7, 20, {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 20}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " of " + std::to_string(c.count));
        sysop::HtmlPages pages;
        pages.page = c.page;
        pages.count = c.count;
        // The message list is empty, so the size checked below is that of the page's frame and its
        // links alone.
        const std::string html = sysop::export_messages({}, sysop::Format::html, true, &pages);
        const std::string nav = html.substr(html.find("<nav"), html.find("</nav>") - html.find("<nav"));
        std::vector<int> linked;
        for (std::size_t at = nav.find(".html\">"); at != std::string::npos; at = nav.find(".html\">", at + 1)) {
            // The pattern is seven characters long, so at + 7 is the start of the link's text.
            // atoi stops at the "<" after a number and gives 0 for the words Newer and Older,
            // which the test on n then drops.
            const int n = std::atoi(nav.c_str() + at + 7);
            if (n > 0) linked.push_back(n);
        }
        EXPECT_EQ(linked, c.linked) << nav;
        EXPECT_NE(nav.find("<span class=\"here\">" + std::to_string(c.page) + "</span>"), std::string::npos);
        // find gives npos, the largest value, when there is no gap at all, so the comparison is
        // false as wanted. rfind in the next check also gives npos, which would count as greater,
        // and so it has to be ruled out first.
        EXPECT_EQ(nav.find("... ") < nav.find("<span"), c.gap_before) << nav;
        EXPECT_EQ(nav.rfind("... ") != std::string::npos && nav.rfind("... ") > nav.find("<span"), c.gap_after) << nav;
        EXPECT_EQ(c.page > 1, nav.find(">Newer<") != std::string::npos);
        EXPECT_EQ(c.page < c.count, nav.find(">Older<") != std::string::npos);
        EXPECT_LT(html.size(), 4000u) << "the page does not grow with the count";
    }
}

TEST(SysopExport, TextHasNoCodes) {
    const std::string text = sysop::export_wall(hostile_wall(), sysop::Format::text, true);
    // Position 0 means that the output opens with the newest message, with no heading before it,
    // and that |4| is gone from "red".
    EXPECT_EQ(text.find("ANONYMOUS posted:\n    plain\n    red\n\n"), 0u) << text;
}

// The ANSI export sent by the door's own display-file sender shows each message's lines cell
// for cell as the full-screen wall draws them (draw_message_block): the same characters in the
// same colours, including the reading quirks of stored codes and the line cut at 66 columns.
class SysopAnsi : public DoorTest {
protected:
    using Cells = std::vector<std::pair<unsigned char, int>>;
    // Character and colour are compared over the full shown width, so blanks after a short text
    // count as well. The first column is a parameter because the two pictures start one column
    // apart.
    static Cells cells_of(int screen_row, int first_column) {
        Cells out;
        for (int c = first_column; c < first_column + SHOWN_COLUMNS; ++c) {
            const screen_cell& cell = screen_probe::cell(c, screen_row);
            out.emplace_back(cell.ch, cell.attr);
        }
        return out;
    }
    // Both drawings must start from the same colour and an empty screen, or remains of the one
    // before would show up as differences.
    static void fresh_screen() {
        od_set_attrib(0x07);
        od_clr_scr();
    }
};

TEST_F(SysopAnsi, AnsiExportShownByTheDoorHasTheColoursOfTheFullScreenWall) {
    ansi();
    struct Case {
        const char* what;
        std::string line1, line2;
        int colour;
    };
    // 60 + 6 + 3 characters are visible, so the cut at 66 falls right after "g". The |9| comes
    // just behind it, and the next line shows whether that code was still read.
    const std::string long_line = std::string(60, 'a') + "|12|bcdefg|9|hij";  // 69 visible
    // Colours are PC attributes: 20 is 16 + 4, red on blue, and 0x9E is 128 + 16 + 14, blinking
    // yellow on blue. In the control byte case, an ESC [2J passed through raw would make the
    // sender clear the screen.
    const Case cases[] = {
        {"codes, the second line going on in the last", "|12|Hello |4|World", "again", 7},
        {"no codes", "plain words", "more of them", 14},
        {"a code at the end colours the next line", "Hi|9|", "blue", 7},
        {"bars that are no codes", "a|b Hi| Hi|5", "|123|x", 11},
        {"two codes together: the second is shown", "|4||2|x", "|1||||y", 7},
        {"past the 66th column nothing is read", long_line, "next", 3},
        {"the code -1 keeps the colour", "|12|red|-1|still", "|-1|too", 7},
        {"backgrounds and blinking", "|20|red on blue |0|black", "on blue", 0x9E},
        {"a message colour of -1", "white", "|5|magenta", -1},
        {"PC characters and control bytes", "\xB0\xB1\xB2 caf\x82 \x01\x1B[2J", "\xC9\xCD\xBB", 10},
        {"what a web page fears", "<script>alert('x')</script> |12|&amp;", "\"q\" 'q' |9|<b>", 14},
        {"the code -1 first: the sender's white goes on", "|-1|white first", "then |4|red", 7},
        {"a first line of the code -1 alone", "|-1|", "white too", 12},
        {"the code -1 first, then a colour", "|-1|ab|3|cd", "|-1|still 3", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fileStruct rec{};
        rec.numOfRecs = 1;
        std::snprintf(rec.from[1], FROM_SIZE, "Somebody");
        std::snprintf(rec.line1[1], LINE_SIZE, "%s", c.line1.c_str());
        std::snprintf(rec.line2[1], LINE_SIZE, "%s", c.line2.c_str());
        rec.mesgColor[1] = static_cast<std::int16_t>(c.colour);

        fresh_screen();
        // draw_message_block isn't given a position; it is set through the global row, and the two
        // lines are read one and two rows below it.
        row = 5;
        draw_message_block(1, rec.from[1], rec.line1[1], rec.line2[1], rec.mesgColor[1]);
        // The cells are copied here because the screen is cleared before the export is shown on
        // it.
        const Cells door_line1 = cells_of(row + 1, 5), door_line2 = cells_of(row + 2, 5);

        const harness::TempDir scratch("qw-export");
        ASSERT_TRUE(scratch.ok());
        const std::string path = scratch.file("WALL.ANS");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before od_send_file opens it.
        std::ofstream(path, std::ios::binary) << sysop::export_wall(rec, sysop::Format::ansi, false);
        fresh_screen();
        ASSERT_TRUE(od_send_file(path.c_str()));
        // Rows: separator, sender, line 1, line 2, the closing separator; the text from column 6.
        EXPECT_EQ(screen_probe::row_text(2), "   Somebody POSTED:");
        EXPECT_EQ(cells_of(3, 6), door_line1);
        EXPECT_EQ(cells_of(4, 6), door_line2);
        EXPECT_EQ(screen_probe::cell(1, 5).ch, 0xC4) << "the closing separator";
    }
}

namespace {

// StoreTest moves into a fresh directory, so the relative name QUIPWALL.DAT that the tool gets is
// the same file that write_wall and wall_bytes use.
class SysopRepair : public store_test::StoreTest {
protected:
    // The tool's whole command line on the wall here: its status, what it printed.
    static int tool(std::vector<std::string> words, std::string& out) {
        // words is this function's own copy and owns the strings that argv points into. The
        // pointers are collected after the insert, since inserting moves the strings.
        words.insert(words.begin(), {"quipwall-sysop", "--wall", "QUIPWALL.DAT"});
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        testing::internal::CaptureStdout();
        const int status = sysop::run(static_cast<int>(argv.size()), argv.data());
        out = testing::internal::GetCapturedStdout();
        return status;
    }
};

}  // namespace

// Another node saving again and again while the sysop checks: check waits for each save to end
// and reads the wall between two, so it never finds it damaged (read without the lock, a save
// under way showed as a journal left and the wall as needing repair).
TEST_F(SysopRepair, CheckBesideAStreamOfSavesNeverSaysDamaged) {
    write_wall(store_test::seeded_wall(3));
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    // The child gives up its copy of the writing end, or its read could never see the pipe closed.
    // Being non-blocking, read returns -1 while the test holds its end open, and the loop goes on
    // saving.
    if (saver == 0) {
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        fileStruct rec{};
        for (int n = 0;; ++n) {
            char c;
            if (::read(stop[0], &c, 1) == 0) _exit(0);  // the test closed its end
            int err = 0;
            wallfile::change("QUIPWALL.DAT", rec, {store::pause_ms, [] {}},
                             [&](fileStruct& r) {
                                 // The count runs from 1 to LAST_SLOT and round again, so each
                                 // record saved is a valid one and a finding of damage can't come
                                 // from the count itself.
                                 r.numOfRecs = static_cast<std::int16_t>(1 + n % LAST_SLOT);
                                 std::snprintf(r.from[r.numOfRecs], FROM_SIZE, "saver %d", n);
                                 return true;
                             },
                             err);
        }
    }
    ::close(stop[0]);
    int damaged = 0, checks = 0;
    std::string out, last;
    // The loop doesn't stop at the first bad status, so the failure message can say how many of
    // the 300 checks went wrong and show the last one's output.
    for (; checks < 300; ++checks) {
        const int status = tool({"check"}, out);
        if (status != sysop::OK) {
            ++damaged;
            last = out;
        }
    }
    ::close(stop[1]);
    // Closing the pipe just above is what ends the saver; waiting before that would hang. The
    // journal is looked for only once the saver has gone, when no save can be under way.
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_EQ(damaged, 0) << "of " << checks << " checks; the last said:\n" << last;
    EXPECT_TRUE(store::journal_exists("QUIPWALL.DAT") == false);
}

// A node died inside its save, after its journal was whole and half-way through the wall:
// check tells of the journal and changes nothing; check --repair finishes that save.
TEST_F(SysopRepair, CheckFindsASaveCutShortAndRepairFinishesIt) {
    // seeded_wall fills the slots alike whatever the count, so these two records differ only in
    // numOfRecs.
    const fileStruct before = store_test::seeded_wall(3), after = store_test::seeded_wall(4);
    write_wall(before);
    struct stat st {};
    // The journal is written with the state of the wall as it was before the save, so stat comes
    // before the file is touched.
    ASSERT_EQ(::stat("QUIPWALL.DAT", &st), 0);
    ASSERT_TRUE(store::journal::write(store::companion_path("QUIPWALL.DAT", store::Companion::journal), st, &before, sizeof before, &after,
                                    sizeof after));
    // The first half comes from the new record and the rest from the old. The length stays that of
    // one whole record, so the size gives no hint of the broken save.
    std::string cut(reinterpret_cast<const char*>(&before), sizeof before);
    std::memcpy(cut.data(), &after, sizeof after / 2);
    std::ofstream("QUIPWALL.DAT", std::ios::binary | std::ios::trunc) << cut;

    std::string out;
    EXPECT_EQ(tool({"check"}, out), sysop::DAMAGED);
    EXPECT_NE(out.find("journal: a save was cut short"), std::string::npos) << out;
    // The plain check has to run before the repair: the wall's bytes and the journal must both
    // still be there for --repair to work from.
    EXPECT_EQ(wall_bytes(), cut);
    EXPECT_EQ(other_files(), std::vector<std::string>{"QUIPWALL.DAT.journal"});

    EXPECT_EQ(tool({"check", "--repair"}, out), sysop::OK);
    EXPECT_NE(out.find("Repaired."), std::string::npos) << out;
    // The repair goes forward to the new record held in the journal, not back to the old one, and
    // takes the journal away afterwards.
    EXPECT_EQ(wall_bytes(), std::string(reinterpret_cast<const char*>(&after), sizeof after));
    EXPECT_EQ(other_files(), std::vector<std::string>{});
    EXPECT_EQ(tool({"check"}, out), sysop::OK);
    EXPECT_NE(out.find("journal: none"), std::string::npos) << out;
}
