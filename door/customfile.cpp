// A BBS's own drop-file layout described in the configuration file: CustomFileName opens the
// file, each CustomFileLine reads its next line into the session as the line's word says.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/dropfile.h"
#include "kit/path.h"
#include "kit/session.h"
#include "kit/stdio_file.h"
#include "kit/text_field.h"

namespace {

kit::File custom_file;

constexpr std::size_t CUSTOM_LINE_MAX = 254;  // characters of a line that are used
char custom_line[256];

// Name lengths of the fields, as far as the custom lines fill them.
constexpr std::size_t USER_NAME_FIRST = 34, USER_NAME_ALL = 35, HANDLE_MAX = 35, CITY_MAX = 25;
constexpr std::size_t SYSOP_NAME_FIRST = 38, SYSOP_NAME_ALL = 39, SYSTEM_NAME_MAX = 39;
static_assert(sizeof od_control.user_name > USER_NAME_ALL);
static_assert(sizeof od_control.user_handle > HANDLE_MAX);
static_assert(sizeof od_control.user_location > CITY_MAX);
static_assert(sizeof od_control.sysop_name > SYSOP_NAME_ALL);
static_assert(sizeof od_control.system_name > SYSTEM_NAME_MAX);

// Reads the next line: its first 254 characters, the rest skipped, the line end dropped (a
// carriage return before it too, as DOS text mode does). False at the end of the file.
bool read_custom_line() {
    std::size_t n = 0;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(custom_file.get())) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < CUSTOM_LINE_MAX) custom_line[n++] = static_cast<char>(c);
    }
    if (!any) return false;
    if (n > 0 && custom_line[n - 1] == '\r' && (c == '\n' || c == EOF)) --n;
    custom_line[n] = '\0';
    return true;
}

// The word of a CustomFileLine line, compared without regard to case.
int custom_word(const char* value) {
    for (int i = 0; i < OD_CFG_LINES_COUNT; ++i) {
        const char* entry = od_control.od_cfg_lines[i];
        std::size_t k = 0;
        while (entry[k] != '\0' &&
               std::toupper(static_cast<unsigned char>(value[k])) ==
                   std::toupper(static_cast<unsigned char>(entry[k])))
            ++k;
        if (entry[k] == '\0' && value[k] == '\0' && k > 0) return i;
    }
    return -1;
}

// Appends a blank and the name, as far as the field has room for max_all characters.
void append_name(char* field, const char* name, std::size_t max_all) {
    std::size_t len = std::strlen(field);
    if (len >= max_all) return;
    field[len++] = ' ';
    kit::copy_to_field(field + len, max_all - len + 1, name);
}

bool is_blank_text(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return *text == '\0';
}

// Minutes that a time line adds to the caller's time limit.
int minutes_of(int word) {
    const char* pos = custom_line;
    get_next_time(&pos);
    const int v0 = _gt_val[0], v1 = _gt_val[1], v2 = _gt_val[2];
    switch (word) {
    case CL_HOURSLEFT:
        return v0 * 60;
    case CL_MINUTESLEFT:
        return _gt_num_vals <= 1 ? v0 : v0 * 60 + v1;
    default:  // CL_SECONDSLEFT
        if (_gt_num_vals <= 1) return v0 / 60;
        if (_gt_num_vals == 2) return v0 + v1 / 60;
        return v0 * 60 + v1 + v2 / 60;
    }
}

// Adds to the caller's time limit, held at the int's range however many lines add to it.
void add_minutes(int minutes) {
    const long long sum = static_cast<long long>(od_control.user_timelimit) + minutes;
    od_control.user_timelimit = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

}  // namespace

void toname(char* name) {
    std::size_t len = std::strlen(name);
    if (len > 0 && name[len - 1] == '\n') name[--len] = '\0';
    for (std::size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(i == 0 || name[i - 1] == ' ' ? std::toupper(c)
                                                                  : std::tolower(c));
    }
}

bool custom_file_open() { return custom_file != nullptr; }

void custom_file_close() {
    // Without an Alias line (or with an empty one) a post signed by handle carries the
    // caller's name, as with every other drop file.
    if (custom_file && is_blank_text(od_control.user_handle))
        kit::copy_to_field(od_control.user_handle, HANDLE_MAX + 1, od_control.user_name);
    custom_file.reset();
}

void custom_file_name(const char* value) {
    if (custom_file || od_control.od_force_local) return;
    char path[256];
    if (!kit::search_for_infofile(value, path, sizeof path)) return;
    custom_file.reset(kit::fopen_dos(path, "r"));
    if (!custom_file) return;

    od_control.od_info_type = DROP_CUSTOM;
    od_control.user_attribute = 6;
    od_control.user_screen_length = 23;
    od_control.user_ansi = TRUE;
    od_control.user_rip = FALSE;
    od_control.user_avatar = FALSE;
    od_control.od_page_pausing = TRUE;
    od_control.od_page_len = 15;
    od_control.user_timelimit = 0;
    kit::copy_to_field(od_control.user_name, USER_NAME_ALL + 1, "Unknown User");
    kit::copy_to_field(od_control.user_location, CITY_MAX + 1, "Unknown Location");
    od_control.user_security = 1;
    // Until a line gives the caller's rate, or says the session is local, the file names no
    // line a remote caller could be on.
    kit::dropfile_line_refuse(
        "The custom drop file has no ModemBPS line, the caller's line speed (LocalMode Y for a local session)");
}

void custom_file_line(const char* value) {
    if (!custom_file || !read_custom_line()) return;
    const int word = custom_word(value);
    char* text = custom_line;
    switch (word) {
    case CL_COMPORT:
        od_control.port = static_cast<std::uint8_t>(get_config_unsigned(text) - 1);
        break;
    case CL_FOSSILPORT:
        od_control.port = static_cast<std::uint8_t>(get_config_unsigned(text));
        break;
    case CL_MODEMBPS:
        od_control.baud = get_config_unsigned(text);
        kit::dropfile_line_refuse(std::strpbrk(text, "0123456789")
                                      ? nullptr
                                      : "The custom drop file's ModemBPS line holds no line speed (0 for a local session)");
        break;
    case CL_LOCALMODE:
        if (is_true(text)) {
            od_control.baud = 0;
            kit::dropfile_line_refuse(nullptr);
        }
        break;
    case CL_USERNAME:
    case CL_USERFIRSTNAME:
        toname(text);
        kit::copy_to_field(od_control.user_name, USER_NAME_FIRST + 1, text);
        break;
    case CL_USERLASTNAME:
        toname(text);
        append_name(od_control.user_name, text, USER_NAME_ALL);
        break;
    case CL_ALIAS:
        toname(text);
        kit::copy_to_field(od_control.user_handle, HANDLE_MAX + 1, text);
        break;
    case CL_HOURSLEFT:
    case CL_MINUTESLEFT:
    case CL_SECONDSLEFT:
        add_minutes(minutes_of(word));
        break;
    case CL_ANSI:
        od_control.user_ansi = is_true(text);
        break;
    case CL_AVATAR:
        od_control.user_avatar = is_true(text);
        break;
    case CL_PAGEPAUSING:
        od_control.od_page_pausing = is_true(text);
        break;
    case CL_SCREENLENGTH:
        od_control.user_screen_length = static_cast<char>(get_config_unsigned(text));
        break;
    case CL_SCREENCLEARING:
        if (is_true(text))
            od_control.user_attribute = static_cast<char>(od_control.user_attribute | 2);
        else
            od_control.user_attribute = static_cast<char>(od_control.user_attribute & ~2);
        break;
    case CL_SECURITY:
        od_control.user_security = get_config_unsigned(text);
        break;
    case CL_CITY:
        toname(text);
        kit::copy_to_field(od_control.user_location, CITY_MAX + 1, text);
        break;
    case CL_NODE:
        _node_number = get_config_unsigned(text);
        break;
    case CL_SYSOPNAME:
    case CL_SYSOPFIRSTNAME:
        toname(text);
        kit::copy_to_field(od_control.sysop_name, SYSOP_NAME_FIRST + 1, text);
        break;
    case CL_SYSOPLASTNAME:
        toname(text);
        append_name(od_control.sysop_name, text, SYSOP_NAME_ALL);
        break;
    case CL_SYSTEMNAME:
        kit::copy_to_field(od_control.system_name, SYSTEM_NAME_MAX + 1, text);
        break;
    case CL_RIP:
        od_control.user_rip = is_true(text);
        break;
    default:  // Ignore, or a word that is not in the table
        break;
    }
}
