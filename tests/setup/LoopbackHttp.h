#pragma once
// Test support: a small HTTP/1.1 server on 127.0.0.1 with a free port, on
// threads of its own (so it answers while the test's thread waits or joins).
// Routes match the whole request target, query included, so one instance can
// serve two archives of the same path, and the absolute-form targets a client
// sends to a proxy, so a second instance can play the proxy. Every request
// line is recorded. Unknown targets answer 404. A "slow" body trickles out
// until the client goes away or the server stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace setuptest {

class LoopbackHttp {
public:
    struct Response {
        int Status = 200;
        std::string Body;
        bool Slow = false; // sends 1 KiB every 50 ms of a body of SlowLength bytes
        std::size_t SlowLength = std::size_t(1) << 30;
    };

    LoopbackHttp() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackHttp() {
        stop_ = true;
        acceptor_.join();
        ::close(listen_);
        std::lock_guard lock(mutex_);
        for (std::thread &t : connections_)
            t.join();
    }
    LoopbackHttp(const LoopbackHttp &) = delete;
    LoopbackHttp &operator=(const LoopbackHttp &) = delete;

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Route(const std::string &target, Response response) {
        std::lock_guard lock(mutex_);
        routes_[target] = std::move(response);
    }
    // The request lines received, in order ("GET /x HTTP/1.1").
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    bool sendAll(int fd, const std::string &data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void serve(int fd) {
        std::string request;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stop_ &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        const std::size_t a = line.find(' '), b = line.rfind(' ');
        const std::string target = (a != std::string::npos && b > a) ? line.substr(a + 1, b - a - 1) : "";
        Response response{404, "not found", false};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(line);
            if (auto it = routes_.find(target); it != routes_.end())
                response = it->second;
        }
        const char *reason = response.Status == 200 ? "OK" : response.Status == 404 ? "Not Found" : "Error";
        if (response.Slow) {
            std::size_t sent = 0;
            if (sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(response.SlowLength) +
                                "\r\nConnection: close\r\n\r\n"))
                while (
                    !stop_ && sent < response.SlowLength &&
                    sendAll(fd, std::string(std::min<std::size_t>(1024, response.SlowLength - sent), 's'))) {
                    sent += 1024;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
        } else {
            sendAll(fd, "HTTP/1.1 " + std::to_string(response.Status) + " " + reason +
                            "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            std::to_string(response.Body.size()) + "\r\nConnection: close\r\n\r\n" +
                            response.Body);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::map<std::string, Response> routes_;
    std::vector<std::string> requests_;
};

} // namespace setuptest
