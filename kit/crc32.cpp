// The CRC-32 by a table built on first use.
#include "kit/crc32.h"

#include <array>

namespace kit {

// Folds each byte into the running remainder with one lookup in a 256-entry table.
std::uint32_t crc32(const void* data, std::size_t n, std::uint32_t crc) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(data);
    // Undoes the closing inversion of an earlier call, so chunks chain; 0 becomes all ones, and n
    // of 0 returns crc unchanged.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace kit
