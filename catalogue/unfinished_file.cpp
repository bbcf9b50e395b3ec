/*
 * Turns a track and quality into the fixed names of its unfinished part and side file, writes and
 * reads the side file, and decides from it how much of a part a later run may keep. A side file is
 * written with render_resume_record into a temporary file that is renamed into place. It is read
 * back through parse_resume_record, which keeps only records that describes_a_part accepts.
 * resume_point then checks a record against the part's size on disk. continuable_parts and
 * stale_unfinished_files sort a folder's listing into the parts a run continues and the leftovers
 * it removes.
 */
#include "catalogue/unfinished_file.h"

#include <cerrno>
#include <map>
#include <utility>

#include "tags/id3_tag.h"
#include "tags/mpeg_audio.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

constexpr std::string_view kPrefix = ".orvendel-";
constexpr std::string_view kUnfinishedEnd = ".part";
constexpr std::string_view kRecordEnd = ".resume";
constexpr std::string_view kFirstLine = "orvendel-part 1";
// No record is longer: a validator is a header line's worth.
constexpr std::size_t kLargestRecord = 16 << 10;

// Both render and parse use this table, so a name added here is written and accepted alike;
// kUndecided has no entry, so it never yields a tag line.
constexpr std::pair<TagOutcome, std::string_view> kTagNames[] = {
    {TagOutcome::kTagged, "tagged"},
    {TagOutcome::kNotMpeg, "not-mpeg"},
    {TagOutcome::kIncomingTagTooLarge, "incoming-tag-too-large"},
    {TagOutcome::kTagNotRendered, "not-rendered"},
};

bool is_letter_or_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Allowing only ASCII letters and digits keeps slashes, dots and separators out of the name, so it
// can never leave the folder: {"945003", kHigh} with ".part" gives ".orvendel-945003-high.part",
// while "../x" gives nullopt.
std::optional<Text> named(const TrackAtQuality& key, std::string_view end) {
  if (key.id.empty() || key.id.size() > kLongestResumableId) return std::nullopt;
  for (const char c : key.id)
    if (!is_letter_or_digit(c)) return std::nullopt;
  return std::string(kPrefix) + key.id + "-" + quality_name(key.quality) + std::string(end);
}

std::optional<std::int64_t> read_number(std::string_view digits) {
  // At most 18 digits keeps every value below 10^18, so the loop cannot overflow int64. "0" is
  // read, but "007", "" and "-1" give nullopt.
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
    return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool is_printable_ascii(std::string_view text) {
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Whether record can describe a part: its numbers agree with each other.
bool describes_a_part(const ResumeRecord& r) {
  const bool tagged = r.tag == TagOutcome::kTagged;
  const auto digits = static_cast<std::int64_t>(2 * kAudioBytesDigits);
  // An empty validator or missing length is refused here, so the later *r.version.length and
  // resume_point's own dereference always have a value.
  if (r.tag == TagOutcome::kUndecided || r.version.validator.empty() || !r.version.length)
    return false;
  // When tagged, the digits that hold the audio length must fit wholly inside our tag, starting at
  // least 10 bytes in; when not tagged, both fields must be 0.
  if (tagged
          ? (r.tag_bytes <= 0 || r.audio_length_at < 10 || r.audio_length_at > r.tag_bytes - digits)
          : (r.tag_bytes != 0 || r.audio_length_at != 0))
    return false;
  // What our tag replaced: an incoming tag, or nothing.
  const std::int64_t replaced = r.body_bytes - (r.certain_bytes - r.tag_bytes);
  return r.certain_bytes >= r.tag_bytes && replaced >= 0 &&
         replaced <= (tagged ? static_cast<std::int64_t>(kLargestIncomingTag) : 0) &&
         r.body_bytes <= *r.version.length;
}

}  // namespace

std::optional<Text> unfinished_file_name(const TrackAtQuality& key) {
  return named(key, kUnfinishedEnd);
}

std::optional<Text> resume_record_name(const TrackAtQuality& key) { return named(key, kRecordEnd); }

std::string render_resume_record(const ResumeRecord& record) {
  std::string out = std::string(kFirstLine) + "\n";
  out += "validator " + record.version.validator + "\n";
  if (record.version.length) out += "length " + std::to_string(*record.version.length) + "\n";
  // With no tag line written, parse would leave tag kUndecided and refuse the record, so only a
  // decided record round-trips.
  for (const auto& [tag, name] : kTagNames)
    if (tag == record.tag) out += "tag " + std::string(name) + "\n";
  out += "tag-bytes " + std::to_string(record.tag_bytes) + "\n";
  // audio-length-at appears only for a tagged record, which matches parse taking it only when
  // tagged.
  if (record.tag == TagOutcome::kTagged)
    out += "audio-length-at " + std::to_string(record.audio_length_at) + "\n";
  out += "body " + std::to_string(record.body_bytes) + "\n";
  out += "certain " + std::to_string(record.certain_bytes) + "\n";
  return out;
}

std::optional<ResumeRecord> parse_resume_record(std::string_view bytes) {
  // The size is checked before anything is split, so an oversized file is refused without being
  // scanned.
  if (!bytes.starts_with(kFirstLine) || bytes.size() > kLargestRecord) return std::nullopt;
  bytes.remove_prefix(kFirstLine.size());
  if (!bytes.starts_with("\n")) return std::nullopt;
  bytes.remove_prefix(1);
  std::map<std::string_view, std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // Every line, the last included, must end in LF; a file cut mid-line is refused.
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    // The value is everything after the first space, so a validator may itself hold spaces. A line
    // with no space, including an empty one, is refused, and so is a keyword given twice, because
    // emplace then fails.
    if (space == std::string_view::npos ||
        !lines.emplace(line.substr(0, space), line.substr(space + 1)).second)
      return std::nullopt;
  }
  // Each keyword taken is erased, so whatever remains at the end is an unknown or extra line, and
  // the record is refused.
  const auto take = [&lines](std::string_view keyword) -> std::optional<std::string_view> {
    const auto found = lines.find(keyword);
    if (found == lines.end()) return std::nullopt;
    const std::string_view value = found->second;
    lines.erase(found);
    return value;
  };
  ResumeRecord record;
  const auto validator = take("validator");
  if (!validator || !is_printable_ascii(*validator)) return std::nullopt;
  record.version.validator = Text(*validator);
  const auto tag = take("tag");
  // A missing or unknown tag name leaves tag at kUndecided, which describes_a_part then refuses.
  for (const auto& [outcome, name] : kTagNames)
    if (tag && *tag == name) record.tag = outcome;
  const auto number = [&take](std::string_view keyword, std::int64_t& into) {
    const auto value = take(keyword);
    const std::optional<std::int64_t> read = value ? read_number(*value) : std::nullopt;
    if (read) into = *read;
    return read.has_value();
  };
  std::int64_t length = 0;
  if (!number("length", length) || !number("tag-bytes", record.tag_bytes) ||
      !number("body", record.body_bytes) || !number("certain", record.certain_bytes))
    return std::nullopt;
  record.version.length = length;
  // The tag must be read first, because it decides whether audio-length-at is required. An
  // audio-length-at line in an untagged record stays in lines, and the record is refused.
  if (record.tag == TagOutcome::kTagged && !number("audio-length-at", record.audio_length_at))
    return std::nullopt;
  if (!lines.empty() || !describes_a_part(record)) return std::nullopt;
  return record;
}

int write_resume_record(const Text& folder, const TrackAtQuality& key, const ResumeRecord& record) {
  const std::optional<Text> name = resume_record_name(key);
  if (!name) return EINVAL;
  TemporaryFile file(folder);
  if (!file.ok()) return file.error();
  // A failure that left no error number still reports EIO, so a failed write never returns 0.
  if (!file.write(render_resume_record(record)) || !file.commit(join_path(folder, *name)))
    return file.error() != 0 ? file.error() : EIO;
  return 0;
}

std::optional<ResumeRecord> read_resume_record(const Text& folder, const TrackAtQuality& key) {
  const std::optional<Text> name = resume_record_name(key);
  if (!name) return std::nullopt;
  const FileReader file(join_path(folder, *name));
  // The read is capped at kLargestRecord + 1 bytes, which bounds memory even for a huge file.
  const std::optional<std::string> bytes = file.read_at(0, kLargestRecord + 1);
  if (!bytes) return std::nullopt;
  return parse_resume_record(*bytes);
}

std::optional<ResumePoint> resume_point(const ResumeRecord& record, std::int64_t part_size) {
  // Header example: length 1000, body 400, certain 500. A part of size 730 keeps 500 bytes and
  // continues from 400, while size 499 is below certain and gives nullopt. A body of 0 or of 1000
  // also gives nullopt.
  if (!describes_a_part(record) || part_size < record.certain_bytes || record.body_bytes <= 0 ||
      record.body_bytes >= *record.version.length)
    return std::nullopt;
  return ResumePoint{.version = record.version,
                     .body_bytes = record.body_bytes,
                     .file_bytes = record.certain_bytes,
                     .tag = record.tag,
                     .tag_bytes = record.tag_bytes,
                     .audio_length_at = record.audio_length_at};
}

bool is_unfinished_file_name(std::string_view name) {
  return name.starts_with(kPrefix) &&
         (name.ends_with(kUnfinishedEnd) || name.ends_with(kRecordEnd));
}

std::map<TrackAtQuality, ResumePoint> continuable_parts(const Text& folder,
                                                        const std::vector<Text>& names,
                                                        const std::set<TrackAtQuality>& keys) {
  // The listing becomes a set, so each key's part is looked up in log time rather than by a scan.
  const std::set<Text> there(names.begin(), names.end());
  std::map<TrackAtQuality, ResumePoint> parts;
  for (const TrackAtQuality& key : keys) {
    const std::optional<Text> name = unfinished_file_name(key);
    if (!name || !there.contains(*name)) continue;
    const std::optional<ResumeRecord> record = read_resume_record(folder, key);
    if (!record) continue;
    const FileReader part(join_path(folder, *name));
    if (!part.ok()) continue;
    // The part's current size decides whether the record's certain bytes ever reached the disk.
    if (std::optional<ResumePoint> point = resume_point(*record, part.size()))
      parts.emplace(key, std::move(*point));
  }
  return parts;
}

std::vector<Text> stale_unfinished_files(const std::vector<Text>& names,
                                         const std::set<TrackAtQuality>& continued) {
  std::set<Text> kept;
  for (const TrackAtQuality& key : continued) {
    // Both names of every continued key are kept, so neither its part nor its side file is listed
    // as stale.
    if (auto part = unfinished_file_name(key)) kept.insert(std::move(*part));
    if (auto record = resume_record_name(key)) kept.insert(std::move(*record));
  }
  std::vector<Text> stale;
  // Names are walked in their given order, so the result keeps the listing's order.
  for (const Text& name : names)
    if (is_unfinished_file_name(name) && !kept.contains(name)) stale.push_back(name);
  return stale;
}

}  // namespace orvendel
