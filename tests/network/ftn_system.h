// Two or more FTN systems on loopback for the echomail tests: each a temporary directory with
// Debian's binkd (the mailer, listening on 127.0.0.1 on a free port, with this test's own
// configuration) and crashmail (the tosser, filling a JAM area). Every program run here is
// waited for a bounded time and killed past it; the mailer stops with its system, and with the
// test process should that die first.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/temp_dir.h"

namespace network {

// Where Debian puts the two programs, or empty when one is missing.
std::string binkd_program();
std::string crashmail_program();

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int free_port();

struct Run {
    bool finished = false;  // within the wait (false: killed)
    int status = -1;        // the exit status when it finished
    std::string output;     // standard output and error together
};
// Runs program with args in dir, at most seconds long.
Run run(const std::string& dir, const std::vector<std::string>& args, int seconds);

class FtnSystem {
public:
    // A system named name ("a") with address ("99:1/100"); the echo is area, linked to every
    // peer added before configure().
    FtnSystem(std::string name, std::string address, std::string area);
    ~FtnSystem();
    FtnSystem(const FtnSystem&) = delete;
    FtnSystem& operator=(const FtnSystem&) = delete;

    bool ok() const { return temp_.ok(); }
    void add_peer(const FtnSystem& peer);
    // Writes binkd.cfg and crashmail.prefs for the peers added.
    void configure();

    // The mailer's server, listening until stop_mailer (or the end).
    bool start_mailer();
    void stop_mailer();
    bool mailer_running() const { return binkd_pid_ > 0; }
    // One call of the peer: sends what the tosser queued for it, takes what it has for us.
    Run poll(const FtnSystem& peer);
    // Calls the peer again and again until nothing is queued for it any more (its flow file
    // in the outbound is gone), at most seconds long.
    bool poll_until_sent(const FtnSystem& peer, int seconds);
    // Whether the outbound holds mail for the peer.
    bool queued_for(const FtnSystem& peer) const;
    // crashmail TOSSDIR on the directory where the door leaves its packets.
    Run toss_local();
    // crashmail TOSS of what the mailer received.
    Run toss_inbound();

    const std::string& dir() const { return dir_; }
    const std::string& address() const { return address_; }
    int port() const { return port_; }
    std::string local_dir() const { return dir_ + "/local"; }
    std::string inbound_dir() const { return dir_ + "/in"; }
    std::string outbound_dir() const { return dir_ + "/out"; }
    std::string jam_base() const { return dir_ + "/msg/" + area_lower_; }
    std::string binkd_cfg() const { return dir_ + "/binkd.cfg"; }
    std::string crashmail_prefs() const { return dir_ + "/crashmail.prefs"; }
    std::string log() const;  // both programs' logs, for a failing test's message

private:
    std::string name_;
    std::string address_;
    std::string area_;
    std::string area_lower_;
    harness::TempDir temp_;
    std::string dir_;
    int port_ = 0;
    pid_t binkd_pid_ = -1;
    struct Peer {
        std::string address;
        int port;
    };
    // The outbound flow file of address (zone 99, the domain's own): NNNNnnnn.flo in hex.
    std::string flow_file(const std::string& address) const;
    std::vector<Peer> peers_;
};

}  // namespace network
