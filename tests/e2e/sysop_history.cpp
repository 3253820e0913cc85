// The wall's history through the built door and quipwall-sysop: posts a UTF-8 caller typed
// (markup, a script, quotes, PC characters) listed for the sysop with the caller's name, the
// exports (JSON read back, never a caller's name), days chosen, the web site's pages escaped
// as the wall's page is and linked to each other, opened in headless Chromium where it is
// installed; and posts taken out of the history.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"

namespace wall_e2e {
namespace {

// Posts five messages through the door in the fixture's set-up, then runs the sysop program on the
// same directory to list, export and delete them. The order of POSTS ties it together: the entry
// at index k becomes post k + 1 in the history, and the tests work out ids, signatures and page
// contents from that. The door has ended before the sysop program first runs, so each test reads
// finished files. Expected text is mostly taken from the same strings that were typed, so a change
// to a post can alter what several tests look for.
struct Typed {
    std::string line1, line2;  // UTF-8, as the caller types them
    std::string ident;
};
// The tests also write the size of this list as plain numbers: 5 posts, 10 message lines, 3 pages
// at two a page. An ident of "1" is expected back as ANONYMOUS and "3" as HANDLE. The second
// post's |12| and |10| must vanish from plain text, leaving "red and green".
const std::vector<Typed> POSTS = {
    {"<script>document.title='HACKED'</script> & \"quotes\" 'too'", "caf\xC3\xA9 \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93", "1"},
    {"<img src=x onerror=alert(1)> 2 < 3 > 1", "|12|red and |10|green", "3"},
    {"third post", "Tom & Jerry", "1"},
    {"fourth post", "</div><p>not markup</p>", "3"},
    {"fifth post", "the newest", "1"},
};
// Markup in the handle tests the sender's name as well as the message lines; it shows only on the
// two posts whose ident is "3".
const std::string HANDLE = "<b>Mallory</b>";

// The day is local time, not UTC. YYYY-MM-DD takes ten characters and a terminator, which fit in
// the 16.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
}
std::string tomorrow() {
    const std::time_t later = std::time(nullptr) + 86400;
    std::tm tm{};
    localtime_r(&later, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
}

// A file that cannot be opened reads as an empty string, so a check that some text is present
// fails on it without a separate test. Binary mode keeps the bytes as stored.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The message lines of an HTML page, each from its opening div to the one that closes it.
std::vector<std::string> line_divs(const std::string& html) {
    std::vector<std::string> out;
    // The newline is part of the closing mark. If the fourth post's "</div><p>" were left
    // unescaped, its "</div>" has no newline after it, so the cut would run on to the real end and
    // the comparison would show the raw markup.
    const std::string open = "<div class=\"line\">", close = "</div>\n";
    for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const std::size_t end = html.find(close, at);
        if (end == std::string::npos) break;
        // The length takes in the closing mark: a div opening at 100 whose close starts at 140
        // gives 140 + 7 - 100 = 47 characters.
        out.push_back(html.substr(at, end + close.size() - at));
    }
    return out;
}

class SysopHistory : public WallSession {
protected:
    void SetUp() override {
        WallSession::SetUp();
        caller.handle = HANDLE;
        prepare();
        // Starting from an empty wall means it later holds exactly these five posts, which the
        // page comparison and the final count depend on.
        put_wall({});
        start({"UTF8"});
        expect_next(menu());
        // Each key waits for the prompt before it, and each round ends back at the menu, ready for
        // the next "A" or the closing "Q".
        for (const Typed& p : POSTS) {
            key("A");
            expect_next("  -> ");
            key(p.line1 + "\r");
            expect_next(RN + RN + "  -> ");
            key(p.line2 + "\r");
            expect_next("   Your Choice: ");
            key(p.ident);
            expect_next("[Y/N/A] ");
            key("Y");
            expect_next("Your Message Has Been Posted");
            key(" ");
            expect_next(MENU_TEXT);
        }
        key("Q");
        EXPECT_EQ(finish(), 10);
    }
    struct Run {
        // Stays -1 when the program cannot be started, so checks for status 0 and for status 1
        // both fail.
        int status = -1;
        std::string out, err;
    };
    Run tool(const std::vector<std::string>& words) {
        harness::DoorOptions o;
        o.workdir = dir.path();
        o.args = words;
        o.line = harness::LineKind::pipes;
        o.program = QUIPWALL_SYSOP_BIN;
        harness::DoorProcess p;
        Run r;
        if (!p.start(o)) return r;
        // Ends the program's input at once, so it cannot sit waiting for something to be typed.
        p.close_input();
        r.status = p.wait_exit(30000);
        r.out = p.output();
        r.err = p.stderr_text();
        return r;
    }
};

TEST_F(SysopHistory, TheSysopListsEveryPostWithItsCallerAndTheExportsNeverNameThem) {
    const Run list = tool({"list", "--history"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The newline put before the listing lets its first line match the same pattern as the rest,
    // and ties each id to the start of a line.
    for (int id = 1; id <= 5; ++id)
        EXPECT_NE(("\n" + list.out).find("\n" + std::to_string(id) + "  " + today()), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("node 1  user 57 Harriet Vole  signed anonymous"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("node 1  user 57 Harriet Vole  signed handle"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    from " + HANDLE + "  colour "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    " + POSTS[0].line1 + "\n    " + POSTS[0].line2 + "\n"), std::string::npos) << list.out;

    const Run json = tool({"export", "--history", "--format", "json", "--newest-first"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.find("Harriet"), std::string::npos) << "a caller's name is for the sysop alone";
    const auto parsed = nlohmann::json::parse(json.out);
    // Asserted before any indexing, because operator[] on a const JSON value does not check that
    // the element exists.
    ASSERT_EQ(parsed["count"], 5);
    for (int i = 0; i < 5; ++i) {
        const auto& m = parsed["messages"][i];
        // Newest first, so both indexes run backwards: i = 0 is id 5 and POSTS[4], i = 3 is id 2
        // and POSTS[1].
        EXPECT_EQ(m["id"], 5 - i);
        EXPECT_EQ(m["node"], 1);
        EXPECT_EQ(m["posted"].get<std::string>().substr(0, 10), today());
        EXPECT_EQ(m["from"], POSTS[4 - i].ident == "1" ? "ANONYMOUS" : HANDLE);
        EXPECT_EQ(m["lines"][0]["stored"], POSTS[4 - i].line1);
        EXPECT_EQ(m["lines"][1]["stored"], POSTS[4 - i].line2);
    }
    // Element 3 is post 2. Its "stored" form keeps the colour codes as typed, while "text" has
    // them removed.
    EXPECT_EQ(parsed["messages"][3]["lines"][1]["text"], "red and green");

    // Days: from tomorrow on there is none; up to today every one.
    const Run later = tool({"export", "--history", "--format", "json", "--since", tomorrow()});
    // A range that matches nothing is still a success, with valid JSON and a count of 0.
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(nlohmann::json::parse(later.out)["count"], 0);
    // The same day at both ends still finds today's posts, so both bounds are inclusive.
    const Run upto = tool({"list", "--history", "--plain", "--since", today(), "--until", today()});
    ASSERT_EQ(upto.status, 0) << upto.err;
    EXPECT_NE(upto.out.find("    red and green\n"), std::string::npos) << upto.out;
    const Run bad = tool({"list", "--history", "--since", "25/12/2026"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("--since takes a day as YYYY-MM-DD"), std::string::npos) << bad.err;
    EXPECT_EQ(tool({"list", "--since", today()}).status, 1) << "days are the history's";
}

// The pages: newest first, two posts a page, every page linked to the others, an older page
// left from a longer history taken away; each post's lines escaped exactly as the wall's page
// escapes them (the wall holds the same five posts).
TEST_F(SysopHistory, TheWebPagesShowThePostsAsTheWallsPageDoesAndLinkEachOther) {
    const std::string site = dir.file("site");
    std::filesystem::create_directories(site);
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the export runs. Only the numbered page may be removed; the other file must survive.
    std::ofstream(site + "/page7.html") << "old";
    std::ofstream(site + "/other.html") << "the sysop's own";
    // Five posts at two a page make three pages: 5 and 4 on index.html, 3 and 2 on page2.html, 1
    // on page3.html.
    const Run pages = tool({"export", "--history", "--format", "html", "--output", site, "--per-page", "2"});
    ASSERT_EQ(pages.status, 0) << pages.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(site)) names.push_back(e.path().filename());
    // A directory iterator gives names in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"index.html", "other.html", "page2.html", "page3.html"}));

    const Run wall = tool({"export", "--format", "html", "--newest-first"});
    ASSERT_EQ(wall.status, 0) << wall.err;
    const std::vector<std::string> wall_lines = line_divs(wall.out);
    // Five posts of two lines each. Asserting it here keeps the later comparison from passing on
    // two empty lists.
    ASSERT_EQ(wall_lines.size(), 10u);
    std::vector<std::string> history_lines;
    for (const char* page : {"index.html", "page2.html", "page3.html"}) {
        const std::string html = read_file(site + "/" + page);
        const auto lines = line_divs(html);
        history_lines.insert(history_lines.end(), lines.begin(), lines.end());
        EXPECT_EQ(html.find("Harriet"), std::string::npos);
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_NE(html.find("default-src 'none'"), std::string::npos) << "no script may run";
    }
    EXPECT_EQ(history_lines, wall_lines);
    const std::string index = read_file(site + "/index.html"), last = read_file(site + "/page3.html");
    EXPECT_LT(index.find("fifth post"), index.find("fourth post")) << "newest first";
    EXPECT_NE(index.find("<a href=\"page2.html\">Older</a>"), std::string::npos);
    EXPECT_NE(index.find("<a href=\"page3.html\">3</a>"), std::string::npos);
    EXPECT_NE(last.find("<a href=\"page2.html\">Newer</a>"), std::string::npos);
    EXPECT_NE(last.find("<a href=\"index.html\">1</a>"), std::string::npos);
    // The first post is the oldest, so it lands on the last page.
    EXPECT_NE(last.find("&lt;script&gt;document.title=&#39;HACKED&#39;&lt;/script&gt;"), std::string::npos);

    EXPECT_EQ(tool({"export", "--history", "--format", "html"}).status, 1) << "pages need a directory";
}

// In headless Chromium: no element a post brought in, no script run, the texts as typed, and
// the links lead from page to page.
TEST_F(SysopHistory, TheWebPagesInABrowserRunNoScriptAndShowThePostsAsTyped) {
    const char* browser = std::getenv("QW_CHROMIUM");
    const std::string chromium = browser ? browser : "/usr/bin/chromium";
    if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no chromium (scripts/deps.sh browser installs it)";
    const std::string site = dir.file("site");
    ASSERT_EQ(tool({"export", "--history", "--format", "html", "--output", site, "--per-page", "2"}).status, 0);
    const auto dom_of = [&](const std::string& page) {
        const std::string out = dir.file(page + ".dom");
        // The profile goes in the test's own directory, and Chromium will not run as root without
        // --no-sandbox.
        const std::string command = chromium +
                                    " --headless --disable-gpu --no-sandbox --no-first-run --disable-background-networking"
                                    " --disable-component-update --disable-sync --user-data-dir=" +
                                    dir.file("profile") + " --dump-dom file://" + site + "/" + page + " > " + out +
                                    " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read_file(out);
    };
    std::string all;
    for (const char* page : {"index.html", "page2.html", "page3.html"}) {
        const std::string dom = dom_of(page);
        // The checks below look for things that must be absent, and an empty dump would pass them
        // all; the heading proves the page was loaded.
        ASSERT_NE(dom.find("<h1>QuipWall</h1>"), std::string::npos) << page << ": " << dom;
        EXPECT_NE(dom.find("<title>QuipWall</title>"), std::string::npos) << "no script changed the title";
        // HACKED alone is legitimate text in the first post, so only its place before the closing
        // title tag counts as a script having run.
        for (const char* brought : {"<script", "<img", "<b>", "<p>not", "HACKED</title>"})
            EXPECT_EQ(dom.find(brought), std::string::npos) << page << " holds " << brought;
        all += dom;
    }
    // Chromium writes its parsed page back out with only &, < and > escaped in this text, so the
    // quotes appear plain here although the file holds &#39;.
    EXPECT_NE(all.find("&lt;script&gt;document.title='HACKED'&lt;/script&gt; &amp; \"quotes\" 'too'"), std::string::npos);
    EXPECT_NE(all.find("&lt;img src=x onerror=alert(1)&gt; 2 &lt; 3 &gt; 1"), std::string::npos);
    EXPECT_NE(all.find("caf\xC3\xA9 \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93"), std::string::npos) << "PC characters as typed";
    EXPECT_NE(all.find("&lt;/div&gt;&lt;p&gt;not markup&lt;/p&gt;"), std::string::npos);
    EXPECT_NE(all.find("&lt;b&gt;Mallory&lt;/b&gt;"), std::string::npos);
    for (const char* link : {"href=\"page2.html\"", "href=\"page3.html\"", "href=\"index.html\""})
        EXPECT_NE(all.find(link), std::string::npos) << link;
}

TEST_F(SysopHistory, PostsTakenOutOfTheHistoryAreGoneAndANumberNotThereChangesNothing) {
    const std::string before = read_file(dir.file("QUIPWALL.DAT.history"));
    // Post 2 exists and 9 does not. One missing number refuses the whole request, so post 2 must
    // survive too, and the next delete relies on it.
    const Run missing = tool({"delete", "--history", "2", "9"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("the history holds no post 9; nothing was changed"), std::string::npos) << missing.err;
    EXPECT_EQ(read_file(dir.file("QUIPWALL.DAT.history")), before);

    const Run gone = tool({"delete", "--history", "2", "4"});
    ASSERT_EQ(gone.status, 0) << gone.err;
    const auto parsed = nlohmann::json::parse(tool({"export", "--history", "--format", "json"}).out);
    ASSERT_EQ(parsed["count"], 3);
    // The remaining posts keep their numbers rather than closing up, and without --newest-first
    // the oldest comes first.
    EXPECT_EQ(parsed["messages"][0]["id"], 1);
    EXPECT_EQ(parsed["messages"][1]["id"], 3);
    EXPECT_EQ(parsed["messages"][2]["id"], 5);
    // The first 16-bit value of the wall file is its message count, unchanged by a delete from the
    // history.
    EXPECT_EQ(read16(wall_file(), 0), 5) << "the wall keeps its posts";
}

}  // namespace
}  // namespace wall_e2e
