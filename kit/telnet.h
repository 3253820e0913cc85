// Telnet on a socket line: the commands and option negotiation taken out of what the caller
// sends (state kept across reads), the answers to send back, and the doubling of 0xFF on the
// way out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kit {

namespace telnet {
constexpr unsigned char SE = 240, NOP = 241, SB = 250, WILL = 251, WONT = 252, DO = 253,
                        DONT = 254, IAC = 255;
constexpr unsigned char OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24, OPT_NAWS = 31;
}  // namespace telnet

class Telnet {
public:
    // Queues what the door asks for when it takes the connection over: we echo, no go-ahead,
    // eight bits both ways.
    void start();

    // Takes the telnet commands out of in[0..n) and stores the caller's bytes in out (which
    // needs room for n bytes: nothing grows). CR LF and CR NUL give one CR. Returns the number
    // of bytes stored.
    std::size_t filter(const unsigned char* in, std::size_t n, unsigned char* out);

    // Puts in[0..n) on the wire form into out (cap >= 2): 0xFF doubled, and a NUL after a CR
    // that no LF follows when the caller refused binary mode. Sets used to the number of
    // input bytes taken; returns the number of bytes stored.
    std::size_t encode(const unsigned char* in, std::size_t n, unsigned char* out,
                       std::size_t cap, std::size_t& used) const;

    // Answers waiting to be sent, in order; drop_replies(k) takes the first k away.
    const unsigned char* replies() const { return reply_.data(); }
    std::size_t reply_count() const { return reply_n_; }
    void drop_replies(std::size_t k);

    bool we_do(unsigned char option) const { return opt_[option].us.on; }
    bool they_do(unsigned char option) const { return opt_[option].them.on; }

private:
    enum class State : std::uint8_t { data, iac, will, wont, do_, dont, sb, sb_iac };
    struct Side {
        bool on = false;     // the option is in force in this direction
        bool asked = false;  // we asked for a change and wait for the answer
    };
    struct Option {
        Side us;    // door to caller (WILL/WONT from us)
        Side them;  // caller to door (DO/DONT from us)
    };
    static constexpr std::size_t max_subneg = 256;  // a subnegotiation longer than this is broken

    void command(unsigned char c);
    void negotiate(State verb, unsigned char option);
    void asked_on(Side& side, bool supported, unsigned char yes, unsigned char no,
                  unsigned char option);
    void asked_off(Side& side, unsigned char no, unsigned char option);
    void queue(unsigned char verb, unsigned char option);

    State state_ = State::data;
    bool after_cr_ = false;
    bool binary_refused_ = false;
    std::size_t subneg_len_ = 0;
    std::array<Option, 256> opt_{};
    std::array<unsigned char, 384> reply_{};
    std::size_t reply_n_ = 0;
};

}  // namespace kit
