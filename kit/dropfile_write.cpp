// Writing back at exit what the door changed (the security level after a lock-out, the time
// left) into the drop file that was read, changed in place so that the BBS finds its own file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kit/control.h"
#include "kit/dropfile.h"
#include "kit/dropfile_formats.h"
#include "kit/fdio.h"
#include "kit/stdio_file.h"

namespace kit {

namespace drop {

namespace {

struct BufferFree {
    void operator()(char* p) const { std::free(p); }
};

// A drop file is a few kilobytes; anything past this is not one.
constexpr std::size_t MOST_BYTES = 1 << 20;

bool read_all(int fd, std::string& bytes) {
    std::array<char, 4096> buf{};
    for (;;) {
        ssize_t r = read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        bytes.append(buf.data(), static_cast<std::size_t>(r));
        if (bytes.size() > MOST_BYTES) return false;
    }
}

// Changes the file at path in place through copy(in, out): the new contents are made in memory
// first, only the bytes that differ are written, a longer file gets its room before a byte
// changes, and the file keeps its inode, links, owner, group and mode, as the BBS that reads
// it back expects. A symbolic link is followed. A failure before the write leaves the file
// as it was.
template <typename Copy>
bool rewrite(const char* path, Copy copy) {
    struct Fd {
        int fd;
        ~Fd() {
            if (fd >= 0) close(fd);
        }
    } file{open(path, O_RDWR | O_CLOEXEC)};
    std::string old;
    if (file.fd < 0 || !read_all(file.fd, old)) return false;
    kit::File in(fmemopen(old.data(), old.size() ? old.size() : 1, "rb"));
    char* raw = nullptr;
    std::size_t len = 0;
    kit::File out(open_memstream(&raw, &len));
    if (!in || !out) return false;
    if (old.empty()) std::fgetc(in.get());  // an empty file reads as empty, not as one NUL
    bool ok = copy(in.get(), out.get()) && !std::ferror(in.get());
    ok = std::fflush(out.get()) == 0 && ok;
    out.reset();  // raw and len now hold the new contents
    std::unique_ptr<char, BufferFree> contents(raw);
    if (!ok || !contents) return false;
    const std::string_view now(contents.get(), len);

    std::size_t first = 0;
    while (first < now.size() && first < old.size() && now[first] == old[first]) ++first;
    std::size_t end = now.size();
    if (now.size() == old.size())
        while (end > first && now[end - 1] == old[end - 1]) --end;
    if (now.size() > old.size() && posix_fallocate(file.fd, 0, static_cast<off_t>(now.size())) != 0)
        return false;  // a full disk refuses here, before anything changed
    ok = pwrite_whole(file.fd, now.data() + first, end - first, static_cast<off_t>(first));
    if (ok && now.size() < old.size()) ok = ftruncate(file.fd, static_cast<off_t>(now.size())) == 0;
    return ok && fsync(file.fd) == 0;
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
constexpr long MOST_SECONDS = 32767;

// Which lines of a text format carry the security level, the minutes and the seconds left
// (0: none).
struct TextBack {
    drop::Kind kind;
    int security, minutes, seconds;
};
constexpr TextBack TEXT_BACK[] = {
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
        for (const TextBack& back : TEXT_BACK) {
            if (back.kind != state.kind) continue;
            std::array<drop::LineEdit, 3> edits{};
            int count = 0;
            if (security_changed) edits[count++] = {back.security, od_control.user_security};
            if (time_changed) edits[count++] = {back.minutes, minutes};
            if (time_changed && back.seconds)
                edits[count++] = {back.seconds, minutes * 60 > MOST_SECONDS ? MOST_SECONDS : minutes * 60};
            written = drop::rewrite_lines(state.path.data(), edits.data(), count);
        }
    }
    if (written) {
        state.security = od_control.user_security;
        state.time_limit = static_cast<int>(minutes);
    }
}

}  // namespace kit
