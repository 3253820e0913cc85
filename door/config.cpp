// The configuration file reader: reads the kit's keywords (and hands the others to the
// program's hook) inside od_init, before the drop file, and applies afterwards the settings
// that must win over what the drop file and the start-up set.
#include "door/config.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "door/doorkit.h"
#include "kit/ascii_case.h"
#include "kit/path.h"
#include "kit/session.h"
#include "kit/startlog.h"
#include "kit/stdio_file.h"
#include "kit/text_field.h"

std::uint16_t _gt_val[3];
std::uint8_t _gt_num_vals;

namespace {

constexpr int LINE_PIECE = 256;     // characters taken by one read of the file
constexpr std::size_t KEYWORD_MAX = 32;
// The caller's character set, CP437 (the default) or UTF-8: a keyword the kit has beside its
// table of keywords, which programs may rename.
constexpr char KW_CALLERCHARSET[] = "CALLERCHARSET";
// Another address, besides loopback, that a connect-back start may connect to; also beside
// the table.
constexpr char KW_CONNECTADDRESS[] = "CONNECTADDRESS";
// Lean output, the same screens in fewer bytes: on unless the value says no (read_yes_no).
constexpr char KW_LEANOUTPUT[] = "LEANOUTPUT";
// The sysop's console in a remote session, which is off unless asked for; also beside it.
constexpr char KW_SYSOPCONSOLE[] = "SYSOPCONSOLE";

// The colour keywords and the fields they set.
struct ColourSetting {
    int keyword;
    unsigned char od_control_t::*field;
};
constexpr ColourSetting colour_settings[] = {
    {KW_CHATUSERCOLOUR, &od_control_t::od_chat_colour2},
    {KW_CHATSYSOPCOLOUR, &od_control_t::od_chat_colour1},
    {KW_FILELISTTITLECOLOUR, &od_control_t::od_list_title_col},
    {KW_FILELISTNAMECOLOUR, &od_control_t::od_list_name_col},
    {KW_FILELISTSIZECOLOUR, &od_control_t::od_list_size_col},
    {KW_FILELISTDESCRIPTIONCOLOUR, &od_control_t::od_list_comment_col},
    {KW_FILELISTOFFLINECOLOUR, &od_control_t::od_list_offline_col},
    {KW_PAGEPROMPTCOLOUR, &od_control_t::od_continue_col},
    {KW_POPUPMENUTITLECOLOUR, &od_control_t::od_menu_title_col},
    {KW_POPUPMENUBORDERCOLOUR, &od_control_t::od_menu_border_col},
    {KW_POPUPMENUTEXTCOLOUR, &od_control_t::od_menu_text_col},
    {KW_POPUPMENUKEYCOLOUR, &od_control_t::od_menu_key_col},
    {KW_POPUPMENUHIGHLIGHTCOLOUR, &od_control_t::od_menu_highlight_col},
    {KW_POPUPMENUHIGHKEYCOLOUR, &od_control_t::od_menu_highkey_col},
};

// Settings kept aside while the file is read and applied once the start-up is done, because
// the start-up (or the drop file) would overwrite them.
struct Deferred {
    bool paging_set;
    unsigned page_start, page_end;
    bool inactivity_set;
    unsigned inactivity;
    bool page_len_set;
    unsigned char page_len;
    bool sysop_name_set, system_name_set;
    char forced_sysop_name[40], forced_system_name[40];
    bool door_dir_set;
    char door_dir[80];
};
Deferred deferred;

// The values not taken while a file is read, told once the start-up knows where its log is and
// which node it is: the file's name and the line, then what was not taken.
constexpr std::size_t UNREAD_MOST = 16;
constexpr std::size_t UNREAD_LINE = 200;
struct Unread {
    const char* file = nullptr;   // the file being read, null outside a read
    int line = 0;                 // its line (or 256-character piece) being read
    std::array<std::array<char, UNREAD_LINE>, UNREAD_MOST> told{};
    std::size_t count = 0;
    std::size_t more = 0;         // past UNREAD_MOST, only counted
};
Unread unread;

int weekday_override = -1;
int today;                      // weekday whose paging hours count, 0 Sunday
char final_dir[256];            // what _final_dir points at once DoorDir was given

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int local_weekday() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    return local != nullptr ? local->tm_wday : 0;
}

// Opens the file as named; failing that, when the name has a directory, the bare name in the
// current directory.
kit::File open_config(const char* name) {
    kit::File file(kit::fopen_dos(name, "r"));
    if (file) return file;
    const char* bare = nullptr;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') bare = p + 1;
    if (bare != nullptr && *bare != '\0') file.reset(kit::fopen_dos(bare, "r"));
    return file;
}

void upper_in_place(char* text) {
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// A day's paging hours: two times, each hours and minutes, as minutes after midnight.
void read_paging_hours(const char* value) {
    const char* pos = value;
    get_next_time(&pos);
    deferred.page_start = _gt_val[0] * 60u + _gt_val[1];
    get_next_time(&pos);
    deferred.page_end = _gt_val[0] * 60u + _gt_val[1];
    deferred.paging_set = true;
}

// A directory cut to fit its field would name another directory (and another wall file):
// one that does not fit is not taken at all.
bool fits(const char* value, std::size_t field_size) { return std::strlen(value) < field_size; }

// ConnectAddress: one more address, besides loopback, that a connect-back start may connect
// to. One that does not fit is not taken; a fifth is not either.
void allow_connect_address(const char* value) {
    for (auto& entry : od_control.od_connect_allow) {
        if (entry[0]) continue;
        if (fits(value, sizeof entry)) kit::copy_to_field(entry, value);
        return;
    }
}

// SysopConsole alone (or with Yes) asks for the console on the door's controlling terminal;
// with a path, on that terminal (one that does not fit is not taken); No leaves it off.
void read_sysop_console(const char* value) {
    char* const field = od_control.od_sysop_console;
    const std::size_t size = sizeof od_control.od_sysop_console;
    if (*value == '/')
        kit::copy_to_field(field, size, fits(value, size) ? value : "");
    else
        kit::copy_to_field(field, size, *value == '\0' || is_true(value) ? "/dev/tty" : "");
}

// A drive root (X:\) and a lone backslash keep their backslash; other directories lose it.
void drop_trailing_backslash(char* value) {
    const std::size_t len = std::strlen(value);
    if (len > 1 && value[len - 1] == '\\' && value[len - 2] != ':') value[len - 1] = '\0';
}

void read_door_dir(char* value) {
    drop_trailing_backslash(value);
    if (!fits(value, sizeof deferred.door_dir)) return;
    kit::copy_to_field(deferred.door_dir, value);
    deferred.door_dir_set = true;
    if (kit::current_dir(final_dir, sizeof final_dir)) _final_dir = final_dir;
}

// The first number of a value as written, not cut to any width (held at a ceiling far above
// every setting), negative when a minus sign stands right before its first digit.
long long config_signed(const char* value) {
    constexpr long long ceiling = 1000000000000LL;
    const char* p = value;
    while (*p != '\0' && !is_digit(*p)) ++p;
    const bool negative = p > value && p[-1] == '-';
    long long number = 0;
    for (; is_digit(*p); ++p)
        if (number < ceiling) number = number * 10 + (*p - '0');
    return negative ? -number : number;
}

void apply_keyword(int keyword, char* value) {
    for (const ColourSetting& colour : colour_settings) {
        if (colour.keyword == keyword) {
            od_control.*colour.field = od_colour_config(value);
            return;
        }
    }
    if (keyword >= KW_SUNDAYPAGINGHOURS && keyword <= KW_SATURDAYPAGINGHOURS) {
        if (keyword - KW_SUNDAYPAGINGHOURS == today) read_paging_hours(value);
        return;
    }
    switch (keyword) {
    case KW_NODE: _node_number = get_config_unsigned(value); break;
    case KW_BBSDIR:
        if (fits(value, sizeof od_control.info_path))
            kit::copy_to_field(od_control.info_path, value);
        break;
    case KW_DOORDIR: read_door_dir(value); break;
    case KW_LOGFILENAME:
        kit::copy_to_field(od_control.od_logfile_name, value);
        break;
    case KW_DISABLELOGGING: od_control.od_logfile_disable = TRUE; break;
    case KW_MAXIMUMDOORTIME: od_control.od_maxtime = get_config_unsigned(value); break;
    case KW_SYSOPNAME:
        kit::copy_to_field(deferred.forced_sysop_name, value);
        deferred.sysop_name_set = true;
        break;
    case KW_SYSTEMNAME:
        kit::copy_to_field(deferred.forced_system_name, value);
        deferred.system_name_set = true;
        break;
    case KW_SWAPPINGDISABLE: od_control.od_swapping_disable = TRUE; break;
    case KW_SWAPPINGDIR:
        kit::copy_to_field(od_control.od_swapping_path, value);
        break;
    case KW_SWAPPINGNOEMS: od_control.od_swapping_noems = TRUE; break;
    case KW_LOCKEDBPS: _forced_bps = get_config_ulong(value); break;
    case KW_SERIALPORT: _forced_port = static_cast<std::uint8_t>(get_config_unsigned(value)); break;
    case KW_CUSTOMFILENAME: custom_file_name(value); break;
    case KW_CUSTOMFILELINE: custom_file_line(value); break;
    case KW_INACTIVITYTIMEOUT: {
        // Judged whole: cut to 16 bits first, 65537 would be a second; -1 is no 1.
        const long long seconds = config_signed(value);
        deferred.inactivity = seconds >= 1 && seconds < 32768 ? static_cast<unsigned>(seconds) : 0;
        deferred.inactivity_set = true;
        break;
    }
    case KW_PAGEDURATION:
        deferred.page_len = static_cast<unsigned char>(get_config_unsigned(value));
        deferred.page_len_set = true;
        break;
    case KW_PERSONALITY:
        kit::copy_to_field(_desired_personality, value);
        break;
    case KW_NOFOSSIL: od_control.od_no_fossil = TRUE; break;
    case KW_PORTADDRESS: od_control.od_com_address = get_config_hex(value); break;
    case KW_PORTIRQ: od_control.od_com_irq = static_cast<std::uint8_t>(get_config_unsigned(value)); break;
    case KW_RECEIVEBUFFER: od_control.od_com_rx_buf = get_config_unsigned(value); break;
    case KW_TRANSMITBUFFER: od_control.od_com_tx_buf = get_config_unsigned(value); break;
    case KW_LOCALMODE: od_control.od_force_local = TRUE; break;
    case KW_NOFIFO: od_control.od_com_no_fifo = TRUE; break;
    case KW_FIFOTRIGGERSIZE:
        od_control.od_com_fifo_trigger = static_cast<std::uint8_t>(get_config_unsigned(value));
        break;
    default: break;
    }
}

// UTF-8 (or UTF8, in any case) makes the caller a UTF-8 one; CP437 keeps every caller in the
// PC set without asking the terminal; anything else leaves the default (the terminal is asked).
// Neither undoes the command line's UTF8, which counts for one door entry.
void read_caller_charset(const char* value) {
    char word[8];
    kit::copy_to_field(word, value);
    upper_in_place(word);
    if (std::strcmp(word, "UTF-8") == 0 || std::strcmp(word, "UTF8") == 0)
        od_control.od_caller_charset = CHARSET_UTF8;
    else if (std::strcmp(word, "CP437") == 0)
        od_control.od_no_charset_probe = TRUE;
}

// A line's keyword (upper case, into keyword) and its value (trimmed, in the line); false
// for a line that holds none.
bool split_line(char* line, char (&keyword)[KEYWORD_MAX + 1], char*& value) {
    line[std::strcspn(line, "\n\r;")] = '\0';
    char* p = line;
    while (is_blank(*p)) ++p;
    if (*p == '\0') return false;

    std::size_t k = 0;
    for (; *p != '\0' && !is_blank(*p); ++p)
        if (k < KEYWORD_MAX) keyword[k++] = *p;
    keyword[k] = '\0';
    upper_in_place(keyword);

    while (is_blank(*p)) ++p;
    value = p;
    char* end = value + std::strlen(value);
    while (end > value && is_blank(end[-1])) --end;
    *end = '\0';
    return true;
}

// One line (or one 256-character piece of a longer line): keyword and value.
void handle_line(char* line, void (*hook)(char*, char*)) {
    char keyword[KEYWORD_MAX + 1];
    char* value = nullptr;
    if (!split_line(line, keyword, value)) return;

    for (int i = 0; i < OD_CFG_TEXT_COUNT; ++i) {
        if (std::strcmp(keyword, od_control.od_cfg_text[i]) == 0) {
            apply_keyword(i, value);
            return;
        }
    }
    if (std::strcmp(keyword, KW_CALLERCHARSET) == 0) {
        read_caller_charset(value);
        return;
    }
    if (std::strcmp(keyword, KW_CONNECTADDRESS) == 0) {
        allow_connect_address(value);
        return;
    }
    if (std::strcmp(keyword, KW_LEANOUTPUT) == 0) {
        bool lean = od_control.od_lean_output != FALSE;
        if (read_yes_no(value, lean))
            od_control.od_lean_output = lean ? TRUE : FALSE;
        else
            config_unread_value("LeanOutput", value, "Yes or No wanted, the setting in force stays");
        return;
    }
    if (std::strcmp(keyword, KW_SYSOPCONSOLE) == 0) {
        read_sysop_console(value);
        return;
    }
    if (hook != nullptr) hook(keyword, value);
}

void read_config_file(std::FILE* file) {
    for (auto& entry : od_control.od_cfg_text) upper_in_place(entry);
    for (auto& entry : od_control.od_cfg_lines) upper_in_place(entry);
    void (*const hook)(char*, char*) = od_control.od_config_function;
    char line[LINE_PIECE + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        ++unread.line;
        handle_line(line, hook);
    }
}

void begin_unread(const char* file) {
    unread = Unread{};
    unread.file = file;
}

// Every value not taken, each a line, to tell (the start-up log, or the sysop's stream).
void end_unread(void (*tell)(const char*)) {
    for (std::size_t i = 0; i < unread.count; ++i) tell(unread.told[i].data());
    if (unread.more > 0) {
        char line[80];
        std::snprintf(line, sizeof line, "%s: %zu more values not taken", unread.file, unread.more);
        tell(line);
    }
    unread = Unread{};
}

void apply_deferred() {
    if (deferred.paging_set) {
        od_control.od_pagestartmin = deferred.page_start;
        od_control.od_pageendmin = deferred.page_end;
    }
    if (deferred.inactivity_set && deferred.inactivity != 0)
        od_control.od_inactivity = deferred.inactivity;
    if (deferred.sysop_name_set) {
        kit::copy_to_field(od_control.sysop_name, deferred.forced_sysop_name);
        // The caller of a LocalMode session is the sysop, named by the start-up before this
        // name was known.
        if (od_control.od_force_local && od_control.od_info_type != DROP_CUSTOM) {
            kit::copy_to_field(od_control.user_name, od_control.sysop_name);
            kit::copy_to_field(od_control.user_handle, od_control.sysop_name);
        }
    }
    if (deferred.system_name_set)
        kit::copy_to_field(od_control.system_name, deferred.forced_system_name);
    if (deferred.page_len_set) od_control.od_page_len = deferred.page_len;
    if (deferred.door_dir_set) kit::change_dir(deferred.door_dir);
}

}  // namespace

std::uint16_t get_config_unsigned(const char* value) {
    return static_cast<std::uint16_t>(get_config_ulong(value));
}

std::uint32_t get_config_ulong(const char* value) {
    while (*value != '\0' && !is_digit(*value)) ++value;
    std::uint32_t number = 0;
    for (; is_digit(*value); ++value) number = number * 10u + static_cast<std::uint32_t>(*value - '0');
    return number;
}

std::uint16_t get_config_hex(const char* value) {
    while (*value != '\0' && !is_digit(*value)) ++value;
    std::uint16_t number = 0;
    for (;; ++value) {
        const int c = std::tolower(static_cast<unsigned char>(*value));
        unsigned digit = 0;
        if (is_digit(static_cast<char>(c)))
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        number = static_cast<std::uint16_t>(number * 16u + digit);
    }
    return number;
}

bool read_yes_no(const char* value, bool& out) {
    while (is_blank(*value)) ++value;
    std::string_view word(value);
    while (!word.empty() && is_blank(word.back())) word.remove_suffix(1);
    if (word.find_first_of(" \t") != std::string_view::npos) return false;
    if (word.empty() || is_true(value) || kit::ascii_iequal(word, "ON")) {
        out = true;
        return true;
    }
    for (const std::string_view no : {"NO", "N", "OFF", "FALSE", "F", "0"}) {
        if (!kit::ascii_iequal(word, no)) continue;
        out = false;
        return true;
    }
    return false;
}

void config_unread_value(const char* keyword, const char* value, const char* note) {
    if (unread.count == UNREAD_MOST) {
        ++unread.more;
        return;
    }
    char* const line = unread.told[unread.count++].data();
    std::snprintf(line, UNREAD_LINE, "%s line %d: %s \"%s\" not understood: %s",
                  unread.file != nullptr ? unread.file : "configuration", unread.line, keyword, value, note);
}

char is_true(const char* value) {
    while (is_blank(*value)) ++value;
    return *value != '\0' && std::strchr("1GTYgty", *value) != nullptr ? TRUE : FALSE;
}

void get_next_time(const char** pos) {
    const char* p = *pos;
    _gt_val[0] = _gt_val[1] = _gt_val[2] = 0;
    _gt_num_vals = 0;
    while (is_blank(*p)) ++p;
    while (_gt_num_vals < 3 && is_digit(*p)) {
        std::uint16_t number = 0;
        for (; is_digit(*p); ++p) number = static_cast<std::uint16_t>(number * 10u + static_cast<unsigned>(*p - '0'));
        _gt_val[_gt_num_vals++] = number;
        if (*p != ':' && *p != '.' && *p != ',') break;
        ++p;
    }
    *pos = p;
}

void config_set_weekday(int weekday) { weekday_override = weekday; }

int config_door_dir(const char* config_name, char* out, std::size_t cap) {
    kit::File file = open_config(config_name);
    if (!file) return -1;
    int found = 0;
    char line[LINE_PIECE + 1];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        char keyword[KEYWORD_MAX + 1];
        char* value = nullptr;
        if (!split_line(line, keyword, value) || std::strcmp(keyword, "DOORDIR") != 0) continue;
        drop_trailing_backslash(value);
        // As the door: the last DoorDir that fits its field counts.
        if (!fits(value, sizeof deferred.door_dir) || !fits(value, cap)) continue;
        kit::copy_to_field(out, cap, value);
        found = 1;
    }
    return found;
}

int config_keywords(const char* config_name, void (*each)(char* keyword, char* value)) {
    kit::File file = open_config(config_name);
    if (!file) return -1;
    begin_unread(config_name);
    char line[LINE_PIECE + 1];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        ++unread.line;
        char keyword[KEYWORD_MAX + 1];
        char* value = nullptr;
        if (split_line(line, keyword, value)) each(keyword, value);
    }
    // A tool reading the file is the sysop's own: it is told there and then.
    end_unread(kit::tell_sysop);
    return 0;
}

void option_config() {
    _is_callback = TRUE;
    deferred = Deferred{};
    today = weekday_override >= 0 ? weekday_override % 7 : local_weekday();

    const char* name = od_control.od_config_filename != nullptr ? od_control.od_config_filename
                                                                 : "door.cfg";
    begin_unread(name);
    if (kit::File file = open_config(name))
        read_config_file(file.get());
    else
        od_control.od_error = ERR_FILEOPEN;
    custom_file_close();

    _is_callback = FALSE;
    _called_from_config = TRUE;
    od_init();
    _called_from_config = FALSE;
    // Once the session is under way: the log's name and the node are known, wherever in the
    // file they were given. Only in the log, as the door's terminal may be copied to the caller.
    end_unread(kit::log_start_failure);
    apply_deferred();
}
