/*
 * Runs RawHttpServer: a loopback listener, an acceptor thread that polls it every 20 ms and starts
 * one worker thread per connection, and workers that cut the byte stream into requests by the
 * blank line and Content-Length, record them and pass each to the handler. The open sockets, the
 * recorded requests and bytes, the closed count and the stopping flag all sit under mutex_. wake_
 * carries the stop and wake notices, and closed_changed_ carries closes. The destructor sets
 * stopping_, shuts the open sockets, then joins the acceptor before the workers.
 */
#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvendel::testing {
namespace {

// Lowercases ASCII and searches after a line end, so the request line never matches; 17 is the
// length of "\r\ncontent-length:", and stoul skips the spaces after it: "...\r\nContent-Length:
// 5\r\n" gives 5, no header gives 0.
std::size_t content_length(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
}

// A socket listening on 127.0.0.1 on a port of the system's choosing.
int listen_on_loopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "RawHttpServer: socket");
  const auto fail = [fd](const char* call) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), std::string("RawHttpServer: ") + call);
  };
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) fail("setsockopt");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; the constructor reads the chosen port back with getsockname.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
  if (::listen(fd, 16) != 0) fail("listen");
  return fd;
}

}  // namespace

std::string http_response(std::string_view status, std::string_view body,
                          std::string_view extra_headers) {
  std::string out = "HTTP/1.1 ";
  out.append(status).append("\r\nContent-Length: ").append(std::to_string(body.size()));
  out.append("\r\n").append(extra_headers).append("\r\n").append(body);
  return out;
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL turns a vanished peer into a
// failed call instead of SIGPIPE.
bool RawHttpServer::Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

RawHttpServer::RawHttpServer(Handler handler)
    : handler_(std::move(handler)), listener_(listen_on_loopback()) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(listener_);
    throw std::system_error(error, std::generic_category(), "RawHttpServer: getsockname");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Shutting each open socket ends the worker's recv, so serve returns; the acceptor is joined first
// so workers_ no longer grows while it is joined.
RawHttpServer::~RawHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  wake_.notify_all();
  acceptor_.join();
  for (std::thread& t : workers_) t.join();
  ::close(listener_);
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> RawHttpServer::received_bytes() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// received_ gains one entry per accepted connection, so its size is the count.
int RawHttpServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(received_.size());
}

bool RawHttpServer::wait_for_closed(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return closed_changed_.wait_for(lock, timeout, [&] { return closed_ >= count; });
}

void RawHttpServer::wait_while_running(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, how_long, [this] { return stopping_; });
}

bool RawHttpServer::wait_until(const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  // Keeps ready()'s last answer, so a wait ended by a stop returns false.
  bool held = false;
  wake_.wait(lock, [&] {
    held = ready();
    return held || stopping_;
  });
  return held;
}

void RawHttpServer::wake() {
  // Taking the lock orders the change before a waiter's next look: one that
  // has just found ready() false is asleep before the notice goes out.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

bool RawHttpServer::running() const {
  std::lock_guard lock(mutex_);
  return !stopping_;
}

// The 20 ms poll lets the loop see a stop; the worker's index into received_ is fixed under the
// lock before the thread starts.
void RawHttpServer::accept_loop() {
  while (running()) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
    const std::size_t index = received_.size();
    received_.emplace_back();
    workers_.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

// Each chunk goes both to the worker's parse buffer and to the connection's raw record.
bool RawHttpServer::read_more(int fd, std::size_t index, std::string& buffer) {
  for (;;) {
    if (!running()) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready == 0) continue;
    if (ready < 0) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    received_[index].append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

void RawHttpServer::serve(int fd, std::size_t index) {
  std::string buffer;
  for (bool open = true; open;) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(fd, index, buffer)) open = false;
      // A first byte that is not an uppercase letter cannot start a request line, so the
      // connection is recorded and closed.
      if (!buffer.empty() && !(buffer[0] >= 'A' && buffer[0] <= 'Z')) open = false;
      if (!open) break;
    }
    if (!open) break;
    RecordedRequest request;
    request.head = buffer.substr(0, end + 4);
    buffer.erase(0, end + 4);
    const std::size_t length = content_length(request.head);
    while (open && buffer.size() < length) open = read_more(fd, index, buffer);
    if (!open) break;
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    Connection connection(*this, fd);
    handler_(request, connection);
    // The connection stays open for the next request unless the handler closed it or the request
    // line names HTTP/1.0.
    open = !connection.closing_ && request.request_line().find("HTTP/1.0") == std::string::npos;
  }
  // Closing under the lock keeps the destructor from shutting an fd that was already closed and
  // removed from open_.
  std::lock_guard lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  std::erase(open_, fd);
  ++closed_;
  closed_changed_.notify_all();
}

}  // namespace orvendel::testing
