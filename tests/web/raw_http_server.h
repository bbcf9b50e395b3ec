#pragma once
// A small HTTP server for tests that records every request byte for byte, as
// it arrived on the wire, and answers with whatever bytes the test writes:
// the place for checks where the exact request line and header block, or a
// deliberately broken response, are the point. Listens on 127.0.0.1 on a
// port of the system's choosing; one thread per connection. A connection
// whose first byte cannot begin an HTTP request (a TLS handshake, say) is
// recorded and closed.

#include <condition_variable>  // <chrono> itself holds a literal GBK lacks
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvendel::testing {

struct RecordedRequest {
  // The request line and header lines exactly as received, each with its line
  // end, and the empty line that ends them.
  std::string head;
  // The body that Content-Length announced.
  std::string body;

  std::string request_line() const { return head.substr(0, head.find("\r\n")); }
};

// "HTTP/1.1 <status>" with Content-Length, the extra header lines (each ended
// by "\r\n") and the body.
std::string http_response(std::string_view status, std::string_view body,
                          std::string_view extra_headers = {});

class RawHttpServer {
 public:
  // What a handler answers through. Sends are best effort: a client that has
  // gone away makes them return false.
  class Connection {
   public:
    bool send(std::string_view bytes);
    // Ends the connection once the handler returns.
    void close() { closing_ = true; }
    // Waits, sending nothing, until the time is up or the server stops.
    void stall(std::chrono::milliseconds how_long) { server_.wait_while_running(how_long); }
    // Waits, sending nothing, until ready() holds or the server stops; true
    // when ready() held. ready() is asked under the server's lock (it must
    // not call the server), once at first and again after each
    // RawHttpServer::wake(): a signal from the client under test, with no
    // time involved.
    bool wait_until(const std::function<bool()>& ready) { return server_.wait_until(ready); }

   private:
    friend class RawHttpServer;
    Connection(RawHttpServer& server, int fd) : server_(server), fd_(fd) {}
    RawHttpServer& server_;
    int fd_;
    bool closing_ = false;
  };
  using Handler = std::function<void(const RecordedRequest&, Connection&)>;

  // Listening when constructed. Throws std::system_error, naming the call
  // that failed, when no listening socket can be had on 127.0.0.1.
  explicit RawHttpServer(Handler handler);
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;
  // Closes every connection and joins every thread.
  ~RawHttpServer();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path = "/") const;

  std::vector<RecordedRequest> requests() const;
  // Every byte received, one text per connection, HTTP or not.
  std::vector<std::string> received_bytes() const;
  int connection_count() const;
  // Has every handler in Connection::wait_until ask its ready() again. Call
  // it after changing what ready() reads, from any thread.
  void wake();
  // Waits until count connections have been closed, so that everything they
  // brought is recorded: a client may hang up before the server has read a
  // byte. False when the timeout passes first.
  bool wait_for_closed(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void wait_while_running(std::chrono::milliseconds how_long);
  bool wait_until(const std::function<bool()>& ready);
  bool running() const;
  void accept_loop();
  // Reads more bytes into buffer; false at the end of the stream or on stop.
  bool read_more(int fd, std::size_t index, std::string& buffer);
  void serve(int fd, std::size_t index);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable closed_changed_;
  std::size_t closed_ = 0;
  bool stopping_ = false;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> received_;
};

}  // namespace orvendel::testing
