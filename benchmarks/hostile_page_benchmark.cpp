// A search against a site whose first result page never ends: the fetch is
// given up on at the body cap, so the memory the search needs is bounded.
// Reported as the peak resident set of the whole process during one search
// (peak_MB, in 10^6 bytes), its growth over what was resident before
// (growth_MB) and that growth as a share of the cap (growth_per_cap), for
// the endless page beside a whole page of exactly the cap (the largest a
// fetch takes) and an ordinary page of 100 KiB.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "resident_memory.h"
#include "tests/workflows/memory_controls.h"
#include "text/gbk_literal.h"
#include "web/web_request.h"
#include "workflows/workflows.h"

namespace orvendel {
namespace {

enum Page { kEndless, kAtTheCap, kOrdinary };

// Serves /search/album/kw/<page>/page/1/sc/true as the kind of page named
// by its number.
class PageServer {
 public:
  PageServer() {
    server_.Get(R"(/search/album/kw/(\d)/page/\d+/sc/true)", [](const httplib::Request& request,
                                                                httplib::Response& response) {
      static const std::string piece(64 * 1024, 'x');
      const int page = std::stoi(request.matches[1].str());
      if (page == kEndless) {
        response.set_chunked_content_provider("text/html",
                                              [](std::size_t, httplib::DataSink& sink) {
                                                return sink.write(piece.data(), piece.size());
                                              });
        return;
      }
      const std::size_t size = page == kAtTheCap ? kMaxBodyBytes : 100 * 1024;
      response.set_content_provider(
          size, "text/html", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
            return sink.write(piece.data(), std::min(length, piece.size()));
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

void BM_SearchPeakMemory(benchmark::State& state) {
  static PageServer server;
  testing::MemoryControls controls;
  SharedState shared;
  const Workbench bench{controls, shared, server.base(), {}};
  controls.set_text(Control::编辑框1, std::to_string(state.range(0)));
  double peak_mb = 0, growth_mb = 0;
  for (auto _ : state) {
    benchmarks::reset_peak();
    const long before = benchmarks::status_kib("VmRSS");
    search_albums(bench, Job());
    const long peak = benchmarks::status_kib("VmHWM");
    peak_mb = std::max(peak_mb, peak * 1024 / 1e6);
    growth_mb = std::max(growth_mb, (peak - before) * 1024 / 1e6);
  }
  if (controls.text(Control::分组框1) != "查询(0/0)"_gbk) state.SkipWithError("unexpected caption");
  state.counters["peak_MB"] = peak_mb;
  state.counters["growth_MB"] = growth_mb;
  state.counters["growth_per_cap"] = growth_mb * 1e6 / static_cast<double>(kMaxBodyBytes);
}
BENCHMARK(BM_SearchPeakMemory)
    ->ArgName("page")
    ->Arg(kEndless)
    ->Arg(kAtTheCap)
    ->Arg(kOrdinary)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel
