// Formatted output with colour words: "`bright yellow`text" sets the attribute and shows the
// text; od_colour_config turns a list of colour words into a text attribute.
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/doorkit.h"
#include "kit/session.h"

char colour_check_char = 0;
const char* colour_end_pos = nullptr;

namespace {

constexpr std::size_t printf_buffer_size = 512;
constexpr std::size_t colour_word_max = 39;

// Table positions with a meaning of their own; 0-9 are colour numbers.
constexpr int colour_brown = 8;
constexpr int colour_grey = 9;
constexpr int colour_bright = 10;
constexpr int colour_flashing = 11;

bool word_end(char c) { return c == '\0' || c == colour_check_char || c == ' ' || c == '\t'; }

int colour_number(int position) {
    if (position == colour_brown) return 6;
    if (position == colour_grey) return 7;
    return position;
}

// Runs are counted in size_t: a run of any length the buffer holds comes out whole.
void send_run(const char* start, std::size_t length) {
    if (length > 0) od_disp(start, static_cast<int>(length), TRUE);
}

// A table entry as stored, which need not be terminated within its field.
std::string_view table_word(const char* entry) {
    const void* nul = std::memchr(entry, '\0', OD_CFG_WORD);
    return {entry, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - entry)
                                  : static_cast<std::size_t>(OD_CFG_WORD)};
}

}  // namespace

unsigned char od_colour_config(const char* text) {
    static std::array<char, colour_word_max + 1> word{};
    unsigned attribute = 0x07;
    bool first_colour = true;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0' && *p != colour_check_char) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        std::size_t length = 0;
        while (!word_end(p[length])) ++length;
        const std::size_t kept = length < colour_word_max ? length : colour_word_max;
        for (std::size_t i = 0; i < kept; ++i)
            word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[i])));
        word[kept] = '\0';
        const std::string_view w(word.data(), kept);
        for (int i = 0; i < OD_COLOUR_COUNT; ++i) {
            if (w != table_word(od_control.od_colour_names[i])) continue;
            if (i == colour_bright) {
                attribute |= 0x08;
            } else if (i == colour_flashing) {
                attribute |= 0x80;
            } else if (first_colour) {
                attribute = (attribute & 0xF8) | static_cast<unsigned>(colour_number(i));
                first_colour = false;
            } else {
                attribute = (attribute & 0x8F) | (static_cast<unsigned>(colour_number(i)) << 4);
            }
            break;
        }
        p += length;
    }
    colour_end_pos = p;
    return static_cast<unsigned char>(attribute);
}

void od_printf(const char* format, ...) {
    kit::start_kit();
    if (format == nullptr) return;
    // On the stack rather than shared: output the kernel makes from inside an od_disp below
    // must not overwrite a text that is still being sent.
    std::array<char, printf_buffer_size> buffer{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);

    const char delimiter = od_control.od_colour_delimiter;
    const char code_char = od_control.od_colour_char;
    if (delimiter == '\0' && code_char == '\0') {
        od_disp_str(buffer.data());
        return;
    }

    // Put back afterwards rather than cleared, so that a text shown from inside a kernel run
    // leaves an outer scan's stop character in place (it is 0 outside any scan).
    const char saved_check_char = colour_check_char;
    colour_check_char = delimiter;
    const char* p = buffer.data();
    const char* run = p;
    std::size_t run_length = 0;
    bool code_met = false;
    while (*p != '\0') {
        if (*p == delimiter) {
            code_met = true;
            send_run(run, run_length);
            run_length = 0;
            if (*++p == '\0') break;
            const unsigned char attribute = od_colour_config(p);
            // Taken before od_set_attrib, whose kernel run may parse colours of its own.
            p = colour_end_pos;
            od_set_attrib(attribute);
            if (*p == '\0' || *++p == '\0') break;
            run = p;
        } else if (*p == code_char) {
            code_met = true;
            send_run(run, run_length);
            run_length = 0;
            if (*++p == '\0') break;
            od_set_attrib(static_cast<signed char>(*p));
            if (*++p == '\0') break;
            run = p;
        } else {
            ++run_length;
            ++p;
        }
    }
    colour_check_char = saved_check_char;
    if (!code_met)
        od_disp_str(buffer.data());
    else
        send_run(run, run_length);
}
