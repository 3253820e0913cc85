// The local screen's interpreter of ANSI and AVATAR codes: a byte-at-a-time state machine whose
// state survives between calls, so a sequence may arrive split over several writes.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "kit/avatar.h"
#include "kit/control.h"
#include "kit/screen.h"
#include "kit/screen_ops.h"

namespace {

namespace scr = kit::scr;

enum class St {
    ground,
    esc,         // after ESC
    esc_inter,   // ESC and intermediate bytes, waiting for the final
    csi,         // parameters
    csi_inter,   // intermediate bytes, waiting for the final
    music,       // an ANSI music string, skipped through ^N
    av_cmd,      // after ^V
    av_args,     // collecting the arguments of a ^V command
    av_repeat,   // ^Y: the character, then the count
    av_pat_len,  // ^V^Y: the pattern length
    av_pattern,  // ^V^Y: the pattern bytes, then the count
    rip_start,   // a possible RIP command line: '!', ^A or ^B drawn, '|' would take it back
    rip_line,    // inside a RIP command line, drawn as nothing
    rip_escape,  // after a backslash in a RIP command line
    rip_eol,     // after the CR that ended a RIP line: one LF belongs to it
};

constexpr int MAX_PARAMS = 16;
constexpr int PARAM_CAP = 9999;
constexpr int MISSING = -1;
constexpr int MAX_PATTERN_DEPTH = 2;  // a pattern may hold one more pattern, no deeper
// The bytes one ^V^Y may expand to, its inner patterns and repeats counted: well over a hundred
// full screens, yet a crafted file of a few hundred bytes cannot hold the door for seconds.
constexpr long PATTERN_BUDGET = 1L << 18;

struct Parser {
    St state = St::ground;
    // CSI
    std::array<int, MAX_PARAMS> params{};
    int nparams = 0;
    char marker = 0;    // private marker: '?', '=', '<', '>'
    bool bad = false;   // parameter bytes out of place: the sequence is dropped
    // AVATAR
    unsigned char cmd = 0;
    std::array<unsigned char, 5> args{};
    int argc = 0;
    int got = 0;
    std::array<unsigned char, 256> pattern{};
    int pattern_len = 0;
    int depth = 0;      // nesting of ^V^Y expansions being run
    long budget = 0;    // what the outermost expansion being run may still expand to
    bool insert = false;
    // ANSI
    bool reverse = false;
    bool saved = false;
    int saved_col = 1;
    int saved_row = 1;
    // RIP
    bool line_start = true;
    bool rip_continued = false;  // the CR ending a RIP line came after a backslash
    // The row as it was before the byte that may start a RIP line was drawn, to take it back
    // when '|' follows and nothing else has touched the screen in between.
    std::array<screen_cell, SCREEN_COLS> undo_row{};
    int undo_col = 0, undo_row_no = 0;
    std::uint64_t undo_generation = 0;
};

Parser p;

void feed(unsigned char b);
void feed_block(const unsigned char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) feed(s[i]);
}

bool avatar_mode() { return od_control.user_avatar != 0; }
bool rip_mode() { return od_control.user_rip != 0; }

// ANSI orders the colour bits red-green-blue the other way round; the table is its own inverse.
constexpr std::array<int, 8> ANSI_TO_PC{0, 4, 2, 6, 1, 5, 3, 7};

int swap_colours(int a) { return ((a & 7) << 4) | ((a >> 4) & 7) | (a & 0x88); }

// ---- plain bytes ----------------------------------------------------------------------------

void draw(unsigned char b) {
    scr::put_glyph(b, p.insert);
    p.line_start = false;
}

void tab() {
    const int next = ((scr::col() - 1) / 8 + 1) * 8 + 1;
    scr::move_to(std::min(next, SCREEN_COLS), scr::row());
}

void clear_ansi() { phys_clrscr(); }  // current attribute kept

void clear_avatar() {
    scr::set_attr(3);
    p.reverse = false;
    p.insert = false;
    phys_clrscr();
}

// Control bytes that act; every other byte below 0x20 (and 0x7F) is drawn as its glyph.
void control(unsigned char b) {
    switch (b) {
    case 0x00: break;
    case 0x07: scr::bell(); break;
    case 0x08: scr::backspace(); break;
    case 0x09: tab(); break;
    case 0x0A: scr::line_feed(); p.line_start = true; return;
    case 0x0C: avatar_mode() ? clear_avatar() : clear_ansi(); break;
    case 0x0D: scr::carriage_return(); p.line_start = true; return;
    default: draw(b); return;
    }
    p.line_start = false;
}

// ---- ANSI -----------------------------------------------------------------------------------

int param(int i, int def) {
    const int v = i < p.nparams ? p.params[static_cast<std::size_t>(i)] : MISSING;
    return v == MISSING ? def : v;
}
int count(int i) { return std::max(param(i, 1), 1); }

void save_cursor() {
    p.saved = true;
    p.saved_col = scr::col();
    p.saved_row = scr::row();
}
void restore_cursor() {
    if (p.saved) scr::move_to(p.saved_col, p.saved_row);
}

void full_reset() {
    scr::set_attr(7);
    p.reverse = false;
    p.insert = false;
    p.saved = false;
    scr::set_wrap(true);
    scr::set_cursor_visible(true);
    phys_clrscr();
}

void csi_up() { scr::move_to(scr::col(), scr::row() - count(0)); }
void csi_down() { scr::move_to(scr::col(), scr::row() + count(0)); }
void csi_right() { scr::move_to(scr::col() + count(0), scr::row()); }
void csi_left() { scr::move_to(scr::col() - count(0), scr::row()); }
void csi_next_line() { scr::move_to(1, scr::row() + count(0)); }
void csi_prev_line() { scr::move_to(1, scr::row() - count(0)); }
void csi_column() { scr::move_to(count(0), scr::row()); }
void csi_position() { scr::move_to(count(1), count(0)); }

void csi_erase_display() {
    const int c = scr::col(), r = scr::row(), a = scr::attr();
    switch (param(0, 0)) {
    case 0:
        scr::fill(c, r, SCREEN_COLS, r, ' ', a);
        scr::fill(1, r + 1, SCREEN_COLS, SCREEN_TEXT_ROWS, ' ', a);
        break;
    case 1:
        scr::fill(1, 1, SCREEN_COLS, r - 1, ' ', a);
        scr::fill(1, r, c, r, ' ', a);
        break;
    case 2: phys_clrscr(); break;  // BBS terminals home the cursor as well
    default: break;
    }
}

void csi_erase_line() {
    const int c = scr::col(), r = scr::row(), a = scr::attr();
    switch (param(0, 0)) {
    case 0: scr::fill(c, r, SCREEN_COLS, r, ' ', a); break;
    case 1: scr::fill(1, r, c, r, ' ', a); break;
    case 2: scr::fill(1, r, SCREEN_COLS, r, ' ', a); break;
    default: break;
    }
}

void csi_sgr() {
    int a = p.reverse ? swap_colours(scr::attr()) : scr::attr();
    bool rev = p.reverse;
    const int n = std::max(p.nparams, 1);
    for (int i = 0; i < n; ++i) {
        const int v = param(i, 0);
        if (v >= 30 && v <= 37) {
            a = (a & ~7) | ANSI_TO_PC[static_cast<std::size_t>(v - 30)];
        } else if (v >= 40 && v <= 47) {
            a = (a & ~0x70) | (ANSI_TO_PC[static_cast<std::size_t>(v - 40)] << 4);
        } else if (v >= 90 && v <= 97) {
            a = (a & ~7) | ANSI_TO_PC[static_cast<std::size_t>(v - 90)] | 8;
        } else if (v >= 100 && v <= 107) {
            a = (a & ~0x70) | (ANSI_TO_PC[static_cast<std::size_t>(v - 100)] << 4) | 0x80;
        } else if (v == 38 || v == 48) {
            // 256 and true colours have no place in a PC attribute: skip their arguments.
            const int sel = param(i + 1, 0);
            i += sel == 5 ? 2 : sel == 2 ? 4 : 1;
        } else {
            switch (v) {
            case 0: a = 7; rev = false; break;
            case 1: a |= 8; break;
            case 2: case 22: a &= ~8; break;
            case 5: case 6: a |= 0x80; break;
            case 25: a &= ~0x80; break;
            case 7: rev = true; break;
            case 27: rev = false; break;
            case 8: a = (a & 0x70) | ((a >> 4) & 7); break;
            case 39: a = (a & ~7) | 7; break;
            case 49: a &= ~0x70; break;
            default: break;  // underline and the rest have no meaning here
            }
        }
    }
    p.reverse = rev;
    scr::set_attr(rev ? swap_colours(a) : a);
}

void csi_mode(bool on) {
    if (p.marker != '?' && p.marker != '=') return;
    for (int i = 0; i < std::max(p.nparams, 1); ++i) {
        const int v = param(i, 0);
        if (v == 7) scr::set_wrap(on);
        if (v == 25 && p.marker == '?') scr::set_cursor_visible(on);
    }
}

void csi_set_mode() { csi_mode(true); }
void csi_reset_mode() { csi_mode(false); }
void csi_save() { save_cursor(); }
void csi_restore() { restore_cursor(); }
void csi_insert_lines() {
    scr::scroll(1, scr::row(), SCREEN_COLS, SCREEN_TEXT_ROWS, -count(0), scr::attr());
}
void csi_delete_lines() {
    scr::scroll(1, scr::row(), SCREEN_COLS, SCREEN_TEXT_ROWS, count(0), scr::attr());
}
void csi_insert_chars() { scr::insert_blanks(count(0), scr::attr()); }
void csi_delete_chars() { scr::delete_chars(count(0), scr::attr()); }
void csi_erase_chars() {
    scr::fill(scr::col(), scr::row(), scr::col() + count(0) - 1, scr::row(), ' ', scr::attr());
}
void csi_scroll_up() { scr::scroll(1, 1, SCREEN_COLS, SCREEN_TEXT_ROWS, count(0), scr::attr()); }
void csi_scroll_down() {
    scr::scroll(1, 1, SCREEN_COLS, SCREEN_TEXT_ROWS, -count(0), scr::attr());
}

struct CsiCommand {
    char final;
    const char* mnemonic;  // the sequence's usual name, for a reader of this table
    bool with_marker;      // also taken with a private marker
    void (*run)();
};

// Sequences the screen acts on; other legal sequences (device status, attributes report,
// DOS video modes) are dropped without drawing anything.
constexpr CsiCommand CSI_COMMANDS[] = {
    {'A', "CUU",  false, csi_up},
    {'B', "CUD",  false, csi_down},
    {'C', "CUF",  false, csi_right},
    {'D', "CUB",  false, csi_left},
    {'E', "CNL",  false, csi_next_line},
    {'F', "CPL",  false, csi_prev_line},
    {'G', "CHA",  false, csi_column},
    {'H', "CUP",  false, csi_position},
    {'f', "HVP",  false, csi_position},
    {'J', "ED",   false, csi_erase_display},
    {'K', "EL",   false, csi_erase_line},
    {'m', "SGR",  false, csi_sgr},
    {'s', "SCP",  false, csi_save},
    {'u', "RCP",  false, csi_restore},
    {'h', "SM",   true,  csi_set_mode},
    {'l', "RM",   true,  csi_reset_mode},
    {'L', "IL",   false, csi_insert_lines},
    {'M', "DL",   false, csi_delete_lines},
    {'@', "ICH",  false, csi_insert_chars},
    {'P', "DCH",  false, csi_delete_chars},
    {'X', "ECH",  false, csi_erase_chars},
    {'S', "SU",   false, csi_scroll_up},
    {'T', "SD",   false, csi_scroll_down},
};

void csi_dispatch(unsigned char final) {
    if (p.bad) return;
    if ((final == '|' || final == 'N') && !p.marker) {
        p.state = St::music;
        return;
    }
    for (const CsiCommand& c : CSI_COMMANDS)
        if (c.final == final && (c.with_marker || !p.marker)) {
            c.run();
            return;
        }
}

void esc_dispatch(unsigned char final) {
    switch (final) {
    case '7': save_cursor(); break;
    case '8': restore_cursor(); break;
    case 'D': scr::line_feed(); break;
    case 'E': scr::carriage_return(); scr::line_feed(); break;
    case 'M': scr::reverse_index(); break;
    case 'c': full_reset(); break;
    default: break;
    }
}

bool music_byte(unsigned char b) {
    if (b >= '0' && b <= '9') return true;
    switch (b | 0x20) {
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
    case 'l': case 'm': case 'n': case 'o': case 'p': case 's': case 't':
        return true;
    default: break;
    }
    return b == '.' || b == '-' || b == '+' || b == '#' || b == '<' || b == '>' || b == ' ';
}

// ---- AVATAR ---------------------------------------------------------------------------------

void av_attr() { scr::set_attr(p.args[0]); p.reverse = false; }
void av_blink() { scr::set_attr(scr::attr() | 0x80); }
void av_up() { scr::move_to(scr::col(), scr::row() - 1); }
void av_down() { scr::move_to(scr::col(), scr::row() + 1); }
void av_left() { scr::move_to(scr::col() - 1, scr::row()); }
void av_right() { scr::move_to(scr::col() + 1, scr::row()); }
void av_clear_eol() { scr::fill(scr::col(), scr::row(), SCREEN_COLS, scr::row(), ' ', scr::attr()); }
void av_goto() { scr::move_to(p.args[1], p.args[0]); }  // row first; 0 and overflow clamp
void av_insert_on() { p.insert = true; }

void av_scroll(int sign) {
    // A count of 0 blanks the rectangle, as the PC video service this copies does.
    const int n = p.args[0] ? p.args[0] : SCREEN_ROWS;
    scr::scroll(p.args[2], p.args[1], p.args[4], p.args[3], sign * n, scr::attr());
}
void av_scroll_up() { av_scroll(1); }
void av_scroll_down() { av_scroll(-1); }

void av_area(unsigned char ch, int rows, int cols) {
    scr::set_attr(p.args[0]);
    p.reverse = false;
    if (rows > 0 && cols > 0)
        scr::fill(scr::col(), scr::row(), scr::col() + cols - 1, scr::row() + rows - 1, ch,
                  p.args[0]);
}
void av_clear_area() { av_area(' ', p.args[1], p.args[2]); }
void av_init_area() { av_area(p.args[1], p.args[2], p.args[3]); }
void av_delete_char() { scr::delete_chars(1, scr::attr()); }

// What a command does to the local screen.
using AvAction = void (*)();

// The action of each code of the shared AVATAR table: the switch names every code, so a code
// added to the table without its action here fails to build, as does a command of the table
// left without one (checked below).
constexpr AvAction av_action(kit::AvatarCode code) {
    switch (code) {
    case kit::AVT_ATTRIB: return av_attr;
    case kit::AVT_BLINK: return av_blink;
    case kit::AVT_UP: return av_up;
    case kit::AVT_DOWN: return av_down;
    case kit::AVT_LEFT: return av_left;
    case kit::AVT_RIGHT: return av_right;
    case kit::AVT_CLEAR_EOL: return av_clear_eol;
    case kit::AVT_GOTO: return av_goto;
    case kit::AVT_INSERT_ON: return av_insert_on;
    case kit::AVT_SCROLL_UP: return av_scroll_up;
    case kit::AVT_SCROLL_DOWN: return av_scroll_down;
    case kit::AVT_CLEAR_AREA: return av_clear_area;
    case kit::AVT_INIT_AREA: return av_init_area;
    case kit::AVT_DELETE_CHAR: return av_delete_char;
    case kit::AVT_PATTERN: return nullptr;  // ^V^Y is read apart, with its pattern
    }
    return nullptr;
}

constexpr bool every_command_acts() {
    for (const kit::AvatarCommand& c : kit::AVATAR_COMMANDS)
        if (av_action(c.code) == nullptr) return false;
    return true;
}
static_assert(every_command_acts(), "every AVATAR command has its action on the local screen");

// The action of a command the table knows; null for any other code.
AvAction av_find(unsigned char code) {
    const kit::AvatarCommand* c = kit::avatar_command(code);
    return c ? av_action(c->code) : nullptr;
}

void av_run(AvAction run) {
    p.state = St::ground;
    p.insert = false;  // every command but ^V^Y ends insert mode; ^V^I sets it again
    run();
}

void av_repeat(unsigned char ch, int n) {
    // ^Y repeats the layout controls; every other byte, the command bytes too, is a glyph.
    const bool ctl = ch == 0x07 || ch == 0x08 || ch == 0x09 || ch == 0x0A || ch == 0x0D;
    if (p.depth > 0) {  // inside a pattern: counted against its budget
        n = static_cast<int>(std::min<long>(n, p.budget));
        p.budget -= n;
    }
    for (int i = 0; i < n; ++i) ctl ? control(ch) : draw(ch);
}

void av_run_pattern(int times) {
    if (p.depth >= MAX_PATTERN_DEPTH) return;  // keeps a crafted file from running for ages
    if (p.depth == 0) p.budget = PATTERN_BUDGET;
    std::array<unsigned char, 256> copy{};
    const int len = p.pattern_len;
    std::memcpy(copy.data(), p.pattern.data(), static_cast<std::size_t>(len));
    ++p.depth;
    for (int i = 0; i < times && p.budget > 0; ++i) {
        p.budget -= len;
        feed_block(copy.data(), static_cast<std::size_t>(len));
    }
    --p.depth;
}

// ---- RIP ------------------------------------------------------------------------------------

bool rip_starter(unsigned char b) {
    return ((b == '!' && p.line_start) || b == 0x01 || b == 0x02) && scr::col() < SCREEN_COLS;
}

// The starter is shown at once, since it is text unless '|' follows, and output of the door's
// own may come before the next byte does.
void rip_begin(unsigned char b) {
    p.undo_col = scr::col();
    p.undo_row_no = scr::row();
    phys_gettext(1, p.undo_row_no, SCREEN_COLS, p.undo_row_no, p.undo_row.data());
    draw(b);
    p.undo_generation = screen_generation();
    p.state = St::rip_start;
}

bool rip_take_back() {
    if (screen_generation() != p.undo_generation) return false;
    phys_puttext(1, p.undo_row_no, SCREEN_COLS, p.undo_row_no, p.undo_row.data());
    scr::move_to(p.undo_col, p.undo_row_no);
    return true;
}

// ---- the machine ----------------------------------------------------------------------------

void start_csi() {
    p.state = St::csi;
    p.nparams = 0;
    p.params.fill(MISSING);
    p.marker = 0;
    p.bad = false;
}

void csi_byte(unsigned char b) {
    if (b >= '0' && b <= '9') {
        if (p.nparams == 0) p.nparams = 1;
        int& v = p.params[static_cast<std::size_t>(p.nparams - 1)];
        v = std::min((v == MISSING ? 0 : v) * 10 + (b - '0'), PARAM_CAP);
    } else if (b == ';') {
        if (p.nparams == 0) p.nparams = 1;
        if (p.nparams < MAX_PARAMS) ++p.nparams;
    } else if (b >= 0x3C && b <= 0x3F && p.nparams == 0 && !p.marker) {
        p.marker = static_cast<char>(b);
    } else {
        p.bad = true;  // ':' or a marker in the middle
    }
}

void ground(unsigned char b) {
    if (b == 0x1B) {
        p.state = St::esc;
        p.line_start = false;
    } else if (avatar_mode() && b == kit::AVT_COMMAND) {
        p.state = St::av_cmd;
        p.line_start = false;
    } else if (avatar_mode() && b == kit::AVT_REPEAT) {
        p.state = St::av_repeat;
        p.got = 0;
        p.line_start = false;
    } else if (rip_mode() && rip_starter(b)) {
        rip_begin(b);
    } else if (b < 0x20) {
        control(b);
    } else {
        draw(b);
    }
}

// One function per state. Each returns false when b ended the state without being used: the
// byte is then taken afresh in the state it left.

bool st_ground(unsigned char b) {
    ground(b);
    return true;
}

bool st_esc(unsigned char b) {
    p.state = St::ground;
    if (b == '[')
        start_csi();
    else if (b >= 0x20 && b <= 0x2F)
        p.state = St::esc_inter;
    else if (b >= 0x30 && b <= 0x7E)
        esc_dispatch(b);
    else
        return false;
    return true;
}

bool st_esc_inter(unsigned char b) {
    if (b >= 0x20 && b <= 0x2F) return true;
    p.state = St::ground;
    return b >= 0x30 && b <= 0x7E;  // no escape of ours has intermediates: dropped
}

bool st_csi(unsigned char b) {
    if (b >= 0x30 && b <= 0x3F) {
        csi_byte(b);
        return true;
    }
    p.state = St::ground;
    if (b == '!') return true;  // the RIP query and its kin end here and draw nothing
    if (b >= 0x20 && b <= 0x2F) {
        p.state = St::csi_inter;
        return true;
    }
    if (b >= 0x40 && b <= 0x7E) {
        csi_dispatch(b);
        return true;
    }
    return false;
}

bool st_csi_inter(unsigned char b) {
    if (b >= 0x20 && b <= 0x2F) return true;
    p.state = St::ground;
    return b >= 0x40 && b <= 0x7E;  // no command of ours has intermediates: dropped
}

bool st_music(unsigned char b) {
    if (music_byte(b)) return true;
    p.state = St::ground;
    return b == 0x0E;  // ^N ends the tune; anything else was not music
}

bool st_av_cmd(unsigned char b) {
    p.state = St::ground;
    if (b == kit::AVT_PATTERN) {
        p.state = St::av_pat_len;
    } else if (const AvAction run = av_find(b)) {
        p.cmd = b;
        p.argc = static_cast<int>(kit::avatar_arguments(b));
        p.got = 0;
        if (p.argc == 0)
            av_run(run);
        else
            p.state = St::av_args;
    }
    // an extension we do not know: the ^V and its command byte are dropped
    return true;
}

bool st_av_args(unsigned char b) {
    p.args[static_cast<std::size_t>(p.got++)] = b;
    if (p.got == p.argc) av_run(av_find(p.cmd));
    return true;
}

bool st_av_repeat(unsigned char b) {
    if (p.got == 0) {
        p.args[0] = b;
        p.got = 1;
    } else {
        p.state = St::ground;
        av_repeat(p.args[0], b);
    }
    return true;
}

bool st_av_pat_len(unsigned char b) {
    p.pattern_len = b;
    p.got = 0;
    p.state = St::av_pattern;
    return true;
}

bool st_av_pattern(unsigned char b) {
    if (p.got < p.pattern_len) {
        p.pattern[static_cast<std::size_t>(p.got++)] = b;
    } else {
        p.state = St::ground;
        av_run_pattern(b);
    }
    return true;
}

bool st_rip_start(unsigned char b) {
    p.state = St::ground;
    if (b == '|' && rip_take_back()) {
        p.state = St::rip_line;
        return true;
    }
    return false;  // not a RIP command after all: the starter stays as text
}

bool st_rip_line(unsigned char b) {
    if (b == '\\') {
        p.state = St::rip_escape;
    } else if (b == 0x0D || b == 0x0A) {
        p.state = b == 0x0D ? St::rip_eol : St::ground;
        p.rip_continued = false;
        p.line_start = true;
    }
    return true;
}

bool st_rip_escape(unsigned char b) {
    // "\!", "\|", "\\" are text; a backslash before the line end continues the command.
    p.state = b == 0x0D ? St::rip_eol : St::rip_line;
    p.rip_continued = true;
    return true;
}

bool st_rip_eol(unsigned char b) {
    // One LF after the CR belongs to the line end.
    p.state = p.rip_continued ? St::rip_line : St::ground;
    p.rip_continued = false;
    return b == 0x0A;
}

// Indexed by St, in its order.
constexpr bool (*STATES[])(unsigned char) = {
    st_ground,    st_esc,        st_esc_inter,  st_csi,        st_csi_inter,
    st_music,     st_av_cmd,     st_av_args,    st_av_repeat,  st_av_pat_len,
    st_av_pattern, st_rip_start, st_rip_line,   st_rip_escape, st_rip_eol,
};
static_assert(std::size(STATES) == static_cast<std::size_t>(St::rip_eol) + 1);

bool step(unsigned char b) { return STATES[static_cast<std::size_t>(p.state)](b); }

void feed(unsigned char b) {
    while (!step(b)) {
    }
}

}  // namespace

void phys_emu(const char* s, std::size_t n) {
    if (s) feed_block(reinterpret_cast<const unsigned char*>(s), n);
}

void phys_emu_reset() {
    p.state = St::ground;
    p.insert = false;
    p.reverse = false;
    p.line_start = true;
    p.rip_continued = false;
    p.depth = 0;
    scr::set_attr(7);
}

void kit::scr::emu_forget() {
    p = Parser{};
    phys_emu_reset();
}
