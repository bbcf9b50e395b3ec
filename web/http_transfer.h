#pragma once
// The one door to the HTTP layer: one request, its redirects, and its
// response streamed to a callback. web_request and the audio download client
// are written against this. The layer is libcurl, behind curl_transfer.cpp
// alone; the decisions about redirects and proxies are transfer_policy.h's.
//
// What every transfer gets, whatever the options: HTTP and HTTPS only (also
// for redirects), certificates and host names verified against the system's
// store and added_certificate_authorities(), no local cache, no proxy taken
// from the environment, no compression asked for, no "Expect: 100-continue",
// the time-outs of transfer_timeouts(). A run's settings (run_transfer_settings.h:
// the command line's --proxy and --limit-rate) may give the transfers that
// name no proxy one, or the environment's, and bound their total speed.
//
// What a server can make a transfer hold is bounded: the header lines of all
// its responses (interim 1xx responses, redirects and trailers included)
// total at most kMaxHeaderBytes; a redirect's body, held while it is not yet
// known whether the redirect can be followed (when the hops are made here, as
// for a proxy of plain http only), is cut off after 1 MiB: the redirect is
// followed all the same, and a transfer whose redirect cannot be followed
// fails (kTooLarge). Other bodies are handed on as they arrive; the receiver
// decides what to keep.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace orvendel {

// The most header bytes, line ends included, that the responses of one
// transfer may send together, trailers included: 1 MiB. One byte more fails
// the transfer (kTooLarge). The layer has bounds of its own, which fail a
// transfer with kTooLarge too: 100 KiB for one header line, and 300 KiB for
// the status and header lines of all responses of a transfer.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

// Which state of the HTTP layer a transfer takes part in. The cookie store
// and the host-name caches are process-wide: created on first use, kept
// until the process ends and shared safely by every thread. Connections are
// kept per thread and per state, since the layer does not support sharing a
// connection between threads: a connection kept open by a transfer
// (HTTP/1.1 without "Connection: close") serves a later transfer of the same
// state on the same thread to the same host, port and proxy, and closes
// when the thread ends. It changes nothing in the bytes of the requests.
enum class SharedHttpState {
  kNone,  // nothing: the transfer opens and closes its own connection
  // The automatic cookie store: cookies that sites set are kept and sent
  // back to them on later transfers that use the store. With it, a
  // connection and host-name cache.
  kCookieStore,
  // A connection and host-name cache of its own, without cookies: for the
  // pages and documents that carry their caller's cookie text.
  kPageConnections,
  // The audio client's host-name cache. Its transfers keep no connection:
  // each opens and closes its own, as its HTTP/1.0 requests ask.
  kAudioClient,
};

struct TransferOptions {
  // An absolute "http://" or "https://" URL. Bytes 0x00-0x20 and 0x7F are
  // sent percent-encoded (the layer refuses them raw); "#" and what follows
  // are never sent.
  Text url;
  // "GET", "POST" or "HEAD".
  Text method = "GET";
  // HTTP/1.0 in the request line; otherwise HTTP/1.1.
  bool http_1_0 = false;
  // The User-Agent line the layer adds right after Host, unless header_block
  // has a User-Agent line of its own (any letter case); "" adds none.
  Text user_agent;
  // Request header lines, sent in this order after Host and User-Agent. Lines
  // are separated by "\r\n"; a lone "\r" or "\n" also ends a line, so nothing
  // can smuggle in a line of its own. Empty lines and lines without a ":" are
  // not sent; a line with an empty value is sent as "Name:". The layer adds
  // nothing of its own but Host, Content-Length for a body and the cookies of
  // the store.
  Text header_block;
  // The request body, sent with Content-Length; std::nullopt sends none.
  std::optional<std::string> body;
  // Follow redirects as transfer_policy.h decides: is_followed_redirect,
  // hop_after_redirect (a POST becomes GET after 301 to 303, as browsers do),
  // credentials_go_along; false returns the redirect response itself.
  bool follow_redirects = true;
  // host[:port] of an HTTP proxy; "" connects directly.
  Text proxy;
  // The proxy serves plain-http addresses only: a redirect to https goes
  // direct (hop_uses_proxy). Otherwise it serves both schemes.
  bool proxy_for_plain_http_only = false;
  SharedHttpState shared = SharedHttpState::kNone;
  // Once a stop is requested the transfer is given up (kAborted): at once
  // while data arrives, within about a second while it waits.
  std::stop_token stop;
};

// Why a transfer gave no whole response. The status code is not judged
// here: a 404 or 500 whose body arrived whole is kNone.
enum class TransferFailure {
  kNone,  // a final response arrived and its body ended as the server signalled
  // The layer could not set up the request (no memory for its handles).
  kNotStarted,
  // The URL, or one a redirect led to, is not one the layer fetches: not
  // http or https, or not a URL at all ("http://[x/").
  kRefusedAddress,
  kHostNotFound,       // the host name (or the proxy's) has no address
  kConnectionRefused,  // the host said that nothing listens on the port
  // No connection for another reason: the host is unreachable, does not
  // answer within the connect time-out, or the proxy refused the tunnel.
  kCouldNotConnect,
  // Connected, then less than 1 byte a second for the stall time.
  kStalled,
  // The connection broke, or was closed before the response (or its body)
  // ended: received tells how much of the body came, content_length how much
  // was announced.
  kCutOff,
  kTls,  // the TLS handshake failed, or the server's certificate was refused
  // More header bytes than kMaxHeaderBytes or the layer's own bounds, or a
  // redirect body over the bound held here.
  kTooLarge,
  kAborted,           // a receiver returned false or threw, or a stop was requested
  kTooManyRedirects,  // the layer met more redirects than kMaxRedirects
  // What came back is not HTTP the layer can read: no status line, a header
  // line without a ":".
  kBadResponse,
  kOther,  // anything else, running out of memory included
};

struct TransferResult {
  TransferFailure failure = TransferFailure::kNotStarted;
  // Status code of the final response; 0 when none arrived.
  int status = 0;
  // The final response's status line and header lines, each ended by "\r\n",
  // without the empty line that ends them (and without trailers);
  // std::nullopt when no response arrived.
  std::optional<std::string> header_block;
  // The Content-Length the final response announced; std::nullopt when it
  // announced none, and for a redirect the layer turned from but could not
  // follow (to a scheme it does not fetch, say).
  std::optional<std::int64_t> content_length;
  // Body bytes handed to on_body.
  std::int64_t received = 0;

  // A final response arrived and its body ended as the server signalled.
  bool completed() const { return failure == TransferFailure::kNone; }
};

// Receives one piece of the body and the Content-Length its response
// announced; returns false to abort the transfer.
using BodyReceiver =
    std::function<bool(std::string_view piece, std::optional<std::int64_t> announced_length)>;

// Receives the final response's status, its status and header lines (as
// TransferResult::header_block has them) and its Content-Length, once,
// before the first piece of its body; returns false to abort the transfer.
// A response without a body is never handed to it.
using HeadReceiver = std::function<bool(int status, std::string_view header_block,
                                        std::optional<std::int64_t> announced_length)>;

// Sends one request as options say and hands each piece of the final
// response's body to on_body as it arrives (bodies of followed redirects are
// dropped), after handing its head to on_head when one is given. A receiver
// returning false aborts the transfer (kAborted), and so does anything a
// receiver throws: the exception is caught and goes no further. Failures,
// running out of memory included, are reported in the result only; nothing
// is thrown. The layer receives in pieces of up to 256 KiB.
TransferResult perform_transfer(const TransferOptions& options, const BodyReceiver& on_body,
                                const HeadReceiver& on_head = {});

// Where the layer finds the system's certificate authorities when nothing else
// is set: the bundle file and the directory it was built with, "" for one it
// was built without. On Debian 12: "/etc/ssl/certs/ca-certificates.crt" and
// "/etc/ssl/certs", which the ca-certificates package fills. Whether they
// exist is not checked.
struct CertificateStore {
  std::string bundle_file;
  std::string directory;
};
CertificateStore default_certificate_store();

// The layer's name and the version of it the program runs on, as the
// library reports it when asked: "libcurl 7.88.1".
std::string http_layer_version();

}  // namespace orvendel
