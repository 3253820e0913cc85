// The CRC-32 (the IEEE polynomial, as zlib's) that checks every record the door writes: the
// journal, the history, the echo's state, the inter-BBS post's text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

// The CRC of data[0..n), continued from crc (0 to begin).
std::uint32_t crc32(const void* data, std::size_t n, std::uint32_t crc = 0);

}  // namespace kit
