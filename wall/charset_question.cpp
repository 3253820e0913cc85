// The character-set question of the detection window: whether to ask, the asking, the answer.
#include "wall/charset_question.h"

#include "door/doorkit.h"
#include "kit/screen.h"
#include "kit/terminal.h"

bool charset_question_wanted() {
    text_info at{};
    phys_gettextinfo(&at);
    return od_control.baud != 0 && od_control.od_caller_charset == CHARSET_CP437 &&
           !od_control.od_no_charset_probe && !od_control.user_rip &&
           kit::caller_terminal() == kit::Terminal::ansi && at.curx == 1;
}

void ask_charset_question() {
    od_disp(kit::CharsetProbe::QUESTION, sizeof kit::CharsetProbe::QUESTION - 1, FALSE);
}

void settle_charset(const kit::CharsetProbe& probe, bool rip) {
    if (!rip && probe.utf8()) od_control.od_caller_charset = CHARSET_UTF8;
}
