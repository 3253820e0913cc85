// Stored codes and pipe codes. The stored form has no escape for a bar, so every bar in a line
// the wall stores must begin a code; any other bar is written as PLAIN_BAR.
#include "ftn/pipe_codes.h"

#include <cstdio>

#include "kit/stored_code.h"

namespace ftn {

namespace {

constexpr char BAR = '|';
constexpr int FIRST = 1;
constexpr int LAST = 15;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool capital(char c) { return c >= 'A' && c <= 'Z'; }
bool colour_ok(int v) { return v >= FIRST && v <= LAST; }

// Appends to a bounded buffer; the line's writer stops at the first thing that does not fit.
struct Out {
    char* out;
    std::size_t cap;
    std::size_t n = 0;
    std::size_t characters = 0;
    std::size_t most;
    bool last_was_code = false;
    std::size_t last_code_at = 0;

    bool character(char c) {
        if (characters >= most || n + 2 > cap) return false;
        out[n++] = c;
        ++characters;
        last_was_code = false;
        return true;
    }
    void code(int v) {
        if (last_was_code) n = last_code_at;  // two codes side by side: the later one counts
        char text[5];
        const int len = std::snprintf(text, sizeof text, "|%d|", v);
        if (len <= 0 || n + static_cast<std::size_t>(len) + 1 > cap) return;
        last_code_at = n;
        for (int i = 0; i < len; ++i) out[n++] = text[i];
        last_was_code = true;
    }
    void end() {
        if (cap > 0) out[n < cap ? n : cap - 1] = '\0';
    }
};

}  // namespace

std::size_t stored_code_at(std::string_view text, std::size_t at, int& value) {
    // Found as the wall's views find it.
    const std::size_t length = kit::stored_code_span(text, at);
    if (length == 0) return 0;
    // The value is read more strictly than the wall's views read it (as atoi, which takes a
    // sign or a blank): a code from another board counts as a colour only when it is digits
    // alone, so that |+7| or | 7| in a remote line never becomes a colour the sender did not
    // write; such a code is no colour here and is left out or made harmless.
    value = 0;
    for (std::size_t i = at + 1; i < at + length - 1; ++i) {
        if (!digit(text[i])) {
            value = -1;
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return length;
}

std::string pipe_from_stored(std::string_view stored, int& colour) {
    std::string out;
    out.reserve(stored.size() + 8);
    char code[4];
    auto put_code = [&](int v) {
        std::snprintf(code, sizeof code, "|%02d", v);
        out.append(code, 3);
    };
    if (colour_ok(colour)) put_code(colour);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        int v = 0;
        const std::size_t length = stored_code_at(stored, i, v);
        if (length > 0) {
            if (colour_ok(v)) {
                // A code that changes nothing before the next one is left out.
                if (!out.empty() && out.size() >= 3 && out[out.size() - 3] == BAR &&
                    digit(out[out.size() - 2]) && digit(out.back()))
                    out.resize(out.size() - 3);
                put_code(v);
                colour = v;
            }
            i += length - 1;
            continue;
        }
        out.push_back(stored[i] == BAR ? PLAIN_BAR : stored[i]);
    }
    return out;
}

bool stored_from_pipe(std::string_view pipe, char* out, std::size_t cap, std::size_t characters,
                      int* lead) {
    Out o{out, cap, 0, 0, characters};
    bool at_start = true;
    for (std::size_t i = 0; i < pipe.size(); ++i) {
        const char c = pipe[i];
        if (c == BAR && i + 2 < pipe.size() && digit(pipe[i + 1]) && digit(pipe[i + 2])) {
            const int v = (pipe[i + 1] - '0') * 10 + (pipe[i + 2] - '0');
            i += 2;
            if (!colour_ok(v)) continue;
            if (at_start && lead != nullptr) {
                *lead = v;
                continue;
            }
            o.code(v);
            continue;
        }
        if (c == BAR && i + 2 < pipe.size() && capital(pipe[i + 1]) && capital(pipe[i + 2])) {
            i += 2;  // an MCI code: another package's own, meaning nothing here
            continue;
        }
        at_start = false;
        if (!o.character(c == BAR ? PLAIN_BAR : c)) {
            o.end();
            return false;
        }
    }
    o.end();
    return true;
}

void keep_stored(std::string_view stored, char* out, std::size_t cap, std::size_t characters) {
    // Read as the wall reads it: a code of a colour is copied whole, a bar that the wall would
    // take for the start of any other code becomes PLAIN_BAR, and a bar the wall shows as a
    // bar stays one. The copy then reads as the original did, up to where it is cut.
    std::size_t n = 0;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < stored.size() && cap > 0; ++i) {
        int v = 0;
        const std::size_t length = stored_code_at(stored, i, v);
        if (length > 0 && colour_ok(v)) {
            if (n + length + 1 > cap) break;
            for (std::size_t k = 0; k < length; ++k) out[n++] = stored[i + k];
            i += length - 1;
            continue;
        }
        if (shown >= characters || n + 2 > cap) break;
        out[n++] = length > 0 ? PLAIN_BAR : stored[i];
        ++shown;
    }
    if (cap > 0) out[n] = '\0';
}

}  // namespace ftn
