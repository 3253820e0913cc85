// Key sequences: what terminals send for their cursor, editing and function keys (ESC [ ...,
// ESC O ..., the Linux console's ESC [ [ letter), alone or with Shift, Ctrl or Alt, recognised
// a byte at a time and named by the PC keyboard's scan codes.
#pragma once

#include "kit/keys.h"

namespace kit {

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
