// Test harness: scratch directories for a test (made fresh, removed with everything in them at
// the end), the current directory moved into one for a while, and files copied byte for byte.
// Plain POSIX, no test framework: the unit tests, the end-to-end tests and the benchmarks all
// use it.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// A fresh directory under the system's temp directory ($TMPDIR, else /tmp) named
// name-XXXXXX, removed with everything in it at the end (read-only parts too).
class TempDir {
public:
    explicit TempDir(std::string_view name = "quipwall-e2e");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;  // path/name
    bool ok() const { return !path_.empty(); }

    // Copies every regular file of a fixture directory (e.g. EXAMPLES_DIR) into this one.
    bool copy_from(const std::string& fixture_dir) const;
    bool write(std::string_view name, std::string_view content) const;
    bool read(std::string_view name, std::string& content) const;

private:
    std::string path_;
};

// Makes a directory the current one while it lives, and the one that was current before
// current again at the end. ok() is false when either directory could not be entered.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& path);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

    bool ok() const { return entered_; }

private:
    std::string before_;
    bool entered_ = false;
};

// Copies a file byte for byte; false on any error.
bool copy_file(const std::string& from, const std::string& to);

}  // namespace harness
