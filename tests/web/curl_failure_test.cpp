#include "web/curl_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvendel::internal {
namespace {

TEST(CurlFailure, ReadsACodeByHowFarTheCallHadCome) {
  using enum TransferFailure;
  const struct {
    LayerCallEnd end;
    TransferFailure failure;
  } rows[] = {
      {{.code = CURLE_OK, .connected = true, .response_seen = true}, kNone},
      // Ended well, with nothing HTTP to show for it.
      {{.code = CURLE_OK, .connected = true}, kBadResponse},
      {{.code = CURLE_UNSUPPORTED_PROTOCOL}, kRefusedAddress},
      // A redirect that libcurl followed to "ftp://": the address still.
      {{.code = CURLE_UNSUPPORTED_PROTOCOL, .response_seen = true}, kRefusedAddress},
      // Once connected, a reply libcurl does not speak (HTTP/0.9).
      {{.code = CURLE_UNSUPPORTED_PROTOCOL, .connected = true}, kBadResponse},
      {{.code = CURLE_URL_MALFORMAT}, kRefusedAddress},
      {{.code = CURLE_COULDNT_RESOLVE_HOST}, kHostNotFound},
      {{.code = CURLE_COULDNT_RESOLVE_PROXY}, kHostNotFound},
      // Refused only when the host said so.
      {{.code = CURLE_COULDNT_CONNECT, .os_errno = ECONNREFUSED}, kConnectionRefused},
      {{.code = CURLE_COULDNT_CONNECT, .os_errno = EHOSTUNREACH}, kCouldNotConnect},
      {{.code = CURLE_COULDNT_CONNECT}, kCouldNotConnect},
      {{.code = CURLE_OPERATION_TIMEDOUT}, kCouldNotConnect},
      {{.code = CURLE_OPERATION_TIMEDOUT, .connected = true}, kStalled},
      {{.code = CURLE_OPERATION_TIMEDOUT, .connected = true, .response_seen = true}, kStalled},
      // A proxy that would not open the tunnel, then a connection that broke.
      {{.code = CURLE_GOT_NOTHING}, kCouldNotConnect},
      {{.code = CURLE_GOT_NOTHING, .connected = true}, kCutOff},
      {{.code = CURLE_SEND_ERROR, .connected = true}, kCutOff},
      {{.code = CURLE_PARTIAL_FILE, .connected = true, .response_seen = true}, kCutOff},
      {{.code = CURLE_RECV_ERROR}, kCouldNotConnect},
      {{.code = CURLE_RECV_ERROR, .connected = true, .header_bytes = 300 * 1024}, kCutOff},
      // One header byte over libcurl's bound, connected or not.
      {{.code = CURLE_RECV_ERROR, .connected = true, .header_bytes = 300 * 1024 + 1}, kTooLarge},
      {{.code = CURLE_RECV_ERROR, .header_bytes = 300 * 1024 + 1}, kTooLarge},
      {{.code = CURLE_SSL_CONNECT_ERROR, .connected = true}, kTls},
      {{.code = CURLE_PEER_FAILED_VERIFICATION, .connected = true}, kTls},
      {{.code = CURLE_SSL_CACERT_BADFILE}, kTls},
      // libcurl's word for a header line over its own bound, once one came.
      {{.code = CURLE_OUT_OF_MEMORY}, kOther},
      {{.code = CURLE_OUT_OF_MEMORY, .connected = true}, kOther},
      {{.code = CURLE_OUT_OF_MEMORY, .connected = true, .response_seen = true}, kTooLarge},
      // And for a header line without a ":".
      {{.code = CURLE_BAD_FUNCTION_ARGUMENT}, kOther},
      {{.code = CURLE_BAD_FUNCTION_ARGUMENT, .connected = true}, kOther},
      {{.code = CURLE_BAD_FUNCTION_ARGUMENT, .connected = true, .response_seen = true},
       kBadResponse},
      {{.code = CURLE_TOO_MANY_REDIRECTS, .connected = true, .response_seen = true},
       kTooManyRedirects},
      {{.code = CURLE_WEIRD_SERVER_REPLY, .connected = true}, kBadResponse},
      {{.code = CURLE_BAD_CONTENT_ENCODING, .connected = true, .response_seen = true},
       kBadResponse},
      // Codes of no row.
      {{.code = CURLE_FILESIZE_EXCEEDED, .connected = true, .response_seen = true}, kOther},
      {{.code = CURLE_ABORTED_BY_CALLBACK, .connected = true}, kOther},
      {{.code = CURLE_WRITE_ERROR, .connected = true, .response_seen = true}, kOther},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "code " << r.end.code << " connected " << r.end.connected
                                      << " response " << r.end.response_seen << " errno "
                                      << r.end.os_errno << " header bytes " << r.end.header_bytes);
    EXPECT_EQ(failure_of(r.end), r.failure);
  }
}

// A failed call must never pass for a whole response, nor for a failure that
// only the adapter's own steps can tell (a stop, a setup that failed).
TEST(CurlFailure, OnlyCurleOkIsAWholeResponse) {
  for (int code = CURLE_OK + 1; code < CURL_LAST; ++code) {
    for (const bool connected : {false, true}) {
      for (const bool response_seen : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "code " << code << " connected " << connected
                                          << " response " << response_seen);
        const TransferFailure failure = failure_of({.code = static_cast<CURLcode>(code),
                                                    .connected = connected,
                                                    .response_seen = response_seen,
                                                    .os_errno = ECONNREFUSED,
                                                    .header_bytes = kLayerMaxHeaderBytes + 1});
        EXPECT_NE(failure, TransferFailure::kNone);
        EXPECT_NE(failure, TransferFailure::kAborted);
        EXPECT_NE(failure, TransferFailure::kNotStarted);
      }
    }
  }
}

}  // namespace
}  // namespace orvendel::internal
