// Terminals and descriptors for the kit: a terminal held in raw mode and a descriptor held
// non-blocking, each put back as it was when the holder goes (or, after a crash, by
// restore_all_held), and what kind a descriptor is.
#pragma once

#include <termios.h>

#include <cstdint>

namespace kit {

bool is_tty(int fd);
bool is_socket(int fd);  // an open socket (SO_TYPE can be read)
bool is_controlling_terminal(int fd);  // this process's (a descriptor of /dev/tty is one)
// Both are terminals and the same one: the same device, or both this process's controlling
// terminal (a descriptor of /dev/tty is one).
bool same_terminal(int a, int b);

// A terminal in raw mode: bytes in as typed (no echo, no signals from keys, no flow control),
// bytes out as sent. The settings found are put back by restore() and by the destructor.
class RawMode {
public:
    RawMode() = default;
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Saves fd's settings and makes it raw; baud 0 keeps the speed. False when fd is no
    // terminal (nothing is held then).
    bool enter(int fd, std::uint32_t baud = 0, bool ignore_modem_lines = false);
    void restore();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    int slot_ = -1;  // in the table restore_all_held reads
    termios saved_{};
};

// A descriptor switched to non-blocking for as long as it is held.
class NonBlocking {
public:
    NonBlocking() = default;
    ~NonBlocking() { restore(); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

    bool enter(int fd);
    void restore();

private:
    int fd_ = -1;
    int slot_ = -1;
    int saved_ = 0;
};

// Puts back every terminal and descriptor still held, the last held first, without the
// holders (whose destructors never run after a crash). Async-signal-safe: only tcsetattr and
// fcntl on a fixed table.
void restore_all_held();

}  // namespace kit
