// The character-set question the detection window (ripdetect.cpp) also carries: an ANSI
// caller whose character set nobody named is asked where its cursor stands before and after a
// character that takes one column in UTF-8 and two in the PC set; the answer settles the set.
#pragma once

#include "kit/charset_probe.h"

// Asked only of an ANSI caller on a line whose character set is not settled by the UTF8 word
// or CallerCharset, whose drop file does not already say RIP, and whose cursor stands at the
// start of a line (as it does after the clear), where the question ends and "Detecting Rip"
// is written over what it drew.
bool charset_question_wanted();

// The question, to the caller's terminal only: the sysop's screen has nothing to take back.
void ask_charset_question();

// After the window: an answer that reads as UTF-8 from a caller who is no RIP caller makes
// the session UTF-8. The translation holds nothing for a caller in the PC set, so from here
// on the caller's bytes are translated both ways.
void settle_charset(const kit::CharsetProbe& probe, bool rip);
