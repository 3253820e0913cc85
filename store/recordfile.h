// A file shared between nodes and rewritten as one whole record, always in place: opened and
// closed with its owner (RAII), region-locked with POSIX record locks, and written through a
// journal beside it so that a save cut short at any instant is finished or undone by the next
// node that takes the lock. The file keeps its inode, links, owner, group, mode and ACL.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "store/journal.h"

namespace store {

enum class LockResult {
    locked,
    refused,      // another process holds a lock on the region (the lock violation)
    unavailable,  // the system offers no region locking here, or the lock failed otherwise
};

// What a journal left by a cut save came to.
enum class Recovery {
    none,       // there was none (or the save had finished all but removing it)
    finished,   // it was whole: the record it held is now in the file
    discarded,  // it was cut short or damaged, or the file has been saved since: thrown away
    failed,     // it could not be read or written into the file (error() tells why)
};

// What a lock's failure (kit::lock_range's errno, 0 for none) comes to.
inline LockResult lock_result(int err) {
    if (err == 0) return LockResult::locked;
    return err == EAGAIN || err == EACCES ? LockResult::refused : LockResult::unavailable;
}

enum class CreateResult { created, exists, failed };

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile() { close(); }
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // False when the file cannot be opened; error() then holds the system's error number.
    // A symbolic link is followed; nothing is ever created.
    bool open_read(const char* path);
    bool open_update(const char* path);  // reading and writing
    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();  // releases the lock too

    // Reads up to n bytes from the start of the file; the count read, or -1 on error.
    long read_start(void* buf, std::size_t n);
    // Tries once to take a write lock on bytes 0 to len - 1; does not wait.
    LockResult lock(std::size_t len);
    // Waits for that lock in the system, asleep until it is this open's turn, for ms (at worst
    // 2 * ms) at most.
    // Ends sooner, refused with EINTR, when a signal the door catches comes or the caller's
    // line has input or hangs up, so that the caller can act on it and wait again.
    LockResult lock_within(std::size_t len, int ms);

    // The log beside the file that saves append to (store/logfile.h), made when missing with the
    // file's mode and group. Set it before recover and write_record.
    void set_companion(std::string path) { companion_ = std::move(path); }

    // Call these two only while holding the lock (or where the system has no locks).
    // A journal that a save of n bytes cut short left beside the file: finished when it is
    // whole and the file holds what that save left (its append to the companion written again
    // in its place, the log ending after it), removed either way.
    Recovery recover(std::size_t n);
    // Writes n bytes at offset 0 in place: first the journal (the file's before_len bytes as
    // read under this lock, the new bytes and the append), synced; then the append to the
    // companion, synced; then the file, synced; then the journal is removed. Where no journal
    // can be made (the directory is not writable for this user) both are written without one.
    // On failure the file and the companion hold what they held and error() tells why.
    bool write_record(const void* before, std::size_t before_len, const void* data, std::size_t n,
                      const journal::Append* append = nullptr);
    // Whether the last write_record had its journal.
    bool journaled() const { return journaled_; }

private:
    friend CreateResult create_record_file(const char*, const void*, std::size_t, int&);
    bool write_at_start(const void* data, std::size_t n);

    int fd_ = -1;
    int error_ = 0;
    bool journaled_ = false;
    bool queued_ = false;  // holds its place in the queue of waiting opens (see lock_within)
    std::string journal_;  // the journal's path, beside the real file
    std::string path_;     // the file's path as opened
    std::string companion_;
};

// Whether a journal lies beside the file at path (a save is under way or was cut short).
bool journal_exists(const char* path);

// Makes path holding the n bytes unless something of that name exists already, a symbolic link
// to nothing included (then nothing is made, there or where the link points). Readable and
// writable for everyone the umask allows.
CreateResult create_record_file(const char* path, const void* data, std::size_t n, int& error);

// Whether path exists and may be written (not read-only); error gives the reason when not.
bool may_write(const char* path, int& error);

// A short pause of the calling thread (no kernel run).
void pause_ms(int ms);

}  // namespace store
