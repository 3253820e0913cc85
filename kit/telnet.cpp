// The telnet state machine of socket lines: input filtering, negotiation answers that never
// loop, and the output encoding.
#include "kit/telnet.h"

#include <cstring>

namespace kit {

using namespace telnet;

namespace {
// What the door takes on in each direction; everything else is refused.
bool supported_us(unsigned char option) {
    return option == OPT_ECHO || option == OPT_SGA || option == OPT_BINARY;
}
bool supported_them(unsigned char option) {
    return option == OPT_SGA || option == OPT_BINARY || option == OPT_NAWS || option == OPT_TTYPE;
}
}  // namespace

void Telnet::start() {
    for (unsigned char option : {OPT_ECHO, OPT_SGA, OPT_BINARY}) {
        Side& us = opt_[option].us;
        if (us.on || us.asked) continue;
        us.asked = true;
        queue(WILL, option);
    }
    for (unsigned char option : {OPT_SGA, OPT_BINARY}) {
        Side& them = opt_[option].them;
        if (them.on || them.asked) continue;
        them.asked = true;
        queue(DO, option);
    }
}

void Telnet::queue(unsigned char verb, unsigned char option) {
    // A peer that floods requests loses answers rather than memory.
    if (reply_n_ + 3 > reply_.size()) return;
    reply_[reply_n_++] = IAC;
    reply_[reply_n_++] = verb;
    reply_[reply_n_++] = option;
}

void Telnet::drop_replies(std::size_t k) {
    if (k >= reply_n_) {
        reply_n_ = 0;
        return;
    }
    std::memmove(reply_.data(), reply_.data() + k, reply_n_ - k);
    reply_n_ -= k;
}

// Answers only requests that change an option's state, and never answers an answer to our
// own request: two sides following these rules cannot loop.
void Telnet::asked_on(Side& side, bool supported, unsigned char yes, unsigned char no,
                      unsigned char option) {
    if (!supported) {
        if (!side.asked) queue(no, option);
    } else if (!side.on && !side.asked) {
        queue(yes, option);
    }
    side.on = supported;
    side.asked = false;
}

void Telnet::asked_off(Side& side, unsigned char no, unsigned char option) {
    if (side.on && !side.asked) queue(no, option);
    side.on = false;
    side.asked = false;
}

void Telnet::negotiate(State verb, unsigned char option) {
    Option& o = opt_[option];
    switch (verb) {
    case State::do_:
        asked_on(o.us, supported_us(option), WILL, WONT, option);
        if (option == OPT_BINARY) binary_refused_ = false;
        break;
    case State::dont:
        asked_off(o.us, WONT, option);
        if (option == OPT_BINARY) binary_refused_ = true;
        break;
    case State::will:
        asked_on(o.them, supported_them(option), DO, DONT, option);
        break;
    case State::wont:
        asked_off(o.them, DONT, option);
        break;
    default:
        break;
    }
}

// The byte after IAC (other than IAC itself).
void Telnet::command(unsigned char c) {
    switch (c) {
    case WILL: state_ = State::will; break;
    case WONT: state_ = State::wont; break;
    case DO: state_ = State::do_; break;
    case DONT: state_ = State::dont; break;
    case SB:
        state_ = State::sb;
        subneg_len_ = 0;
        break;
    default:
        break;  // two-byte commands (NOP, GA, AYT, ...) and a stray SE: nothing to do
    }
}

std::size_t Telnet::filter(const unsigned char* in, std::size_t n, unsigned char* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = in[i];
        switch (state_) {
        case State::data:
            if (c == IAC) {
                state_ = State::iac;
                break;
            }
            if (after_cr_ && (c == '\n' || c == 0)) {
                after_cr_ = false;
                break;
            }
            after_cr_ = c == '\r';
            out[k++] = c;
            break;
        case State::iac:
            state_ = State::data;
            if (c == IAC) {
                after_cr_ = false;
                out[k++] = IAC;
            } else {
                command(c);
            }
            break;
        case State::will:
        case State::wont:
        case State::do_:
        case State::dont:
            negotiate(state_, c);
            state_ = State::data;
            break;
        case State::sb:
            // Window sizes and terminal names are advisory: the door reads neither.
            if (c == IAC) state_ = State::sb_iac;
            else if (++subneg_len_ > max_subneg) state_ = State::data;
            break;
        case State::sb_iac:
            if (c == SE) state_ = State::data;
            else if (c == IAC) state_ = ++subneg_len_ > max_subneg ? State::data : State::sb;
            else {
                state_ = State::data;  // a command inside: the subnegotiation lost its end
                command(c);
            }
            break;
        }
    }
    return k;
}

std::size_t Telnet::encode(const unsigned char* in, std::size_t n, unsigned char* out,
                           std::size_t cap, std::size_t& used) const {
    std::size_t k = 0;
    std::size_t i = 0;
    for (; i < n && k + 2 <= cap; ++i) {
        unsigned char c = in[i];
        out[k++] = c;
        if (c == IAC) out[k++] = IAC;
        else if (c == '\r' && binary_refused_ && (i + 1 == n || in[i + 1] != '\n')) out[k++] = 0;
    }
    used = i;
    return k;
}

}  // namespace kit
