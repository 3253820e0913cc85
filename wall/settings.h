// The wall's own keywords in QUIPWALL.CFG, one table: each keyword's name, the kind of value it
// takes, its bounds, its default and the setting it fills, read by one reader. A value the
// reader does not take keeps the setting in force and is told in the start-up log.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ftn/address.h"
#include "ftn/remote_text.h"

enum class KeywordKind {
    count,     // a number as atoi reads it, its low 16 bits (MAXMESSAGES, NOPOST)
    number,    // a whole number from 0 to the bound, nothing else on the line
    yes_no,    // read_yes_no's grammar
    text,      // a path or a name, taken only whole: shorter than the bound
    word,      // as text, and one word
    address,   // an FTN address
    charset,   // one of the sets a post goes out in: CP437 or UTF-8
    list,      // one more entry of a list, taken whole (shorter than the bound)
};

// A value as the reader read it for its keyword's kind.
struct KeywordValue {
    long number = 0;
    bool yes = false;
    std::string_view text;
    ftn::Address address;
    ftn::Charset charset = ftn::Charset::cp437;
};

struct WallKeyword {
    const char* name;        // as the sysop writes it; any case is read
    KeywordKind kind;
    unsigned bound;          // number: the largest taken; text, word, list: the field with its NUL
    const char* fallback;    // the default, written as the keyword takes it ("" none)
    bool (*fill)(const KeywordValue&);  // false when there is no room (a full list)
};

std::span<const WallKeyword> wall_keywords();

// One keyword of the wall's (upper case, as the configuration reader hands them over) with its
// value; false for any other keyword.
bool wall_keyword(const char* keyword, const char* value);
