// The caller's screen on libvterm: CP437 glyphs turned into UTF-8 outside escape sequences, and
// cells read back in the PC attribute layout (ANSI colour order converted, bold as bit 3).
#include "tests/harness/vt_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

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

// ANSI colour digit -> PC colour number (the table is its own inverse).
constexpr std::array<int, 8> ansi_to_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// Parser states of the pass-through of escape sequences.
enum EscState { ground, escape, csi, csi_intermediate, intermediate, string, string_esc, av_command, av_args };

// av_cmd_ for ^Y, which has no ^V before it.
constexpr int repeat_code = 0x100;

// The argument bytes of each ^V command (^V^Y's are counted as they come); an unknown command
// byte takes none and does nothing.
std::size_t avatar_arguments(unsigned char cmd) {
    switch (cmd) {
    case 0x01: return 1;
    case 0x08: return 2;
    case 0x0A: case 0x0B: return 5;
    case 0x0C: return 3;
    case 0x0D: return 4;
    case 0x19: return 1;
    default: return 0;
    }
}

// The full SGR sequence of a PC attribute.
std::string sgr(int attr) {
    std::string s = "\x1b[0";
    if (attr & 0x08) s += ";1";
    if (attr & 0x80) s += ";5";
    s += ";3" + std::to_string(ansi_to_pc[attr & 7]);
    s += ";4" + std::to_string(ansi_to_pc[(attr >> 4) & 7]) + "m";
    return s;
}

std::string cup(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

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

VtScreen::VtScreen(int rows, int cols, Terminal terminal) : rows_(rows), cols_(cols), terminal_(terminal) {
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
    csi_.clear();
    out_.clear();
    autowrap_ = true;
    av_insert_ = false;
    av_depth_ = 0;
    ansi_reading_ = false;
    vterm_screen_reset(screen_, 1);
}

void VtScreen::feed(std::string_view bytes) {
    if (terminal_ == Terminal::utf8) {
        // Drawn for an ordinary terminal: libvterm takes it as it stands.
        out_.append(bytes);
    } else {
        for (char ch : bytes) feed_byte(static_cast<unsigned char>(ch));
    }
    write_out();
    vterm_screen_flush_damage(screen_);
}

void VtScreen::write_out() {
    if (out_.empty()) return;
    vterm_input_write(vt_, out_.data(), out_.size());
    out_.clear();
}

// A BBS terminal wraps as soon as column 80 is written, where libvterm would wait for the
// next character: the wrap is made at once.
void VtScreen::glyph(char32_t u) {
    if (!autowrap_) {
        out_ += utf8(u);
        return;
    }
    write_out();
    const bool last_column = cursor_col() == cols_;
    out_ += utf8(u);
    if (last_column) out_ += "\r\n";
}

void VtScreen::feed_byte(unsigned char c) {
    switch (esc_state_) {
    case ground:
        ground_byte(c);
        return;
    case escape:
        if (c == '[') {
            esc_state_ = csi;
            csi_.clear();
        } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
            esc_state_ = string;
        } else if (c >= 0x20 && c <= 0x2F) {
            esc_state_ = intermediate;
        } else if (c != 0x1B) {
            esc_state_ = ground;
        }
        break;
    case csi:
        if (c == 0x1B) {
            esc_state_ = escape;
        } else if (c >= 0x20 && c <= 0x2F && intermediates_ == Intermediates::ecma48) {
            esc_state_ = csi_intermediate;
        } else if (c >= 0x20 && c <= 0x2F) {
            // A BBS terminal reads a sequence up to the first byte that is no parameter, so the
            // RIP query ESC [ 0 ! ends at its "!" and draws nothing; libvterm would take the
            // next bytes for the rest of it, so it is told to drop the sequence (CAN).
            esc_state_ = ground;
            out_ += "\x18";
            return;
        } else if (c >= 0x40 && c <= 0x7E) {
            esc_state_ = ground;
            // Wrapping on and off, in the DEC form and in the form ANSI.SYS documents.
            if ((c == 'h' || c == 'l') && (csi_ == "?7" || csi_ == "=7")) autowrap_ = c == 'h';
        } else {
            // libvterm knows only the DEC form of the private modes.
            if (csi_.empty() && c == '=') c = '?';
            csi_.push_back(static_cast<char>(c));
        }
        break;
    case csi_intermediate:
        // Up to the final byte everything goes to libvterm as it came, which takes it into the
        // sequence (acting on C0 controls but a form feed as a line feed, as ECMA-48 terminals
        // do); ESC begins another sequence, CAN and SUB drop this one.
        if (c == 0x1B) esc_state_ = escape;
        else if (c == 0x18 || c == 0x1A || (c >= 0x40 && c <= 0x7E)) esc_state_ = ground;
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
    case av_command:
        av_cmd_ = c;
        av_args_.clear();
        av_need_ = avatar_arguments(c);
        esc_state_ = av_args;
        if (av_need_ == 0) avatar_command();
        return;
    case av_args:
        av_args_.push_back(static_cast<char>(c));
        // ^V^Y: the pattern's length, then the pattern and the count.
        if (av_cmd_ == 0x19 && av_args_.size() == 1) av_need_ = 2 + c;
        if (av_args_.size() == av_need_) avatar_command();
        return;
    }
    out_.push_back(static_cast<char>(c));
}

void VtScreen::ground_byte(unsigned char c) {
    const bool avatar = terminal_ == Terminal::avatar && !ansi_reading_;
    switch (c) {
    case 0x00: return;  // drawn as nothing
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0D:
        out_.push_back(static_cast<char>(c));
        return;
    case 0x0C:
        if (form_feed_as_line_feed_ && !avatar) {
            out_ += "\n";
            return;
        }
        // Form feed clears the screen; AVATAR's clear also sets attribute 3 (unless the terminal
        // clears in the attribute in force) and ends insert mode.
        if (avatar) {
            insert_off();
            if (!reading_.form_feed_in_current_attribute) out_ += sgr(0x03);
        }
        out_ += "\x1b[2J\x1b[H";
        return;
    case 0x1B:
        // An AVATAR terminal of that reading hands the sequence to its ANSI emulation.
        if (terminal_ == Terminal::avatar && reading_.ansi_until_printed) ansi_reading_ = true;
        esc_state_ = escape;
        out_.push_back(static_cast<char>(c));
        return;
    case 0x16:
        if (avatar) {
            esc_state_ = av_command;
            return;
        }
        break;
    case 0x19:
        if (avatar) {
            av_cmd_ = repeat_code;
            av_args_.clear();
            av_need_ = 2;
            esc_state_ = av_args;
            return;
        }
        break;
    default:
        break;
    }
    glyph(cp437_to_unicode(c));
    // A control byte drawn as its picture is no printed character to the ANSI emulation.
    if (c >= 0x20 && c != 0x7F) ansi_reading_ = false;
}

void VtScreen::insert_off() {
    if (!av_insert_) return;
    av_insert_ = false;
    out_ += "\x1b[4l";
}

void VtScreen::avatar_command() {
    esc_state_ = ground;
    const auto arg = [this](std::size_t i) { return static_cast<unsigned char>(av_args_[i]); };
    if (av_cmd_ == repeat_code) {
        const unsigned char c = arg(0);
        const bool control = c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D;
        for (int i = 0; i < arg(1); ++i) {
            if (control) out_.push_back(static_cast<char>(c));
            else glyph(cp437_to_unicode(c));
        }
        return;
    }
    if (av_cmd_ != 0x19) insert_off();
    switch (av_cmd_) {
    case 0x01: out_ += sgr(arg(0)); break;
    case 0x02: out_ += "\x1b[5m"; break;
    case 0x03: out_ += "\x1b[A"; break;
    case 0x04: out_ += "\x1b[B"; break;
    case 0x05: out_ += "\x1b[D"; break;
    case 0x06: out_ += "\x1b[C"; break;
    case 0x07: out_ += "\x1b[K"; break;
    case 0x08: out_ += cup(std::max<int>(arg(0), 1), std::max<int>(arg(1), 1)); break;
    case 0x09:
        out_ += "\x1b[4h";
        av_insert_ = true;
        break;
    case 0x0A:
    case 0x0B:
        scroll_area(arg(0) * (av_cmd_ == 0x0A ? 1 : -1), arg(1), arg(2), arg(3), arg(4));
        break;
    case 0x0C:
        if (reading_.clear_area_swapped)
            fill_area(arg(0), ' ', arg(2), arg(1));
        else
            fill_area(arg(0), ' ', arg(1), arg(2));
        break;
    case 0x0D: fill_area(arg(0), arg(1), arg(2), arg(3)); break;
    case 0x0E: out_ += "\x1b[P"; break;
    case 0x19: {
        // The pattern is run count times as if it had arrived so; one pattern may hold another.
        const std::string pattern = av_args_.substr(1, arg(0));
        const int count = arg(av_args_.size() - 1);
        if (av_depth_ >= 2) break;
        ++av_depth_;
        for (int i = 0; i < count; ++i)
            for (char b : pattern) feed_byte(static_cast<unsigned char>(b));
        --av_depth_;
        break;
    }
    default: break;
    }
}

int VtScreen::current_attr() const {
    const VTermState* state = vterm_obtain_state(vt_);
    VTermValue v{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    int fg = pc_colour(v.color, true);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    const int bg = pc_colour(v.color, false) & 7;
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
    if (v.boolean) fg |= 8;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
    return fg | bg << 4 | (v.boolean ? 0x80 : 0);
}

// Writes cells (character, attribute) row by row over a rectangle, then puts back the cursor
// and leaves attribute `after` current. Wrapping is off meanwhile, so column 80 wraps nothing.
void VtScreen::paint(int top, int left, int height, int width, const std::vector<VtCell>& cells, int after) {
    write_out();
    const int row0 = cursor_row(), col0 = cursor_col();
    out_ += "\x1b[?7l";
    int last = -1;
    for (int r = 0; r < height; ++r) {
        out_ += cup(top + r, left);
        for (int c = 0; c < width; ++c) {
            const VtCell& cell = cells[static_cast<std::size_t>(r * width + c)];
            if (cell.attr != last) out_ += sgr(last = cell.attr);
            out_ += utf8(cell.ch);
        }
    }
    out_ += sgr(after) + cup(row0, col0);
    if (autowrap_) out_ += "\x1b[?7h";
}

// AVATAR's clear and initialise area: from the cursor, rows x cols cells of ch in attr, cut at
// the screen's edges; attr becomes the current attribute.
void VtScreen::fill_area(int attr, unsigned char ch, int rows, int cols) {
    write_out();
    rows = std::min(rows, rows_ - cursor_row() + 1);
    cols = std::min(cols, cols_ - cursor_col() + 1);
    if (rows <= 0 || cols <= 0) {
        out_ += sgr(attr);
        return;
    }
    VtCell cell;
    cell.ch = cp437_to_unicode(ch);
    cell.attr = attr;
    paint(cursor_row(), cursor_col(), rows, cols, std::vector<VtCell>(static_cast<std::size_t>(rows * cols), cell), attr);
}

// AVATAR's scroll area: the rectangle's rows up (distance > 0) or down, the uncovered rows
// blank in the current attribute; 0, or more than the height, blanks it all.
void VtScreen::scroll_area(int distance, int top, int left, int bottom, int right) {
    write_out();
    top = std::max(top, 1);
    left = std::max(left, 1);
    bottom = std::min(bottom, rows_);
    right = std::min(right, cols_);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1, width = right - left + 1;
    int n = distance < 0 ? -distance : distance;
    if (n == 0 || n > height) n = height;
    const int attr = current_attr();
    VtCell blank;
    blank.attr = attr;
    std::vector<VtCell> cells(static_cast<std::size_t>(height * width), blank);
    for (int r = 0; r < height; ++r) {
        const int from = distance < 0 ? r - n : r + n;
        if (from < 0 || from >= height) continue;
        for (int c = 0; c < width; ++c)
            cells[static_cast<std::size_t>(r * width + c)] = cell(top + from, left + c);
    }
    paint(top, left, height, width, cells, attr);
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
