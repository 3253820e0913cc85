// Display files: the sysop's screens (QMENU, QLOGO, QADD) in the form the caller's terminal
// takes, sent line by line as they stand and mirrored on the local screen.
#include "door/sendfile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "door/after_escape.h"
#include "door/doorkit.h"
#include "kit/kernel.h"
#include "kit/line.h"
#include "kit/path.h"
#include "kit/screen.h"
#include "kit/session.h"
#include "kit/stdio_file.h"
#include "kit/terminal.h"

char globworkstr[OD_WORKSTR_SIZE];

namespace {

// One read gives at most 255 bytes: up to and including the next line feed.
constexpr int LINE_READ_SIZE = 256;
constexpr std::size_t EXTENSION_LENGTH = 4;

constexpr std::array<const char*, 5> EXTENSIONS = {nullptr, ".ASC", ".ANS", ".AVT", ".RIP"};


enum class Kind { ordinary, rip_with_companion, rip_alone };

bool caller_takes(int level) {
    switch (level) {
    case SENDFILE_RIP: return od_control.user_rip != FALSE;
    case SENDFILE_AVT: return od_control.user_avatar != FALSE;
    case SENDFILE_ANS: return od_control.user_ansi != FALSE;
    default: return true;
    }
}

void upper_case(char* s) {
    for (; *s != '\0'; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

std::size_t bounded_length(const char* s, std::size_t cap) {
    const void* end = std::memchr(s, '\0', cap);
    return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - s) : cap;
}

// Whether a display file begins with its own colour: an ANSI reset or an AVATAR attribute. The
// file is read again from its start afterwards.
bool sets_colour_first(std::FILE* f) {
    std::array<char, 3> head{};
    const std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::rewind(f);
    if (n >= 2 && head[0] == '\x16' && head[1] == '\x01') return true;
    return n == 3 && head[0] == '\x1b' && head[1] == '[' && (head[2] == '0' || head[2] == 'm');
}

bool read_line(std::FILE* f) { return std::fgets(globworkstr, LINE_READ_SIZE, f) != nullptr; }

// What went to the caller: whether an escape sequence stands after its last printed character.
EscapeWatch sent_escapes;

void send_line() {
    const std::size_t n = std::strlen(globworkstr);
    sent_escapes.feed(globworkstr, n);
    od_disp(globworkstr, static_cast<int>(n), FALSE);
}

void show_line() { od_disp_emu(globworkstr, FALSE); }

// The sysop's screen cannot show RIP graphics: while a RIP file without a companion goes out,
// a small framed notice with the file's name covers the middle of the local screen.
class RipNotice {
public:
    static constexpr int TOP = 10;
    static constexpr int BOTTOM = 14;
    static constexpr int ROWS = BOTTOM - TOP + 1;
    static constexpr int ATTRIB = 0x19;
    static constexpr std::size_t MAX_TEXT = 76;

    // Saves the cells under the notice and draws it; false when the screen refused the block.
    bool open(const char* name) {
        std::array<char, MAX_TEXT + 1> text{};
        std::size_t len = std::strlen(name);
        if (len > MAX_TEXT) {
            std::memcpy(text.data(), name + len - MAX_TEXT, MAX_TEXT);
            std::memcpy(text.data(), "...", 3);
            len = MAX_TEXT;
        } else {
            std::memcpy(text.data(), name, len);
        }
        const int n = static_cast<int>(len);
        const int width = n > 20 ? n + 3 : 23;
        left_ = 40 - width / 2;
        right_ = left_ + width;

        phys_gettextinfo(&cursor_);
        phys_setcursor_visible(false);
        if (!phys_gettext(left_, TOP, right_, BOTTOM, saved_.data())) {
            phys_setcursor_visible(true);
            return false;
        }
        std::array<screen_cell, SCREEN_COLS * ROWS> cells;
        draw_frame(cells.data());
        put_text(cells.data(), 12, 40 - (n - 1) / 2, text.data(), len);
        phys_puttext(left_, TOP, right_, BOTTOM, cells.data());
        phys_gotoxy(cursor_.curx, cursor_.cury);
        return true;
    }

    void close() {
        phys_puttext(left_, TOP, right_, BOTTOM, saved_.data());
        phys_gotoxy(cursor_.curx, cursor_.cury);
        phys_setcursor_visible(true);
    }

private:
    int width() const { return right_ - left_ + 1; }

    void put_text(screen_cell* cells, int row, int col, const char* s, std::size_t n) const {
        screen_cell* at = cells + (row - TOP) * width() + (col - left_);
        for (std::size_t i = 0; i < n; ++i) at[i] = {static_cast<unsigned char>(s[i]), ATTRIB};
    }

    void fill_row(screen_cell* cells, int row, unsigned char first, unsigned char middle,
                  unsigned char last) const {
        screen_cell* at = cells + (row - TOP) * width();
        const int w = width();
        for (int i = 0; i < w; ++i) at[i] = {middle, ATTRIB};
        at[0].ch = first;
        at[w - 1].ch = last;
    }

    void draw_frame(screen_cell* cells) const {
        fill_row(cells, TOP, 214, 196, 183);
        for (int row = TOP + 1; row < BOTTOM; ++row) fill_row(cells, row, 186, ' ', 186);
        fill_row(cells, BOTTOM, 211, 196, 189);
        const std::size_t inside = static_cast<std::size_t>(width() - 2);
        const std::size_t title = std::min(
            bounded_length(od_control.od_sending_rip, sizeof od_control.od_sending_rip), inside);
        put_text(cells, TOP, left_ + 1 + static_cast<int>((inside - title) / 2),
                 od_control.od_sending_rip, title);
    }

    int left_ = 0;
    int right_ = 0;
    text_info cursor_{};
    std::array<screen_cell, SCREEN_COLS * ROWS> saved_;
};

// Acts on the pause or stop key the kernel noted since the last line; false to stop sending.
bool go_on_after_keys() {
    const char key = kit::last_control_key();
    if (key == 'p' && od_control.od_list_pause) {
        od_clear_keybuffer();
        if (od_get_key(TRUE) == 0) od_get_key(TRUE);  // an extended key is taken whole
    } else if (key == 's' && od_control.od_list_stop) {
        // Text already queued for the caller is dropped. The stop key goes with the file it
        // stopped: left in the buffer it would answer the next question or type the first
        // letter of a line. The keys typed around it stay.
        if (od_control.baud != 0) kit::tx_purge();
        kit::take_stop_key();
        kit::clear_last_control_key();
        return false;
    }
    kit::clear_last_control_key();
    return true;
}

// Sends the file; false when the caller stopped it.
bool send(std::FILE* file, std::FILE* companion, Kind kind) {
    for (;;) {
        od_kernel();
        if (!go_on_after_keys()) return false;
        if (!read_line(file)) {
            if (companion != nullptr)
                while (read_line(companion)) show_line();
            return true;
        }
        switch (kind) {
        case Kind::ordinary:
            show_line();
            send_line();
            break;
        case Kind::rip_alone:
            send_line();
            break;
        case Kind::rip_with_companion:
            send_line();
            if (read_line(companion)) {
                show_line();
            } else {
                // The local picture has ended: the rest of the RIP file goes out in one go.
                while (read_line(file)) send_line();
                return true;
            }
            break;
        }
    }
}

}  // namespace

std::FILE* _gfilesearch(const char* name, int* level) {
    const std::size_t len = std::strlen(name);
    int start = *level > SENDFILE_RIP ? SENDFILE_RIP : *level;
    *level = 0;
    if (len + EXTENSION_LENGTH >= OD_WORKSTR_SIZE) return nullptr;
    for (int lvl = start; lvl >= SENDFILE_ASC; --lvl) {
        if (!caller_takes(lvl)) continue;
        std::memcpy(globworkstr, name, len);
        std::memcpy(globworkstr + len, EXTENSIONS[lvl], EXTENSION_LENGTH + 1);
        if (std::FILE* f = kit::fopen_dos(globworkstr, "rb")) {
            *level = lvl;
            return f;
        }
    }
    return nullptr;
}

int od_send_file(const char* name) {
    kit::start_kit();
    if (name == nullptr) {
        od_control.od_error = ERR_PARAMETER;
        return FALSE;
    }

    kit::File file;
    kit::File companion;
    Kind kind = Kind::ordinary;
    const std::size_t len = std::strlen(name);
    if (std::strchr(name, '.') != nullptr) {
        if (len >= OD_WORKSTR_SIZE) {
            od_control.od_error = ERR_FILEOPEN;
            return FALSE;
        }
        file.reset(kit::fopen_dos(name, "rb"));
        if (!file) {
            od_control.od_error = ERR_FILEOPEN;
            return FALSE;
        }
        std::memcpy(globworkstr, name, len + 1);
        upper_case(globworkstr);
        if (std::strstr(globworkstr, ".RIP") != nullptr) kind = Kind::rip_alone;
    } else {
        int level = SENDFILE_RIP;
        file.reset(_gfilesearch(name, &level));
        if (!file) {
            od_control.od_error = ERR_FILEOPEN;
            return FALSE;
        }
        if (level == SENDFILE_RIP) {
            int companion_level = SENDFILE_AVT;
            companion.reset(_gfilesearch(name, &companion_level));
            kind = companion ? Kind::rip_with_companion : Kind::rip_alone;
            // The search left the last name it tried; the notice names the RIP file itself.
            std::memcpy(globworkstr, name, len);
            std::memcpy(globworkstr + len, EXTENSIONS[SENDFILE_RIP], EXTENSION_LENGTH + 1);
            upper_case(globworkstr);
        }
    }

    // The local screen draws a display file from grey: a caller left in another colour by the
    // door is put in grey too, unless the file sets its colour first, so that a file beginning
    // with a bare form feed (which some terminals clear in the colour in force) or with text
    // looks alike on both. A colour that is not known was left by a file's own codes, which the
    // next file's codes are drawn after.
    const int in_force = od_control.od_cur_attrib;
    if (kind == Kind::ordinary && in_force != -1 && in_force != 7 &&
        kit::caller_terminal() != kit::Terminal::ascii && !sets_colour_first(file.get()))
        od_set_attrib(7);
    phys_emu_reset();
    kit::clear_last_control_key();

    RipNotice notice;
    if (kind == Kind::rip_alone && !notice.open(globworkstr)) return FALSE;

    sent_escapes = EscapeWatch{};
    const bool whole = send(file.get(), companion.get(), kind);
    file.reset();
    companion.reset();
    // What a stop dropped from the line is not known: any escape sequence may have been last.
    const bool escape_last = whole ? sent_escapes.open() : sent_escapes.any();
    if (escape_last && od_control.baud != 0 && kit::caller_terminal() == kit::Terminal::avatar)
        print_unchanged_character();

    if (kind == Kind::rip_alone) {
        if (od_control.baud != 0) kit::tx_drain();
        notice.close();
    }
    // The file's own colour codes have left the caller's terminal in a colour the kit did not
    // choose: the next attribute is sent whole, not skipped as if it were already in force.
    od_control.od_cur_attrib = -1;
    return TRUE;
}
