// The key ring: at most 255 keys waiting, each with its source; a key that finds the ring full
// is dropped.
#include "kit/keybuf.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "kit/control.h"

namespace {
// Keeps keys in arrival order: add_to_buffer stores at b_head, get_char takes at b_tail. Equal
// indexes mean empty, so one slot stays unused to tell a full ring from an empty one. Both wrap at
// buffer_size(), reread on each call, so changing that setting needs key_buffer_clear with it.
constexpr std::uint16_t ring_size = 256;
std::array<unsigned char, ring_size> input_buffer{};
std::array<char, ring_size> input_source{};  // each key's source: INPUT_REMOTE or INPUT_LOCAL
std::uint16_t b_head = 0;
std::uint16_t b_tail = 0;

// A setting outside 2 to 256 gives 256; a size of 2 holds one key.
std::uint16_t buffer_size() {
    return od_control.od_in_buf_size > 1 && od_control.od_in_buf_size <= ring_size
               ? static_cast<std::uint16_t>(od_control.od_in_buf_size)
               : ring_size;
}

std::uint16_t keys_used() {
    // Adding size first keeps a wrapped difference from going negative: size 256, head 2, tail 254
    // gives 4.
    const std::uint16_t size = buffer_size();
    return static_cast<std::uint16_t>((b_head + size - b_tail) % size);
}
}  // namespace

namespace kit {

bool add_to_buffer(unsigned char ch, char source) {
    std::uint16_t next = static_cast<std::uint16_t>((b_head + 1) % buffer_size());
    if (next == b_tail) return false;
    input_buffer[b_head] = ch;
    input_source[b_head] = source;
    b_head = next;
    return true;
}

// A stored 0 byte, as before a scan code, also returns 0; only key_waiting tells it from an empty
// ring.
int get_char() {
    if (b_head == b_tail) return 0;
    int ch = input_buffer[b_tail];
    od_control.od_last_input = input_source[b_tail];
    b_tail = static_cast<std::uint16_t>((b_tail + 1) % buffer_size());
    return ch;
}

bool key_waiting() { return b_head != b_tail; }

bool key_peek(std::size_t offset, unsigned char& ch, char& source) {
    if (offset >= keys_used()) return false;
    const std::size_t at = (b_tail + offset) % buffer_size();
    ch = input_buffer[at];
    source = input_source[at];
    return true;
}

bool key_remove_newest(unsigned char ch) {
    const std::size_t size = buffer_size();
    for (std::size_t offset = keys_used(); offset-- > 0;) {
        std::size_t at = (b_tail + offset) % size;
        if (input_buffer[at] != ch) continue;
        // The keys after it move up one place.
        for (std::size_t next = (at + 1) % size; next != b_head; at = next, next = (next + 1) % size) {
            input_buffer[at] = input_buffer[next];
            input_source[at] = input_source[next];
        }
        b_head = static_cast<std::uint16_t>(at);
        return true;
    }
    return false;
}

std::size_t key_buffer_capacity() { return static_cast<std::size_t>(buffer_size() - 1); }

std::size_t key_room() { return static_cast<std::size_t>(buffer_size() - 1 - keys_used()); }

void key_buffer_clear() { b_head = b_tail = 0; }

}  // namespace kit
