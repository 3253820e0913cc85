// The wall exported for a BBS bulletin or a web page: plain text, ANSI with the stored colours
// (PC character set, as a BBS sends it), a standalone HTML page and JSON (both UTF-8). Every
// caller's text is escaped for the format, so that no post can add markup or script.
#include <array>
#include <cstdio>

#include "door/termcodes.h"
#include "sysop/sysop.h"
#include "wall/stored_line.h"

namespace sysop {
namespace {

constexpr int FRAME_ATTR = 0x07;  // grey on black, the door's own text

// The colour a message's first line starts in. The full-screen wall draws the sender in white
// just before, so a message colour of -1 (which changes nothing) leaves its text white.
int text_colour(const fileStruct& rec, int k) { return rec.mesgColor[k] == -1 ? 0x0F : rec.mesgColor[k]; }

template <typename Each>
void each_message(const fileStruct& rec, bool newest_first, Each each) {
    for (int i = 0; i < rec.numOfRecs; ++i) each(newest_first ? rec.numOfRecs - i : i + 1);
}

std::string as_text(const fileStruct& rec, bool newest_first) {
    std::string out;
    each_message(rec, newest_first, [&](int k) {
        out += utf8_of(field_text(rec.from[k], FROM_SIZE)) + " posted:\n";
        out += "    " + utf8_of(without_codes(rec.line1[k])) + "\n";
        out += "    " + utf8_of(without_codes(rec.line2[k])) + "\n\n";
    });
    return out;
}

std::string as_ansi(const fileStruct& rec, bool newest_first) {
    std::string out;
    int cur = -1;
    const auto colour = [&](int attr) {
        out += code_attrib(kit::Terminal::ansi, cur, attr, false).view();
        cur = attr;
    };
    each_message(rec, newest_first, [&](int k) {
        colour(FRAME_ATTR);
        out += std::string(ascii_separator()) + "\r\n   " + std::string(field_text(rec.from[k], FROM_SIZE)) + " POSTED:\r\n";
        int attr = text_colour(rec, k);
        for (const char* line : {rec.line1[k], rec.line2[k]}) {
            colour(FRAME_ATTR);
            out += "     ";
            for (const Run& run : runs_of(line, attr)) {
                colour(run.attr & 0xFF);
                out += run.text;
            }
            out += "\r\n";
        }
    });
    colour(FRAME_ATTR);
    out += std::string(ascii_separator()) + "\r\n";
    return out;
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

std::string as_html(const fileStruct& rec, bool newest_first) {
    // No script may run on this page, whatever it holds.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>QuipWall</title>\n<style>" + html_style() + "</style>\n</head>\n<body>\n<h1>QuipWall</h1>\n";
    if (rec.numOfRecs == 0) out += "<p>The wall is empty.</p>\n";
    each_message(rec, newest_first, [&](int k) {
        out += "<div class=\"message\">\n<div class=\"from\">" + html_escaped(utf8_of(field_text(rec.from[k], FROM_SIZE))) +
               " posted:</div>\n";
        int attr = text_colour(rec, k);
        for (const char* line : {rec.line1[k], rec.line2[k]}) {
            out += "<div class=\"line\">";
            for (const Run& run : runs_of(line, attr)) {
                const int a = run.attr & 0xFF;
                out += "<span class=\"f" + std::to_string(a & 0x0F) + " b" + std::to_string((a >> 4) & 7) +
                       ((a & 0x80) ? " blink" : "") + "\">" + html_escaped(utf8_of(run.text)) + "</span>";
            }
            out += "</div>\n";
        }
        out += "</div>\n";
    });
    return out + "</body>\n</html>\n";
}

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

std::string json_line(const char* line, int& attr) {
    std::string out = "{\"stored\":" + json_string(utf8_of(field_text(line, LINE_SIZE))) +
                      ",\"text\":" + json_string(utf8_of(without_codes(line))) + ",\"runs\":[";
    bool first = true;
    for (const Run& run : runs_of(line, attr)) {
        out += std::string(first ? "" : ",") + "{\"text\":" + json_string(utf8_of(run.text)) +
               ",\"attr\":" + std::to_string(run.attr & 0xFF) + "}";
        first = false;
    }
    return out + "]}";
}

std::string as_json(const fileStruct& rec, bool newest_first) {
    std::string out = "{\"count\":" + std::to_string(rec.numOfRecs) + ",\"order\":\"" +
                      (newest_first ? "newest first" : "oldest first") + "\",\"messages\":[";
    bool first = true;
    each_message(rec, newest_first, [&](int k) {
        int attr = text_colour(rec, k);
        const std::string line1 = json_line(rec.line1[k], attr);
        const std::string line2 = json_line(rec.line2[k], attr);
        out += std::string(first ? "\n" : ",\n") + "{\"slot\":" + std::to_string(k) +
               ",\"from\":" + json_string(utf8_of(field_text(rec.from[k], FROM_SIZE))) +
               ",\"colour\":" + std::to_string(rec.mesgColor[k]) + ",\"lines\":[" + line1 + "," + line2 + "]}";
        first = false;
    });
    return out + "\n]}\n";
}

}  // namespace

std::string export_wall(const fileStruct& rec, Format format, bool newest_first) {
    switch (format) {
    case Format::text: return as_text(rec, newest_first);
    case Format::ansi: return as_ansi(rec, newest_first);
    case Format::html: return as_html(rec, newest_first);
    case Format::json: return as_json(rec, newest_first);
    }
    return {};
}

}  // namespace sysop
