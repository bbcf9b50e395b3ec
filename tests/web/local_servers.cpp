#include "local_servers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace orvendel::testing {

int serve_on_loopback(httplib::Server& server, std::thread& thread) {
  // The clients keep connections open for their next request: answered at
  // once, and closed as soon as they fall idle, since a stop waits for every
  // open connection.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(0);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) throw std::runtime_error("serve_on_loopback: cannot bind to 127.0.0.1");
  // listen_after_bind returns at once when it cannot listen: is_running()
  // would then never become true.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running()) {
    if (*ended || std::chrono::steady_clock::now() > deadline) {
      server.stop();
      thread.join();
      throw std::runtime_error("serve_on_loopback: the server did not begin to listen");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return port;
}

int unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "unused_port: socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "unused_port: bind");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace orvendel::testing
