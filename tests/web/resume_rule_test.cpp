// The resume rule as tables: what is known of a cut-off file after each
// response, what the next request asks for, the lines it sends, where a
// response's body goes, and what the file does with it.
#include "web/resume_rule.h"

#include <gtest/gtest.h>

namespace orvendel {
namespace {

// Stands for a length that was never announced, in every table below.
constexpr std::optional<std::int64_t> kNone = std::nullopt;

// version_after changes nothing unless the status lies in 200 to 299. Within that range, the
// response's length always replaces the old one, even when absent. Its validator replaces the old
// one only when one was sent. For example, 299 with length 50 and no validator gives {50,
// "\"e\""}, while 300, 429, 503 and 0 leave the earlier version as it was.
TEST(ResumeRule, WhatIsKnownOfTheFileAfterAResponse) {
  const FileVersion known{100, "\"e\""};
  const struct {
    FileVersion before;
    int status;
    std::optional<std::int64_t> length;
    Text validator;
    FileVersion after;
  } rows[] = {
      {{}, 200, 100, "\"e\"", {100, "\"e\""}},
      {{}, 200, kNone, "", {}},                    // chunked, no validator
      {known, 206, 100, "", {100, "\"e\""}},       // no validator sent: the earlier stays
      {known, 206, 100, "\"f\"", {100, "\"f\""}},  // a new one replaces it
      {known, 200, kNone, "", {kNone, "\"e\""}},   // a length no longer announced
      {known, 503, kNone, "", known},              // an error page wrote nothing
      {known, 429, 12, "\"g\"", known},
      {known, 0, kNone, "", known},  // no response at all
      {known, 299, 50, "", {50, "\"e\""}},
      {known, 300, 50, "\"h\"", known},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.status);
    EXPECT_EQ(version_after(r.before, r.status, r.length, r.validator), r.after);
  }
}

// next_request resumes only when the length is known and the kept bytes lie strictly between 0 and
// it. In that case resume_from is the kept count, the known validator goes along (possibly empty),
// and the known length is asked for. Otherwise it starts at 0 with no validator and no length. For
// example, 40 of 100 resumes at 40, while 100 or 120 of 100 start again.
TEST(ResumeRule, TheNextRequestContinuesOnlyAPartOfAKnownLength) {
  // Only the URL is set, and every row checks that it carries over unchanged.
  const AudioRequest first{.url = "http://h.t/a.mp3"};
  const struct {
    FileVersion known;
    std::int64_t kept;
    std::int64_t resume_from;
    Text validator;
    std::optional<std::int64_t> length;
  } rows[] = {
      {{100, "\"e\""}, 40, 40, "\"e\"", 100},
      {{100, ""}, 40, 40, "", 100},  // no validator: Range alone
      {{100, "\"e\""}, 99, 99, "\"e\"", 100},
      {{100, "\"e\""}, 0, 0, "", kNone},     // nothing kept
      {{100, "\"e\""}, 100, 0, "", kNone},   // all of it: whatever went wrong, anew
      {{100, "\"e\""}, 120, 0, "", kNone},   // more than the file: anew
      {{kNone, "\"e\""}, 40, 0, "", kNone},  // no length announced (chunked): anew
      {{}, 0, 0, "", kNone},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kept);
    const AudioRequest next = next_request(first, r.known, r.kept);
    EXPECT_EQ(next.url, first.url);
    EXPECT_EQ(next.resume_from, r.resume_from);
    EXPECT_EQ(next.validator, r.validator);
    EXPECT_EQ(next.length, r.length);
  }
  // A request that continued once and is cut again asks anew from where the
  // file stands now, not from where the last one began.
  AudioRequest continued = next_request(first, {100, "\"e\""}, 40);
  EXPECT_EQ(next_request(continued, {100, "\"e\""}, 70).resume_from, 70);
  // With nothing known of the file, the same 70 kept bytes give a fresh start from 0.
  EXPECT_EQ(next_request(continued, {}, 70).resume_from, 0);
}

// resume_header_lines adds lines only for a start above 0. It adds a Range from that byte to the
// end, then If-Range with the validator when one exists; quoted tags and dates pass through as
// they are. Each line starts with CRLF and none ends with one, so the text appends to an
// unfinished last line. A start of 0 or below adds nothing, whatever the validator.
TEST(ResumeRule, TheLinesARequestAdds) {
  const struct {
    std::int64_t resume_from;
    Text validator;
    Text lines;
  } rows[] = {
      {40, "\"e\"", "\r\nRange: bytes=40-\r\nIf-Range: \"e\""},
      {40, "", "\r\nRange: bytes=40-"},
      {40, "Sun, 06 Nov 1994 08:49:37 GMT",
       "\r\nRange: bytes=40-\r\nIf-Range: Sun, 06 Nov 1994 08:49:37 GMT"},
      {4611686018427387904, "", "\r\nRange: bytes=4611686018427387904-"},
      {0, "\"e\"", ""},
      {-1, "\"e\"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(resume_header_lines(r.resume_from, r.validator), r.lines);
}

// place_body decides where a body is written. For a Range request (resume_from above 0), a 206
// counts only if its readable Content-Range starts at resume_from and ends at the last byte. When
// a length was asked, the range must also describe a file of that length. For example, "bytes
// 40-99/100" with Content-Length 60 gives {kRest, 40, 100}: the body goes at offset 40 of a
// 100-byte file. A 200 replaces the whole file unless it carries any Content-Range, even an empty
// one. Without a Range, a 206 counts only when it starts at 0. Statuses such as 404, 416 and 503
// are never the file.
TEST(ResumeRule, WhereAResponsesBodyGoes) {
  // Stands for a missing Content-Range, unlike the empty one sent in one row.
  const std::optional<std::string_view> none;
  const struct {
    const char* what;
    std::int64_t resume_from;
    std::optional<std::int64_t> asked_length;
    int status;
    std::optional<std::string_view> content_range;
    std::optional<std::int64_t> content_length;
    BodyPlace place;
  } rows[] = {
      {"the rest asked for", 40, 100, 206, "bytes 40-99/100", 60, {BodyUse::kRest, 40, 100}},
      {"the rest, no length asked",
       40,
       kNone,
       206,
       "bytes 40-99/100",
       60,
       {BodyUse::kRest, 40, 100}},
      {"a file changed since: 200 whole", 40, 100, 200, none, 120, {BodyUse::kWholeFile, 0, 120}},
      {"whole, no length", 40, 100, 200, none, kNone, {BodyUse::kWholeFile, 0, kNone}},
      {"206 of the whole file to a Range",
       40,
       100,
       206,
       "bytes 0-99/100",
       100,
       {BodyUse::kAskAnew}},
      {"206 from elsewhere", 40, 100, 206, "bytes 41-99/100", 59, {BodyUse::kAskAnew}},
      {"206 short of the end", 40, 100, 206, "bytes 40-98/100", 59, {BodyUse::kAskAnew}},
      {"206 of a file of another length",
       40,
       100,
       206,
       "bytes 40-119/120",
       80,
       {BodyUse::kAskAnew}},
      {"206 without Content-Range", 40, 100, 206, none, 60, {BodyUse::kAskAnew}},
      {"206 of an unreadable range", 40, 100, 206, "bytes 40-99/*", 60, {BodyUse::kAskAnew}},
      {"a Content-Range on a 200 to a Range",
       40,
       100,
       200,
       "bytes 40-99/100",
       60,
       {BodyUse::kAskAnew}},
      {"an empty Content-Range on a 200 to a Range", 40, 100, 200, "", 60, {BodyUse::kAskAnew}},
      {"a Content-Range on a 200 to no Range: ignored",
       0,
       kNone,
       200,
       "bytes 40-99/100",
       60,
       {BodyUse::kWholeFile, 0, 60}},
      {"206 of the whole file to no Range",
       0,
       kNone,
       206,
       "bytes 0-99/100",
       100,
       {BodyUse::kWholeFile, 0, 100}},
      {"206 of the whole file, length not looked at without Range",
       0,
       50,
       206,
       "bytes 0-99/100",
       100,
       {BodyUse::kWholeFile, 0, 100}},
      {"206 of a part to no Range", 0, kNone, 206, "bytes 5-99/100", 95, {BodyUse::kWrongPart}},
      {"206 without Content-Range to no Range", 0, kNone, 206, none, 95, {BodyUse::kWrongPart}},
      {"an error page", 40, 100, 404, none, 10, {BodyUse::kNotTheFile}},
      {"a busy page with a Content-Range",
       40,
       100,
       503,
       "bytes 40-99/100",
       10,
       {BodyUse::kNotTheFile}},
      {"416 past the end", 100, 100, 416, "bytes */100", 0, {BodyUse::kNotTheFile}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const BodyPlace place =
        place_body(r.resume_from, r.asked_length, r.status, r.content_range, r.content_length);
    // A failure here shows the two uses as numbers, before the full comparison that also covers
    // offset and length.
    EXPECT_EQ(static_cast<int>(place.use), static_cast<int>(r.place.use));
    EXPECT_EQ(place, r.place);
  }
}

// An offset of 0 restarts the file whatever was kept. An offset equal to the kept bytes continues
// it. Any other offset, above or below, is refused, including 40 into an empty file.
TEST(ResumeRule, WhatTheFileDoesWithABody) {
  const struct {
    std::int64_t offset, kept;
    FileStep step;
  } rows[] = {
      {0, 0, FileStep::kRestart},  {0, 40, FileStep::kRestart}, {40, 40, FileStep::kContinue},
      {41, 40, FileStep::kRefuse}, {39, 40, FileStep::kRefuse}, {40, 0, FileStep::kRefuse},
  };
  for (const auto& r : rows)
    EXPECT_EQ(file_step(r.offset, r.kept), r.step) << r.offset << " into " << r.kept;
}

}  // namespace
}  // namespace orvendel
