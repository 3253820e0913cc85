// Files of other programs that the door reads and writes beside its wall: a message base's
// files and the packets it leaves for the tosser. They are opened as every file beside the wall
// is (kit/regular_file.h: never blocking, regular files only); a file open with its owner
// (RAII), read and written at offsets, locked on a byte range as tossers lock; and a new file
// put in place whole under a name nobody else took.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/recordfile.h"

namespace store {

enum class OpenFor { read, update };

// The descriptor of path opened for reading or for reading and writing by open_regular (never
// created), or -1 with err set.
int open_data_file(const char* path, OpenFor mode, int& err);

class DataFile {
public:
    DataFile() = default;
    ~DataFile() { close(); }
    DataFile(DataFile&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }
    DataFile& operator=(DataFile&& other) noexcept;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool open(const char* path, OpenFor mode);
    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();  // releases the lock too

    // The size in bytes, 0 when it cannot be told.
    std::uint64_t size();
    // Exactly n bytes at offset, through interrupted and short reads; false at the end of the
    // file or on an error.
    bool read_at(std::uint64_t offset, void* buf, std::size_t n);
    bool write_at(std::uint64_t offset, const void* data, std::size_t n);
    // Tries once to lock bytes start to start + len - 1: a write lock on a file open for
    // update, a read lock otherwise. Locks of the open file where the system has them, so
    // that they conflict with a tosser's fcntl locks and no other descriptor's close drops
    // them.
    LockResult lock(std::uint64_t start, std::uint64_t len);

private:
    int fd_ = -1;
    int error_ = 0;
    bool update_ = false;
};

// Writes data[0..n) as a new file in dir under the name of number (eight hex digits) and
// extension ("pkt"): first under a hidden temporary name, synced, then given the name only if
// no file has it (a taken name tries number + 1, and so on, up to 256 tries), so that a reader
// scanning dir never sees it half written and nothing is ever replaced. The name given goes
// into name_out (at least 13 bytes). False with err set when it could not; no file is left.
bool place_new_file(const char* dir, std::uint32_t number, const char* extension, const void* data,
                    std::size_t n, char* name_out, std::size_t name_cap, int& err);

}  // namespace store
