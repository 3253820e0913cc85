// The kit's default tables: the configuration keywords, the words of a custom drop-file line
// and the colour words. od_init fills every empty entry of od_control's tables from these.
#include "kit/cfg_words.h"
#include "kit/session.h"

#define OD_CFG_WORD_TEXT(position, text) text,

// The keywords and the custom-line words, in the order of their positions.
const char* const _config_text[OD_CFG_TEXT_COUNT] = {OD_CFG_KEYWORDS(OD_CFG_WORD_TEXT)};

const char* const _config_lines[OD_CFG_LINES_COUNT] = {OD_CFG_LINE_WORDS(OD_CFG_WORD_TEXT)};

#undef OD_CFG_WORD_TEXT

// Order matters: positions 0-9 are colours (8 and 9 repeat 6 and 7), 10 bright, 11 flashing.
const char* const _config_colours[OD_COLOUR_COUNT] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA",
    "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING",
};
