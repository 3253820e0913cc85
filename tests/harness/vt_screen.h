// The caller's screen for end-to-end tests: an independent terminal emulator (libvterm, 80 x 25)
// fed the bytes the door sent, read back as text and as PC cells (character, attribute). As a
// BBS terminal it takes CP437 (a form feed clears, the PC pictures below 32 are characters); as
// a modern terminal it takes UTF-8 as libvterm does. For ANSI and ASCII callers; AVATAR codes
// are not understood here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The terminal the caller uses.
enum class Terminal { bbs, utf8 };

class VtScreen {
public:
    explicit VtScreen(int rows = 25, int cols = 80, Terminal terminal = Terminal::bbs);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    // Feeds bytes as the caller's terminal receives them: CP437 text with ANSI codes for a BBS
    // terminal, whose glyphs are drawn for the bytes >= 0x80 and the PC pictures below 32, and
    // which clears and homes on a form feed; escape sequences pass untouched, also across
    // calls. A UTF-8 terminal takes the bytes as they are.
    void feed(std::string_view bytes);
    void reset();  // a blank screen, attribute 7, cursor home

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
    void convert_and_write(std::string_view bytes);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_, cols_;
    Terminal terminal_;
    int esc_state_ = 0;
    std::string replies_;
};

}  // namespace harness
