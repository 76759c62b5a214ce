// A listener on a loopback address that counts the connections it
// accepts: what a page must never reach.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

// Listens on the loopback address of `family` (AF_INET or AF_INET6), on
// `port` or, with 0, on a port of the system's choosing.
class Listener {
  public:
    // Opens the socket, binds it and starts listening, then starts the thread that accepts
    // connections; the constructor returns while that thread keeps running.
    Listener(int family, uint16_t port) {
        fd_ = ::socket(family, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Limits the IPv6 socket to IPv6, so it does not also take IPv4 connections to the same
        // port.
        if (family == AF_INET6)
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_storage a{};
        socklen_t n = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            v4->sin_port = htons(port);
            n = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            v6->sin6_port = htons(port);
            n = sizeof *v6;
        }
        // Each of the three steps must succeed for ok() to be true.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(fd_, 64) == 0;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        // Reads back the bound port, so a request for port 0 reports the port the system chose.
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // The 20 ms poll timeout lets the loop see stop_ within about 20 ms without
                // blocking in accept.
                if (::poll(&p, 1, 20) > 0) {
                    const int c = ::accept(fd_, nullptr, nullptr);
                    if (c >= 0) {
                        // Counts the connection, then closes it at once, so a client sees a
                        // connection that ends.
                        ++accepted_;
                        ::close(c);
                    }
                }
            }
        });
    }
    // Stopping before the join lets the thread's loop end within one poll timeout.
    ~Listener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
    uint16_t port_ = 0;
    // Atomic because the accepting thread and the caller share it.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};
