#pragma once
// How the HTTP layer's adapter (curl_transfer.cpp) reads the code a call into
// libcurl ended with as a TransferFailure: a table of codes and a few
// exceptions, kept apart as a pure function so that a table of cases can
// check it without a network. Part of the adapter: only curl_transfer.cpp
// and its test include it.

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "web/http_transfer.h"

namespace orvendel::internal {

// The header bytes of all responses of a call, trailers aside, that libcurl
// takes before it fails the call as a failed receive (CURLE_RECV_ERROR).
inline constexpr long kLayerMaxHeaderBytes = 300 * 1024;

// How far a call into libcurl had come when it ended, as the failure depends
// on it.
struct LayerCallEnd {
  CURLcode code = CURLE_OK;
  // The request the call was on when it ended had gone out on a connection.
  // After a redirect libcurl followed, it is the request to the new address:
  // false while libcurl was still connecting for it.
  bool connected = false;
  // A status line arrived during the call, an earlier hop's included: after
  // "302 Location: ftp://h/" the call ends with a response seen and not
  // connected.
  bool response_seen = false;
  long os_errno = 0;      // the system's error of the last connection attempt
  long header_bytes = 0;  // libcurl's own count of the call's header bytes
};

// The failure a call that ended as end says means. Whether one of the
// adapter's callbacks stopped the call is the adapter's to tell, before this.
// Most codes mean one failure while connecting (a proxy's tunnel included)
// and another once connected: CURLE_OPERATION_TIMEDOUT -> kCouldNotConnect,
// then kStalled; CURLE_GOT_NOTHING -> kCouldNotConnect, then kCutOff. A code
// of no row of the table is kOther. The exceptions:
//   CURLE_OK -> kNone with a response seen, else kBadResponse (nothing HTTP);
//   CURLE_COULDNT_CONNECT, os_errno ECONNREFUSED -> kConnectionRefused;
//   CURLE_RECV_ERROR, header_bytes over kLayerMaxHeaderBytes -> kTooLarge,
//     connected or not;
//   CURLE_OUT_OF_MEMORY, a response seen -> kTooLarge (libcurl's word for a
//     header line over its 100 KiB bound), else kOther;
//   CURLE_BAD_FUNCTION_ARGUMENT, a response seen -> kBadResponse (libcurl's
//     word for a header line without a ":"), else kOther.
TransferFailure failure_of(const LayerCallEnd& end);

// --- Implementation details. ---

// The failure a code means while connecting, and once connected.
struct CodeReading {
  CURLcode code;
  TransferFailure connecting;
  TransferFailure connected;
};

inline constexpr CodeReading kCodeReadings[] = {
    // While connecting, a scheme libcurl does not fetch; once connected, a
    // reply it does not speak (HTTP/0.9, a headerless reply).
    {CURLE_UNSUPPORTED_PROTOCOL, TransferFailure::kRefusedAddress, TransferFailure::kBadResponse},
    {CURLE_URL_MALFORMAT, TransferFailure::kRefusedAddress, TransferFailure::kRefusedAddress},
    {CURLE_COULDNT_RESOLVE_HOST, TransferFailure::kHostNotFound, TransferFailure::kHostNotFound},
    {CURLE_COULDNT_RESOLVE_PROXY, TransferFailure::kHostNotFound, TransferFailure::kHostNotFound},
    {CURLE_COULDNT_CONNECT, TransferFailure::kCouldNotConnect, TransferFailure::kCouldNotConnect},
    {CURLE_OPERATION_TIMEDOUT, TransferFailure::kCouldNotConnect, TransferFailure::kStalled},
    // While connecting, a proxy that would not open the tunnel; once
    // connected, a connection that broke.
    {CURLE_RECV_ERROR, TransferFailure::kCouldNotConnect, TransferFailure::kCutOff},
    {CURLE_PARTIAL_FILE, TransferFailure::kCouldNotConnect, TransferFailure::kCutOff},
    {CURLE_SEND_ERROR, TransferFailure::kCouldNotConnect, TransferFailure::kCutOff},
    {CURLE_GOT_NOTHING, TransferFailure::kCouldNotConnect, TransferFailure::kCutOff},
    {CURLE_SSL_CONNECT_ERROR, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_PEER_FAILED_VERIFICATION, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_CERTPROBLEM, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_CIPHER, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_CACERT_BADFILE, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_ISSUER_ERROR, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_CRL_BADFILE, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_SHUTDOWN_FAILED, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_CLIENTCERT, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_ENGINE_INITFAILED, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_ENGINE_NOTFOUND, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_ENGINE_SETFAILED, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_INVALIDCERTSTATUS, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_USE_SSL_FAILED, TransferFailure::kTls, TransferFailure::kTls},
    {CURLE_TOO_MANY_REDIRECTS, TransferFailure::kTooManyRedirects,
     TransferFailure::kTooManyRedirects},
    {CURLE_WEIRD_SERVER_REPLY, TransferFailure::kBadResponse, TransferFailure::kBadResponse},
    {CURLE_BAD_CONTENT_ENCODING, TransferFailure::kBadResponse, TransferFailure::kBadResponse},
    {CURLE_HTTP2, TransferFailure::kBadResponse, TransferFailure::kBadResponse},
    {CURLE_HTTP2_STREAM, TransferFailure::kBadResponse, TransferFailure::kBadResponse},
    {CURLE_HTTP3, TransferFailure::kBadResponse, TransferFailure::kBadResponse},
};

inline TransferFailure failure_of(const LayerCallEnd& end) {
  switch (end.code) {
    case CURLE_OK:
      return end.response_seen ? TransferFailure::kNone : TransferFailure::kBadResponse;
    case CURLE_COULDNT_CONNECT:
      if (end.os_errno == ECONNREFUSED) return TransferFailure::kConnectionRefused;
      break;
    case CURLE_RECV_ERROR:
      if (end.header_bytes > kLayerMaxHeaderBytes) return TransferFailure::kTooLarge;
      break;
    case CURLE_OUT_OF_MEMORY:
      return end.response_seen ? TransferFailure::kTooLarge : TransferFailure::kOther;
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return end.response_seen ? TransferFailure::kBadResponse : TransferFailure::kOther;
    default:
      break;
  }
  const auto row = std::ranges::find(kCodeReadings, end.code, &CodeReading::code);
  if (row == std::end(kCodeReadings)) return TransferFailure::kOther;
  return end.connected ? row->connected : row->connecting;
}

}  // namespace orvendel::internal
