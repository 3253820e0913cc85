// Keyboard input: single keys, one key out of a set, a line with echo and the short numeric
// edit field, all read from the one key buffer while the kernel runs in every wait. A key
// sequence from the caller's terminal (cursor and function keys, Alt and a character) is read
// as one extended key.
#include <array>
#include <cctype>
#include <cstring>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/kernel.h"
#include "kit/keybuf.h"
#include "kit/keys.h"
#include "kit/keyseq.h"
#include "kit/line.h"
#include "kit/session.h"

namespace {

using kit::KeySequence;

// How long ESC waits for the rest of a key sequence: two ticks of the 18.2 Hz clock.
constexpr unsigned long escape_wait_ticks = 2;
// Once ESC [ or ESC O has come, how long each further byte of the sequence may take: a
// sequence that a slow line delivers in pieces is still one key, never letters.
constexpr unsigned long sequence_wait_ticks = 9;
constexpr int escape_poll_ms = 10;

constexpr char backstr[] = "\b \b";

using kit::KEY_BACKSPACE;
using kit::KEY_DEL;
using kit::KEY_ENTER;
using kit::KEY_ESC;

// A local extended key (0, then its scan code) is kept as one value above the byte range.
constexpr int EXTENDED = 0x100;
constexpr int NO_KEY = -1;

// The second result of an extended key that od_get_key made of a caller's key sequence.
int pending_scan = 0;

// Waits, letting the kernel run, until the ring holds the key `offset` places on or `ticks`
// clock ticks have passed; false when it did not come in time.
bool key_arrives(std::size_t offset, unsigned long ticks) {
    unsigned char ch = 0;
    char source = 0;
    const unsigned long start = kit::clock_ticks();
    for (;;) {
        od_kernel();
        if (kit::key_peek(offset, ch, source)) return true;
        const unsigned long now = kit::clock_ticks();
        if (now >= start + ticks || now < start) return false;
        kit::idle_wait(escape_poll_ms);
    }
}

// The caller's byte `offset` places on in the ring, once it has come within `ticks`; false
// when nothing comes in time or a local key comes first.
bool caller_byte(std::size_t offset, unsigned long ticks, unsigned char& byte) {
    char source = 0;
    return key_arrives(offset, ticks) && kit::key_peek(offset, byte, source) && source == INPUT_REMOTE;
}

// The caller's ESC, next in the ring, with what follows it: KEY_ESC when the next byte does
// not come with it (or begins no sequence, and stays the next key), EXTENDED + the scan code
// for a whole key sequence or for Alt and a character (ESC and that character arriving
// together), NO_KEY for a sequence cut short, which is dropped whole.
int read_caller_escape() {
    KeySequence seq;
    unsigned char byte = 0;
    const std::uint64_t escape_seen = kit::now_ms();
    if (!caller_byte(1, escape_wait_ticks, byte)) {
        kit::get_char();
        return KEY_ESC;
    }
    if (seq.feed(byte) == KeySequence::Step::alone) {
        const unsigned char alt = kit::alt_scan(byte);
        kit::get_char();
        if (alt == 0 || kit::now_ms() - escape_seen > static_cast<std::uint64_t>(kit::ALT_KEY_MS))
            return KEY_ESC;
        kit::get_char();
        return EXTENDED + alt;
    }
    kit::get_char();  // ESC and the [ or O that began the sequence
    kit::get_char();
    for (;;) {
        if (!caller_byte(0, sequence_wait_ticks, byte)) return NO_KEY;
        switch (seq.feed(byte)) {
        case KeySequence::Step::more: kit::get_char(); break;
        case KeySequence::Step::key: kit::get_char(); return EXTENDED + seq.scan();
        case KeySequence::Step::alone:  // only before the sequence began
        case KeySequence::Step::broken: return NO_KEY;  // that byte is the next key
        }
    }
}

// The next key of the ring as od_get_key gives it; NO_KEY for a broken key sequence.
int next_ring_key() {
    unsigned char ch = 0;
    char source = 0;
    kit::key_peek(0, ch, source);
    if (source != INPUT_REMOTE || ch != KEY_ESC) return kit::get_char();
    const int key = read_caller_escape();
    if (key < EXTENDED) return key;
    pending_scan = key - EXTENDED;
    return 0;
}

// The next key; an extended key comes back as EXTENDED + its scan code, so that its scan code
// is never taken for a typed character.
int next_key() {
    const int key = od_get_key(TRUE);
    if (key != 0) return key;
    return EXTENDED + od_get_key(TRUE);
}

int fold(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// One key for the edit field, with ESC [ A..D read as the cursor keys; NO_KEY for an ESC
// that is to be ignored. A caller's sequences come whole from od_get_key, which has already
// waited after the caller's ESC; a local ESC is waited for here.
int read_edit_key() {
    int key = next_key();
    while (key == KEY_ESC) {
        const unsigned long wait = od_control.od_last_input == INPUT_REMOTE ? 0 : escape_wait_ticks;
        if (!key_arrives(0, wait)) return NO_KEY;
        key = next_key();
        if (key != '[') continue;  // any other key counts as typed alone
        switch (next_key()) {
            case 'A': return EXTENDED + kit::SCAN_UP;
            case 'B': return EXTENDED + kit::SCAN_DOWN;
            case 'C': return EXTENDED + kit::SCAN_RIGHT;
            case 'D': return EXTENDED + kit::SCAN_LEFT;
            default: return NO_KEY;
        }
    }
    return key;
}

enum class EditAction { none, character, backspace, del, left, right, home, end, insert, clear, accept };

EditAction edit_action(int key) {
    switch (key) {
        case KEY_BACKSPACE: return EditAction::backspace;
        case KEY_DEL:
        case 7:
        case EXTENDED + kit::SCAN_DELETE: return EditAction::del;
        case 19:
        case EXTENDED + kit::SCAN_LEFT: return EditAction::left;
        case 4:
        case EXTENDED + kit::SCAN_RIGHT: return EditAction::right;
        case EXTENDED + kit::SCAN_HOME: return EditAction::home;
        case EXTENDED + kit::SCAN_END: return EditAction::end;
        case 22:
        case EXTENDED + kit::SCAN_INSERT: return EditAction::insert;
        case 25: return EditAction::clear;
        case KEY_ENTER:
        case 26: return EditAction::accept;
        // Keys that would end the entry under options this system does not use.
        case 5:
        case 9:
        case 24:
        case EXTENDED + kit::SCAN_UP:
        case EXTENDED + kit::SCAN_DOWN:
        case EXTENDED + kit::SCAN_SHIFT_TAB:
        case NO_KEY: return EditAction::none;
        default:
            // Alt and a letter or digit types nothing, though Alt-B's scan code reads as 0.
            if (key >= EXTENDED && kit::is_alt_scan(static_cast<unsigned char>(key - EXTENDED)))
                return EditAction::none;
            return EditAction::character;
    }
}

constexpr int max_positions = 80;

// The edit field in progress (one at a time).
struct EditField {
    std::array<char, max_positions + 1> input_string{};
    const char* format_string = nullptr;
    int string_length = 0;
    std::array<int, max_positions> format_index{};
    std::array<bool, max_positions> literal{};
    char blank_character = ' ';
    int row = 1;
    int col = 1;
    int length = 0;  // characters in input_string
    int pos = 0;     // the cursor, 0 to length
    bool insert = true;

    // Reads the format: a blank is skipped, quoted text is literal, anything else is a
    // position. False when there is no position or more than the field can hold.
    bool parse(const char* format) {
        format_string = format;
        string_length = 0;
        char quote = 0;
        for (int i = 0; format[i] != '\0'; ++i) {
            const char c = format[i];
            if (quote != 0 && c == quote) {
                quote = 0;
                continue;
            }
            if (quote == 0 && (c == '\'' || c == '"')) {
                quote = c;
                continue;
            }
            if (quote == 0 && c == ' ') continue;
            if (string_length == max_positions) return false;
            format_index[string_length] = i;
            literal[string_length] = quote != 0;
            ++string_length;
        }
        return string_length > 0;
    }

    // Only "#" positions take characters here: the digits 0 to 9.
    bool accepts(int position, int key) const {
        if (position >= string_length || literal[position]) return false;
        return format_string[format_index[position]] == '#' && key >= '0' && key <= '9';
    }

    void cursor() const { od_set_cursor(row, col + pos); }

    void type(char c) {
        if (pos == length) {
            if (length >= string_length) return;
            od_putch(c);
            input_string[length++] = c;
            input_string[length] = '\0';
            ++pos;
        } else if (insert) {
            if (length >= string_length) return;
            std::memmove(&input_string[pos + 1], &input_string[pos], length - pos + 1);
            input_string[pos] = c;
            ++length;
            od_disp_str(&input_string[pos]);
            ++pos;
            cursor();
        } else {
            od_putch(c);
            input_string[pos++] = c;
        }
    }

    void delete_here() {
        if (pos >= length) return;
        std::memmove(&input_string[pos], &input_string[pos + 1], length - pos);
        --length;
        od_disp_str(&input_string[pos]);
        od_putch(blank_character);
        cursor();
    }

    void backspace() {
        if (pos == 0) return;
        --pos;
        cursor();
        if (pos + 1 == length) {
            input_string[--length] = '\0';
            od_putch(blank_character);
            cursor();
        } else {
            delete_here();
        }
    }

    void move_to(int where) {
        pos = where;
        cursor();
    }

    void clear() {
        move_to(0);
        od_repeat(blank_character, static_cast<unsigned char>(length));
        length = 0;
        input_string[0] = '\0';
        cursor();
    }

    // The text and blanks up to one cell past the field's end, in the given colour.
    void draw(unsigned char colour) const {
        od_set_attrib(colour);
        od_set_cursor(row, col);
        od_disp_str(input_string.data());
        od_repeat(blank_character, static_cast<unsigned char>(string_length - length + 1));
    }
};

EditField edit;

}  // namespace

int od_get_key(int wait) {
    kit::start_kit();
    for (;;) {
        od_kernel();
        if (pending_scan != 0) {
            const int scan = pending_scan;
            pending_scan = 0;
            od_control.od_last_input = INPUT_REMOTE;
            return scan;
        }
        if (kit::key_waiting()) {
            const int key = next_ring_key();
            if (key != NO_KEY) return key;
            continue;
        }
        if (!wait) return 0;
        kit::idle_wait(-1);  // until a key comes or a watch is due
    }
}

void od_clear_keybuffer() {
    kit::start_kit();
    kit::key_buffer_clear();
    pending_scan = 0;
    kit::Line* line = kit::line_current();
    if (od_control.baud != 0 && line != nullptr) line->purge_input();
    od_kernel();
}

char od_get_answer(const char* allowed) {
    kit::start_kit();
    if (allowed == nullptr) {
        od_control.od_error = ERR_PARAMETER;
        return 0;
    }
    for (;;) {
        const int key = next_key();
        if (key >= EXTENDED) continue;
        for (const char* a = allowed; *a != '\0'; ++a)
            if (fold(*a) == fold(key)) return *a;
    }
}

void od_input_str(char* buffer, int max_len, unsigned char min_char, unsigned char max_char) {
    kit::start_kit();
    if (buffer == nullptr) {
        od_control.od_error = ERR_PARAMETER;
        return;
    }
    int count = 0;
    for (;;) {
        const int key = next_key();
        if (key == KEY_ENTER) {
            buffer[count] = '\0';
            od_disp_str("\n\r");
            return;
        }
        // Many terminals send DEL for their Backspace key: here it is one, never a character.
        if ((key == KEY_BACKSPACE || key == KEY_DEL) && count > 0) {
            od_disp_str(backstr);
            --count;
            continue;
        }
        if (key == KEY_DEL) continue;
        if (key >= EXTENDED || key < min_char || key > max_char || count >= max_len) continue;
        od_putch(key);
        buffer[count++] = static_cast<char>(key);
    }
}

// Only the form this system uses is supported: "#" positions and no option flags.
int od_edit_str(char* buffer, const char* format, int row, int col, unsigned char normal_colour,
                unsigned char highlight_colour, char blank, std::uint16_t flags) {
    kit::start_kit();
    (void)flags;
    if (buffer == nullptr || format == nullptr || row < 1 || col < 1) return 0;
    if (!edit.parse(format)) return 0;
    edit.row = row;
    edit.col = col;
    edit.blank_character = blank;
    edit.input_string[0] = '\0';
    edit.length = 0;
    edit.pos = 0;
    edit.insert = true;

    edit.draw(highlight_colour);
    edit.cursor();
    for (;;) {
        const int key = read_edit_key();
        switch (edit_action(key)) {
            case EditAction::character: {
                // Any other extended key counts as the character of its scan code.
                const int c = key >= EXTENDED ? key - EXTENDED : key;
                if (edit.accepts(edit.pos, c)) edit.type(static_cast<char>(c));
                break;
            }
            case EditAction::backspace: edit.backspace(); break;
            case EditAction::del: edit.delete_here(); break;
            case EditAction::left:
                if (edit.pos > 0) edit.move_to(edit.pos - 1);
                break;
            case EditAction::right:
                if (edit.pos < edit.length) edit.move_to(edit.pos + 1);
                break;
            case EditAction::home: edit.move_to(0); break;
            case EditAction::end: edit.move_to(edit.length); break;
            case EditAction::insert: edit.insert = !edit.insert; break;
            case EditAction::clear: edit.clear(); break;
            case EditAction::accept:
                // Every character was tested against its position when it was typed, and
                // nothing else changes the text, so it needs no second test here.
                edit.draw(normal_colour);
                std::memcpy(buffer, edit.input_string.data(), static_cast<std::size_t>(edit.length) + 1);
                return 2;
            case EditAction::none: break;
        }
    }
}
