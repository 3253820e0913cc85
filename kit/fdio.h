// Whole writes to a file descriptor: every byte written through interrupted and short writes,
// or false with errno saying why (EIO for a write that took nothing).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kit {

bool write_whole(int fd, const void* data, std::size_t n);
bool pwrite_whole(int fd, const void* data, std::size_t n, off_t at);

}  // namespace kit
