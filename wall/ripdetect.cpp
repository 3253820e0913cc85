// The detection window: the RIP query and "Detecting Rip" sent to the caller's terminal (and,
// for an ANSI caller whose character set nobody named, the character-set question of
// charset_question.cpp); then two seconds of the clock in which every byte that arrives is
// taken and searched for the answers.
#include <cstddef>
#include <cstring>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/kernel.h"
#include "kit/keybuf.h"
#include "kit/terminal.h"
#include "wall/charset_question.h"
#include "wall/quipwall.h"

namespace {

constexpr std::size_t QUERY_SIZE = 16;  // 15 characters of the terminal's answer and the NUL
constexpr int POLL_MS = 20;             // a pause between polls, so the window does not spin

// The RIP query. ECMA-48 reads '!' as an intermediate byte, so a terminal that follows it
// still holds the sequence open and would take what comes next into it. The erase to the end
// of the line behind it (where nothing stands yet but what the probe drew) closes it everywhere
// without a trace: its ESC begins a new sequence in such a terminal, and one that ended the
// query at '!' simply takes the erase. A RIP terminal has read its query by then and answers
// as before.
constexpr char RIP_QUERY[] = "\x1b[0!\x1b[K";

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
    const bool probing = charset_question_wanted();
    if (probing) ask_charset_question();
    // No RIP terminal speaks UTF-8, and a modern terminal would show the query's leftovers
    // or swallow the first keys behind it.
    if (od_control.od_caller_charset == CHARSET_UTF8) {
        od_printf("Detecting Rip");
        return;
    }
    dostime_t start;
    kit::gettime(&start);
    const int first = start.second;

    // The query goes before the text. Some AVATAR terminals hand an escape sequence they do
    // not know to their ANSI reading and stay in it until that prints a character: the text
    // is that character, so the AVATAR codes after the window are read as AVATAR again.
    od_disp_emu(RIP_QUERY, TRUE);
    od_printf("Detecting Rip");

    kit::CharsetProbe probe;
    char query[QUERY_SIZE] = {};
    std::size_t length = 0;
    bool rip = false;
    for (;;) {
        // The bytes are taken as they came, not as keys: a cursor report reads as a function
        // key with modifiers, and that would hide it.
        od_kernel();
        bool any = false;
        while (kit::key_waiting()) {
            any = true;
            const char c = static_cast<char>(kit::get_char());
            if (od_control.od_last_input != INPUT_REMOTE) continue;  // the sysop's key
            keep_newest(query, length, c);
            // Looked for as each byte comes: cursor reports behind the answer push it out.
            if (std::strstr(query, "RIPSCRIP") != nullptr) rip = true;
            if (probing) probe.feed(static_cast<unsigned char>(c));
        }
        kit::gettime(&start);
        // (second - first) mod 60 reaching 2 is "the second equals first + 2", and a
        // second skipped while the door was held up still ends the window.
        if ((start.second - first + 60) % 60 >= 2) break;
        if (!any) kit::idle_wait(POLL_MS);
    }
    if (rip) od_control.user_rip = TRUE;
    if (probing) settle_charset(probe, rip);
}
