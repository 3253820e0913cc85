// The sender a post is signed with, from the caller's answer to the identification question.
#include <cstddef>
#include <cstring>

#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

// Bounded copy into the 36-byte field, always terminated.
void copy_sender(char (&out)[FROM_SIZE], const char* in, std::size_t size) {
    std::size_t n = 0;
    while (n < size && n < FROM_SIZE - 1 && in[n] != '\0') ++n;
    std::memcpy(out, in, n);
    out[n] = '\0';
}

}  // namespace

void choose_sender(char ident, char (&fromIn)[FROM_SIZE]) {
    if (ident == '2')
        copy_sender(fromIn, od_control.user_name, sizeof od_control.user_name);
    else if (ident == '3')
        copy_sender(fromIn, od_control.user_handle, sizeof od_control.user_handle);
    else
        copy_sender(fromIn, "ANONYMOUS", sizeof "ANONYMOUS");
}
