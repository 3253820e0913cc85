// The RIP detection window: the query sent to the caller's terminal, and two seconds of the
// clock in which every character that arrives is taken and searched for the RIP answer.
#include <cstddef>
#include <cstring>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/kernel.h"
#include "wall/quipwall.h"

namespace {

constexpr std::size_t QUERY_SIZE = 16;  // 15 characters of the terminal's answer and the NUL
constexpr int POLL_MS = 20;             // a pause between polls, so the window does not spin

// Keeps the newest characters: an answer that follows keys the caller typed is still found.
void keep_newest(char (&query)[QUERY_SIZE], std::size_t& length, char c) {
    if (length == QUERY_SIZE - 1) {
        std::memmove(query, query + 1, length - 1);
        --length;
    }
    query[length++] = c;
    query[length] = '\0';
}

}  // namespace

void detect_rip() {
    // No RIP terminal speaks UTF-8, and a modern terminal would show the query's leftovers
    // or swallow the first keys behind it.
    if (od_control.od_caller_charset == CHARSET_UTF8) return;
    dostime_t start;
    kit::gettime(&start);
    const int first = start.second;

    od_disp_emu("\x1b[0!", TRUE);

    char query[QUERY_SIZE] = {};
    std::size_t length = 0;
    for (;;) {
        const int key = od_get_key(FALSE);
        if (key != 0) keep_newest(query, length, static_cast<char>(key));
        kit::gettime(&start);
        // (second - first) mod 60 reaching 2 is "the second equals first + 2", and a
        // second skipped while the door was held up still ends the window.
        if ((start.second - first + 60) % 60 >= 2) break;
        if (key == 0) kit::idle_wait(POLL_MS);
    }
    if (std::strstr(query, "RIPSCRIP") != nullptr) od_control.user_rip = TRUE;
}
