#pragma once
// A track's unfinished file that a later run can continue: its name, made
// from the track and the quality so that the next run of the album finds
// it, and the small side file beside it with what the resume rule
// (web/resume_rule.h) needs to continue it after the run was killed, the
// machine lost power or the program crashed. Plain values and functions:
// a track's part (TaggedTemporaryFile::part_of, audio_file.h) writes its
// side file as it arrives; the download run, under the folder's lock
// (text/folder_lock.h) alone, finds the parts it continues
// (continuable_parts, resume_point) and removes the rest
// (stale_unfinished_files).
//
// The part holds our tag (tag_bytes, 0 when the body is saved as it came)
// and then the audio; body_bytes counts the body as it came, the incoming
// tag our tag replaced included, so it is what "Range: bytes=N-" asks
// from, never the part's size. After an fdatasync of the part, the run
// records the part's size then (certain_bytes) with the body_bytes it
// holds: bytes past certain_bytes may not have reached the disk, and are
// cut off before the part is continued.
//
// The side file, ASCII, one "keyword value" a line, LF at each end:
//
//   orvendel-part 1
//   validator "5e1f-1a2b3c"
//   length 3145728
//   tag tagged
//   tag-bytes 1181
//   audio-length-at 1119
//   body 1048576
//   certain 1049757
//
// validator: the ETag or else the Last-Modified date, as If-Range sends it
// (printable ASCII, not empty); length: the whole body's length as the
// server announced it; tag: what became of the tag (tagged, not-mpeg,
// incoming-tag-too-large, not-rendered); tag-bytes: our tag's length at
// the part's start (0 unless tagged); audio-length-at: where in the tag
// the audio length's digits stand (RenderedTag::audio_bytes_at; only when
// tagged), for the tag to be completed when the body is whole; body and
// certain as above. Numbers are decimal, "0" or without leading zeros, at
// most 18 digits. Every line once, in any order; nothing else.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/download_run.h"
#include "tags/tagged_audio_writer.h"
#include "text/text_types.h"
#include "web/resume_rule.h"

namespace orvendel {

// Which track at which quality a part is of.
struct TrackAtQuality {
  Text id;  // "945003"
  AudioQuality quality = AudioQuality::kHigh;

  friend auto operator<=>(const TrackAtQuality&, const TrackAtQuality&) = default;
};

// The longest track id a part is named for, in bytes.
inline constexpr std::size_t kLongestResumableId = 64;

// How much more body a part takes between two records of it: each record
// costs an fdatasync of the part, and a run killed loses at most this much.
inline constexpr std::int64_t kResumeRecordEvery = std::int64_t{4} << 20;  // 4 MiB

// The shortest whole body (as announced) whose part is recorded: a shorter
// one costs little to fetch again after a kill, while a record would cost
// every such track a flush of its part (a page of a hundred short tracks
// would take half as long again).
inline constexpr std::int64_t kShortestRecordedBody = std::int64_t{1} << 20;  // 1 MiB

// The name of key's unfinished file in its album folder:
// ".orvendel-" + id + "-" + quality_name + ".part", hidden, and never taken
// for a finished file (no audio extension). Only for an id of 1 to
// kLongestResumableId ASCII letters and digits; nullopt otherwise (the track
// then keeps a random name, TemporaryFile's, and is not continued):
//   {"945003", kHigh} -> ".orvendel-945003-high.part"
//   {"a9Z", kNormal} -> ".orvendel-a9Z-normal.part"
//   {"", kHigh}, {"94-5", kHigh}, {"../x", kHigh}, {"第1", kHigh} -> nullopt
std::optional<Text> unfinished_file_name(const TrackAtQuality& key);

// The name of its side file: the same with ".resume" for ".part":
//   {"945003", kHigh} -> ".orvendel-945003-high.resume"; nullopt likewise.
std::optional<Text> resume_record_name(const TrackAtQuality& key);

// What the side file holds (the example above).
struct ResumeRecord {
  FileVersion version;                      // validator and announced length: next_request's known
  TagOutcome tag = TagOutcome::kUndecided;  // never kUndecided in a side file
  std::int64_t tag_bytes = 0;
  std::int64_t audio_length_at = 0;
  std::int64_t body_bytes = 0;     // the body held up to certain_bytes
  std::int64_t certain_bytes = 0;  // the part's size after its last fdatasync

  friend bool operator==(const ResumeRecord&, const ResumeRecord&) = default;
};

// The side file's bytes for record, as the example above; render then
// parse gives record back for every record parse accepts.
std::string render_resume_record(const ResumeRecord& record);

// The record a side file holds; nullopt when damaged: not exactly the
// lines above (a line missing, twice, unknown or out of form; a first line
// other than "orvendel-part 1"), a validator that is empty or not
// printable ASCII, a length missing, or a record that cannot describe a
// part: tag kUndecided, tag-bytes not 0 unless tagged (and 0 when tagged),
// audio-length-at not inside the tag with its 40 bytes of digits,
// certain_bytes below tag_bytes, body_bytes below the audio it holds
// (certain_bytes - tag_bytes) or above it by more than the largest incoming
// tag (kLargestIncomingTag; by anything at all unless tagged, since only
// our tag replaces bytes of the body), or above length. Never throws.
//   render_resume_record(r) -> r;  "" -> nullopt;  "orvendel-part 2\n..." -> nullopt
std::optional<ResumeRecord> parse_resume_record(std::string_view bytes);

// Writes record as key's side file in folder whole, under a temporary name
// renamed into place (the earlier side file flushed out first, as
// TemporaryFile::commit does), so that a crash leaves the earlier record
// or the new one. The caller fdatasyncs the part first, so that
// certain_bytes has reached the disk before the record that vouches for
// it. 0 when written; EINVAL for a key resume_record_name refuses; else the
// system's error number.
int write_resume_record(const Text& folder, const TrackAtQuality& key, const ResumeRecord& record);

// key's side file in folder, read and parsed; nullopt when missing,
// unreadable or damaged (larger than any record: damaged).
std::optional<ResumeRecord> read_resume_record(const Text& folder, const TrackAtQuality& key);

// How a part is continued: feed version and body_bytes to next_request
// (known, kept): "Range: bytes=<body_bytes>-" with "If-Range: <validator>";
// cut the part to file_bytes first; the tag is completed at finish from
// tag_bytes and audio_length_at.
struct ResumePoint {
  FileVersion version;
  std::int64_t body_bytes = 0;
  std::int64_t file_bytes = 0;  // cut the part to this size before continuing
  TagOutcome tag = TagOutcome::kUndecided;
  std::int64_t tag_bytes = 0;
  std::int64_t audio_length_at = 0;

  friend bool operator==(const ResumePoint&, const ResumePoint&) = default;
};

// How much of a part of part_size bytes its record lets a run keep: the
// part up to certain_bytes, continued from body_bytes. nullopt (remove the
// part, fetch the track anew) when part_size < certain_bytes (what was
// vouched for did not reach the disk: nothing in it is trusted), when
// nothing of the body is there (body_bytes 0) or all of it is (body_bytes
// == length: a part that is whole but never put in place may be cut
// anywhere its record does not see, and is fetched again), and when the
// record has no validator or no length (a file without them may have
// changed between runs and still answer a Range).
//   {length 1000, body 400, certain 500, tag_bytes 100}, size 500 -> keep 500, from 400
//   the same, size 730 -> keep 500, from 400 (230 bytes past the sync cut off)
//   the same, size 499 -> nullopt
std::optional<ResumePoint> resume_point(const ResumeRecord& record, std::int64_t part_size);

// Whether name is an unfinished file or a side file of one, of any run:
// ".orvendel-" + anything + ".part" or ".resume". Never a finished file,
// and never the folder's index (".orvendel-album").
//   ".orvendel-945003-high.part", ".orvendel-Ab12xZ.part",
//   ".orvendel-1-normal.resume" -> true; ".orvendel-album", "a.part",
//   ".orvendel-5-high.part.mp3" -> false
bool is_unfinished_file_name(std::string_view name);

// The parts of folder that keys' tracks can continue: for each key whose
// part is among names (file_names_in(folder)), its side file read
// (read_resume_record) and its resume_point for the part's size now. A
// key with no part, no readable record or no resume point is left out.
// For the run that holds the folder's lock only.
std::map<TrackAtQuality, ResumePoint> continuable_parts(const Text& folder,
                                                        const std::vector<Text>& names,
                                                        const std::set<TrackAtQuality>& keys);

// The unfinished files of folder that no track of a run continues: every
// name of names (a folder's, file_names_in) that starts ".orvendel-" and
// ends ".part" or ".resume", but the part and side file of each key of
// continued. In names' order. The caller removes them, under the folder's
// lock only: another run's parts are alive while it holds the lock.
//   names {".orvendel-1-high.part", ".orvendel-1-high.resume",
//          ".orvendel-2-high.part", ".orvendel-Ab12xZ.part", ".orvendel-album",
//          "第1集.mp3", ".orvendel-1-normal.resume"}, continued {{"1", kHigh}}
//     -> {".orvendel-2-high.part", ".orvendel-Ab12xZ.part", ".orvendel-1-normal.resume"}
std::vector<Text> stale_unfinished_files(const std::vector<Text>& names,
                                         const std::set<TrackAtQuality>& continued);

}  // namespace orvendel
