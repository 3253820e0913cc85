// The caller's screen for end-to-end tests: an independent terminal emulator (libvterm, 80 x 25)
// fed the CP437 bytes the door sent, read back as text and as PC cells (character, attribute).
// It behaves as a BBS terminal does: form feed clears, control bytes other than BEL, BS, HT, LF,
// CR and ESC are drawn as their glyphs, and writing column 80 wraps at once. For AVATAR callers
// the AVATAR codes are translated into the ANSI sequences that libvterm runs. A UTF-8 terminal
// (a caller's modern one, the sysop's console) takes the bytes as libvterm does. An AVATAR
// terminal may be told to read the codes as some terminals in use do (AvatarReading), and a
// BBS terminal to take a form feed for a line feed, as xterm-family terminals do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace harness {

// The Unicode character of a CP437 byte as a BBS terminal shows it (0x00 and 0xFF blank).
char32_t cp437_to_unicode(unsigned char c);
// The CP437 byte showing a Unicode character, or '?' when CP437 has none.
unsigned char unicode_to_cp437(char32_t u);
std::string utf8(char32_t u);
// A CP437 text as UTF-8, every byte through the glyph table (for comparing with row_text).
std::string cp437_text(std::string_view cp437);

struct VtCell {
    char32_t ch = U' ';        // Unicode; a blank cell is a space
    unsigned char cp437 = ' '; // the same character in CP437
    int fg = 7, bg = 0;        // PC colour numbers, fg 0-15 (bright in bit 3), bg 0-7
    bool bold = false, blink = false;
    int attr = 7;              // the PC attribute byte: fg | bg << 4 | blink << 7
};

// The terminal the bytes are drawn by.
enum class Terminal {
    bbs,      // CP437 text and ANSI codes: an ANSI or plain-ASCII caller's BBS terminal
    avatar,   // CP437 text, AVATAR codes and ANSI codes: an AVATAR caller's terminal
    utf8,     // UTF-8 text and ANSI codes, as libvterm takes them: a modern terminal, and the
              // door's drawing of the sysop's local screen on its console
};

// How a control sequence takes an intermediate byte (0x20-0x2F, such as the "!" of the RIP
// query ESC [ 0 !).
enum class Intermediates {
    end,     // as BBS terminals read it: the sequence ends there and draws nothing
    ecma48,  // as ECMA-48 reads it: the sequence goes on to its final byte, and every byte
             // before that (text, AVATAR codes) is taken into it, as libvterm takes it
};

// How an AVATAR terminal reads the codes where terminals in use differ from what they mean.
struct AvatarReading {
    // The clear-area code ^V^L attribute rows columns taken as attribute columns rows.
    bool clear_area_swapped = false;
    // A form feed clears in the attribute in force and leaves it so, instead of clearing in
    // attribute 3 and setting it.
    bool form_feed_in_current_attribute = false;
    // The AVATAR reading knows no escape sequence: it hands each one to the terminal's ANSI
    // emulation, which reads on until it prints a character (a control byte drawn as its
    // picture is none). ^V and ^Y are pictures meanwhile, a form feed clears, and the AVATAR
    // reading takes up again after the first printed character.
    bool ansi_until_printed = false;
};

class VtScreen {
public:
    explicit VtScreen(int rows = 25, int cols = 80, Terminal terminal = Terminal::bbs);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    // Feeds bytes as the terminal receives them. A sequence or an AVATAR command may be split
    // across calls.
    void feed(std::string_view bytes);
    void reset();  // a blank screen, attribute 7, cursor home
    void set_terminal(Terminal terminal) { terminal_ = terminal; }
    Terminal terminal() const { return terminal_; }
    // Kept across reset(); a UTF-8 terminal always reads as ECMA-48 does.
    void set_intermediates(Intermediates reading) { intermediates_ = reading; }
    // Kept across reset() too.
    void set_avatar_reading(AvatarReading reading) { reading_ = reading; }
    // A BBS terminal that takes a form feed for a line feed (xterm through luit); kept too.
    void set_form_feed_as_line_feed(bool on) { form_feed_as_line_feed_ = on; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Rows and columns from 1. Text as UTF-8 with trailing blanks dropped.
    std::string row_text(int row) const;
    // The same row as CP437 bytes (trailing blanks dropped).
    std::string row_cp437(int row) const;
    VtCell cell(int row, int col) const;
    // The whole screen, rows joined by '\n'; and whether any row holds the UTF-8 text.
    std::string text() const;
    bool contains(std::string_view utf8_text) const;
    int cursor_row() const;
    int cursor_col() const;
    // What the terminal answered (cursor position reports and the like), since the last call.
    std::string take_replies();

private:
    void feed_byte(unsigned char c);
    void ground_byte(unsigned char c);
    void avatar_command();
    void insert_off();
    int current_attr() const;
    void paint(int top, int left, int height, int width, const std::vector<VtCell>& cells, int after);
    void fill_area(int attr, unsigned char ch, int rows, int cols);
    void scroll_area(int distance, int top, int left, int bottom, int right);
    void glyph(char32_t u);
    void write_out();  // hands what is converted so far to libvterm

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_, cols_;
    Terminal terminal_;
    Intermediates intermediates_ = Intermediates::end;
    AvatarReading reading_;
    bool form_feed_as_line_feed_ = false;
    bool ansi_reading_ = false;  // an AVATAR terminal reading as ANSI until a character prints
    int esc_state_ = 0;
    std::string csi_;          // the parameters of the CSI sequence being passed on
    bool autowrap_ = true;
    std::string out_;          // converted bytes not yet written to libvterm
    // AVATAR: the command and its arguments, a ^V^Y pattern, insert mode.
    int av_cmd_ = 0;
    std::string av_args_;
    std::size_t av_need_ = 0;
    std::string av_pattern_;
    int av_depth_ = 0;
    bool av_insert_ = false;
    std::string replies_;
};

}  // namespace harness
