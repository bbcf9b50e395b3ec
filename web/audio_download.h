#pragma once
// The audio download client: a small HTTP client of its own, separate from
// web_request, that fetches one audio file, or the rest of one that was cut
// off, and streams its body to the caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "text/text_types.h"
#include "web/http_transfer.h"

namespace orvendel {

// The agent of every audio download.
inline constexpr char kAudioUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

struct AudioRequest {
  Text url = {};
  // Above 0: only the bytes from here on are asked for ("Range: bytes=N-"),
  // to continue a transfer that was cut off after N bytes.
  std::int64_t resume_from = 0;
  // With resume_from: the earlier response's validator (AudioDownload's),
  // sent as "If-Range: " + validator, so that a file changed since comes
  // whole; "" sends none.
  Text validator = {};
  // With resume_from: the whole file's length as the earlier response
  // announced it. A continuation of a file of another length is not taken.
  std::optional<std::int64_t> length = {};
  // A stop requested gives the transfer up (kAborted).
  std::stop_token stop = {};
};

// Where a 2xx body goes in the file, and what its response says of the file.
struct BodyBegins {
  // resume_from when the server continued the file, 0 when it sends it
  // whole (also to a request that resumed).
  std::int64_t offset = 0;
  // The whole file's length, when announced (AudioDownload's length).
  std::optional<std::int64_t> length = {};
  // This response's validator (AudioDownload's): "" when it sent none,
  // also when it continued a file whose request sent one.
  Text validator = {};
};

// What the body goes to. Each member may be left empty.
struct AudioReceiver {
  // Called once before the first piece of a 2xx body with where that body
  // begins in the file and what its response says of the file. false
  // aborts the transfer. Never called for the body of another status, an
  // error page, which data hears all the same.
  std::function<bool(const BodyBegins& body)> begin = {};
  // Each piece of the body as it arrives; false aborts the transfer.
  std::function<bool(std::string_view piece)> data = {};
  // As the body arrives: the bytes of the file there are (offset + body
  // bytes) and the file's whole length, when known. What it throws aborts
  // the transfer too.
  std::function<void(std::int64_t have, std::optional<std::int64_t> length)> progress = {};
};

struct AudioDownload {
  // Why no whole response arrived; kNone when one did. An address that is
  // not fetched at all is kRefusedAddress; a 206 whose Content-Range is not
  // the part asked for (and not followed by the whole file, see
  // download_audio) is kBadResponse.
  TransferFailure failure = TransferFailure::kRefusedAddress;
  int status = 0;  // status code of the final response, 0 when none arrived
  std::optional<std::int64_t> announced_length;  // Content-Length of the final response, if any
  std::int64_t received = 0;                     // body bytes delivered to data
  // Where the body began in the file (AudioReceiver::begin), 0 unless the
  // server continued it.
  std::int64_t offset = 0;
  // The whole file's length: the Content-Length of a 200, the length in the
  // Content-Range of a 206; nullopt when not announced.
  std::optional<std::int64_t> length;
  // What identifies this version of the file for a later If-Range: the
  // strong ETag, else the Last-Modified date; "" when it had neither.
  Text validator;
  // The seconds the server's Retry-After asks to wait, if it sent one.
  std::optional<int> retry_after;

  // A response arrived and its body ended as the server signalled, no error mid-way.
  bool transferred() const { return failure == TransferFailure::kNone; }
  // transferred() with a 2xx status, and all of an announced length arrived.
  bool complete() const;
};

// Fetches request.url with the audio client and hands the body to receiver
// as it arrives.
//
// Everything from the first "#" is dropped; only "http://" and "https://"
// URLs (any case) are fetched: for any other, or one the client cannot parse,
// the failure is kRefusedAddress, status 0, and nothing is received. The
// request is "GET" target "HTTP/1.0" with Host, User-Agent kAudioUserAgent
// and "Accept: */*" only, and when resuming "Range: bytes=N-" and the
// If-Range line: no cookies, no proxy (the environment's included).
// Redirects are followed, https is verified. The status is reported, not
// judged: a 404 page is delivered to data like any body.
//
// A resumed request answered 206 continues the file only when its
// Content-Range is exactly "bytes N-(L-1)/L" for the file's length L; any
// other 206, and a 2xx other than 206 that carries a Content-Range, is given
// up on before its body, and the whole file is asked for once more in the
// same call (without Range). The rule is resume_rule.h's (place_body); this
// client sends its lines and acts on its word.
AudioDownload download_audio(const AudioRequest& request, const AudioReceiver& receiver);

// The whole file at url: download_audio({url}, {{}, on_data, progress}),
// progress given (received, announced_length).
AudioDownload download_audio(
    const Text& url, const std::function<bool(std::string_view)>& on_data,
    const std::function<void(std::int64_t, std::optional<std::int64_t>)>& on_progress = {});

}  // namespace orvendel
