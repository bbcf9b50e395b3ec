// The command line's --limit-rate with four transfers at once: the run's
// total bytes a second against the limit they share (run_transfer_settings.h),
// over a few MiB on loopback. ratio_to_limit should stay within 0.9 to 1.0:
// below, the pacer holds transfers back more than it must; above 1, the
// four together outrun the limit.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "bulk_server.h"
#include "web/http_transfer.h"
#include "web/run_transfer_settings.h"

namespace orvendel::benchmarks {
namespace {

// Four transfers of 2 MiB each, the run limited to state.range(0) KiB a second.
void BM_FourTransfersUnderOneLimit(benchmark::State& state) {
  BulkServer server;
  const std::int64_t limit = state.range(0) << 10;
  constexpr int kTransfers = 4;
  std::atomic<std::int64_t> received{0};
  double seconds = 0;
  for (auto _ : state) {
    RunTransferSettings settings;
    settings.bytes_per_second = limit;
    set_run_transfer_settings(settings);
    received = 0;
    const auto started = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> transfers;
      for (int i = 0; i < kTransfers; ++i) {
        transfers.emplace_back([&] {
          TransferOptions options;
          options.url = server.url(2);
          perform_transfer(options, [&](std::string_view piece, auto) {
            received += static_cast<std::int64_t>(piece.size());
            return true;
          });
        });
      }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  set_run_transfer_settings({});
  const double bytes_per_second = static_cast<double>(received.load()) / seconds;
  state.counters["MiB_per_s"] = bytes_per_second / (1 << 20);
  state.counters["ratio_to_limit"] = bytes_per_second / static_cast<double>(limit);
}
BENCHMARK(BM_FourTransfersUnderOneLimit)
    ->Arg(2048)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel::benchmarks
