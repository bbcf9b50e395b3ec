#pragma once
// Settings that a front-end gives every transfer of its run at once: the
// proxy all requests go through and the run's total download speed. The
// command line sets them once, before its first transfer (--proxy,
// --limit-rate); the window never does, so its transfers go direct and
// unlimited. A TransferOptions::proxy its caller gives still wins for that
// transfer: these settings apply to the transfers that name none.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

namespace orvendel {

struct RunTransferSettings {
  enum class Proxy {
    kDirect,       // no proxy; the environment's proxy variables ignored
    kUrl,          // proxy_url, for every request
    kEnvironment,  // http_proxy, https_proxy, all_proxy and no_proxy, as curl reads them
  };
  Proxy proxy = Proxy::kDirect;
  // kUrl: "http://h:3128", "https://h:443", "socks5://h:1080", "socks5h://h";
  // a URL without a scheme is taken as http.
  std::string proxy_url;
  // The most body bytes a second that all transfers of the run receive
  // together; 0 for no bound.
  std::int64_t bytes_per_second = 0;
};

// Replaces the run's settings; transfers begun afterwards follow them.
void set_run_transfer_settings(const RunTransferSettings& settings);
// The settings now in force (the defaults until set).
RunTransferSettings run_transfer_settings();

// The rule wait_for_run_rate applies, as a value: each piece received
// reserves the next bytes / bytes_per_second seconds of the run's time,
// after the time already reserved, or from now when that is past. With
// 1000 bytes a second, pieces of 500 bytes received at t, t and t+5 s may
// go on at t+0.5 s, t+1 s and t+5.5 s. Without a bound (0), at once.
struct RatePacer {
  std::int64_t bytes_per_second = 0;
  std::chrono::steady_clock::time_point reserved_until = {};

  // The moment bytes received at now may be handed on.
  std::chrono::steady_clock::time_point reserve(std::chrono::steady_clock::time_point now,
                                                std::int64_t bytes);
};

// Called by a transfer for each piece of body it received: holds the
// calling thread until the run's bytes stay within bytes_per_second, all
// transfers counted together. Each piece reserves the next bytes / rate
// seconds of the run's time, so that N transfers at once share the rate
// rather than each taking it. Returns at once without a bound, and as soon
// as stop is requested (false then; true otherwise).
bool wait_for_run_rate(std::int64_t bytes, const std::stop_token& stop);

}  // namespace orvendel
