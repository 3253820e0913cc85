// The caller's screen on libvterm: CP437 glyphs turned into UTF-8 outside escape sequences, and
// cells read back in the PC attribute layout (ANSI colour order converted, bold as bit 3).
#include "tests/harness/vt_screen.h"

#include <vterm.h>

#include <array>
#include <utility>

namespace harness {
namespace {

// Glyphs of the control range (0x00-0x1F) and of 0x7F, as BBS terminals draw them in cells.
constexpr std::array<char16_t, 32> low_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// 0x80-0xFF.
constexpr std::array<char16_t, 128> high_glyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The bytes below 32 a BBS terminal acts on; it draws the others as the PC's pictures.
bool bbs_control(unsigned char c) {
    return c == 0x00 || c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C ||
           c == 0x0D || c == 0x1B;
}

// ANSI colour digit -> PC colour number (the table is its own inverse).
constexpr std::array<int, 8> ansi_to_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// Parser states of the pass-through of escape sequences.
enum EscState { ground, escape, csi, intermediate, string, string_esc };

int pc_colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return foreground ? 7 : 0;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return foreground ? 7 : 0;  // the door sends no RGB
    int idx = c.indexed.idx;
    if (idx < 8) return ansi_to_pc[static_cast<std::size_t>(idx)];
    if (idx < 16) return ansi_to_pc[static_cast<std::size_t>(idx - 8)] | 8;
    return foreground ? 7 : 0;
}

}  // namespace

char32_t cp437_to_unicode(unsigned char c) {
    if (c < 0x20) return low_glyphs[c];
    if (c == 0x7F) return 0x2302;
    if (c < 0x80) return c;
    return high_glyphs[c - 0x80u];
}

unsigned char unicode_to_cp437(char32_t u) {
    if (u == 0 || u == U' ') return ' ';
    if (u > 0x20 && u < 0x7F) return static_cast<unsigned char>(u);
    for (int c = 1; c < 256; ++c)
        if (cp437_to_unicode(static_cast<unsigned char>(c)) == u) return static_cast<unsigned char>(c);
    return '?';
}

std::string utf8(char32_t u) {
    std::string out;
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return out;
}

std::string cp437_text(std::string_view cp437) {
    std::string out;
    for (char c : cp437) out += utf8(cp437_to_unicode(static_cast<unsigned char>(c)));
    return out;
}

VtScreen::VtScreen(int rows, int cols, Terminal terminal)
    : rows_(rows), cols_(cols), terminal_(terminal) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(
        vt_, [](const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); },
        &replies_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::reset() {
    esc_state_ = ground;
    vterm_screen_reset(screen_, 1);
}

void VtScreen::feed(std::string_view bytes) { convert_and_write(bytes); }

void VtScreen::convert_and_write(std::string_view bytes) {
    if (terminal_ == Terminal::utf8) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
        return;
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (esc_state_) {
        case ground:
            if (c == 0x1B) esc_state_ = escape;
            if (c == 0x0C) {
                out += "\x1b[2J\x1b[H";  // what a BBS terminal does on a form feed
                continue;
            }
            if (c >= 0x7F || (c < 0x20 && !bbs_control(c))) {
                out += utf8(cp437_to_unicode(c));
                continue;
            }
            break;
        case escape:
            if (c == '[') esc_state_ = csi;
            else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') esc_state_ = string;
            else if (c >= 0x20 && c <= 0x2F) esc_state_ = intermediate;
            else if (c != 0x1B) esc_state_ = ground;
            break;
        case csi:
            if (c == 0x1B) esc_state_ = escape;
            else if (c >= 0x40 && c <= 0x7E) esc_state_ = ground;
            break;
        case intermediate:
            if (c == 0x1B) esc_state_ = escape;
            else if (c >= 0x30 && c <= 0x7E) esc_state_ = ground;
            break;
        case string:
            if (c == 0x07) esc_state_ = ground;
            else if (c == 0x1B) esc_state_ = string_esc;
            break;
        case string_esc:
            esc_state_ = c == '\\' ? ground : string;
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    vterm_input_write(vt_, out.data(), out.size());
    vterm_screen_flush_damage(screen_);
}

VtCell VtScreen::cell(int row, int col) const {
    VtCell out;
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return out;
    VTermScreenCell c{};
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
    out.ch = c.chars[0] ? static_cast<char32_t>(c.chars[0]) : U' ';
    out.cp437 = unicode_to_cp437(out.ch);
    int fg = pc_colour(c.fg, true), bg = pc_colour(c.bg, false);
    if (c.attrs.reverse) std::swap(fg, bg);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    if (out.bold) fg |= 8;
    out.fg = fg;
    out.bg = bg & 7;
    out.attr = out.fg | out.bg << 4 | ((out.blink || (bg & 8)) ? 0x80 : 0);
    return out;
}

std::string VtScreen::row_text(int row) const {
    std::string out;
    std::size_t keep = 0;
    for (int col = 1; col <= cols_; ++col) {
        char32_t ch = cell(row, col).ch;
        out += utf8(ch);
        if (ch != U' ') keep = out.size();
    }
    out.resize(keep);
    return out;
}

std::string VtScreen::row_cp437(int row) const {
    std::string out;
    for (int col = 1; col <= cols_; ++col) out.push_back(static_cast<char>(cell(row, col).cp437));
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::string VtScreen::text() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        if (row > 1) out += '\n';
        out += row_text(row);
    }
    return out;
}

bool VtScreen::contains(std::string_view utf8_text) const {
    for (int row = 1; row <= rows_; ++row)
        if (row_text(row).find(utf8_text) != std::string::npos) return true;
    return false;
}

int VtScreen::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtScreen::cursor_col() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

std::string VtScreen::take_replies() {
    std::string out;
    out.swap(replies_);
    return out;
}

}  // namespace harness
