/*
 * Pure functions for continuing a cut-off audio transfer, with no state of their own; the caller
 * carries a FileVersion and the kept byte count from one attempt to the next. version_after folds
 * each response into what is known of the file. next_request turns that knowledge into the next
 * attempt, and resume_header_lines writes that attempt's Range and If-Range lines. place_body
 * judges the response against what was asked, and file_step decides whether the stored bytes
 * restart or continue.
 */
#include "web/resume_rule.h"

#include <string>

#include "text/text_primitives.h"
#include "web/response_headers.h"

namespace orvendel {
namespace {

// Any 2xx counts here; only place_body treats 206 apart.
bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

FileVersion version_after(const FileVersion& known, int status, std::optional<std::int64_t> length,
                          const Text& validator) {
  if (!is_success(status)) return known;
  // An empty validator keeps the earlier one, but the length is replaced outright, so a 2xx that
  // announces none clears a known length.
  return {length, validator.empty() ? known.validator : validator};
}

AudioRequest next_request(const AudioRequest& first, const FileVersion& known, std::int64_t kept) {
  // Copying first keeps every field of first; only the three resume fields are overwritten below.
  AudioRequest next = first;
  const bool part = known.length && kept > 0 && kept < *known.length;
  next.resume_from = part ? kept : 0;
  next.validator = part ? known.validator : Text();
  next.length = part ? known.length : std::nullopt;
  return next;
}

Text resume_header_lines(std::int64_t resume_from, const Text& validator) {
  if (resume_from <= 0) return {};
  Text lines = concat_text("\r\nRange: bytes=", std::to_string(resume_from), "-");
  if (!validator.empty()) lines += "\r\nIf-Range: " + validator;
  return lines;
}

BodyPlace place_body(std::int64_t resume_from, std::optional<std::int64_t> asked_length, int status,
                     std::optional<std::string_view> content_range,
                     std::optional<std::int64_t> content_length) {
  if (!is_success(status)) return {};
  // The same mismatch is read two ways: after a Range, retrying without one is worth it, while to
  // a whole-file request it is a bad response.
  const BodyUse wrong = resume_from > 0 ? BodyUse::kAskAnew : BodyUse::kWrongPart;
  if (status == 206) {
    const std::optional<ContentRange> range = parse_content_range(content_range.value_or(""));
    // last + 1 == length demands the part run to the file's end: "bytes 40-99/100" passes, "bytes
    // 40-79/100" fails.
    if (!range || range->first != resume_from || range->last + 1 != range->length ||
        (resume_from > 0 && asked_length && *asked_length != range->length)) {
      return {.use = wrong};
    }
    return {.use = range->first == 0 ? BodyUse::kWholeFile : BodyUse::kRest,
            .offset = range->first,
            .length = range->length};
  }
  // Without a Range sent, a Content-Range on a non-206 2xx is ignored and the body taken whole.
  if (resume_from > 0 && content_range) return {.use = wrong};
  return {.use = BodyUse::kWholeFile, .offset = 0, .length = content_length};
}

FileStep file_step(std::int64_t offset, std::int64_t kept) {
  // Tested before kept, so offset 0 restarts even when kept is also 0.
  if (offset == 0) return FileStep::kRestart;
  return offset == kept ? FileStep::kContinue : FileStep::kRefuse;
}

}  // namespace orvendel
