// The door's command line: the drop-file path, the port options, the connect-back address and
// the mode word, turned into settings of od_control before the session starts.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/doorkit.h"
#include "kit/decimal.h"
#include "kit/text_field.h"
#include "wall/quipwall.h"

namespace {

constexpr std::size_t WORD_SIZE = 60;  // cfgFile, argument and info_path: 59 and the terminator
constexpr int LAST_OPTION_WORD = 10;   // words after the tenth are not looked at

// A port option's number: the C library skips every white-space character before one.
unsigned long read_number(const char* text) { return kit::read_decimal(text, " \t\n\v\f\r"); }

// Removes the first count characters of word, shifting the rest (terminator included) down.
void drop_front(char* word, std::size_t count) {
    const std::size_t length = std::strlen(word);
    if (count > length) count = length;
    std::memmove(word, word + count, length - count + 1);
}

// CONNECT=ADDRESS:PORT, the word in any case: the BBS listens there for the door to connect
// back. Taken from the whole word, not the cut copy, so that a word too long for its field
// stays too long for any address and is refused rather than cut into another port.
bool connect_word(const char* word) {
    constexpr char CONNECT_KEY[] = "CONNECT=";
    for (std::size_t i = 0; i + 1 < sizeof CONNECT_KEY; ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != CONNECT_KEY[i]) return false;
    std::snprintf(od_control.od_connect, sizeof od_control.od_connect, "%s", word + sizeof CONNECT_KEY - 1);
    od_control.od_connect_word = TRUE;
    return true;
}

}  // namespace

void parse_params(char* param) {
    if (std::strstr(param, "L:") != nullptr) {
        drop_front(param, 2);
        od_control.baud = static_cast<std::uint32_t>(read_number(param));
    } else if (std::strstr(param, "ADDRESS:") != nullptr) {
        drop_front(param, 8);
        od_control.od_com_address = static_cast<std::uint16_t>(read_number(param));
    } else if (std::strstr(param, "IRQ:") != nullptr) {
        drop_front(param, 4);
        od_control.od_com_irq = static_cast<std::uint8_t>(read_number(param));
    } else if (std::strcmp(param, "NOFOSSIL") == 0) {
        od_control.od_no_fossil = TRUE;
    }
}

void noparams() {
    std::fputs("You need to have parameters!", stdout);
    // The kit may write its own notes next; keep them in order.
    std::fflush(stdout);
}

bool drop_path_too_long(int argc, char* argv[]) {
    if (argc < 2 || std::strlen(argv[1]) < WORD_SIZE) return false;
    // Cut short, the path could name another node's drop file or directory and start the
    // session with the wrong caller; better to say so and give the caller back to the BBS.
    std::fputs("The drop file's path is longer than 59 characters!\n", stdout);
    std::fflush(stdout);
    return true;
}

bool read_command_line(int argc, char* argv[]) {
    bool logon = false;
    if (argc < 2) {
        noparams();
        od_control.info_path[0] = '\0';
    } else {
        char cfgFile[WORD_SIZE];
        kit::copy_to_field(cfgFile, argv[1]);  // a longer word is cut
        for (char* c = cfgFile; *c != '\0'; ++c)
            if (*c == '\'') *c = '\\';
        static_assert(sizeof od_control.info_path == WORD_SIZE);
        kit::copy_to_field(od_control.info_path, cfgFile);
    }

    for (int word = 2; word <= LAST_OPTION_WORD && word < argc; ++word) {
        if (connect_word(argv[word])) continue;
        char argument[WORD_SIZE];
        kit::copy_to_field(argument, argv[word]);
        for (std::size_t i = 0; i < 5 && argument[i] != '\0'; ++i)
            argument[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[i])));
        if (std::strcmp(argument, "LOGON") == 0)
            logon = true;
        else if (std::strcmp(argument, "UTF8") == 0 || std::strcmp(argument, "UTF-8") == 0)
            od_control.od_caller_charset = CHARSET_UTF8;
        else
            parse_params(argument);
    }
    return logon;
}
