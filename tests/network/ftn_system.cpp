// The loopback FTN systems: configuration files, the mailer's process, bounded runs.
#include "tests/network/ftn_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace network {

namespace {

// Runs FTN nodes as real binkd and crashmail processes, each inside its own temporary directory.
// The constructor picks a port, add_peer copies a peer's address and port, and configure writes
// both programs' settings from that list, so the peers must be added before it and the mailer
// started after it. Short jobs such as a toss or a poll go through run, which forks, waits with a
// limit and collects the output. The mailer is a long-lived child instead, tracked by binkd_pid_.
// Whether mail is still waiting is read from the flow file in the outbound directory, not from a
// program's exit status.
constexpr const char* PASSWORD = "quip";
constexpr const char* DOMAIN = "testnet";

// The order of the candidates is the order of preference. An empty result means none can be
// executed, which SetUp of the tests turns into a skip.
std::string find(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates)
        if (::access(c.c_str(), X_OK) == 0) return c;
    return {};
}

// Probes with a real TCP connection, closed at once, so the mailer sees a brief caller that says
// nothing. A refused connection means no server is there yet.
bool listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A file that can't be opened reads as an empty string, so log() works before the programs have
// written anything.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child that dies with the test: the mailer must never outlive it.
[[noreturn]] void exec_child(const std::string& dir, const std::vector<std::string>& args, int out_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child leaves with _exit, not exit, so it doesn't run the test process's exit handlers or
    // flush its copied stdio buffers a second time. 126 marks a missing directory, 127 a program
    // that couldn't be started.
    if (::chdir(dir.c_str()) != 0) _exit(126);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(out_fd, 2);
    // execv wants mutable pointers but leaves the strings alone. The pointers borrow from args,
    // which stays in place until the process image is replaced.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
}

// Waits for pid at most ms; kills it past that. True when it ended by itself.
bool wait_or_kill(pid_t pid, int ms, int& status) {
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        // An interrupted waitpid just goes round again. Other errors, such as a pid that is no
        // child of ours, end the wait without sending a signal.
        if (r < 0 && errno != EINTR) return false;
        // The deadline is looked at after waitpid, so a child that has already ended counts as
        // finished even when ms is 0.
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

}  // namespace

std::string binkd_program() { return find({"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"}); }
std::string crashmail_program() { return find({"/usr/bin/crashmail", "/usr/local/bin/crashmail"}); }

int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // sin_port stays 0, which asks the kernel to pick an unused port; getsockname then tells which
    // one it chose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

Run run(const std::string& dir, const std::vector<std::string>& args, int seconds) {
    Run r;
    // The output goes to a file, not a pipe, so a talkative child can't block on a full pipe while
    // the parent only waits. The name is unlinked right away and the space is freed at the last
    // close.
    char name[] = "/tmp/qw-run.XXXXXX";
    const int out = ::mkostemp(name, O_CLOEXEC);
    if (out < 0) return r;
    ::unlink(name);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::fcntl(out, F_SETFD, 0);
        exec_child(dir, args, out);
    }
    // When fork fails neither branch runs, and the caller gets finished false, status -1 and no
    // output.
    if (pid > 0) {
        int status = 0;
        r.finished = wait_or_kill(pid, seconds * 1000, status);
        // A child ended by its own signal is finished yet has status -1, so callers check both
        // fields. A program that couldn't be executed shows up as finished with 127.
        r.status = r.finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The child wrote through the same open file, which shares its offset with the parent, so the
    // offset stands at the end and must go back to 0 before reading.
    std::string text;
    char buf[4096];
    ssize_t n;
    ::lseek(out, 0, SEEK_SET);
    while ((n = ::read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(out);
    r.output = std::move(text);
    return r;
}

FtnSystem::FtnSystem(std::string name, std::string address, std::string area)
    : name_(std::move(name)), address_(std::move(address)), area_(std::move(area)), temp_("quipwall-ftn"),
      dir_(temp_.path()) {
    // The lower-case copy names the JAM files in jam_base(). The cast matters because tolower is
    // undefined for negative char values.
    for (const char c : area_) area_lower_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Without a directory the port stays 0 and ok() reports false; callers check that before
    // configuring.
    if (!temp_.ok()) return;
    for (const char* sub : {"in", "insecure", "tmp-in", "out", "tmp", "packets", "msg", "local"})
        fs::create_directories(dir_ + "/" + sub);
    port_ = free_port();
}

// The body runs before the members are destroyed, so the mailer has stopped before temp_ goes.
FtnSystem::~FtnSystem() { stop_mailer(); }

// The port is copied now, which works before the peer's mailer runs because its constructor has
// already chosen it.
void FtnSystem::add_peer(const FtnSystem& peer) { peers_.push_back({peer.address_, peer.port_}); }

void FtnSystem::configure() {
    // Both files are rewritten from scratch on each call and are complete on return, when the two
    // streams close.
    std::ofstream b(binkd_cfg());
    b << "domain " << DOMAIN << " " << outbound_dir() << " 99\n"
      << "address " << address_ << "@" << DOMAIN << "\n"
      << "sysname \"Board " << name_ << "\"\n"
      << "sysop \"Sysop " << name_ << "\"\n"
      << "location \"Loopback\"\n"
      << "nodeinfo 115200,TCP,BINKP\n"
      << "log " << dir_ << "/binkd.log\n"
      << "loglevel 4\n"
      << "conlog 0\n"
      << "pid-file " << dir_ << "/binkd.pid\n"
      << "inbound " << inbound_dir() << "\n"
      << "inbound-nonsecure " << dir_ << "/insecure\n"
      << "temp-inbound " << dir_ << "/tmp-in\n"
      // Only loopback, on this test's port: never every address, as the packaged service.
      << "listen 127.0.0.1:" << port_ << "\n"
      << "bindaddr 127.0.0.1\n"
      << "try 1\n"
      << "hold 1s\n"
      << "call-delay 1\n"
      << "rescan-delay 1\n"
      << "connect-timeout 5\n"
      << "timeout 20\n";
    for (const Peer& p : peers_)
        b << "node " << p.address << "@" << DOMAIN << " 127.0.0.1:" << p.port << " " << PASSWORD << " -\n";

    std::ofstream c(crashmail_prefs());
    c << "SYSOP \"Sysop " << name_ << "\"\n"
      << "LOGFILE \"" << dir_ << "/crashmail.log\"\n"
      << "LOGLEVEL 4\n"
      << "DUPEFILE \"" << dir_ << "/crashmail.dupes\" 200\n"
      << "DUPEMODE KILL\n"
      << "LOOPMODE LOG\n"
      << "DEFAULTZONE 99\n"
      << "INBOUND \"" << inbound_dir() << "\"\n"
      << "OUTBOUND \"" << outbound_dir() << "\"\n"
      << "TEMPDIR \"" << dir_ << "/tmp\"\n"
      << "CREATEPKTDIR \"" << dir_ << "/tmp\"\n"
      << "PACKETDIR \"" << dir_ << "/packets\"\n"
      << "STATSFILE \"" << dir_ << "/crashmail.stats\"\n"
      << "CHECKSEENBY\n"
      << "AKA " << address_ << "\n"
      << "DOMAIN \"" << DOMAIN << "\"\n";
    for (const Peer& p : peers_) c << "NODE " << p.address << " \"\" \"" << PASSWORD << "\"\n";
    c << "AREA \"BAD\" " << address_ << " JAM \"" << dir_ << "/msg/bad\"\n"
      << "AREA \"" << area_ << "\" " << address_ << " JAM \"" << jam_base() << "\"\n";
    // EXPORT lines belong to the AREA before them, so these must stay directly after the echo's
    // line and not follow BAD.
    for (const Peer& p : peers_) c << "EXPORT " << p.address << "\n";
}

bool FtnSystem::start_mailer() {
    // A second start while a mailer is recorded launches nothing.
    if (binkd_pid_ > 0) return true;
    // Appending keeps the output of earlier starts, so log() shows them all.
    const int out = ::open((dir_ + "/binkd.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::fcntl(out, F_SETFD, 0);
        // With -s binkd only answers calls; outgoing calls are made by the separate process that
        // poll() starts.
        exec_child(dir_, {binkd_program(), "-s", binkd_cfg()}, out);
    }
    ::close(out);
    if (pid < 0) return false;
    // Recorded before the wait, because stop_mailer needs it if the five seconds run out.
    binkd_pid_ = pid;
    // Listening within five seconds, or the system is stopped again.
    for (int i = 0; i < 250; ++i) {
        if (listening(port_)) return true;
        int status = 0;
        // The mailer ended early and has just been reaped. Clearing the pid keeps stop_mailer from
        // signalling a number the system may have given to another process.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            binkd_pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop_mailer();
    return false;
}

void FtnSystem::stop_mailer() {
    if (binkd_pid_ <= 0) return;
    ::kill(binkd_pid_, SIGTERM);
    int status = 0;
    // SIGTERM gets five seconds to work, then SIGKILL follows. Either way the child is reaped here
    // and leaves no zombie.
    wait_or_kill(binkd_pid_, 5000, status);
    binkd_pid_ = -1;
    // A mailer that was killed leaves its pid file; the next start must not take it for another.
    ::unlink((dir_ + "/binkd.pid").c_str());
}

Run FtnSystem::poll(const FtnSystem& peer) {
    return run(dir_, {binkd_program(), "-p", "-P", peer.address_ + "@" + DOMAIN, binkd_cfg()}, 30);
}

bool FtnSystem::poll_until_sent(const FtnSystem& peer, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With nothing queued this returns true without a call. The result of a call is ignored: only
    // the flow file's disappearance counts as sent.
    while (queued_for(peer)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        poll(peer);
        if (queued_for(peer)) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return true;
}

std::string FtnSystem::flow_file(const std::string& address) const {
    unsigned zone = 0, net = 0, node = 0;
    if (std::sscanf(address.c_str(), "%u:%u/%u", &zone, &net, &node) != 3) return {};
    char name[32];
    // 99:1/200 gives "/000100c8.flo": net 1 and node 200 as four hex digits each. The zone isn't
    // part of the name.
    std::snprintf(name, sizeof name, "/%04x%04x.flo", net, node);
    return outbound_dir() + name;
}

bool FtnSystem::queued_for(const FtnSystem& peer) const {
    // An address that doesn't parse gives an empty path, which access rejects, so it counts as
    // nothing queued.
    return ::access(flow_file(peer.address_).c_str(), F_OK) == 0;
}

Run FtnSystem::toss_local() {
    return run(dir_, {crashmail_program(), "SETTINGS", crashmail_prefs(), "TOSSDIR", local_dir(), "NOSECURITY"}, 30);
}

Run FtnSystem::toss_inbound() {
    return run(dir_, {crashmail_program(), "SETTINGS", crashmail_prefs(), "TOSS"}, 30);
}

std::string FtnSystem::log() const {
    return "--- " + name_ + " binkd.log\n" + slurp(dir_ + "/binkd.log") + "--- " + name_ + " binkd.out\n" +
           slurp(dir_ + "/binkd.out") + "--- " + name_ + " crashmail.log\n" + slurp(dir_ + "/crashmail.log");
}

}  // namespace network
