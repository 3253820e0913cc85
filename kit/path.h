// DOS-style paths on Linux: a backslash is a directory separator, a drive prefix such as D: is
// dropped, and a name that does not exist as written is looked up once more in its directory
// without regard to case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

namespace kit {

// Room for a path as long as Linux takes one (PATH_MAX), its terminator included.
using path_buf = std::array<char, 4096>;

// Turns a DOS path into a Linux one (separators, drive prefix); bounded, always terminated.
// False when it did not fit and was cut.
bool dos_to_native(const char* dos, char* out, std::size_t cap);
// As dos_to_native, then finds an existing file whose name matches without regard to case;
// returns false when none exists (out holds the native name as written) or when the path
// does not fit in cap (out is empty: a cut path would name another file).
bool resolve_path(const char* dos, char* out, std::size_t cap);
// fopen of the resolved path, opened as kit::open_regular opens (a regular file only, never
// waiting in the open); null with errno set for one refused, null for a path that does not fit.
std::FILE* fopen_dos(const char* dos, const char* mode);
bool is_directory(const char* dos);
bool change_dir(const char* dos);
// The current directory in the "X:\dir" form kept by _final_dir; false when it does not fit.
bool current_dir(char* out, std::size_t cap);

}  // namespace kit
