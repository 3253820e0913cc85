// Scratch directories and file copies for the tests, on plain POSIX calls.
#include "tests/harness/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace harness {

namespace {

bool write_all(int fd, const char* p, std::size_t n) {
    // One write may take only a part, say 4096 of 10000 bytes, and the loop goes on with the other
    // 5904. A return of 0 counts as failure, so the loop cannot spin.
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Works depth first, as rmdir takes only an empty directory. Failures further down are not passed
// up: whatever is left behind makes the rmdir at the end fail.
bool remove_tree(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return ::unlink(path.c_str()) == 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string sub = path + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link to a directory is itself unlinked and what it
        // points to stays.
        if (::lstat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ::chmod(sub.c_str(), 0700);  // a test may have made it read-only
            remove_tree(sub);
        } else {
            ::unlink(sub.c_str());
        }
    }
    ::closedir(d);
    return ::rmdir(path.c_str()) == 0;
}

}  // namespace

TempDir::TempDir(std::string_view name) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + std::string(name) + "-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable, null-terminated
    // buffer. When it fails, path_ stays empty and ok() is false.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        ::chmod(path_.c_str(), 0700);
        remove_tree(path_);
    }
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

bool TempDir::copy_from(const std::string& fixture_dir) const {
    DIR* d = ::opendir(fixture_dir.c_str());
    if (!d) return false;
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        std::string src = fixture_dir + "/" + e->d_name;
        struct stat st {};
        // stat follows links, so a link to a regular file is copied as a file, while ".", ".." and
        // subdirectories drop out here.
        if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // copy_file stands left of the && so that the remaining files are still copied after one
        // has failed.
        ok = copy_file(src, file(e->d_name)) && ok;
    }
    ::closedir(d);
    return ok;
}

bool TempDir::write(std::string_view name, std::string_view content) const {
    int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, content.data(), content.size());
    return ::close(fd) == 0 && ok;
}

bool TempDir::read(std::string_view name, std::string& content) const {
    content.clear();
    int fd = ::open(file(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[8192];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, static_cast<std::size_t>(r));
    ::close(fd);
    // r is 0 at the end of the file and -1 on an error, when content keeps the part read so far.
    return r == 0;
}

CurrentDir::CurrentDir(const std::string& path) {
    char here[PATH_MAX];
    // Without a known way back the directory is not changed at all: entered_ stays false and the
    // destructor does nothing.
    if (::getcwd(here, sizeof here) == nullptr) return;
    before_ = here;
    entered_ = !path.empty() && ::chdir(path.c_str()) == 0;
}

CurrentDir::~CurrentDir() {
    if (entered_ && ::chdir(before_.c_str()) != 0) std::abort();  // the tests after would run astray
}

bool copy_file(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Opening empties the target before the first read, so from and to must be different files.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buf[8192];
    while (ok) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        ok = write_all(out, buf, static_cast<std::size_t>(r));
    }
    ::close(in);
    // A write error may surface only at close, so its result counts too.
    if (out >= 0 && ::close(out) != 0) ok = false;
    return ok;
}

}  // namespace harness
