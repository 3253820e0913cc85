// The key ring: 256 entries (255 keys) with their source, filled by the kernel, read by the
// keyboard operations.
#pragma once

#include <cstddef>

namespace kit {

// source INPUT_REMOTE or INPUT_LOCAL; false when the ring was full and the key is dropped.
bool add_to_buffer(unsigned char ch, char source);
int get_char();                                      // 0 when empty; sets od_last_input
bool key_waiting();
// The key offset places after the next one to be taken, left where it is; false when the ring
// holds no such key.
bool key_peek(std::size_t offset, unsigned char& ch, char& source);
// Takes the newest key ch out of the ring, the keys before and after it staying in their order;
// false when the ring holds none.
bool key_remove_newest(unsigned char ch);
std::size_t key_room();                              // keys that can still be added
std::size_t key_buffer_capacity();                   // keys it holds at most
void key_buffer_clear();

}  // namespace kit
