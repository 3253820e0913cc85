// The kinds of caller's line: local, standard I/O, telnet socket, connect-back and serial tty,
// made at start-up once the drop file has said how the caller is connected.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kit/line.h"
#include "kit/telnet.h"
#include "kit/tty.h"

namespace kit {

// A local session: nothing to read, output dropped, always connected.
std::unique_ptr<Line> make_local_line();

// Descriptors held non-blocking while the line lives: standard I/O, and the base of the
// socket and serial lines. Carrier is lost at end of input, a read or write error, or hang-up.
class FdLine : public Line {
public:
    FdLine(int in_fd, int out_fd);
    ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override;
    bool write(const unsigned char* buf, std::size_t n) override;
    bool more_waiting() const override { return filled_; }
    bool carrier() override { return !lost_; }
    void hangup() override;  // closes both descriptors
    void purge_input() override;
    void purge_output() override;
    int input_fd() const override { return in_; }
    int output_fd() const override { return out_; }

protected:
    // What the line takes now, out of n bytes to send: all of them, or (a line that holds its
    // queue short) fewer, and how long to wait when it takes none, or too few to end on a whole
    // character or code.
    struct Room {
        std::size_t bytes;
        int wait_ms;
    };
    virtual Room send_room(std::size_t n) { return {n, 0}; }
    ReadResult read_raw(unsigned char* buf, std::size_t cap, std::size_t& n);
    bool write_raw(const unsigned char* buf, std::size_t n);  // all of it, or false
    void close_fds();  // puts the descriptors back as they were, then closes them

    int in_;
    int out_;
    bool lost_ = false;
    bool filled_ = false;  // the last read took all it asked for
    bool socket_ = false;  // writes use send without SIGPIPE
    std::uint64_t sent_ = 0;  // bytes the descriptor has taken

private:
    NonBlocking in_nb_;
    NonBlocking out_nb_;
};

// Standard I/O: fd 0 in, fd 1 out.
std::unique_ptr<Line> make_stdio_line();

// A socket connection taken as it is: the connect-back line, on which the BBS has already
// translated the caller's protocol, and the base of the telnet line. What it queues for the
// caller is held to about a second of the caller's speed, so that Stop, Pause and the kernel's
// notices reach the caller within it: on TCP, what the connection has not yet sent or had
// acknowledged, against a second at the drop file's rate or at the rate the line shows while
// it is the one that holds output up, whichever is slower; on another kind of socket, the size
// of its send queue, at the drop file's rate. A TCP line sends each write at once
// (TCP_NODELAY): the caller's echo and a screen's last bytes do not wait for an
// acknowledgement of the ones before.
class RawSocketLine : public FdLine {
public:
    explicit RawSocketLine(int fd);
    void hangup() override;  // shutdown, close
    std::size_t queue_bound() const { return bound_; }  // bytes; 0 for none

protected:
    Room send_room(std::size_t n) override;

private:
    void measure(std::size_t held);

    std::size_t bound_ = 0;
    std::size_t most_bound_ = 0;       // a second at the drop file's rate
    std::size_t bytes_per_second_ = 0;  // the caller's speed as far as known
    // Since when the door has kept the connection busy, and how many bytes it had then had
    // acknowledged; the last look at it.
    std::uint64_t busy_from_ = 0;
    std::uint64_t acked_then_ = 0;
    bool looked_ = false;
    std::uint64_t last_look_ = 0;
    std::uint64_t held_at_look_ = 0;  // what the connection then held
    std::uint64_t sent_at_look_ = 0;  // sent_ then
};

// Connects to the BBS's listener at target ("127.0.0.1:PORT", "[::1]:PORT"): numeric addresses
// only, loopback or named by the sysop (od_connect_allow). Returns the connected socket, or -1
// with the reason for the sysop in why.
int connect_back(const char* target, char* why, std::size_t cap);

// A telnet connection on an inherited socket; the door's wishes (echo, no go-ahead, binary)
// are sent when it is made.
class SocketLine : public RawSocketLine {
public:
    explicit SocketLine(int fd);
    ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override;
    bool write(const unsigned char* buf, std::size_t n) override;
    const Telnet& telnet() const { return tn_; }

private:
    void send_replies();

    Telnet tn_;
    bool writing_ = false;
    std::array<unsigned char, 2048> raw_{};
    std::array<unsigned char, 8192> wire_{};
};

// A serial tty, raw at baud (kept when no standard rate): carrier from DCD where the modem
// lines can be read, else present until hang-up or end of input. An owned descriptor is
// closed when the line goes.
class SerialLine : public FdLine {
public:
    SerialLine(int fd, bool owned, std::uint32_t baud);
    ~SerialLine() override;
    bool carrier() override;
    void hangup() override;  // DTR down until DCD goes, at most 5 s
    // DCD is read, not waited on: a wait looks at it every second where it can be read.
    int carrier_poll_ms() const override { return modem_lines_ ? 1000 : 0; }

private:
    bool owned_;
    bool modem_lines_ = false;
    RawMode raw_;
};

// Opens a terminal device, a serial line's or the sysop's console, non-blocking and without
// making it the controlling terminal; -1 when it cannot be opened or is no terminal.
int open_serial_device(const char* path);

}  // namespace kit
