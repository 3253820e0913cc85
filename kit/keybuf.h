// The key ring: 256 entries (255 keys) with their source, filled by the kernel, read by the
// keyboard operations.
#pragma once

#include <cstddef>

namespace kit {

void add_to_buffer(unsigned char ch, char source);  // source INPUT_REMOTE or INPUT_LOCAL
int get_char();                                      // 0 when empty; sets od_last_input
bool key_waiting();
// The key offset places after the next one to be taken, left where it is; false when the ring
// holds no such key.
bool key_peek(std::size_t offset, unsigned char& ch, char& source);
std::size_t key_room();                              // keys that can still be added
std::size_t key_buffer_capacity();                   // keys it holds at most
void key_buffer_clear();

}  // namespace kit
