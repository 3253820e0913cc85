// Writing back at exit what the door changed (the security level after a lock-out, the time
// left) into the drop file that was read, through a temporary file that replaces it only when
// it has been written whole.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "door/doorkit.h"
#include "kit/dropfile.h"
#include "kit/dropfile_formats.h"

namespace kit {

namespace drop {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Makes a rename in dir last: the directory itself is flushed to disk.
void sync_directory(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Copies the file at path into a new file beside it through copy(in, out), flushes it to disk
// and renames it over the original. On any failure the original is left as it was.
template <typename Copy>
bool rewrite(const char* path, Copy copy) {
    // Through a symbolic link, the file it names is the one replaced.
    std::array<char, PATH_MAX> real{};
    if (!realpath(path, real.data())) return false;
    FilePtr in(std::fopen(real.data(), "rbe"));
    struct stat st;
    if (!in || fstat(fileno(in.get()), &st) != 0) return false;

    const char* slash = std::strrchr(real.data(), '/');  // realpath gives an absolute path
    int dir_len = static_cast<int>(slash - real.data());
    std::array<char, PATH_MAX> temp{}, dir{};
    int n = std::snprintf(temp.data(), temp.size(), "%.*s/.%s.XXXXXX", dir_len, real.data(), slash + 1);
    std::snprintf(dir.data(), dir.size(), "%.*s", dir_len > 0 ? dir_len : 1, real.data());
    int fd = n > 0 && static_cast<std::size_t>(n) < temp.size() ? mkostemp(temp.data(), O_CLOEXEC) : -1;
    if (fd < 0) return false;
    std::FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(temp.data());
        return false;
    }
    // The BBS reads the file again under its own account: keep its owner (where we may) and mode.
    [[maybe_unused]] int owner_kept = fchown(fd, st.st_uid, st.st_gid);
    bool ok = fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && copy(in.get(), out) && !std::ferror(in.get());
    ok = ok && std::fflush(out) == 0 && fsync(fd) == 0;
    ok = std::fclose(out) == 0 && ok;
    ok = ok && std::rename(temp.data(), real.data()) == 0;
    if (!ok) {
        unlink(temp.data());
        return false;
    }
    sync_directory(dir.data());
    return true;
}

const LineEdit* edit_for(int line, const LineEdit* edits, int count) {
    for (int i = 0; i < count; ++i)
        if (edits[i].line == line) return &edits[i];
    return nullptr;
}

}  // namespace

bool rewrite_lines(const char* path, const LineEdit* edits, int count) {
    return rewrite(path, [&](std::FILE* in, std::FILE* out) {
        int line = 1;
        int c = 0;
        bool ok = true;
        // Line by line up to a Ctrl-Z; an edited line keeps its own line end (CR LF or LF).
        while (ok && (c = std::fgetc(in)) != EOF && c != 0x1A) {
            const LineEdit* edit = edit_for(line, edits, count);
            if (!edit) {
                ok = std::fputc(c, out) != EOF;
                if (c == '\n') ++line;
                continue;
            }
            bool cr = false;
            while (c != EOF && c != '\n' && c != 0x1A) {
                cr = c == '\r';
                c = std::fgetc(in);
            }
            ok = std::fprintf(out, "%ld", edit->value) > 0;
            if (c == '\n') ok = ok && std::fputs(cr ? "\r\n" : "\n", out) >= 0;
            ++line;
            if (c != '\n') break;
        }
        // The rest, from a Ctrl-Z on, goes as it was.
        for (; ok && c != EOF; c = std::fgetc(in)) ok = std::fputc(c, out) != EOF;
        return ok;
    });
}

bool rewrite_words(const char* path, const WordEdit* edits, int count) {
    return rewrite(path, [&](std::FILE* in, std::FILE* out) {
        bool ok = true;
        long at = 0;
        for (int c; ok && (c = std::fgetc(in)) != EOF; ++at) {
            for (int i = 0; i < count; ++i) {
                if (at == edits[i].offset) c = edits[i].value & 0xFF;
                if (at == edits[i].offset + 1) c = edits[i].value >> 8;
            }
            ok = std::fputc(c, out) != EOF;
        }
        return ok;
    });
}

}  // namespace drop

namespace {

// 16-bit doors keep seconds in a signed 16-bit number.
constexpr long kMostSeconds = 32767;

// Which lines of a text format carry the security level, the minutes and the seconds left
// (0: none).
struct TextBack {
    drop::Kind kind;
    int security, minutes, seconds;
};
constexpr TextBack kTextBack[] = {
    {drop::Kind::doorsys, 15, 19, 18},
    {drop::Kind::sfdoors, 11, 7, 0},
    {drop::Kind::callinfo, 4, 5, 0},
};

}  // namespace

void dropfile_write_back() {
    drop::ReadState& state = drop::read_state;
    if (!state.valid) return;
    // Time the door's own limit held back is still the caller's.
    long minutes = static_cast<long>(od_control.user_timelimit) + od_control.od_maxtime_deduction;
    if (minutes < 0) minutes = 0;
    bool security_changed = od_control.user_security != state.security;
    bool time_changed = minutes != state.time_limit;
    if (!security_changed && !time_changed) return;

    bool written = false;
    if (state.exitinfo) {
        std::array<drop::WordEdit, 2> edits{};
        int count = 0;
        if (security_changed) edits[count++] = {state.layout.security, od_control.user_security};
        if (time_changed && state.layout.time_limit >= 0)
            edits[count++] = {state.layout.time_limit, static_cast<std::uint16_t>(minutes > 65535 ? 65535 : minutes)};
        written = count > 0 && drop::rewrite_words(state.exitinfo_path.data(), edits.data(), count);
    } else {
        for (const TextBack& back : kTextBack) {
            if (back.kind != state.kind) continue;
            std::array<drop::LineEdit, 3> edits{};
            int count = 0;
            if (security_changed) edits[count++] = {back.security, od_control.user_security};
            if (time_changed) edits[count++] = {back.minutes, minutes};
            if (time_changed && back.seconds)
                edits[count++] = {back.seconds, minutes * 60 > kMostSeconds ? kMostSeconds : minutes * 60};
            written = drop::rewrite_lines(state.path.data(), edits.data(), count);
        }
    }
    if (written) {
        state.security = od_control.user_security;
        state.time_limit = static_cast<int>(minutes);
    }
}

}  // namespace kit
