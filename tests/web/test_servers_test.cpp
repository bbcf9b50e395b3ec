// The tests' own servers fail loudly when they cannot listen, instead of
// serving nothing or waiting for ever.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <system_error>

#include "local_servers.h"
#include "raw_http_server.h"

namespace orvendel::testing {
namespace {

// No new file descriptor for the life of the object: every socket fails.
class NoNewDescriptors {
 public:
  NoNewDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoNewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(TestServers, ThrowWhenTheyCannotListen) {
  const struct {
    const char* what;
    std::function<void()> make;
  } rows[] = {
      {"RawHttpServer",
       [] { RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection&) {}); }},
      {"LocalServer", [] { LocalServer().start(); }},
      {"unused_port", [] { unused_port(); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    {
      const NoNewDescriptors none;
      EXPECT_ANY_THROW(r.make());
    }
    EXPECT_NO_THROW(r.make());  // and work once they can
  }
}

}  // namespace
}  // namespace orvendel::testing
