// The custom drop-file reader: a BBS's own file read line by line as CustomFileLine words
// describe it. The input's first byte is the number of words, the next bytes pick each word
// from the reader's table, the rest is the file. Then the same bytes are taken as a layout and
// a caller's values, written one a line: the reader must give back what each word's line says.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "door/config.h"
#include "door/doorkit.h"
#include "fuzz/dropfile_model.h"
#include "fuzz/fuzz_door.h"
#include "kit/dropfile.h"
#include "kit/session.h"
#include "kit/text_field.h"

namespace {

// What a custom file's caller is expected to be, word by word, as the configuration's
// description of the words says.
struct Expected {
    std::string name = "Unknown User", handle, location = "Unknown Location", sysop, system;
    long security = 1, minutes = 0, screen_length = 23, node = -1, baud = -1;
    bool ansi = true, avatar = false, line_given = false;
};

// A name as the reader keeps it: each word's first letter upper case, the rest lower case.
std::string capitalised(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(i == 0 || out[i - 1] == ' ' ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

// A yes or no as BBS files write it: Y, T, G or 1 first is yes.
std::string yes_no(fuzz::Draw& draw, bool yes) {
    static const char* const YES[] = {"Y", "Yes", "TRUE", "G", "1", "y"};
    static const char* const NO[] = {"N", "No", "FALSE", "0", "n", "X"};
    return yes ? YES[draw.number(5)] : NO[draw.number(5)];
}

void same(const char* field, const std::string& got, const std::string& want) {
    if (got == want) return;
    std::fprintf(stderr, "custom file: %s is \"%s\", its line said \"%s\"\n", field, got.c_str(), want.c_str());
    fuzz::require(false, "the custom reader gives back what its lines say");
}

void same(const char* field, long got, long want) { same(field, std::to_string(got), std::to_string(want)); }

// Writes a layout of words and the file that goes with it, reads it, and compares.
void modelled_file(fuzz::Draw& draw) {
    enum Word { IGNORE, USERNAME, ALIAS, CITY, SECURITY, MINUTES, HOURS, ANSI, AVATAR, SCREEN, BPS, LOCAL,
                SYSOP, SYSTEM, NODE, WORDS };
    static const char* const NAMES[WORDS] = {"Ignore",   "UserName",    "Alias",  "City",        "Security",
                                             "MinutesLeft", "HoursLeft", "ANSI",   "AVATAR",     "ScreenLength",
                                             "ModemBPS", "LocalMode",   "SysopName", "SystemName", "Node"};
    const long count = 1 + draw.number(15);
    Expected e;
    std::string file;
    std::vector<const char*> words;
    for (long i = 0; i < count; ++i) {
        const auto word = static_cast<Word>(draw.number(WORDS - 1));
        words.push_back(NAMES[word]);
        std::string line;
        switch (word) {
        case IGNORE: line = draw.filler(40); break;
        case USERNAME: line = draw.word(15) + " " + draw.word(15); e.name = capitalised(line); break;
        case ALIAS: line = draw.word(20); e.handle = capitalised(line); break;
        case CITY: line = draw.word(12) + " " + draw.word(10); e.location = capitalised(line); break;
        case SECURITY: e.security = draw.number(65535); line = std::to_string(e.security); break;
        case MINUTES: {
            const long m = draw.number(600);
            e.minutes += m;
            line = std::to_string(m);
            break;
        }
        case HOURS: {
            const long h = draw.number(24);
            e.minutes += 60 * h;
            line = std::to_string(h);
            break;
        }
        case ANSI: e.ansi = draw.flag(); line = yes_no(draw, e.ansi); break;
        case AVATAR: e.avatar = draw.flag(); line = yes_no(draw, e.avatar); break;
        case SCREEN: e.screen_length = 1 + draw.number(126); line = std::to_string(e.screen_length); break;
        case BPS:
            e.baud = 300 + draw.number(65235);
            e.line_given = true;
            line = std::to_string(e.baud);
            break;
        case LOCAL: {
            const bool local = draw.flag();
            if (local) e.baud = 0, e.line_given = true;
            line = yes_no(draw, local);
            break;
        }
        case SYSOP: line = draw.word(15) + " " + draw.word(15); e.sysop = capitalised(line); break;
        case SYSTEM: line = draw.word(15) + " " + draw.word(15); e.system = line; break;
        case NODE: e.node = 1 + draw.number(254); line = std::to_string(e.node); break;
        case WORDS: break;
        }
        file += line + (draw.flag() ? "\r\n" : "\n");
    }
    fuzz::write_file("CALLER.TXT", file);
    fuzz::Session session(fuzz::Session::Terminal::ascii);
    for (int i = 0; i < OD_CFG_LINES_COUNT; ++i)
        kit::copy_to_field(od_control.od_cfg_lines[i], _config_lines[i]);
    const std::uint32_t baud_before = od_control.baud;
    custom_file_name("CALLER.TXT");
    for (const char* word : words) custom_file_line(word);
    custom_file_close();
    same("user_name", od_control.user_name, e.name);
    same("user_handle", od_control.user_handle, e.handle.empty() ? e.name : e.handle);
    same("user_location", od_control.user_location, e.location);
    same("user_security", od_control.user_security, e.security);
    same("user_timelimit", od_control.user_timelimit, e.minutes);
    same("user_screen_length", od_control.user_screen_length, e.screen_length);
    same("user_ansi", od_control.user_ansi, e.ansi);
    same("user_avatar", od_control.user_avatar, e.avatar);
    same("baud", static_cast<long>(od_control.baud), e.baud >= 0 ? e.baud : static_cast<long>(baud_before));
    same("a line for the caller", kit::dropfile_line_problem()[0] == '\0', e.line_given);
    if (e.node >= 0) same("the node", _node_number, e.node);
    if (!e.sysop.empty()) same("sysop_name", od_control.sysop_name, e.sysop);
    if (!e.system.empty()) same("system_name", od_control.system_name, e.system);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_dir();
    if (size < 1) return 0;
    const std::size_t words = data[0] % 32;
    if (size < 1 + words) return 0;
    fuzz::write_file("CALLER.TXT",
                     {reinterpret_cast<const char*>(data) + 1 + words, size - 1 - words});
    {
        fuzz::Session session(fuzz::Session::Terminal::ascii);
        for (int i = 0; i < OD_CFG_LINES_COUNT; ++i)
            kit::copy_to_field(od_control.od_cfg_lines[i], _config_lines[i]);
        custom_file_name("CALLER.TXT");
        for (std::size_t w = 0; w < words; ++w) {
            const unsigned pick = data[1 + w];
            // A word outside the table stands for a line the reader must skip.
            custom_file_line(pick < OD_CFG_LINES_COUNT ? _config_lines[pick] : "IGNORE");
        }
        custom_file_close();
        fuzz::check_control_fields();
    }
    fuzz::Draw draw(data, size);
    modelled_file(draw);
    return 0;
}
