// The wall (or its history) exported for a BBS bulletin or a web page: plain text, ANSI with the
// stored colours (PC character set, as a BBS sends it), a standalone HTML page (or pages linked
// to each other) and JSON (both UTF-8). Every caller's text is escaped for the format, so that
// no post can add markup or script.
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "door/termcodes.h"
#include "sysop/sysop.h"
#include "wall/stored_line.h"

namespace sysop {
namespace {

constexpr int FRAME_ATTR = 0x07;  // grey on black, the door's own text

std::string field(const char* text, std::size_t size) { return std::string(field_text(text, size)); }

// A text as every view shows it: control bytes and DEL as blanks. The ANSI export sends the PC
// character set as it stands, so nothing of a sender's name may act on a reader's terminal.
std::string shown_text(const std::string& text) {
    std::string out;
    for (char c : text) out += shown_char(c);
    return out;
}

// When a post of the history was made, in the BBS's local time; "" for one of the wall.
std::string posted_at(const Shown& m) {
    if (m.time < 0) return "";
    const std::time_t t = static_cast<std::time_t>(m.time);
    const std::tm* tm = std::localtime(&t);
    std::array<char, 32> out{};
    if (tm == nullptr || std::strftime(out.data(), out.size(), "%Y-%m-%d %H:%M", tm) == 0) return "";
    return out.data();
}
// " 2026-12-25 14:03" after "posted" for a post of the history.
std::string when_suffix(const Shown& m) {
    const std::string at = posted_at(m);
    return at.empty() ? "" : " " + at;
}

std::string text_message(const Shown& m) {
    return utf8_of(m.from) + " posted" + when_suffix(m) + ":\n" + "    " + utf8_of(without_codes(m.line1.c_str())) +
           "\n" + "    " + utf8_of(without_codes(m.line2.c_str())) + "\n\n";
}

// The colour change from cur to attr (cur then attr).
void colour_to(std::string& out, int& cur, int attr) {
    out += code_attrib(kit::Terminal::ansi, cur, attr, false).view();
    cur = attr;
}

std::string ansi_message(const Shown& m, int& cur) {
    std::string out;
    colour_to(out, cur, FRAME_ATTR);
    out += std::string(ascii_separator()) + "\r\n   " + shown_text(m.from) + " POSTED" + when_suffix(m) + ":\r\n";
    Pen pen = message_pen(m.colour);
    for (const std::string* line : {&m.line1, &m.line2}) {
        colour_to(out, cur, FRAME_ATTR);
        out += "     ";
        for (const Run& run : runs_of(line->c_str(), pen)) {
            colour_to(out, cur, run.attr & 0xFF);
            out += run.text;
        }
        out += "\r\n";
    }
    return out;
}

std::string ansi_end(int& cur) {
    std::string out;
    colour_to(out, cur, FRAME_ATTR);
    return out + std::string(ascii_separator()) + "\r\n";
}

std::string html_escaped(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The sixteen colours of the PC's text mode.
constexpr std::array<const char*, 16> PC_COLOURS{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string html_style() {
    std::string css =
        "body{background:#000;color:#aaa;font-family:'DejaVu Sans Mono',monospace;margin:2em}"
        "h1{color:#ffff55;font-size:1.4em}"
        ".message{border-top:1px solid #5555ff;padding:.5em 0}.from,.line{white-space:pre-wrap}"
        ".from{color:#fff}.line{margin-left:2.5em}"
        ".blink{animation:blink 1s steps(1) infinite}@keyframes blink{50%{opacity:0}}";
    for (int c = 0; c < 16; ++c) css += ".f" + std::to_string(c) + "{color:" + PC_COLOURS[c] + "}";
    for (int c = 0; c < 8; ++c) css += ".b" + std::to_string(c) + "{background:" + PC_COLOURS[c] + "}";
    return css;
}

// The pages' links: to the newer and the older page, to the first and the last, and to the
// pages nearest this one by their numbers, a mark where numbers are left out. A page never links
// every page: a history of a million posts makes 20,000 pages, and that many links on each
// would make the site quadratic in the history's size.
constexpr int NEAREST_PAGES = 5;  // on either side
std::string html_links(const HtmlPages& pages) {
    const auto link = [&](int n, const std::string& text) {
        return "<a href=\"" + html_escaped(pages.name(n)) + "\">" + text + "</a>";
    };
    std::string out = "<nav class=\"pages\">";
    if (pages.page > 1) out += link(pages.page - 1, "Newer") + " ";
    const int from = std::max(1, pages.page - NEAREST_PAGES), to = std::min(pages.count, pages.page + NEAREST_PAGES);
    const auto number = [&](int n) {
        out += (n == pages.page ? "<span class=\"here\">" + std::to_string(n) + "</span>" : link(n, std::to_string(n))) + " ";
    };
    if (from > 1) number(1);
    if (from > 2) out += "... ";
    for (int n = from; n <= to; ++n) number(n);
    if (to < pages.count - 1) out += "... ";
    if (to < pages.count) number(pages.count);
    if (pages.page < pages.count) out += link(pages.page + 1, "Older");
    return out + "</nav>\n";
}

std::string html_head(std::size_t count, const HtmlPages* pages) {
    // No script may run on this page, whatever it holds.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>QuipWall</title>\n<style>" + html_style() + (pages ? ".when{color:#55ffff}.pages{margin:1em 0}.here{color:#fff}" : "") +
        "</style>\n</head>\n<body>\n<h1>QuipWall</h1>\n";
    if (pages) out += html_links(*pages);
    if (count == 0) out += pages ? "<p>The history is empty.</p>\n" : "<p>The wall is empty.</p>\n";
    return out;
}

std::string html_message(const Shown& m) {
    std::string out = "<div class=\"message\">\n<div class=\"from\">" + html_escaped(utf8_of(m.from)) + " posted" +
                      (m.time >= 0 ? " <span class=\"when\">" + posted_at(m) + "</span>" : "") + ":</div>\n";
    Pen pen = message_pen(m.colour);
    for (const std::string* line : {&m.line1, &m.line2}) {
        out += "<div class=\"line\">";
        for (const Run& run : runs_of(line->c_str(), pen)) {
            const int a = run.attr & 0xFF;
            out += "<span class=\"f" + std::to_string(a & 0x0F) + " b" + std::to_string((a >> 4) & 7) +
                   ((a & 0x80) ? " blink" : "") + "\">" + html_escaped(utf8_of(run.text)) + "</span>";
        }
        out += "</div>\n";
    }
    return out + "</div>\n";
}

std::string html_end(const HtmlPages* pages) { return (pages ? html_links(*pages) : "") + "</body>\n</html>\n"; }

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            // Also the characters of markup, so the text can go into a page's script as it is.
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "\\u%04x", u);
            out += hex.data();
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_line(const std::string& line, Pen& pen) {
    std::string out = "{\"stored\":" + json_string(utf8_of(line)) +
                      ",\"text\":" + json_string(utf8_of(without_codes(line.c_str()))) + ",\"runs\":[";
    bool first = true;
    for (const Run& run : runs_of(line.c_str(), pen)) {
        out += std::string(first ? "" : ",") + "{\"text\":" + json_string(utf8_of(run.text)) +
               ",\"attr\":" + std::to_string(run.attr & 0xFF) + "}";
        first = false;
    }
    return out + "]}";
}

std::string json_message(const Shown& m, bool first) {
    Pen pen = message_pen(m.colour);
    const std::string line1 = json_line(m.line1, pen);
    const std::string line2 = json_line(m.line2, pen);
    // A post of the wall has its slot; one of the history its number and time.
    const std::string place = m.time < 0 ? "\"slot\":" + std::to_string(m.slot)
                                         : "\"id\":" + std::to_string(m.id) + ",\"time\":" +
                                               std::to_string(m.time) + ",\"posted\":" +
                                               json_string(posted_at(m)) + ",\"node\":" +
                                               std::to_string(m.node);
    return std::string(first ? "\n" : ",\n") + "{" + place + ",\"from\":" + json_string(utf8_of(m.from)) +
           ",\"colour\":" + std::to_string(m.colour) + ",\"lines\":[" + line1 + "," + line2 + "]}";
}

}  // namespace

Exporter::Exporter(Format format, bool newest_first, std::size_t count, const HtmlPages* pages)
    : format_(format), newest_first_(newest_first), count_(count), pages_(pages) {}

std::string Exporter::head() const {
    switch (format_) {
    case Format::html: return html_head(count_, pages_);
    case Format::json:
        return "{\"count\":" + std::to_string(count_) + ",\"order\":\"" +
               (newest_first_ ? "newest first" : "oldest first") + "\",\"messages\":[";
    case Format::text:
    case Format::ansi: break;
    }
    return {};
}

std::string Exporter::message(const Shown& m) {
    const bool first = first_;
    first_ = false;
    switch (format_) {
    case Format::text: return text_message(m);
    case Format::ansi: return ansi_message(m, colour_);
    case Format::html: return html_message(m);
    case Format::json: return json_message(m, first);
    }
    return {};
}

std::string Exporter::end() {
    switch (format_) {
    case Format::ansi: return ansi_end(colour_);
    case Format::html: return html_end(pages_);
    case Format::json: return "\n]}\n";
    case Format::text: break;
    }
    return {};
}

std::string export_messages(const std::vector<Shown>& messages, Format format, bool newest_first,
                            const HtmlPages* pages) {
    Exporter out(format, newest_first, messages.size(), pages);
    std::string text = out.head();
    for (const Shown& m : messages) text += out.message(m);
    return text + out.end();
}

std::string export_wall(const fileStruct& rec, Format format, bool newest_first) {
    std::vector<Shown> messages;
    for (int i = 0; i < rec.numOfRecs; ++i) {
        const int k = newest_first ? rec.numOfRecs - i : i + 1;
        messages.push_back({field(rec.from[k], FROM_SIZE), field(rec.line1[k], LINE_SIZE),
                            field(rec.line2[k], LINE_SIZE), rec.mesgColor[k], k});
    }
    return export_messages(messages, format, newest_first, nullptr);
}

}  // namespace sysop
