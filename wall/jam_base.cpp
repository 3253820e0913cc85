// The JAM base's files through the kit's data-file opening.
#include "wall/jam_base.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "kit/path.h"

namespace {

// Opens the four files of a base together and passes reads, sizes and the lock through to them. A
// position here also indexes files_ and is compared with File::lastread, so the order must follow
// that enum.
constexpr std::array<const char*, 4> EXTENSIONS{".jhr", ".jdt", ".jdx", ".jlr"};

}  // namespace

bool JamBase::open(const char* base, bool update) {
    const kit::OpenFor mode = update ? kit::OpenFor::update : kit::OpenFor::read;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        std::array<char, 4096> name{};
        std::array<char, 4096> path{};
        const int n = std::snprintf(name.data(), name.size(), "%s%s", base, EXTENSIONS[i]);
        const bool lastread = i == static_cast<std::size_t>(ftn::jam::File::lastread);
        // Each extension has four characters, so a base of 4092 or more fails on the first pass,
        // before a file is opened.
        if (n < 0 || static_cast<std::size_t>(n) >= name.size()) {
            error_ = ENAMETOOLONG;
            return false;
        }
        if (!kit::resolve_path(name.data(), path.data(), path.size()) && lastread) continue;
        // An unresolved name is still tried as given, so that open supplies the error; only the
        // lastread file may be absent.
        if (!files_[i].open(path[0] != '\0' ? path.data() : name.data(), mode) && !lastread) {
            error_ = files_[i].error();
            for (auto& f : files_) f.close();
            return false;
        }
    }
    return true;
}

kit::LockResult JamBase::lock() { return file(ftn::jam::File::header).lock(0, 1); }

bool JamBase::read_at(ftn::jam::File f, std::uint64_t offset, void* buf, std::size_t n) {
    return file(f).read_at(offset, buf, n);
}

std::uint64_t JamBase::size(ftn::jam::File f) { return file(f).size(); }
