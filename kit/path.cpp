// DOS paths on Linux: backslashes become slashes, a drive prefix goes, and each name that does
// not exist as written is looked for once more in its directory without regard to case.

#include "kit/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "kit/ascii_case.h"
#include "kit/regular_file.h"
#include "kit/text_field.h"

namespace kit {

static_assert(sizeof(path_buf) >= PATH_MAX);

namespace {

constexpr const char* DRIVE = "C:";

bool exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Appends text to out (holding len bytes); false when it does not fit.
bool append(char* out, std::size_t cap, std::size_t& len, std::string_view text) {
    if (len + text.size() + 1 > cap) return false;
    std::memcpy(out + len, text.data(), text.size());
    len += text.size();
    out[len] = '\0';
    return true;
}

// The name in dir that equals name without regard to case; of several, the first in byte order,
// so the choice does not depend on the directory's order.
bool match_in_dir(const char* dir, std::string_view name, std::array<char, NAME_MAX + 1>& found) {
    DIR* d = opendir(dir[0] ? dir : ".");
    if (!d) return false;
    bool any = false;
    while (const dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (!ascii_iequal(entry, name)) continue;
        if (!any || entry < std::string_view(found.data())) {
            std::memcpy(found.data(), entry.data(), entry.size());
            found[entry.size()] = '\0';
            any = true;
        }
    }
    closedir(d);
    return any;
}

// dos_to_native that tells whether the whole path fitted.
bool to_native(const char* dos, char* out, std::size_t cap) {
    if (!out || cap == 0) return false;
    out[0] = '\0';
    if (!dos) return true;
    const char* s = dos;
    bool had_drive = false;
    if (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':') {
        s += 2;
        had_drive = true;
    }
    // "D:" alone is the current directory of that drive, which here is the current directory.
    if (had_drive && *s == '\0') s = ".";
    std::size_t n = 0;
    for (; *s; ++s) {
        if (n + 1 >= cap) {
            out[n] = '\0';
            return false;
        }
        out[n++] = *s == '\\' ? '/' : *s;
    }
    out[n] = '\0';
    return true;
}

}  // namespace

bool dos_to_native(const char* dos, char* out, std::size_t cap) { return to_native(dos, out, cap); }

bool resolve_path(const char* dos, char* out, std::size_t cap) {
    if (!out || cap == 0) return false;
    // A path cut short names another file (or another directory): nothing is given for it.
    path_buf native{};
    if (!to_native(dos, native.data(), native.size()) || native[0] == '\0') {
        out[0] = '\0';
        return false;
    }
    if (exists(native.data())) {
        if (copy_to_field(out, cap, native.data())) return true;
        out[0] = '\0';
        return false;
    }

    // Walk the components: each one that is missing as written is matched in its directory.
    // built holds the path resolved so far; a case-insensitive match has the same length.
    path_buf built{};
    std::size_t len = 0;
    std::string_view rest(native.data());
    if (rest.front() == '/') {
        append(built.data(), built.size(), len, "/");
        rest.remove_prefix(1);
    }
    bool found_all = true;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        std::size_t dir_end = len;
        bool fits = (len == 0 || built[len - 1] == '/' || append(built.data(), built.size(), len, "/")) &&
                    append(built.data(), built.size(), len, part);
        if (!fits) {
            out[0] = '\0';
            return false;
        }
        if (!found_all || exists(built.data())) continue;

        std::array<char, NAME_MAX + 1> match{};
        char saved = built[dir_end];
        built[dir_end] = '\0';
        bool matched = part.size() <= NAME_MAX && match_in_dir(built.data(), part, match);
        built[dir_end] = saved;
        if (matched)
            std::memcpy(built.data() + len - part.size(), match.data(), part.size());
        else
            found_all = false;
    }
    if (!copy_to_field(out, cap, built.data())) {
        out[0] = '\0';
        return false;
    }
    return found_all;
}

std::FILE* fopen_dos(const char* dos, const char* mode) {
    path_buf path{};
    resolve_path(dos, path.data(), path.size());
    if (path[0] == '\0') return nullptr;
    // Through the one open of files beside the wall: a FIFO or a device at a display file's or
    // the log's name is refused at once instead of holding the door.
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w') flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    int err = 0;
    const int fd = open_regular(path.data(), flags, err);
    if (fd < 0) {
        errno = err;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

bool is_directory(const char* dos) {
    path_buf path{};
    if (!resolve_path(dos, path.data(), path.size())) return false;
    struct stat st;
    return stat(path.data(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool change_dir(const char* dos) {
    path_buf path{};
    if (!resolve_path(dos, path.data(), path.size())) return false;
    return chdir(path.data()) == 0;
}

bool current_dir(char* out, std::size_t cap) {
    if (!out || cap == 0) return false;
    out[0] = '\0';
    path_buf cwd{};
    if (!getcwd(cwd.data(), cwd.size())) return false;
    std::size_t len = 0;
    if (!append(out, cap, len, DRIVE) || !append(out, cap, len, cwd.data())) {
        out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace kit
