#pragma once
// The resume rule, in one place: what part of a cut-off audio file is kept,
// what the request that continues it sends (Range, If-Range), and what a
// response's body is to the file (the rest asked for, the whole file anew,
// or a part that was not asked for). Plain functions: the audio client sends
// the lines and reads the heads (audio_download), saving a file keeps or
// restarts what it holds (audio_file), and a download run asks each attempt
// after a cut for what this rule says.

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text_types.h"
#include "web/audio_download.h"

namespace orvendel {

// What the server said of the file that a cut-off transfer wrote into.
struct FileVersion {
  std::optional<std::int64_t> length;  // the whole file's length, when announced
  Text validator;                      // for If-Range (AudioDownload's); "" when none

  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// What is known of the file after a response of status that announced the
// whole length and the validator (AudioDownload's length and validator): a
// 2xx response wrote into the file, so its length stands (nullopt when it
// announced none) and its validator, when it sent one (an earlier one stays
// otherwise); a response of any other status (a 503 page, none at all:
// status 0) wrote nothing, and what was known stays.
//   ({}, 200, 100, "\"e\"") -> {100, "\"e\""}
//   ({100, "\"e\""}, 206, 100, "") -> {100, "\"e\""}
//   ({100, "\"e\""}, 503, nullopt, "") -> {100, "\"e\""}
//   ({100, "\"e\""}, 200, nullopt, "") -> {nullopt, "\"e\""}
FileVersion version_after(const FileVersion& known, int status, std::optional<std::int64_t> length,
                          const Text& validator);

// The request for the next attempt at first.url, when kept bytes of the body
// are there (counted as they came, never the saved file's size, which a tag
// put before the audio changes): the file is continued ("Range: bytes=kept-", the validator as
// If-Range, known.length as the length a continuation must have) when its
// length was announced and 0 < kept < length; otherwise the whole file is
// asked for anew (resume_from 0, no validator, no length), and the kept
// bytes go once its body begins. The url and stop of first stay.
//   ({100, "\"e\""}, 40) -> resume_from 40, "\"e\"", 100
//   ({100, "\"e\""}, 0) or 100 or 120 -> resume_from 0
//   ({nullopt, "\"e\""}, 40) -> resume_from 0 (a chunked file cannot be continued)
AudioRequest next_request(const AudioRequest& first, const FileVersion& known, std::int64_t kept);

// The header lines a request adds to "Accept: */*", each after a CR LF:
// "" when resume_from is 0 or less, else "\r\nRange: bytes=N-" and, with a
// validator, "\r\nIf-Range: " + validator.
//   (40, "\"e\"") -> "\r\nRange: bytes=40-\r\nIf-Range: \"e\""
//   (40, "") -> "\r\nRange: bytes=40-",  (0, "\"e\"") -> ""
Text resume_header_lines(std::int64_t resume_from, const Text& validator);

// What a response's body is to the file.
enum class BodyUse {
  kNotTheFile,  // not 2xx: an error page, written nowhere
  kWholeFile,   // the whole file, from its first byte: what the file holds goes
  kRest,        // the rest asked for, from resume_from: the file goes on
  kAskAnew,     // not the part asked for: given up before its body, and the
                // whole file asked for anew, without Range
  kWrongPart,   // a part other than the whole file, to a request for the whole
                // file: given up before its body, a bad response
};

struct BodyPlace {
  BodyUse use = BodyUse::kNotTheFile;
  std::int64_t offset = 0;                  // where the body begins in the file
  std::optional<std::int64_t> length = {};  // the whole file's length, when announced

  friend bool operator==(const BodyPlace&, const BodyPlace&) = default;
};

// Where the body of a response with status, its Content-Range header's
// value (nullopt without one) and its Content-Length goes, for a request
// that asked from resume_from (0: the whole file) a file of asked_length
// (nullopt: any length; looked at only when resume_from is above 0).
//
// A 206 is taken only when its Content-Range is exactly
// "bytes resume_from-(L-1)/L", with L asked_length when one was asked: from
// 0 it is the whole file, else the rest. Any other 206 is kAskAnew after a
// Range, kWrongPart without one. A 2xx other than 206 is the whole file (its
// Content-Length the file's length), unless it carries a Content-Range and a
// Range was sent: a part sent as if it were the whole file, kAskAnew.
//   (40, 100, 206, "bytes 40-99/100", 60) -> {kRest, 40, 100}
//   (40, 100, 206, "bytes 0-99/100", 100) -> {kAskAnew}
//   (40, 100, 200, nullopt, 100) -> {kWholeFile, 0, 100}
//   (0, nullopt, 206, "bytes 5-99/100", 95) -> {kWrongPart}
//   (40, 100, 404, nullopt, 10) -> {kNotTheFile}
BodyPlace place_body(std::int64_t resume_from, std::optional<std::int64_t> asked_length, int status,
                     std::optional<std::string_view> content_range,
                     std::optional<std::int64_t> content_length);

// What a file that holds kept bytes of the body (as they came) does with a
// body that begins at offset in it (AudioReceiver::begin): offset 0 empties it first (kRestart,
// also when it holds nothing), offset == kept appends (kContinue); any other offset would leave a
// gap or an overlap (kRefuse).
enum class FileStep { kRestart, kContinue, kRefuse };
FileStep file_step(std::int64_t offset, std::int64_t kept);

}  // namespace orvendel
