// The connect-back line: the door connects to the port a BBS listens on for it and takes the
// connection as the caller's line, raw (the BBS has already translated the caller's protocol).
// Only numeric loopback addresses, and those the sysop names with ConnectAddress, are taken.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kit/control.h"
#include "kit/line_kinds.h"

namespace kit {

namespace {

// Long enough for a listener on a busy machine, short enough that a BBS node does not hang
// on an address where nothing answers.
constexpr int CONNECT_TIMEOUT_MS = 10000;

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

bool parse_host(std::string_view text, Address& out) {
    char host[INET6_ADDRSTRLEN + 1];
    if (text.empty() || text.size() >= sizeof host) return false;
    std::memcpy(host, text.data(), text.size());
    host[text.size()] = '\0';
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (inet_pton(AF_INET, host, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        out.length = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, host, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        out.length = sizeof *v6;
        return true;
    }
    return false;
}

// "1.2.3.4:PORT" or "[v6]:PORT"; the port 1 to 65535 in decimal.
bool parse_target(std::string_view text, Address& out) {
    std::size_t colon;
    std::string_view host;
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        colon = close + 1;
        if (!parse_host(host, out) || out.storage.ss_family != AF_INET6) return false;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        host = text.substr(0, colon);
        if (!parse_host(host, out) || out.storage.ss_family != AF_INET) return false;
    }
    std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.front() == '0') return false;
    unsigned port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 65535) return false;
    const std::uint16_t wire = htons(static_cast<std::uint16_t>(port));
    if (out.storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&out.storage)->sin_port = wire;
    else
        reinterpret_cast<sockaddr_in6*>(&out.storage)->sin6_port = wire;
    return true;
}

bool same_host(const Address& a, const Address& b) {
    if (a.storage.ss_family != b.storage.ss_family) return false;
    if (a.storage.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&a.storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&b.storage)->sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&a.storage)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&b.storage)->sin6_addr, sizeof(in6_addr)) == 0;
}

bool loopback(const Address& a) {
    if (a.storage.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&a.storage)->sin_addr.s_addr) >> 24) == 127;
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&a.storage)->sin6_addr);
}

// Loopback, or an address the sysop's configuration names.
bool allowed(const Address& target) {
    if (loopback(target)) return true;
    for (const auto& entry : od_control.od_connect_allow) {
        Address named;
        if (entry[0] && parse_host(entry, named) && same_host(named, target)) return true;
    }
    return false;
}

// Connects within the time limit; the error number on failure (ETIMEDOUT when it ran out).
int connect_within(int fd, const Address& target) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, CONNECT_TIMEOUT_MS);
    while (r < 0 && errno == EINTR);
    if (r == 0) return ETIMEDOUT;
    if (r < 0) return errno;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

}  // namespace

int connect_back(const char* target_text, char* why, std::size_t cap) {
    Address target;
    if (!parse_target(target_text, target)) {
        std::snprintf(why, cap,
                      "The connect-back address %.60s is not ADDRESS:PORT (127.0.0.1:2000, [::1]:2000).",
                      target_text);
        return -1;
    }
    if (!allowed(target)) {
        std::snprintf(why, cap,
                      "The connect-back address %.60s is not loopback, nor named by ConnectAddress.",
                      target_text);
        return -1;
    }
    int fd = ::socket(target.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = fd < 0 ? errno : connect_within(fd, target);
    if (error != 0) {
        if (fd >= 0) ::close(fd);
        std::snprintf(why, cap, "Unable to connect back to the BBS at %.60s (%s).", target_text,
                      std::strerror(error));
        return -1;
    }
    // Blocking again: the line makes its descriptor non-blocking for as long as it lives.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace kit
