// A file shared between nodes and rewritten as one whole record: opened and closed with its
// owner (RAII), region-locked with POSIX record locks, and replaced in one step so that a save
// cut short at any instant leaves either the old record or the new one.
#pragma once

#include <cstddef>

namespace kit {

enum class LockResult {
    locked,
    refused,      // another process holds a lock on the region (the lock violation)
    unavailable,  // the system offers no region locking here, or the lock failed otherwise
};

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile() { close(); }
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // False when the file cannot be opened; error() then holds the system's error number.
    bool open_read(const char* path);
    bool open_update(const char* path);  // reading and writing
    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();  // releases the lock too

    // Reads up to n bytes from the start of the file; the count read, or -1 on error.
    long read_start(void* buf, std::size_t n);
    // Tries once to take a write lock on bytes 0 to len - 1; does not wait.
    LockResult lock(std::size_t len);
    // True while path still names this very file (a replace by another process makes a new one).
    bool is_file_at(const char* path) const;
    // Puts n bytes in place of the file at path as one step: written to a temporary file in
    // the same directory, synced, renamed over path, the directory synced. The new file keeps
    // this file's permissions. On failure path is untouched and error() tells why.
    bool replace(const char* path, const void* data, std::size_t n);

private:
    int fd_ = -1;
    int error_ = 0;
};

enum class CreateResult { created, exists, failed };
// Makes path holding the n bytes, whole, unless a file of that name exists already (then
// nothing is changed). Readable and writable for everyone the umask allows.
CreateResult create_record_file(const char* path, const void* data, std::size_t n, int& error);

// Removes the temporary files that saves cut short (a killed process, a power loss) left
// beside path, once untouched for min_age_s seconds. Call it only while holding the lock on
// the file at path: no other locked save can be writing one of them then.
void remove_stale_temporaries(const char* path, int min_age_s);

// Whether path exists and may be written (not read-only); error gives the reason when not.
bool may_write(const char* path, int& error);

// A short pause of the calling thread (between lock tries; no kernel run).
void pause_ms(int ms);

}  // namespace kit
