// Key sequences: what terminals send for their cursor, editing and function keys (ESC [ ...,
// ESC O ..., the Linux console's ESC [ [ letter), alone or with Shift, Ctrl or Alt, recognised
// a byte at a time and named by the PC keyboard's scan codes; and Alt with a character, ESC
// and the character sent together.
#pragma once

#include "kit/keys.h"

namespace kit {

// How soon after ESC its next byte must arrive to have come with it. Terminals of the xterm
// kind send Alt and a letter as ESC and the letter at once, which arrive in one read (or, on a
// slow serial line, a byte's time apart, 8 ms at 1200 bps); a person's next key comes tens of
// milliseconds after the last at the least.
constexpr int ALT_KEY_MS = 15;

// Alt held with the character c, sent as ESC c: the PC's scan code of Alt and that key (Alt-A
// 30, Alt-Q 16, Alt-1 120, Alt-0 129, Alt-- 130, Alt-= 131; a capital as its small letter),
// SCAN_UNKNOWN for another printable character, 0 for a control byte or DEL, which make no Alt
// key: ESC is then a key of its own.
unsigned char alt_scan(unsigned char c);
// Whether a scan code is one of Alt and a letter or digit.
bool is_alt_scan(unsigned char scan);

class KeySequence {
public:
    enum class Step {
        more,    // the sequence may go on: feed the next byte
        key,     // a whole sequence, this byte its last: scan() names the key
        alone,   // no sequence: the ESC was a key of its own, and this byte is not part of it
        broken,  // a sequence cut short by this byte, which is not part of it
    };

    // Starts over, just after an ESC.
    void reset() { *this = KeySequence{}; }
    // The next byte after the ESC.
    Step feed(unsigned char byte);
    // Past ESC [ or ESC O: whatever follows belongs to the sequence.
    bool started() const { return state_ != State::escape; }
    // The PC scan code of the key once feed said key, with Alt added when alt_held (an ESC
    // sent before the sequence). Shift, Ctrl and Alt give the PC's codes for them (Alt-Up 152,
    // Ctrl-Left 115, Shift-F1 84); a key the PC has no such code for keeps its own.
    unsigned char scan(bool alt_held = false) const;

private:
    enum class State { escape, csi, linux_fkey, ss3 };
    State state_ = State::escape;
    bool first_ = true;   // no byte after the introducer yet
    bool odd_ = false;    // a form no key sends (private marker, intermediates, sub-parameters)
    int params_[2] = {0, 0};
    int count_ = 0;       // parameters begun
    int key_ = -1;        // the key once known, an index of the key table; -1 unknown
    int modifiers_ = 0;   // 1 Shift, 2 Alt, 4 Ctrl (as the terminal reports them, less one)

    void finish(unsigned char final);
};

}  // namespace kit
