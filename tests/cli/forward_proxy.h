#pragma once
// A forward HTTP proxy on 127.0.0.1 for the tests of --proxy: it takes
// requests in absolute form ("GET http://127.0.0.1:8080/album/1?page=1
// HTTP/1.1"), records each, and answers with what the origin answered to
// the same method, path, query and header lines (Host and the hop-by-hop
// lines aside). Plain http only: no CONNECT tunnel.

#include <httplib.h>
#include <strings.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvendel::cli::testing {

class ForwardProxy {
 public:
  ForwardProxy() {
    const auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      // "http://HOST:PORT/path?query": the origin, then the path and query.
      const std::string& target = req.target;
      const std::size_t authority = target.find("://");
      const std::size_t path =
          authority == std::string::npos ? std::string::npos : target.find('/', authority + 3);
      if (path == std::string::npos) {
        res.status = 400;
        return;
      }
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(target.substr(path));
      }
      httplib::Client origin(target.substr(0, path));
      httplib::Headers headers;
      for (const auto& [name, value] : req.headers) {
        if (!is_hop_line(name) && name != "Host") headers.emplace(name, value);
      }
      const httplib::Result answer = req.method == "HEAD"
                                         ? origin.Head(target.substr(path), headers)
                                         : origin.Get(target.substr(path), headers);
      if (!answer) {
        res.status = 502;
        return;
      }
      res.status = answer->status;
      for (const auto& [name, value] : answer->headers) {
        if (!is_hop_line(name) && name != "Content-Length") res.set_header(name, value);
      }
      res.body = answer->body;
    };
    server_.Get(R"(.*)", forward);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ForwardProxy() {
    server_.stop();
    thread_.join();
  }
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The path and query of every request it forwarded, in order of arrival.
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  static bool is_hop_line(const std::string& name) {
    for (const char* hop : {"Connection", "Proxy-Connection", "Keep-Alive", "Transfer-Encoding",
                            "Proxy-Authorization", "TE", "Upgrade"}) {
      if (::strcasecmp(name.c_str(), hop) == 0) return true;
    }
    return false;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

}  // namespace orvendel::cli::testing
