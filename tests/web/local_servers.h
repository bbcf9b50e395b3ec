#pragma once
// Shared pieces of the HTTP client tests: an httplib server on 127.0.0.1 for
// the ordinary cases, a port nobody listens on, shortened time-outs, and
// environment variables set for one test.

#include <httplib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "web/transfer_timeouts.h"

namespace orvendel::testing {

// Binds server to a port of the system's choosing on 127.0.0.1, starts it
// on thread and returns the port once it listens; a connection kept open is
// closed by the server as soon as it falls idle; the caller stops it with
// server.stop() and joins thread. Throws std::runtime_error when it cannot
// bind, or has not begun to listen within 10 seconds.
int serve_on_loopback(httplib::Server& server, std::thread& thread);

// An httplib server on 127.0.0.1, running from start() to destruction.
// Register the routes on server() before calling start().
class LocalServer {
 public:
  LocalServer() = default;
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  ~LocalServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& server() { return server_; }

  // Throws as serve_on_loopback does.
  void start() { port_ = serve_on_loopback(server_, thread_); }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A loopback port that was free a moment ago and has no listener. Throws
// std::system_error when no port can be had.
int unused_port();

// Time-outs of one second for the life of the object, so that a stalled
// server is given up on quickly.
class ShortTimeouts {
 public:
  ShortTimeouts() : saved_(transfer_timeouts()) { set_transfer_timeouts({1, 1}); }
  ~ShortTimeouts() { set_transfer_timeouts(saved_); }

 private:
  TransferTimeouts saved_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace orvendel::testing
