// The JAM base's files through the kit's data-file opening.
#include "echo/jam_base.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "kit/path.h"

namespace echo {

namespace {

// Maps the four files of a JAM base onto one array of data files, so that an open, a lock, a read
// or a lastread update all reach the right file by index. The extensions must stand in the order
// of ftn::jam::File, because open fills slot i from entry i while file() picks the slot by the
// enumerator's value. The lastread slot may stay closed after a successful open, so save_last_read
// tests it before writing.
constexpr std::array<const char*, 4> EXTENSIONS{".jhr", ".jdt", ".jdx", ".jlr"};

}  // namespace

bool JamBase::open(const char* base, bool update) {
    const store::OpenFor mode = update ? store::OpenFor::update : store::OpenFor::read;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        kit::path_buf name{};
        kit::path_buf path{};
        const int n = std::snprintf(name.data(), name.size(), "%s%s", base, EXTENSIONS[i]);
        const bool lastread = i == static_cast<std::size_t>(ftn::jam::File::lastread);
        if (n < 0 || static_cast<std::size_t>(n) >= name.size()) {
            error_ = ENAMETOOLONG;
            return false;
        }
        if (!kit::resolve_path(name.data(), path.data(), path.size()) && lastread) continue;
        // Only the lock's file and the lastread records are ever written.
        const bool written = lastread || i == static_cast<std::size_t>(ftn::jam::File::header);
        // An unresolved name is still tried as composed, so a missing required file gives its
        // error through the failed open.
        if (!files_[i].open(path[0] != '\0' ? path.data() : name.data(), written ? mode : store::OpenFor::read) &&
            !lastread) {
            error_ = files_[i].error();
            for (auto& f : files_) f.close();
            return false;
        }
    }
    return true;
}

store::LockResult JamBase::lock() { return file(ftn::jam::File::header).lock(0, 1); }

bool JamBase::read_at(ftn::jam::File f, std::uint64_t offset, void* buf, std::size_t n) {
    return file(f).read_at(offset, buf, n);
}

std::uint64_t JamBase::size(ftn::jam::File f) { return file(f).size(); }

std::uint32_t JamBase::last_read(std::uint32_t user_crc) {
    ftn::jam::LastRead record;
    std::size_t index = 0;
    return ftn::jam::find_lastread(*this, user_crc, record, index) ? record.last_read : 0;
}

bool JamBase::save_last_read(std::uint32_t user_crc, std::uint32_t last_read) {
    store::DataFile& f = file(ftn::jam::File::lastread);
    if (!f.is_open()) {
        error_ = ENOENT;
        return false;
    }
    ftn::jam::LastRead record{user_crc, user_crc, last_read, last_read};
    std::size_t index = 0;
    const bool found = ftn::jam::find_lastread(*this, user_crc, record, index);
    // The division drops a partial record at the end: with 16-byte records, 40 bytes give index 2,
    // and the write at offset 32 covers the stray 8.
    if (!found) index = static_cast<std::size_t>(f.size() / ftn::jam::LASTREAD_SIZE);
    record.last_read = last_read;
    // For a record found, high_read only rises: with 80 stored, a last_read of 50 leaves it at 80,
    // and 120 lifts it to 120.
    if (record.high_read < last_read || !found) record.high_read = last_read;
    unsigned char bytes[ftn::jam::LASTREAD_SIZE];
    ftn::jam::encode_lastread(record, bytes);
    if (f.write_at(static_cast<std::uint64_t>(index) * ftn::jam::LASTREAD_SIZE, bytes, sizeof bytes)) return true;
    error_ = f.error();
    return false;
}

}  // namespace echo
