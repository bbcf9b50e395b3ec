// URLs and header lines taken apart: hosts are lower-cased and lose their
// port, paths begin with "/", a port written in a URL is the port read, and
// no byte a request or header line cannot carry survives the escaping; a
// response's header block gives values that stand in it, trimmed and on one
// line, ranges that fit their length and waits that are not negative.
//
// Input: switches, then a URL (or header line, or header block) and a host
// (or header name). Switch 0:
// domain_only; 1: keep_port; 2: domain mode, with switches 3-4 its dot count.

#include <optional>

#include "tests/fuzz/fuzz_input.h"
#include "text/text_primitives.h"
#include "web/response_headers.h"
#include "web/url_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text url = in.text();
  const Text host_text = in.text();

  if (const std::optional<AddressParts> parts = split_address(url)) {
    check(!parts->host.empty() && parts->host.find_first_of("@[]:/") == std::string::npos,
          "split_address gives one plain host", url);
    check(parts->effective_port() >= 1 && parts->effective_port() <= 65535,
          "split_address gives a port that exists", url);
  }

  const Text value = header_value(url);
  check(url.find(value) != Text::npos, "header_value is a part of the line", url);
  if (find_text(url, ":") == -1) check(value.empty(), "no colon, no value", url);

  const std::optional<int> dots =
      in.on(2) ? std::optional<int>(static_cast<int>((in.switches() >> 3) & 3)) : std::nullopt;
  const Text host = url_host(url, in.on(0), in.on(1), dots);
  check(every_character_start(host, [](char c) { return !(c >= 'A' && c <= 'Z'); }),
        "url_host is lower-cased", url);
  if (!in.on(1))
    check(every_character_start(host, [](char c) { return c != ':'; }),
          "url_host without keep_port has no port", url);

  const Text path = url_path(url);
  check(path.starts_with("/"), "url_path begins with /", url);
  check(path == "/" || url.ends_with(path), "url_path is the end of the URL", url);
  url_port(url);

  // A plain host with a written port reads that port back.
  Text plain;
  for (char c : host_text)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') plain += c;
  if (!plain.empty()) {
    const int port = static_cast<int>(size % 65536);
    const Text built = concat_text("http://", plain, ":", number_to_text(port), "/p");
    check(url_host(built) == plain, "the host of a built URL", built);
    check(url_port(built) == port, "the port of a built URL", built);
    check(url_path(built) == "/p", "the path of a built URL", built);
  }

  // Every unsafe byte becomes its %XX, every other byte stays.
  const Text escaped = escape_unsafe_url_bytes(url);
  static const char kDigits[] = "0123456789ABCDEF";
  std::size_t j = 0;
  for (const unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) {
      const char want[] = {'%', kDigits[c >> 4], kDigits[c & 15]};
      check(escaped.compare(j, 3, want, 3) == 0, "an unsafe byte is escaped", url);
      j += 3;
    } else {
      check(j < escaped.size() && escaped[j] == static_cast<char>(c), "a safe byte stays", url);
      ++j;
    }
  }
  check(j == escaped.size(), "nothing else is written", url);

  // The same bytes as a response's header block, and the host as a name.
  if (const std::optional<std::string> field = response_header(url, host_text)) {
    check(url.find(*field) != Text::npos, "a header value stands in the block", url);
    check(field->find('\n') == std::string::npos, "a header value is on one line", url);
    check(field->empty() || (trim_blanks(*field).size() == field->size()),
          "a header value is trimmed", url);
  }
  if (const std::optional<ContentRange> range = parse_content_range(url)) {
    check(0 <= range->first && range->first <= range->last && range->last < range->length &&
              range->length <= (std::int64_t{1} << 62),
          "a content range fits its length", url);
  }
  if (const std::optional<int> wait = parse_retry_after(url, 1'000'000'000)) {
    check(*wait >= 0, "a wait is not negative", url);
  }
  return 0;
}
