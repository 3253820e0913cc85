// Loaded into the door by the end-to-end test of a start with no memory for the wall: every
// request for one wall record's worth of zeroed memory (8858 bytes) fails as a full heap
// would; all other requests go to the C library as usual.
#include <cerrno>
#include <cstddef>

extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (count * size == 8858) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
