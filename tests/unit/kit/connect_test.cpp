// The connect-back start's address: numeric ADDRESS:PORT only, loopback or named by the sysop,
// and a connection made to the listener that is there (or the reason there is none).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "door/doorkit.h"
#include "kit/line_kinds.h"

namespace {

// A listener on a free port of the given address (family AF_INET or AF_INET6).
struct Listener {
    int fd = -1;
    int port = 0;
    Listener(int family, const char* address) {
        sockaddr_storage s{};
        socklen_t len = 0;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&s);
            a->sin_family = AF_INET;
            inet_pton(AF_INET, address, &a->sin_addr);
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&s);
            a->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &a->sin6_addr);
            len = sizeof *a;
        }
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&s), len) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0) {
            if (fd >= 0) ::close(fd);
            fd = -1;
            return;
        }
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&s)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&s)->sin6_port);
    }
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

class ConnectBack : public ::testing::Test {
protected:
    void SetUp() override { od_control = od_control_t{}; }
    void TearDown() override { od_control = od_control_t{}; }
    // The descriptor connect_back gives (closed again), or -1 with its reason in why.
    int connect(const std::string& target) {
        why.fill('\0');
        int fd = kit::connect_back(target.c_str(), why.data(), why.size());
        if (fd >= 0) ::close(fd);
        return fd;
    }
    std::string reason() const { return why.data(); }
    std::array<char, 200> why{};
};

TEST_F(ConnectBack, OnlyANumericAddressAndAPortOf1To65535AreTaken) {
    for (const char* bad : {"", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:02000",
                            "127.0.0.1:20x", "127.0.0.1:123456", "localhost:2000", "127.1:2000", "::1:2000",
                            "[::1]2000", "[::1]:", "[127.0.0.1]:2000", "[::1:2000", " 127.0.0.1:2000"}) {
        SCOPED_TRACE(bad);
        EXPECT_LT(connect(bad), 0);
        EXPECT_EQ(reason(), "The connect-back address " + std::string(bad) +
                                " is not ADDRESS:PORT (127.0.0.1:2000, [::1]:2000).");
    }
}

TEST_F(ConnectBack, LoopbackIsConnectedToAndARefusalSaysWhy) {
    std::string target;
    {
        Listener v4(AF_INET, "127.0.0.1");
        ASSERT_GE(v4.fd, 0);
        target = "127.0.0.1:" + std::to_string(v4.port);
        EXPECT_GE(connect(target), 0) << reason();
        Listener v6(AF_INET6, "::1");
        if (v6.fd >= 0) {
            EXPECT_GE(connect("[::1]:" + std::to_string(v6.port)), 0) << reason();
        }
    }
    EXPECT_LT(connect(target), 0) << "the listener is gone";
    EXPECT_EQ(reason(), "Unable to connect back to the BBS at " + target + " (Connection refused).");
}

// This machine's own address on a network, if it has one.
std::string own_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const in_addr a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
        if ((ntohl(a.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

// Another address carries the caller's session across a network, in the clear: only one the
// sysop has named is connected to, in whichever form it was written.
TEST_F(ConnectBack, AnotherAddressOnlyWhenTheSysopNamesIt) {
    const std::string own = own_address();
    if (own.empty()) GTEST_SKIP() << "no network address on this machine";
    Listener any(AF_INET, "0.0.0.0");
    ASSERT_GE(any.fd, 0);
    const std::string target = own + ":" + std::to_string(any.port);
    EXPECT_LT(connect(target), 0);
    EXPECT_EQ(reason(), "The connect-back address " + target + " is not loopback, nor named by ConnectAddress.");
    std::snprintf(od_control.od_connect_allow[0], sizeof od_control.od_connect_allow[0], "10.9.8.7");
    EXPECT_LT(connect(target), 0) << "another address named";
    std::snprintf(od_control.od_connect_allow[3], sizeof od_control.od_connect_allow[3], "%s", own.c_str());
    EXPECT_GE(connect(target), 0) << reason();
}

}  // namespace
