// The echo area's JAM base as the door reads it: its four files opened through the kit, the
// base locked as tossers lock it (a write lock on the first byte of .JHR) while it is read or
// its lastread record written.
#pragma once

#include <array>
#include <cstdint>

#include "ftn/jam.h"
#include "store/datafile.h"

namespace echo {

class JamBase final : public ftn::jam::JamFiles {
public:
    // Opens base.jhr, .jdt, .jdx and .jlr (the extension in either case; .jlr may be missing
    // until someone reads the area). update opens .jhr and .jlr for writing too, as the lock the
    // tossers take and the lastread record need; .jdt and .jdx are only ever read. False with
    // error() set when .jhr, .jdt or .jdx cannot be opened.
    bool open(const char* base, bool update);
    int error() const { return error_; }

    // Tries once; the caller decides how long to wait between tries.
    store::LockResult lock();

    // The reader's lastread record, keyed by the CRC of its name as JAM keys them
    // (ftn::jam::crc32_lower): its last_read, 0 when it has none yet.
    std::uint32_t last_read(std::uint32_t user_crc);
    // Sets the reader's last_read (and high_read) in its record, adding the record at the end
    // of .jlr when it has none. Call it holding the lock, on a base opened for update; false
    // with error() set when .jlr is missing or cannot be written.
    bool save_last_read(std::uint32_t user_crc, std::uint32_t last_read);

    bool read_at(ftn::jam::File f, std::uint64_t offset, void* buf, std::size_t n) override;
    std::uint64_t size(ftn::jam::File f) override;

private:
    store::DataFile& file(ftn::jam::File f) { return files_[static_cast<std::size_t>(f)]; }
    std::array<store::DataFile, 4> files_;
    int error_ = 0;
};

}  // namespace echo
