// The caller's line: one interface over local, standard I/O, telnet socket and serial tty lines,
// and the transmit buffer that every byte to the caller passes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kit {

// What a read from the line gave.
enum class ReadResult { data, nothing, carrier_lost };

class Line {
public:
    virtual ~Line() = default;
    // Reads what has arrived without blocking; telnet commands already taken out.
    // Sets n to the number of bytes stored (0 for nothing).
    virtual ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) = 0;
    // True when the last read took all it was asked for, so that more may be waiting.
    virtual bool more_waiting() const { return false; }
    // Writes all of buf, waiting (in poll) for a slow reader; false when carrier is lost.
    virtual bool write(const unsigned char* buf, std::size_t n) = 0;
    // True while the caller is connected.
    virtual bool carrier() = 0;
    // Drops the caller (DTR down, shutdown, close).
    virtual void hangup() = 0;
    // Discards received bytes that were not read yet.
    virtual void purge_input() {}
    // Discards bytes written but not yet sent to the caller, where the line can take them back
    // (a terminal's output queue); a socket's queue is kept short instead.
    virtual void purge_output() {}
    // The descriptor to wait on for input, -1 for none (local line).
    virtual int input_fd() const = 0;
    // The descriptor to wait on for output space, -1 for none.
    virtual int output_fd() const { return input_fd(); }
    // How often a waiting kernel must look at carrier, in milliseconds; 0 when a lost carrier
    // wakes the wait by itself (end of input, a hang-up seen by poll).
    virtual int carrier_poll_ms() const { return 0; }
};

// The line in use (none before od_init, and in local sessions a local line that drops output).
void line_install(std::unique_ptr<Line> line);
Line* line_current();

// Transmit buffer (od_com_tx_buf bytes, 1024 by default): bytes wait here until it is full,
// until the next wait for input, or until od_exit.
void tx_send(const unsigned char* buf, std::size_t n);
void tx_send_byte(unsigned char c);
void tx_flush();            // hands the buffer to the line
// Hands the buffer to the line up to its last whole character or code; the rest waits for the
// bytes that complete it (more output is coming).
void tx_flush_whole();
void tx_purge();            // drops what is queued, here and in the line where it can
bool tx_empty();
std::uint64_t tx_total();   // bytes handed to tx_send since the start, sent or not
void tx_drain();            // flushes and waits until the line has taken everything
// When the oldest byte now in the transmit buffer was queued (kit::now_ms()); 0 when empty.
std::uint64_t tx_queued_since();
// How many times the transmit buffer has been handed to the line.
std::uint64_t tx_writes();

}  // namespace kit
